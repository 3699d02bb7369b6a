/*
 * Exercises TLocalHttpServer from the client side with real requests over loopback. Fetch makes
 * one blocking libcurl request and returns the transfer result, status, headers and body as a
 * TReply; Append collects what arrives and Supply feeds a chunked upload. Each test builds its own
 * server, so its record of requests starts empty, and sets what the client got back against what
 * the server recorded. The last test writes through a raw QTcpSocket instead, because it has to
 * stop in the middle of a request.
 */
#include "tests/support/LocalHttpServer.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <thread>

namespace {

struct TReply
{
    // The result of the transfer itself; an HTTP error such as 404 or 500 still leaves CURLE_OK
    // here and shows in status.
    CURLcode code = CURLE_OK;
    long status = 0;
    QByteArray headers;
    QByteArray body;
};

// Serves as both the body and the header callback. libcurl may deliver the data in several pieces,
// so it appends, and it must return the full byte count, since a smaller one makes libcurl abort
// the transfer.
size_t Append(char *data, size_t size, size_t n, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * n));
    return size * n;
}

struct TUpload
{
    QByteArray data;
    // Offset of the next byte to send, kept between calls of Supply.
    qsizetype at = 0;
};

size_t Supply(char *buffer, size_t size, size_t n, void *source)
{
    auto *u = static_cast<TUpload *>(source);
    // Returning 0 ends the upload. For "one two three" with a large buffer, the first call copies
    // 13 bytes and the next finds 13 - 13 = 0 left.
    const size_t len = std::min(size * n, size_t(u->data.size() - u->at));
    memcpy(buffer, u->data.constData() + u->at, len);
    u->at += qsizetype(len);
    return len;
}

// A blocking libcurl request, as the program's HTTP client makes them.
TReply Fetch(const QString &url, const char *method = "GET", const QByteArray &body = {},
             bool chunked = false)
{
    TReply r;
    CURL *curl = curl_easy_init();
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    // Keeps a proxy set in the environment from taking the loopback requests.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r.headers);
    // Long enough that an unanswered "Expect: 100-continue" shows as a delay.
    curl_easy_setopt(curl, CURLOPT_EXPECT_100_TIMEOUT_MS, 8000L);
    curl_slist *headers = curl_slist_append(nullptr, "X-Test: yes");
    TUpload upload{body};
    if (chunked) {
        headers = curl_slist_append(headers, "Transfer-Encoding: chunked");
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, Supply);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    } else if (!body.isEmpty()) {
        // libcurl does not copy these bytes, so body must live until the transfer is done. The
        // explicit size lets a body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    // Replaces just the method word; whether a body is sent still follows from the upload or
    // POSTFIELDS options above. "DELETE" without a body therefore goes out like a GET with another
    // verb.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    r.code = curl_easy_perform(curl);
    // Stays 0 when no response arrived, as with a dropped connection.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
    // libcurl uses the list without copying it, so it is freed after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return r;
}

// Answers 201 rather than the default 200, so a matching status shows that the handler's own value
// reached the client.
TLocalHttpServer::TResponse Echo(const TLocalHttpServer::TRequest &r)
{
    return {201, {{"X-Path", r.path}}, r.method + ":" + r.body};
}

} // namespace

// Bodies by Content-Length (large enough for curl's 100-continue) and
// chunked arrive whole, and each request is recorded as received.
TEST(LocalHttpServer, AnswersCurlRequestsAndRecordsThem)
{
    TLocalHttpServer http(Echo);
    const QByteArray big(3000, 'x');
    struct TCase
    {
        const char *method;
        const char *target;
        QByteArray body;
        bool chunked;
        const char *path;
        const char *query;
    };
    const TCase cases[] = {
        {"GET", "/api/find?call=DL1ABC&x=a%20b", {}, false, "/api/find", "call=DL1ABC&x=a%20b"},
        {"POST", "/upload", big, false, "/upload", ""},
        {"PUT", "/chunks", "one two three", true, "/chunks", ""},
    };
    int n = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.target);
        // Fetch waits 8000 ms for an unanswered "Expect: 100-continue", so such a wait alone would
        // break the limit below, although the request would still succeed.
        const auto started = std::chrono::steady_clock::now();
        const TReply reply = Fetch(http.BaseUrl() + c.target, c.method, c.body, c.chunked);
        ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
        // Below the server's 10 s wait for a client, with room for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
        EXPECT_EQ(reply.status, 201);
        EXPECT_EQ(reply.body, QByteArray(c.method) + ":" + c.body);
        EXPECT_TRUE(reply.headers.contains(QByteArray("X-Path: ") + c.path)) << reply.headers.toStdString();

        const QList<TLocalHttpServer::TRequest> got = http.Requests();
        // Stops the test on a wrong count, so last() below is the record of this very case.
        ASSERT_EQ(got.size(), ++n);
        const TLocalHttpServer::TRequest &r = got.last();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.query, c.query);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.Header("x-test"), "yes") << "header names are case-insensitive";
    }
    // The recorded query stays raw ("x=a%20b"); the decoding to "a b" happens in this lookup.
    EXPECT_EQ(http.Requests().first().QueryItems().queryItemValue("x", QUrl::FullyDecoded), "a b");
    http.ClearRequests();
    EXPECT_TRUE(http.Requests().isEmpty());
}

TEST(LocalHttpServer, RoutesFallbacksAndFailures)
{
    TLocalHttpServer http;
    EXPECT_EQ(Fetch(http.BaseUrl() + "/none").status, 404) << "no handler yet";

    http.SetHandler([](const TLocalHttpServer::TRequest &) -> TLocalHttpServer::TResponse {
        return {200, {}, "fallback"};
    });
    http.Route("GET", "/route", [](const TLocalHttpServer::TRequest &) -> TLocalHttpServer::TResponse {
        return {200, {}, "routed"};
    });
    http.Route("", "/throws", [](const TLocalHttpServer::TRequest &) -> TLocalHttpServer::TResponse {
        throw std::runtime_error("boom");
    });
    // The empty method lets the plain GET below match, as it lets DELETE match "/throws".
    http.Route("", "/drop", [](const TLocalHttpServer::TRequest &) {
        TLocalHttpServer::TResponse r;
        r.dropConnection = true;
        return r;
    });
    EXPECT_EQ(Fetch(http.BaseUrl() + "/route").body, "routed");
    EXPECT_EQ(Fetch(http.BaseUrl() + "/route", "POST", "x").body, "fallback") << "the method is part of a route";
    EXPECT_EQ(Fetch(http.BaseUrl() + "/route?q=1").body, "routed") << "the query is not";
    const TReply thrown = Fetch(http.BaseUrl() + "/throws", "DELETE");
    EXPECT_EQ(thrown.status, 500);
    EXPECT_TRUE(thrown.body.contains("boom"));
    EXPECT_EQ(Fetch(http.BaseUrl() + "/drop").code, CURLE_GOT_NOTHING);
    // One for "/none", three for "/route", one each for "/throws" and "/drop": failed and dropped
    // requests are recorded too.
    EXPECT_EQ(http.Requests().size(), 6);
}

// Clients in workers: the test thread waits for their requests.
TEST(LocalHttpServer, WaitsForRequestsFromOtherThreads)
{
    TLocalHttpServer http(Echo);
    // Nothing has been sent yet, so this runs into its 10 ms limit.
    EXPECT_FALSE(http.WaitForRequests(1, 10));
    TReply reply;
    std::thread worker([&] { reply = Fetch(http.BaseUrl() + "/w"); });
    EXPECT_TRUE(http.WaitForRequests(1, 10000));
    // The request is recorded before it is answered, so the worker may still be writing reply when
    // the wait returns; the join makes reading it below valid.
    worker.join();
    EXPECT_EQ(reply.status, 201);
}

// A client that sends half a request and stalls must not hold up the
// destructor, whether or not the server thread has taken it yet.
TEST(LocalHttpServer, StopsPromptlyWithAStalledClient)
{
    // Declared outside the block so that the connection is still open while the server is
    // destroyed.
    QTcpSocket stalled;
    std::chrono::steady_clock::time_point stopping;
    {
        TLocalHttpServer http(Echo);
        stalled.connectToHost(http.Host(), http.Port());
        ASSERT_TRUE(stalled.waitForConnected(5000));
        // Lacks the empty line that ends the headers, so the server cannot take the request as
        // complete.
        stalled.write("GET /half HTTP/1.1\r\nHost: x\r\n");
        ASSERT_TRUE(stalled.waitForBytesWritten(5000));
        // The last statement of the block, so the time measured below is that of the server's
        // destructor.
        stopping = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(8)); // not the 10 s client wait
}
