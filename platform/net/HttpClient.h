#pragma once
// One blocking HTTP(S) request over libcurl. Make a client per request, set
// it up, call HttpMethod once and read the answer; nothing (connection,
// cookie, header) survives the object. Safe on any thread, one client per
// thread at a time.
//
// Fixed: the server certificate and host name are always verified against
// the system's trusted roots; redirects are returned, never followed; only
// http and https URLs are accepted; the proxy is exactly what the fields
// say (environment variables such as http_proxy are ignored); a request
// header holding CR or LF is never sent; an answer larger than
// MaxBytes (MaxAnswerBytes unless set) is dropped and the request fails.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class THttpClient
{
public:
    using THeaders = QList<QPair<QByteArray, QByteArray>>;

    static constexpr const char *DefaultUserAgent = "Mozilla/4.0 (X11; Linux x86_64)";
    // Far above any service answer; a server that sends more is not one.
    static constexpr qint64 MaxAnswerBytes = 16 * 1024 * 1024;
    // The limit of this client's answers; report downloads of a whole log
    // may need more.
    qint64 MaxBytes = MaxAnswerBytes;

    THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // Proxy: an empty host means a direct connection. Plain HTTP goes to the
    // proxy, HTTPS is tunnelled (CONNECT); basic proxy authentication when
    // ProxyUser is set. An empty or invalid port means 8080.
    QString ProxyHost;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPass; // plain text, never logged

    QString UserAgent = QString::fromLatin1(DefaultUserAgent);
    // Extra request headers, sent as they are (none may hold CR or LF).
    THeaders Headers;
    // Request body; sent only when not empty, with MimeType as Content-Type
    // when that is set.
    QByteArray Document;
    QString MimeType;
    // Give up when no byte arrives for this long; 0: never.
    int Timeout = 90000;
    // Connection set-up limit; 0: the system's.
    int ConnectTimeout = 0;
    // Limit of the whole request, in ms; 0: none.
    int TotalTimeout = 0;
    // Called on the request's thread with the size of every piece of the
    // body as it arrives (progress displays).
    std::function<void(qint64 bytes)> OnBodyBytes;
    // When set, the body goes piece by piece to it instead of ResponseBody
    // (downloads too big for memory); returning false stops the transfer.
    std::function<bool(const char *data, qint64 size)> OnBodyData;
    // Polled on the request's thread while it runs; true stops the transfer,
    // which then fails.
    std::function<bool()> Aborted;

    // The request carries a password, key or session token (in the URL,
    // a header or the body). It is sent only over https, or over plain
    // http to this computer (127.0.0.1, ::1, localhost) without a proxy
    // elsewhere; any other request fails before it is sent, and
    // ResultString names SecretSetting, where the user sets the address.
    bool CarriesSecret = false;
    QString SecretSetting;
    // Whether a secret may go to url with this client's proxy.
    bool MaySendSecretTo(const QString &url) const;

    // Sends the request and waits for the whole answer. True when an HTTP
    // answer (any status) was received.
    bool HttpMethod(const QString &method, const QString &url);

    int ResultCode = 0;     // HTTP status; 0 when no answer came
    QString ResultString;   // reason phrase of the answer, or the failure
    THeaders ResponseHeaders;
    QByteArray ResponseBody;

    // The TLS library behind the requests, with its version ("OpenSSL/3.0.13").
    static QString TlsLibraryText();

    // TESTS ONLY: one more certificate-authority file (PEM) trusted besides
    // the system's roots, for every client of the process; empty: none.
    // Verification stays on. The program never sets it.
    static void SetTestCaFile(const QString &fileName);
    static QString TestCaFile();
};
