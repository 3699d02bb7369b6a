/*
 * Serves HTTP or HTTPS requests on loopback from one worker thread, for tests that supply the
 * answers as handlers. Run accepts a socket and wraps it in a TConnection; Serve parses one
 * request from it, records it, gets a response from Answer and closes. Handlers, routes, recorded
 * requests and the TLS context are shared with the test's threads under mutex_, and received_
 * wakes those waiting for a request. An eventfd interrupts the socket waits when the server is
 * destroyed, though a running handler has to return first.
 */
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LoopbackPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client that stops sending gives up its connection after this long.
constexpr int kIoTimeoutMs = 10000;
// How long a client may keep the connection open after its response.
constexpr int kFinishTimeoutMs = 2000;
// Limits that keep a broken client from eating memory.
constexpr qsizetype kMaxHeaderBytes = 1 << 20;
// 256 << 20 is 268435456 bytes, which still fits the int it is computed in.
constexpr qsizetype kMaxBodyBytes = 256 << 20;

// Codes not listed get a neutral word, so a handler may return a status that is not in the table.
const char *ReasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Header names are compared without case, so a handler's "content-length" counts as
// "Content-Length".
bool HasHeader(const TLocalHttpServer::THeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// One accepted socket. Every byte in and out passes through Fill and Write,
// plain or TLS (ctx given). Reads are buffered, and every wait also watches
// the server's wake-up descriptor so shutdown never blocks.
class TLocalHttpServer::TConnection
{
public:
    // Takes over fd and closes it in the destructor. When SSL_new fails, ssl_ stays null and Start
    // refuses the connection, so a TLS server does not fall back to plain text.
    TConnection(int fd, int wakeFd, SSL_CTX *ctx) : fd_(fd), wakeFd_(wakeFd)
    {
        if (ctx) {
            ssl_ = SSL_new(ctx);
            if (ssl_)
                SSL_set_fd(ssl_, fd_);
        }
    }
    ~TConnection()
    {
        if (ssl_)
            SSL_free(ssl_);
        ::close(fd_);
    }

    // The TLS handshake; true at once for plain HTTP.
    bool Start(SSL_CTX *ctx)
    {
        if (!ctx)
            return true;
        if (!ssl_)
            return false;
        // The socket is non-blocking, so the handshake stops whenever it needs the peer and is
        // called again once the socket is ready.
        while (true) {
            const int r = SSL_accept(ssl_);
            if (r == 1)
                return true;
            if (!WaitFor(SSL_get_error(ssl_, r)))
                return false;
        }
    }

    // Until buffer holds delimiter; the bytes up to and including it.
    bool ReadUntil(const QByteArray &delimiter, qsizetype limit, QByteArray *out)
    {
        qsizetype at;
        // Bytes after the delimiter stay in buffer_ for the next read, as when a head and its body
        // arrive together. The limit is checked before each further read, so the buffer can pass
        // it by one chunk.
        while ((at = buffer_.indexOf(delimiter)) < 0) {
            if (buffer_.size() > limit || !Fill())
                return false;
        }
        *out = buffer_.left(at + delimiter.size());
        buffer_.remove(0, at + delimiter.size());
        return true;
    }

    // Appends to out rather than replacing it, which lets the chunks of a body add up. With n = 0
    // it succeeds without touching the socket.
    bool ReadExactly(qsizetype n, QByteArray *out)
    {
        while (buffer_.size() < n) {
            if (!Fill())
                return false;
        }
        out->append(buffer_.left(n));
        buffer_.remove(0, n);
        return true;
    }

    bool Write(const QByteArray &data)
    {
        qsizetype done = 0;
        // After a wait SSL_write is repeated with the same data, as OpenSSL requires. When this
        // loop completes, done equals the size and the plain loop below has nothing to do.
        while (ssl_ && done < data.size()) {
            const int n = SSL_write(ssl_, data.constData() + done, int(data.size() - done));
            if (n > 0)
                done += n;
            else if (!WaitFor(SSL_get_error(ssl_, n)))
                return false;
        }
        while (done < data.size()) {
            if (!Wait(POLLOUT))
                return false;
            // MSG_NOSIGNAL: a client that went away must not SIGPIPE the tests.
            const ssize_t n = ::send(fd_, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Half-close, then read until the client closes: closing with unread
    // input would send a reset that can destroy the response in flight.
    void Finish()
    {
        if (ssl_)
            SSL_shutdown(ssl_); // close_notify; the client's is read below
        ::shutdown(fd_, SHUT_WR);
        using namespace std::chrono;
        // One deadline covers all reads together; otherwise a client that keeps sending small
        // pieces could hold the server. After 500 ms the next wait gets about 1500 ms.
        const auto deadline = steady_clock::now() + milliseconds(kFinishTimeoutMs);
        int left = kFinishTimeoutMs;
        while (left > 0 && Fill(left)) {
            buffer_.clear();
            left = int(duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        }
    }

private:
    // False on time-out, wake-up or a failed poll. An error or hang-up on the socket counts as
    // ready, so the next read or write finds it.
    bool Wait(short events, int timeoutMs = kIoTimeoutMs)
    {
        pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
        int r;
        do
            r = ::poll(fds, 2, timeoutMs);
        while (r < 0 && errno == EINTR);
        return r > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }

    // After an SSL call wanted more: wait for the socket it needs.
    bool WaitFor(int sslError, int timeoutMs = kIoTimeoutMs)
    {
        // Either direction can be asked for whatever the call was: a TLS read may have to write
        // first, and the reverse.
        if (sslError == SSL_ERROR_WANT_READ)
            return Wait(POLLIN, timeoutMs);
        if (sslError == SSL_ERROR_WANT_WRITE)
            return Wait(POLLOUT, timeoutMs);
        // OpenSSL's error queue belongs to the thread. Entries left in it could distort
        // SSL_get_error for the next connection served here.
        ERR_clear_error();
        return false;
    }

    bool Fill(int timeoutMs = kIoTimeoutMs)
    {
        if (ssl_) {
            char chunk[16384];
            while (true) {
                // Reads before waiting, because decrypted bytes may already lie inside OpenSSL
                // while poll sees nothing on the socket.
                const int n = SSL_read(ssl_, chunk, sizeof chunk);
                if (n > 0) {
                    buffer_.append(chunk, n);
                    return true;
                }
                if (!WaitFor(SSL_get_error(ssl_, n), timeoutMs))
                    return false;
            }
        }
        if (!Wait(POLLIN, timeoutMs))
            return false;
        char chunk[16384];
        ssize_t n;
        do
            n = ::recv(fd_, chunk, sizeof chunk, 0);
        while (n < 0 && errno == EINTR);
        // Zero means that the client closed its side, which fails whatever read was still waiting
        // for bytes.
        if (n <= 0)
            return false;
        buffer_.append(chunk, n);
        return true;
    }

    int fd_;
    int wakeFd_;
    SSL *ssl_ = nullptr;
    // Bytes received but not yet consumed by ReadUntil or ReadExactly.
    QByteArray buffer_;
};

// The first match wins. An absent header and one with an empty value both give an empty result.
QByteArray TLocalHttpServer::TRequest::Header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// Without a handler, requests get a 404 until SetHandler or Route supplies one.
TLocalHttpServer::TLocalHttpServer() : TLocalHttpServer(THandler())
{
}

TLocalHttpServer::TLocalHttpServer(THandler handler) : handler_(std::move(handler))
{
    // Non-blocking, because a client can vanish between poll and accept; accept then fails and Run
    // polls again instead of hanging.
    listenFd_ = ListenOnLoopback("TLocalHttpServer", SOCK_NONBLOCK, 64, port_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        ::close(listenFd_);
        throw std::runtime_error("TLocalHttpServer: eventfd failed");
    }
    thread_ = std::thread([this] { Run(); });
}

TLocalHttpServer::~TLocalHttpServer()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    // Joined before anything is released: the thread uses both descriptors and tls_. After the
    // join tls_ needs no lock.
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
    if (tls_)
        SSL_CTX_free(tls_);
}

void TLocalHttpServer::EnableTls(const QString &certFile, const QString &keyFile)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    // The new context is completed before tls_ is touched, so a bad certificate or key throws and
    // leaves the server as it was.
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certFile.toLocal8Bit().constData()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, keyFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(ctx) != 1) {
        ERR_clear_error();
        if (ctx)
            SSL_CTX_free(ctx);
        throw std::runtime_error("TLocalHttpServer: cannot use the TLS certificate or key");
    }
    std::lock_guard lock(mutex_);
    // Drops the server's own reference. A connection being served keeps the old context alive
    // through the one taken in Run.
    if (tls_)
        SSL_CTX_free(tls_);
    tls_ = ctx;
}

// Applies from the next call of Answer; a handler already running is a copy and finishes
// undisturbed.
void TLocalHttpServer::SetHandler(THandler handler)
{
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// Routes are tried in the order added and the first match wins, so a second one for the same
// method and path has no effect. An empty method matches all methods; the path is compared without
// its query.
void TLocalHttpServer::Route(const QByteArray &method, const QByteArray &path, THandler handler)
{
    std::lock_guard lock(mutex_);
    routes_.append({{method, path}, std::move(handler)});
}

QString TLocalHttpServer::BaseUrl() const
{
    // The scheme follows tls_, so take the URL after EnableTls.
    std::lock_guard lock(mutex_);
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "https" : "http").arg(port_);
}

QList<TLocalHttpServer::TRequest> TLocalHttpServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void TLocalHttpServer::ClearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Counts the requests held now, not new arrivals: with two recorded, waiting for 2 returns at once
// and waiting for one more needs 3. ClearRequests starts the count again from zero.
bool TLocalHttpServer::WaitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return received_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return requests_.size() >= count; });
}

void TLocalHttpServer::Run()
{
    // OpenSSL writes with write(): a client that went away must not raise
    // SIGPIPE; blocked here, the write fails with EPIPE instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (true) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        // On Linux an accepted socket does not inherit the non-blocking mode of the listener, so
        // it is requested here.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        SSL_CTX *ctx;
        {
            // Held by the connection: EnableTls may replace tls_ meanwhile.
            std::lock_guard lock(mutex_);
            ctx = tls_;
            if (ctx)
                SSL_CTX_up_ref(ctx);
        }
        {
            // This scope destroys the connection, and with it the SSL object and the socket,
            // before the context reference is given back.
            TConnection conn(fd, wakeFd_, ctx);
            if (conn.Start(ctx))
                Serve(conn);
        }
        if (ctx)
            SSL_CTX_free(ctx);
    }
}

// Handles one request per connection. An early return without a write closes the socket with no
// response, which the client sees as a broken connection.
void TLocalHttpServer::Serve(TConnection &conn)
{
    TRequest request;
    QByteArray head;
    if (!conn.ReadUntil("\r\n\r\n", kMaxHeaderBytes, &head))
        return;
    QList<QByteArray> lines = head.chopped(4).split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    const QList<QByteArray> start = lines.takeFirst().split(' ');
    // Method, target and version are required; a line such as "GET /" has two parts and gets the
    // 400.
    if (start.size() != 3) {
        conn.Write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        conn.Finish();
        return;
    }
    request.method = start[0];
    const QByteArray &target = start[1];
    // "/a?b=1" gives path "/a" and query "b=1". Neither is percent-decoded, so routes must match
    // the raw form.
    const qsizetype q = target.indexOf('?');
    request.path = q < 0 ? target : target.left(q);
    request.query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (const QByteArray &l : lines) {
        const qsizetype colon = l.indexOf(':');
        if (colon > 0)
            request.headers.append({l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
    }

    // Must come before the body is read: such a client may hold the body back until it sees the
    // 100.
    if (request.Header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0
        && !conn.Write("HTTP/1.1 100 Continue\r\n\r\n"))
        return;
    // Tested before Content-Length, so chunked coding decides when a request carries both.
    if (request.Header("Transfer-Encoding").toLower().contains("chunked")) {
        while (true) {
            QByteArray sizeLine;
            if (!conn.ReadUntil("\r\n", 1024, &sizeLine))
                return;
            bool ok = false;
            // The size is hexadecimal and may be followed by extensions: "1A;x=y" gives 26.
            const qsizetype size = sizeLine.split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || request.body.size() + size > kMaxBodyBytes)
                return;
            if (size == 0) {
                QByteArray trailer;
                // After the last chunk come optional trailer lines, ended by a blank one. They are
                // read and dropped.
                do
                    if (!conn.ReadUntil("\r\n", kMaxHeaderBytes, &trailer))
                        return;
                while (trailer != "\r\n");
                break;
            }
            // A line end follows the data of each chunk. Left in the buffer, it would be taken for
            // the next size line.
            QByteArray crlf;
            if (!conn.ReadExactly(size, &request.body) || !conn.ReadExactly(2, &crlf))
                return;
        }
    } else if (const QByteArray length = request.Header("Content-Length"); !length.isEmpty()) {
        bool ok = false;
        // With neither header the body stays empty and nothing more is read.
        const qsizetype n = length.toLongLong(&ok);
        if (!ok || n < 0 || n > kMaxBodyBytes || !conn.ReadExactly(n, &request.body))
            return;
    }

    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so WaitForRequests can return while the response is
        // still being made.
        requests_.append(request);
    }
    received_.notify_all();

    const TResponse response = Answer(request);
    // The request stays recorded even though the client gets no answer.
    if (response.dropConnection)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                     + ReasonPhrase(response.status) + "\r\n";
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    // A length set by the handler is kept, so a test can announce a different one. For HEAD the
    // length still describes the body that is left out below.
    if (!HasHeader(response.headers, "Content-Length"))
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (request.method != "HEAD")
        out += response.body;
    // After a failed write there is no response left to protect, so the connection is closed at
    // once.
    if (conn.Write(out))
        conn.Finish();
}

TLocalHttpServer::TResponse TLocalHttpServer::Answer(const TRequest &request)
{
    // Copied under the lock and called without it: a handler may use the
    // server's own accessors or take long.
    THandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
        for (const auto &route : routes_) {
            if ((route.first.first.isEmpty() || route.first.first == request.method)
                && route.first.second == request.path) {
                // Replaces the general handler copied above, which serves requests that no route
                // matches. An empty handler in a matching route leads to the 404 below.
                handler = route.second;
                break;
            }
        }
    }
    if (!handler)
        return {404, {{"Content-Type", "text/plain"}}, "no handler for " + request.path};
    // An exception leaving the worker thread would end the whole test program, so it becomes a 500
    // whose body carries the message.
    try {
        return handler(request);
    } catch (const std::exception &e) {
        return {500, {{"Content-Type", "text/plain"}}, QByteArray("handler threw: ") + e.what()};
    } catch (...) {
        return {500, {{"Content-Type", "text/plain"}}, "handler threw"};
    }
}
