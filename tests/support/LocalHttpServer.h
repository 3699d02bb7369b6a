// A small HTTP/1.1 server on 127.0.0.1 for fakes of online services. It runs
// in its own thread, so a test may make blocking requests (libcurl) from the
// test thread. One connection at a time, "Connection: close" after each
// response; request bodies by Content-Length or chunked, and
// "Expect: 100-continue" is answered (libcurl waits a second otherwise).
//
//     TLocalHttpServer http([](const TLocalHttpServer::TRequest &r) {
//         return TLocalHttpServer::TResponse{200, {{"Content-Type", "text/plain"}}, "ok"};
//     });
//     ... request http.BaseUrl() + "/path" ...
//     EXPECT_EQ(http.Requests().at(0).path, "/path");
//
// All socket reads and writes go through one connection class in the .cpp;
// EnableTls makes it speak HTTPS (see tests/support/TestCertificates.h).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TLocalHttpServer
{
public:
    using THeaders = QList<QPair<QByteArray, QByteArray>>;

    struct TRequest
    {
        QByteArray method;
        QByteArray path;  // without the query, not percent-decoded
        QByteArray query; // after "?", not decoded; empty when none
        THeaders headers; // in the order received
        QByteArray body;  // de-chunked

        // The first header of that name (case-insensitive); empty when none.
        QByteArray Header(const QByteArray &name) const;
        QUrlQuery QueryItems() const { return QUrlQuery(QString::fromUtf8(query)); }
    };

    struct TResponse
    {
        int status = 200;
        THeaders headers; // Content-Length and Connection are added
        QByteArray body;
        // Close the connection without answering (a failing service).
        bool dropConnection = false;
    };

    using THandler = std::function<TResponse(const TRequest &)>;

    // Listens at once (Port() is valid after construction) and answers 404
    // until a handler or route is set. Throws std::runtime_error when it
    // cannot listen.
    TLocalHttpServer();
    explicit TLocalHttpServer(THandler handler);
    ~TLocalHttpServer(); // stops the thread; a request in progress is dropped
    TLocalHttpServer(const TLocalHttpServer &) = delete;
    TLocalHttpServer &operator=(const TLocalHttpServer &) = delete;

    // Handlers run on the server's thread; one that throws gives a 500.
    void SetHandler(THandler handler);
    // Exact path (without query) and method; an empty method matches any.
    // Routes are tried before the handler.
    void Route(const QByteArray &method, const QByteArray &path, THandler handler);

    // From now on every connection is HTTPS with this certificate chain and
    // key (PEM files). Throws std::runtime_error when they cannot be used.
    // A client that refuses the certificate ends its connection unrecorded.
    void EnableTls(const QString &certFile, const QString &keyFile);

    QString Host() const { return QStringLiteral("127.0.0.1"); }
    uint16_t Port() const { return port_; }
    QString BaseUrl() const; // "http://127.0.0.1:<port>" ("https://" with TLS)

    // Requests received so far, recorded before they are answered: once a
    // client has its response, its request is here.
    QList<TRequest> Requests() const;
    void ClearRequests();
    // Waits (at most timeoutMs) until at least count requests were received,
    // for clients that run in workers.
    bool WaitForRequests(int count, int timeoutMs) const;

private:
    class TConnection;

    void Run();
    void Serve(TConnection &conn);
    TResponse Answer(const TRequest &request);

    int listenFd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    THandler handler_;
    QList<std::pair<std::pair<QByteArray, QByteArray>, THandler>> routes_;
    QList<TRequest> requests_;

    struct ssl_ctx_st *tls_ = nullptr; // guarded by mutex_; null: plain HTTP

    std::thread thread_; // started once the socket listens
};
