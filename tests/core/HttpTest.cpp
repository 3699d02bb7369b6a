// The shared web requests: what reaches the server (headers, body, method),
// how answers and transport failures come back, that redirects are not
// followed, that certificates are checked, that the proxy of the settings
// (and only it) is used, and that no secret reaches the console or the
// debug log.
#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"
#include "tests/support/FakeProxy.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TempConfigDir.h"
#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TRequest = TLocalHttpServer::TRequest;
using TResponse = TLocalHttpServer::TResponse;

// Reads the literal as UTF-8, so escaped byte pairs such as \xC3\xBC in the tests below become one
// character.
QString S(const char *text) { return QString::fromUtf8(text); }

// A utility module with a settings store in a temporary folder.
class HttpTest : public ::testing::Test
{
protected:
    // Each test gets its own fixture object and so its own folder and store. The global ConfigIni
    // is pointed at that store because SetProxy writes through the global and not through FIni.
    void SetUp() override
    {
        ForgetProtectKey();
        const QString dir = FConfig.MakeConfigDir();
        FIni = std::make_unique<TMyIni>(dir + "havrik.cfg", dir + "local.cfg");
        ConfigIni = FIni.get();
    }
    // Runs while the members still exist. ConfigIni is a plain pointer into FIni and would dangle
    // once the fixture is destroyed. The test CA file is set for the whole class THttpClient, so
    // it would otherwise carry over into the next test.
    void TearDown() override
    {
        ConfigIni = nullptr;
        THttpClient::SetTestCaFile(QString());
        ForgetProtectKey();
    }

    // The password goes through StoreProxyPassword and not WriteString, because the store is to
    // hold it in protected form; HttpsGoesThroughTheProxyWithBasicAuth checks that under the key
    // Passwd.
    void SetProxy(const QString &host, const QString &port, const QString &user, const QString &password)
    {
        ConfigIni->WriteString("Program", "Proxy", host);
        ConfigIni->WriteString("Program", "Port", port);
        ConfigIni->WriteString("Program", "User", user);
        TdmUtils::StoreProxyPassword(password);
    }

    // Members are destroyed in reverse order, so the store in FIni goes before the folder object
    // that holds its files. Keep FConfig above FIni.
    TTempConfigDir FConfig;
    std::unique_ptr<TMyIni> FIni;
    TdmUtils FUtils;
};

// The space becomes %20 and not the plus sign of form encoding, and a plus sign itself becomes
// %2B. The percent sign is escaped as well, so encoding a text twice does not give the same result
// as encoding it once.
TEST(UrlEncodeTest, EncodesEveryByteButTheUnreserved)
{
    const struct
    {
        const char *text;
        const char *encoded;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {" ", "%20"},
        {"a/b&c=d+e", "a%2Fb%26c%3Dd%2Be"},
        {"?#%", "%3F%23%25"},
        {"\xC3\xA9", "%C3%A9"},             // é: one group per UTF-8 byte
        {"\xE2\x82\xAC 1", "%E2%82%AC%201"}, // €
        {"\n", "%0A"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TdmUtils::UrlEncode(S(c.text)), S(c.encoded)) << c.text;
}

// The simplest request: with an empty token and an empty body, the headers that would go with them
// must be absent, not sent empty.
TEST_F(HttpTest, PlainGetSendsNoTokenNoBodyAndJoinsLines)
{
    // The body mixes LF with CR LF and has no line end after its last line. The expected answer
    // closes each of the three lines with CR LF, so SendHttpRequest returns rebuilt lines and not
    // the raw body.
    TLocalHttpServer http([](const TRequest &) { return TResponse{200, {}, "line1\nline2\r\nline3"}; });
    int status = 0;
    QString answer;
    ASSERT_TRUE(FUtils.SendHttpRequest("GET", http.BaseUrl() + "/api?q=1", "", "", status, answer));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer, "line1\r\nline2\r\nline3\r\n");
    const TRequest r = http.Requests().at(0);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/api");
    EXPECT_EQ(r.query, "q=1");
    EXPECT_TRUE(r.Header("Authorization").isEmpty());
    EXPECT_TRUE(r.Header("Content-Type").isEmpty());
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_EQ(r.Header("User-Agent"), "Mozilla/4.0 (X11; Linux x86_64)");
}

TEST_F(HttpTest, TokenAndJsonBodyAreSent)
{
    TLocalHttpServer http([](const TRequest &) { return TResponse{201, {}, ""}; });
    // The text has 17 characters but takes 18 bytes in UTF-8, because the u with umlaut needs two.
    // A Content-Length counted in characters would fail the check below.
    const QString body = S("{\"name\":\"J\xC3\xBCrgen\"}");
    int status = 0;
    // Starts with old text to show that an answer without a body overwrites what the caller passed
    // in.
    QString answer = "old";
    ASSERT_TRUE(FUtils.SendHttpRequest("POST", http.BaseUrl() + "/qso", "abc123", body, status, answer));
    EXPECT_EQ(status, 201);
    EXPECT_EQ(answer, ""); // an empty body gives the empty text
    ASSERT_TRUE(FUtils.SendHttpRequest("DELETE", http.BaseUrl() + "/qso/7", "abc123", "", status, answer));
    const QList<TRequest> rs = http.Requests();
    // Stops the test here if a request is missing, since rs[1] below would then be out of range.
    ASSERT_EQ(rs.size(), 2);
    EXPECT_EQ(rs[0].method, "POST");
    EXPECT_EQ(rs[0].Header("Authorization"), "Bearer abc123");
    EXPECT_EQ(rs[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(rs[0].body, body.toUtf8());
    EXPECT_EQ(rs[0].Header("Content-Length"), QByteArray::number(body.toUtf8().size()));
    EXPECT_EQ(rs[1].method, "DELETE");
    EXPECT_TRUE(rs[1].body.isEmpty());
}

// The return value says whether an answer came back, not whether the server agreed: 401 and 302
// both return true, with the code in status. A caller has to look at both.
TEST_F(HttpTest, ErrorStatusIsAnAnswerAndRedirectIsNotFollowed)
{
    TLocalHttpServer http;
    http.Route("", "/login", [](const TRequest &) { return TResponse{401, {}, "{\"error\":\"bad login\"}"}; });
    // The redirect points back at this same server, so following it would succeed and would show
    // up as a request for /new. The handler takes http by reference and reads its address when the
    // request arrives.
    http.Route("", "/old", [&](const TRequest &) {
        return TResponse{302, {{"Location", (http.BaseUrl() + "/new").toUtf8()}}, "moved"};
    });
    http.Route("", "/new", [](const TRequest &) { return TResponse{200, {}, "new"}; });
    int status = 0;
    QString answer;
    EXPECT_TRUE(FUtils.SendHttpRequest("POST", http.BaseUrl() + "/login", "", "{}", status, answer));
    EXPECT_EQ(status, 401);
    EXPECT_EQ(answer, "{\"error\":\"bad login\"}\r\n");

    EXPECT_TRUE(FUtils.SendHttpRequest("GET", http.BaseUrl() + "/old", "", "", status, answer));
    EXPECT_EQ(status, 302);
    EXPECT_EQ(answer, "moved\r\n");
    QString text;
    // The same answer through HttpGetText has no line end, while SendHttpRequest above ends it
    // with CR LF.
    EXPECT_TRUE(FUtils.HttpGetText(http.BaseUrl() + "/old", text));
    EXPECT_EQ(text, "moved");
    for (const TRequest &r : http.Requests())
        EXPECT_NE(r.path, "/new");
}

// A failure without any answer is reported as false with status 500, so the status alone cannot
// tell it from a real 500 sent by a server; the return value can.
TEST_F(HttpTest, UnreachableHostIsAFailureWith500)
{
    const TClosedLoopbackPort closed; // nothing listens there
    const uint16_t port = closed.Port();
    const QString url = QString("http://127.0.0.1:%1/x").arg(port);
    int status = 0;
    QString answer;
    EXPECT_FALSE(FUtils.SendHttpRequest("GET", url, "tok", "", status, answer));
    EXPECT_EQ(status, 500);
    // Just the prefix is compared, because the words after it depend on the kind of failure.
    EXPECT_TRUE(answer.startsWith("(500):")) << answer.toStdString();
    // An unknown scheme never reaches the file system or anything else.
    EXPECT_FALSE(FUtils.SendHttpRequest("GET", "file:///etc/passwd", "", "", status, answer));
    EXPECT_EQ(status, 500);
    // Old text must be cleared on failure, or a caller that ignores the result would take it for a
    // fresh answer.
    QString text = "stale";
    EXPECT_FALSE(FUtils.HttpGetText(url, text));
    EXPECT_EQ(text, "");
}

// A header value with a line break would add headers of the sender's choice:
// such a request is not sent at all.
TEST_F(HttpTest, HeadersWithLineBreaksAreNeverSent)
{
    // This server would answer any request with 200, so the empty request list further down shows
    // that nothing was sent, not that something was turned away.
    TLocalHttpServer http([](const TRequest &) { return TResponse{200, {}, "ok"}; });
    // Builds a step that adds one header to a client. The inner lambda copies the two pointers,
    // which is enough because they point at string literals that live as long as the program.
    const auto Header = [](const char *name, const char *value) {
        return [=](THttpClient &c) { c.Headers.append(qMakePair(QByteArray(name), QByteArray(value))); };
    };
    const struct
    {
        const char *name;
        std::function<void(THttpClient &)> setUp;
    } cases[] = {
        {"value CR LF", Header("X-Key", "a\r\nX-Evil: 1")},
        {"value LF", Header("X-Key", "a\nX-Evil: 1")},
        {"value CR", Header("X-Key", "a\rX-Evil: 1")},
        {"name", Header("X-Evil: 1\r\nX-Key", "a")},
        {"user agent", [](THttpClient &c) { c.UserAgent = "agent\r\nX-Evil: 1"; }},
        {"mime type",
         [](THttpClient &c) {
             // A request without a body carries no content type, as the plain GET test shows, so
             // this case needs a document for its MIME type to matter.
             c.Document = "{}";
             c.MimeType = "application/json\nX-Evil: 1";
         }},
    };
    // A new client for each case, so that a header from one case cannot be the cause of the
    // refusal in the next.
    for (const auto &k : cases) {
        THttpClient client;
        k.setUp(client);
        EXPECT_FALSE(client.HttpMethod("POST", http.BaseUrl() + "/x")) << k.name;
        EXPECT_TRUE(client.ResultString.contains("line break")) << k.name << ": " << client.ResultString.toStdString();
        // The client itself leaves the code at 0 when no request was made. SendHttpRequest turns
        // the same refusal into status 500, as checked after the loop.
        EXPECT_EQ(client.ResultCode, 0) << k.name;
    }
    int status = 0;
    QString answer;
    // The token becomes part of the Authorization header, so a line break in it has to be refused
    // like one in a header given directly.
    EXPECT_FALSE(FUtils.SendHttpRequest("GET", http.BaseUrl() + "/x", "tok\r\nX-Evil: 1", "", status, answer));
    EXPECT_EQ(status, 500);
    EXPECT_TRUE(http.Requests().isEmpty());

    // Harmless values still go.
    THttpClient client;
    // A colon and a tab inside a value are allowed; the rule is about line breaks and not about
    // every special character.
    client.Headers.append(qMakePair(QByteArray("X-Key"), QByteArray("a: b\tc")));
    EXPECT_TRUE(client.HttpMethod("GET", http.BaseUrl() + "/x"));
    EXPECT_EQ(http.Requests().size(), 1);
}

// The limit is inclusive: a body of exactly MaxAnswerBytes is delivered whole, and one byte more
// makes the request fail. Both sides of the edge are tested so that an off-by-one change shows.
TEST_F(HttpTest, AnAnswerPastTheCapFails)
{
    const qint64 cap = THttpClient::MaxAnswerBytes;
    TLocalHttpServer http;
    http.Route("", "/full", [&](const TRequest &) { return TResponse{200, {}, QByteArray(cap, 'a')}; });
    http.Route("", "/over", [&](const TRequest &) { return TResponse{200, {}, QByteArray(cap + 1, 'a')}; });
    THttpClient full;
    EXPECT_TRUE(full.HttpMethod("GET", http.BaseUrl() + "/full")) << full.ResultString.toStdString();
    EXPECT_EQ(full.ResponseBody.size(), cap);

    THttpClient over;
    EXPECT_FALSE(over.HttpMethod("GET", http.BaseUrl() + "/over"));
    EXPECT_EQ(over.ResultString, "the answer is larger than 16 MiB");
    EXPECT_EQ(over.ResultCode, 0);
    // The part received before the limit was passed is dropped, so a caller cannot mistake a cut
    // body for a complete one.
    EXPECT_TRUE(over.ResponseBody.isEmpty());

    int status = 0;
    QString answer;
    EXPECT_FALSE(FUtils.SendHttpRequest("GET", http.BaseUrl() + "/over", "", "", status, answer));
    EXPECT_EQ(status, 500);
    // The wrapper builds its answer from the code in brackets and the ResultString of the client,
    // here without a line end.
    EXPECT_EQ(answer, "(500):the answer is larger than 16 MiB");
}

TEST_F(HttpTest, AClientsOwnCapAllowsMoreAndTheBodyIsCountedAsItArrives)
{
    // One byte above the default limit. The same size fails in the test before this one, so
    // success here can come just from the raised MaxBytes.
    const qint64 size = THttpClient::MaxAnswerBytes + 1;
    TLocalHttpServer http([&](const TRequest &) { return TResponse{200, {}, QByteArray(size, 'a')}; });
    THttpClient client;
    client.MaxBytes = size;
    qint64 counted = 0;
    int pieces = 0;
    // The callback receives the size of each piece and not a running total, so the caller adds
    // them up; the sum has to equal the size of the body.
    client.OnBodyBytes = [&](qint64 bytes) {
        counted += bytes;
        ++pieces;
    };
    EXPECT_TRUE(client.HttpMethod("GET", http.BaseUrl() + "/big")) << client.ResultString.toStdString();
    EXPECT_EQ(client.ResponseBody.size(), size);
    EXPECT_EQ(counted, size);
    // More than one call shows that progress is reported during the transfer. A single call at the
    // end would give the right sum but fail here.
    EXPECT_GT(pieces, 1);
}

// HttpGetText has no status parameter: a 404 page comes back as true with its text, and the caller
// has to judge the text itself. White space is removed at both ends, while the line break between
// the two lines stays and becomes CR LF.
TEST_F(HttpTest, GetTextTrimsAndIgnoresTheStatus)
{
    TLocalHttpServer http;
    http.Route("", "/missing", [](const TRequest &) { return TResponse{404, {}, "NOT FOUND\r\n"}; });
    http.Route("", "/ver", [](const TRequest &) { return TResponse{200, {}, " \t2024-01-02\nsecond\n\n"}; });
    QString text;
    EXPECT_TRUE(FUtils.HttpGetText(http.BaseUrl() + "/missing", text));
    EXPECT_EQ(text, "NOT FOUND");
    EXPECT_TRUE(FUtils.HttpGetText(http.BaseUrl() + "/ver", text));
    EXPECT_EQ(text, "2024-01-02\r\nsecond");
    EXPECT_EQ(http.Requests().at(0).method, "GET");
}

TEST_F(HttpTest, HttpsChecksTheServerCertificate)
{
    TTestCertificates certs;
    TLocalHttpServer good([](const TRequest &) { return TResponse{200, {}, "secure"}; });
    good.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
    // Differs from the good server in its certificate, so a refusal can be put down to the
    // certificate check.
    TLocalHttpServer rogue([](const TRequest &) { return TResponse{200, {}, "rogue"}; });
    rogue.EnableTls(certs.RogueCertFile(), certs.RogueKeyFile());
    // If the address were still plain http, the requests below would run without any certificate
    // and the test would prove nothing.
    ASSERT_TRUE(good.BaseUrl().startsWith("https://"));
    int status = 0;
    QString answer;

    // Not trusted by the system: refused.
    EXPECT_FALSE(FUtils.SendHttpRequest("GET", good.BaseUrl() + "/", "", "", status, answer));
    EXPECT_EQ(status, 500);

    // The setting is static, so it also applies to requests made through the FUtils object that
    // already exists. The same request that was refused above now succeeds.
    THttpClient::SetTestCaFile(certs.CaFile());
    EXPECT_TRUE(FUtils.SendHttpRequest("GET", good.BaseUrl() + "/", "", "", status, answer));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer, "secure\r\n");
    // Same names, issuer of the same name, but not signed by the trusted CA.
    EXPECT_FALSE(FUtils.SendHttpRequest("GET", rogue.BaseUrl() + "/", "tok", "", status, answer));
    EXPECT_EQ(status, 500);
    EXPECT_TRUE(answer.startsWith("(500):"));
    QString text;
    EXPECT_FALSE(FUtils.HttpGetText(rogue.BaseUrl() + "/", text));
    // The refusal comes during the TLS handshake, before any HTTP is sent, so the token "tok" has
    // not left the client.
    EXPECT_TRUE(rogue.Requests().isEmpty());
    // The host name is checked too: the certificate names 127.0.0.1 and
    // localhost, not 127.0.0.2.
    QString other = good.BaseUrl();
    // Scheme, port and trusted CA stay as in the request that succeeded; the host in the address
    // is the one thing changed.
    other.replace("127.0.0.1", "127.0.0.2");
    EXPECT_FALSE(FUtils.SendHttpRequest("GET", other + "/", "", "", status, answer));
}

// For https the proxy is asked to open a tunnel with CONNECT and sees the host and port but not
// the path. The credentials for the proxy go into that CONNECT request.
TEST_F(HttpTest, HttpsGoesThroughTheProxyWithBasicAuth)
{
    TTestCertificates certs;
    THttpClient::SetTestCaFile(certs.CaFile());
    TLocalHttpServer https([](const TRequest &) { return TResponse{200, {}, "tunnelled"}; });
    https.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
    TFakeProxy proxy;
    // The password holds a colon on purpose. Basic authentication splits at the first colon, so
    // "ham:pr0xy:pass" still means user "ham" with password "pr0xy:pass".
    SetProxy("127.0.0.1", QString::number(proxy.Port()), "ham", "pr0xy:pass");
    // Stored protected, never in the clear.
    EXPECT_TRUE(IsProtectedText(ConfigIni->ReadString("Program", "Passwd", "")));

    int status = 0;
    QString answer;
    ASSERT_TRUE(FUtils.SendHttpRequest("GET", https.BaseUrl() + "/api", "", "", status, answer)) << answer.toStdString();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer, "tunnelled\r\n");
    ASSERT_EQ(proxy.Requests().size(), 1);
    const TRequest c = proxy.Requests().at(0);
    EXPECT_EQ(c.method, "CONNECT");
    EXPECT_EQ(c.path, QByteArray("127.0.0.1:") + QByteArray::number(https.Port()));
    EXPECT_EQ(c.Header("Proxy-Authorization"), "Basic " + QByteArray("ham:pr0xy:pass").toBase64());
    // The GET itself arrived at the real server through the tunnel, so the answer was not made up
    // by the proxy.
    EXPECT_EQ(https.Requests().size(), 1);

    // A proxy that refuses the credentials: a transport failure.
    proxy.SetStatus(407);
    EXPECT_FALSE(FUtils.SendHttpRequest("GET", https.BaseUrl() + "/api", "", "", status, answer));
    EXPECT_EQ(status, 500);
    // The count is still 1 from the first request: after the refusal the client does not fall back
    // to a direct connection.
    EXPECT_EQ(https.Requests().size(), 1);
}

// Asks MaySendSecretTo for its verdict and sends nothing, so the public host names in the table
// are not contacted.
TEST(HttpSecretRuleTest, ASecretGoesOnlyOverHttpsOrPlainToThisComputer)
{
    const struct
    {
        const char *url, *proxy;
        bool allowed;
    } cases[] = {
        {"https://lotw.arrl.org/lotwuser/upload", "", true},
        {"https://lotw.arrl.org/lotwuser/upload", "proxy.example:3128", true}, // tunnelled
        {"http://lotw.arrl.org/lotwuser/upload", "", false},
        {"HTTP://LOTW.ARRL.ORG/", "", false},
        {"http://127.0.0.1:8080/x", "", true},
        {"http://127.8.9.1/x", "", true},
        {"http://[::1]:81/x", "", true},
        {"http://LocalHost/x", "", true},
        {"http://127.0.0.1/x", "127.0.0.1", true},
        {"http://127.0.0.1/x", "proxy.example", false}, // in clear to the proxy
        {"http://localhost.example.com/x", "", false},
        {"http://127.0.0.1.example.com/x", "", false},
        {"http://127.0.0.1@evil.example/x", "", false},
        {"http://evil.example/?to=127.0.0.1", "", false},
        {"ftp://127.0.0.1/x", "", false},
        {"lotw.arrl.org/lotwuser/upload", "", false},
        {"", "", false},
    };
    for (const auto &c : cases) {
        THttpClient client;
        client.ProxyHost = QString::fromUtf8(c.proxy);
        EXPECT_EQ(client.MaySendSecretTo(QString::fromUtf8(c.url)), c.allowed) << c.url << " via " << c.proxy;
    }
}

// The refused request never reaches the proxy, which would have carried a
// plain one onwards; to this computer it goes.
TEST_F(HttpTest, ASecretForPlainHttpElsewhereIsNeverSent)
{
    TFakeProxy proxy;
    const QString url = S("http://lotw.example.org/lotwuser/lotwreport.adi?login=ok1rr&password=secret");
    THttpClient client;
    client.ProxyHost = S("127.0.0.1");
    client.ProxyPort = QString::number(proxy.Port());
    client.CarriesSecret = true;
    // Names the setting that holds the address. It appears word for word in the refusal, so the
    // user learns which entry to change.
    client.SecretSetting = S("[LoTW] LoTWReportAddr");
    EXPECT_FALSE(client.HttpMethod(S("GET"), url));
    EXPECT_EQ(client.ResultCode, 0);
    EXPECT_EQ(client.ResultString, S("Not sent: a password or key goes only over an encrypted connection. Change "
                                     "[LoTW] LoTWReportAddr to an https:// address."));
    // Counts connections and not requests: the refusal has to come before the proxy is even
    // contacted.
    EXPECT_EQ(proxy.Connections(), 0);

    // The counter-check: same proxy and same address, but without CarriesSecret. It gets through,
    // so the zero above is due to the mark and not to a proxy that could not be reached.
    THttpClient plain;
    plain.ProxyHost = client.ProxyHost;
    plain.ProxyPort = client.ProxyPort;
    EXPECT_TRUE(plain.HttpMethod(S("GET"), url));
    EXPECT_EQ(proxy.Connections(), 1) << "the proxy sees what a request without the mark sends";

    TLocalHttpServer local([](const TRequest &) { return TResponse{200, {}, "here"}; });
    THttpClient direct;
    // The mark does not forbid plain http as such. The server is on this computer and no proxy is
    // set, so the request is allowed.
    direct.CarriesSecret = true;
    ASSERT_TRUE(direct.HttpMethod(S("GET"), local.BaseUrl() + S("/x?password=secret"))) << direct.ResultString.toStdString();
    EXPECT_EQ(direct.ResponseBody, "here");
    EXPECT_EQ(local.Requests().size(), 1);
}

// Plain http needs no tunnel: the proxy gets the GET itself. The fake proxy answers on its own
// with "via proxy", so the real server must see no request.
TEST_F(HttpTest, PlainHttpIsSentToTheProxy)
{
    TLocalHttpServer http([](const TRequest &) { return TResponse{200, {}, "direct"}; });
    TFakeProxy proxy;
    SetProxy("127.0.0.1", QString::number(proxy.Port()), "", "");
    QString text;
    ASSERT_TRUE(FUtils.HttpGetText(http.BaseUrl() + "/ver.dat", text));
    EXPECT_EQ(text, "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1);
    EXPECT_EQ(proxy.Requests().at(0).method, "GET");
    // A request to a proxy names the full address, with scheme and host, where a direct request
    // would carry just the path.
    EXPECT_EQ(proxy.Requests().at(0).path, (http.BaseUrl() + "/ver.dat").toUtf8());
    EXPECT_TRUE(proxy.Requests().at(0).Header("Proxy-Authorization").isEmpty()); // no user
    EXPECT_TRUE(http.Requests().isEmpty());
}

// Environment variables that would send curl to a proxy, set for one test.
class TProxyEnvironment
{
public:
    // The variables belong to the whole process. curl reads http_proxy in lower case only, while
    // the others are known to it in both spellings.
    explicit TProxyEnvironment(const QByteArray &proxyUrl)
    {
        for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            setenv(name, proxyUrl.constData(), 1);
    }
    // Takes the variables away when the test ends, also when it ends early, so that later tests do
    // not inherit the proxy.
    ~TProxyEnvironment()
    {
        for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }
};

TEST_F(HttpTest, EmptyProxyMeansDirectWhateverElseIsSet)
{
    TTestCertificates certs;
    THttpClient::SetTestCaFile(certs.CaFile());
    TLocalHttpServer http([](const TRequest &) { return TResponse{200, {}, "direct"}; });
    TLocalHttpServer https([](const TRequest &) { return TResponse{200, {}, "direct"}; });
    https.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
    TFakeProxy proxy;
    // Port, user and password are filled in while the host is empty: the host alone decides
    // whether a proxy is used.
    SetProxy("", QString::number(proxy.Port()), "ham", "secret");
    // The environment names the same fake proxy, so a request that followed it would be counted in
    // proxy.Connections().
    const TProxyEnvironment env("http://127.0.0.1:" + QByteArray::number(proxy.Port()));
    int status = 0;
    QString answer;
    EXPECT_TRUE(FUtils.SendHttpRequest("GET", http.BaseUrl() + "/", "", "", status, answer));
    EXPECT_EQ(answer, "direct\r\n");
    EXPECT_TRUE(FUtils.SendHttpRequest("GET", https.BaseUrl() + "/", "", "", status, answer));
    EXPECT_EQ(answer, "direct\r\n");
    QString text;
    EXPECT_TRUE(FUtils.HttpGetText(http.BaseUrl() + "/", text));
    EXPECT_EQ(proxy.Connections(), 0);
    // No store at all: direct too.
    ConfigIni = nullptr;
    EXPECT_TRUE(FUtils.HttpGetText(http.BaseUrl() + "/", text));
    EXPECT_EQ(proxy.Connections(), 0);
}

// Standard output into a file for the lifetime of the object.
class TStdoutCapture
{
public:
    // Swaps the file descriptor beneath stdout, so output is caught whichever library call writes
    // it. The flush comes first because text still in the buffer belongs to the real output and
    // would otherwise end up in the file.
    TStdoutCapture()
    {
        FFile.open();
        std::fflush(stdout);
        FSaved = ::dup(STDOUT_FILENO);
        ::dup2(FFile.handle(), STDOUT_FILENO);
    }
    ~TStdoutCapture() { Stop(); }
    // Puts the real output back and returns what was caught. A second call, such as the one from
    // the destructor, finds FSaved at -1 and just reads the file again.
    QByteArray Stop()
    {
        if (FSaved >= 0) {
            // Buffered text has to be written out before the descriptor is switched back, or the
            // last lines would go to the real output and be missing from the result.
            std::fflush(stdout);
            ::dup2(FSaved, STDOUT_FILENO);
            ::close(FSaved);
            FSaved = -1;
        }
        // Reads through a second file object opened by name, which starts at the beginning
        // whatever the write position of FFile is.
        QFile f(FFile.fileName());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    QTemporaryFile FFile;
    int FSaved = -1;
};

// Puts a different secret in each place one can occur: the answer, the address, the token, the
// body and the proxy password. If one of them shows up in the output, its text tells which path
// let it through.
TEST_F(HttpTest, DiagnosticsNeverShowSecrets)
{
    DebugLogStart();
    TTestCertificates certs;
    THttpClient::SetTestCaFile(certs.CaFile());
    // The answer mixes two secret fields with the harmless user field, which must stay readable in
    // the output.
    TLocalHttpServer https([](const TRequest &) {
        return TResponse{200, {}, "{\"token\":\"answer-tok\",\"user\":\"ham\",\"session_key\":\"sess-key\"}"};
    });
    https.EnableTls(certs.ServerCertFile(), certs.ServerKeyFile());
    TFakeProxy proxy;
    SetProxy("127.0.0.1", QString::number(proxy.Port()), "ham", "proxy-pw");
    FUtils.ConsoleDebugLevel = [] { return 3; };

    TStdoutCapture capture;
    int status = 0;
    QString answer;
    EXPECT_TRUE(FUtils.SendHttpRequest("POST", https.BaseUrl() + "/login?user=ham&password=url-pw", "bearer-tok",
                                       "{\"password\":\"body-pw\"}", status, answer));
    const TClosedLoopbackPort closedPort;
    const uint16_t closed = closedPort.Port();
    // This request goes to the proxy first. The proxy entry is cleared afterwards and the same
    // address is tried directly, so the messages of both failure paths are covered.
    EXPECT_FALSE(FUtils.SendHttpRequest("GET", QString("https://127.0.0.1:%1/?password=url-pw").arg(closed),
                                        "bearer-tok", "", status, answer));
    ConfigIni->WriteString("Program", "Proxy", "");
    EXPECT_FALSE(FUtils.SendHttpRequest("GET", QString("https://127.0.0.1:%1/?password=url-pw").arg(closed),
                                        "bearer-tok", "", status, answer));
    const QByteArray console = capture.Stop();
    DebugLogEnd();
    QFile log(DebugLogFileName());
    log.open(QIODevice::ReadOnly);
    // Console and debug log are searched together; the log is read after DebugLogEnd.
    const QByteArray written = console + log.readAll();

    // These three checks make the search below meaningful: if nothing had been written at all, no
    // secret would be found either.
    EXPECT_TRUE(console.contains("POST https://127.0.0.1:")) << console.toStdString();
    EXPECT_TRUE(console.contains("-> 200")) << console.toStdString();
    EXPECT_TRUE(console.contains("\"user\":\"ham\"")) << console.toStdString();
    for (const char *secret : {"answer-tok", "sess-key", "url-pw", "bearer-tok", "body-pw", "proxy-pw"})
        EXPECT_FALSE(written.contains(secret)) << secret << " in:\n" << written.toStdString();
    QFile cfg(FIni->IniFileName);
    // Brings the settings to disk before the file is opened, so the search covers the stored proxy
    // entry and not an older state of the file.
    FIni->SaveToDisk();
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cfg.readAll().contains("proxy-pw"));
}

// Four threads share one FUtils object. The server echoes the query and each request has its own
// number, so an answer that reached the wrong thread would not match and would not be counted.
TEST_F(HttpTest, WorkerThreadsRequestAtOnce)
{
    TLocalHttpServer http([](const TRequest &r) { return TResponse{200, {}, r.query}; });
    std::vector<std::thread> workers;
    // Increased from four threads at once, so it has to be atomic; a plain int would be a data
    // race.
    std::atomic<int> good{0};
    // The lambda copies t, because the loop changes it while the workers run. With t * 10 + i the
    // last worker asks for 30, 31 and 32, and no number occurs twice.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                QString text;
                if (FUtils.HttpGetText(http.BaseUrl() + QString("/?n=%1").arg(t * 10 + i), text)
                    && text == QString("n=%1").arg(t * 10 + i))
                    ++good;
            }
        });
    // The workers use http, FUtils and the counter by reference, so they must end before these go
    // away. A std::thread destroyed without join would also end the program.
    for (auto &w : workers)
        w.join();
    // Four workers with three requests each give 12.
    EXPECT_EQ(good.load(), 12);
}

} // namespace
