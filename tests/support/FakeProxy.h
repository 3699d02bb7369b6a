// A tiny HTTP proxy on 127.0.0.1 for proxy tests. It records the request
// line and headers of every connection that reaches it, then answers as
// set: a CONNECT is refused with ProxyStatus when that is not 200, or
// answered "200 Connection established" and tunnelled to the requested
// port on 127.0.0.1 (no other host); any other request (plain HTTP sent to
// a proxy) gets ProxyStatus with the body "via proxy". One connection at a
// time, on its own thread.
//
//     TFakeProxy proxy;            // tunnels
//     proxy.SetStatus(407);        // or refuses
//     ... client with proxy 127.0.0.1:proxy.Port() ...
//     EXPECT_EQ(proxy.Requests().at(0).Header("Proxy-Authorization"), "Basic ...");
#pragma once

#include "tests/support/LocalHttpServer.h"

#include <QList>

#include <cstdint>
#include <mutex>
#include <thread>

class TFakeProxy
{
public:
    using TRequest = TLocalHttpServer::TRequest; // method, path = target, headers

    TFakeProxy(); // throws std::runtime_error when it cannot listen
    ~TFakeProxy();
    TFakeProxy(const TFakeProxy &) = delete;
    TFakeProxy &operator=(const TFakeProxy &) = delete;

    uint16_t Port() const { return port_; }
    void SetStatus(int status);
    QList<TRequest> Requests() const;
    // Every accepted connection, whether or not a request was read.
    int Connections() const;

private:
    void Run();
    void Serve(int fd);

    int listenFd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    int status_ = 200;
    int connections_ = 0;
    QList<TRequest> requests_;
    std::thread thread_;
};
