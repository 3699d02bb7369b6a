/*
 * Performs one blocking HTTP exchange on a fresh curl handle and leaves the outcome in the
 * client's result fields. HttpMethod clears those fields, turns down requests that break the
 * secret or line-break rules, sets the options and runs curl_easy_perform, which calls
 * WriteHeader, WriteBody and Progress on the same thread. The callbacks share one TReceive on
 * HttpMethod's stack, whose pointers lead straight into the client's own members, so the client
 * must stay alive and unchanged during the call. A callback stops the transfer through its return
 * value, and HttpMethod then wipes whatever had arrived.
 */
#include "platform/net/HttpClient.h"

#include <QHostAddress>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

std::mutex TestCaLock;
QString TestCa; // guarded by TestCaLock

// curl_global_init is not thread-safe itself; call_once makes the first
// request of any thread do it exactly once.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The first three members have no default and are filled by position in HttpMethod, so their order
// matters.
struct TReceive
{
    QByteArray *body;
    THttpClient::THeaders *headers;
    QString *reason;
    qint64 bodyBytes = 0;
    // Unlike bodyBytes this is not reset by a new status line, so an endless run of interim
    // answers still reaches the cap.
    qint64 headerBytes = 0; // of every answer, "100 Continue" included
    // Lets HttpMethod tell an answer over the limit from any other failed transfer.
    bool tooLarge = false;
    qint64 maxBytes = THttpClient::MaxAnswerBytes;
    // These point to the client's std::function members, which may be empty. Callbacks test both
    // pointer and function, as calling an empty std::function throws.
    const std::function<void(qint64)> *onBodyBytes = nullptr;
    const std::function<bool(const char *, qint64)> *onBodyData = nullptr;
    const std::function<bool()> *aborted = nullptr;
};

// curl calls this repeatedly, also while no data moves, so a stalled request can be stopped too. A
// non-zero result makes curl_easy_perform fail.
int Progress(void *target, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *r = static_cast<TReceive *>(target);
    return r->aborted && *r->aborted && (*r->aborted)() ? 1 : 0;
}

// False once the body or the headers pass the cap: returning less than was
// offered makes curl stop the transfer.
bool Count(TReceive *r, qint64 &counter, size_t bytes, qint64 limit)
{
    // Added before comparing, so exactly the limit still passes: with 16777216 allowed, byte
    // 16777217 sets tooLarge.
    counter += qint64(bytes);
    if (counter > limit)
        r->tooLarge = true;
    return !r->tooLarge;
}

size_t WriteBody(char *data, size_t size, size_t n, void *target)
{
    auto *r = static_cast<TReceive *>(target);
    // Counted before anything is stored, so the body in memory never exceeds maxBytes. The cap
    // holds for pieces going to onBodyData as well.
    if (!Count(r, r->bodyBytes, size * n, r->maxBytes))
        return 0;
    if (r->onBodyData && *r->onBodyData) {
        if (!(*r->onBodyData)(data, qint64(size * n)))
            return 0;
    } else
        r->body->append(data, qsizetype(size * n));
    if (r->onBodyBytes && *r->onBodyBytes)
        (*r->onBodyBytes)(qint64(size * n));
    return size * n;
}

bool HasLineBreak(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n');
}

// curl hands over one complete header line per call, the status line and the closing blank line
// included. The blank line matches neither branch and is dropped.
size_t WriteHeader(char *data, size_t size, size_t n, void *target)
{
    auto *r = static_cast<TReceive *>(target);
    if (!Count(r, r->headerBytes, size * n, THttpClient::MaxAnswerBytes))
        return 0;
    QByteArray line(data, qsizetype(size * n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new answer (after "100 Continue"): only the last one counts.
        r->headers->clear();
        // "HTTP/1.1 401 Unauthorized": the text after the second blank.
        const qsizetype first = line.indexOf(' ');
        // In the example first is 8 and second is 12, so the reason starts at 13. "HTTP/2 200" has
        // no second blank and gives an empty reason.
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        *r->reason = second < 0 ? QString() : QString::fromLatin1(line.mid(second + 1));
        r->body->clear();
        r->bodyBytes = 0;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        r->headers->append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * n;
}

struct TCurlDeleter
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct TListDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// 127.0.0.0/8, ::1 or "localhost": nothing leaves the computer.
bool IsLoopbackHost(QString host)
{
    // curl's parser returns an IPv6 host in brackets, which QHostAddress does not accept: "[::1]"
    // becomes "::1".
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

THttpClient::THttpClient() = default;

void THttpClient::SetTestCaFile(const QString &fileName)
{
    std::lock_guard lock(TestCaLock);
    TestCa = fileName;
}

QString THttpClient::TestCaFile()
{
    std::lock_guard lock(TestCaLock);
    return TestCa;
}

QString THttpClient::TlsLibraryText()
{
    // ssl_version is null when libcurl was built without TLS; the text is then empty.
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version ? QString::fromLatin1(info->ssl_version) : QString();
}

// https passes whatever the proxy, since the proxy only tunnels it. Plain http needs both the
// target and the proxy, if any, on this computer; an unreadable URL gives false.
bool THttpClient::MaySendSecretTo(const QString &url) const
{
    // Read by curl's own parser: the host judged is the host it connects to.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    // With flags 0 curl guesses no scheme, so "example.org/x" is refused here.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.toUtf8().constData(), 0) != CURLUE_OK)
        return false;
    // curl allocates the text, so it is copied and then released with curl_free. A missing part
    // gives an empty string, which passes none of the tests below.
    auto part = [&](CURLUPart which) {
        char *text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, 0) != CURLUE_OK || !text)
            return QString();
        const QString value = QString::fromUtf8(text);
        curl_free(text);
        return value;
    };
    const QString scheme = part(CURLUPART_SCHEME).toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http") || !IsLoopbackHost(part(CURLUPART_HOST)))
        return false;
    // Plain http to a proxy elsewhere would hand it the secret in clear.
    const QString proxy = ProxyHost.trimmed();
    if (proxy.isEmpty())
        return true;
    const QUrl proxyUrl(proxy.contains(QLatin1String("://")) ? proxy : QStringLiteral("http://") + proxy);
    return IsLoopbackHost(proxyUrl.host());
}

bool THttpClient::HttpMethod(const QString &method, const QString &url)
{
    GlobalInit();
    ResultCode = 0;
    ResultString.clear();
    ResponseHeaders.clear();
    ResponseBody.clear();

    // Tested before a handle exists, so not even a name lookup or connection happens for a refused
    // request.
    if (CarriesSecret && !MaySendSecretTo(url)) {
        ResultString = QStringLiteral("Not sent: a password or key goes only over an encrypted connection. Change ")
                       + (SecretSetting.isEmpty() ? QStringLiteral("the service's address") : SecretSetting)
                       + QStringLiteral(" to an https:// address.");
        return false;
    }

    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        ResultString = QStringLiteral("cannot create HTTP client");
        return false;
    }
    // A line break in a header would end it and start one of the sender's
    // choosing: nothing is sent then.
    for (const auto &h : Headers) {
        if (HasLineBreak(h.first) || HasLineBreak(h.second)) {
            // Cut to 64 bytes, with line breaks turned into blanks, to keep the message on one
            // line. The value is left out, as it may be a key.
            const QString name = QString::fromLatin1(h.first.left(64)).simplified();
            ResultString = QStringLiteral("request header %1 holds a line break").arg(name);
            return false;
        }
    }
    if (UserAgent.contains(QLatin1Char('\r')) || UserAgent.contains(QLatin1Char('\n')) ||
        MimeType.contains(QLatin1Char('\r')) || MimeType.contains(QLatin1Char('\n'))) {
        ResultString = QStringLiteral("request header holds a line break");
        return false;
    }

    CURL *c = curl.get();
    // Zeroed so that error[0] shows later whether curl wrote a text of its own.
    char error[CURL_ERROR_SIZE] = {};
    // Kept alive until the request is done: curl keeps the pointers.
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray methodBytes = method.toUpper().toLatin1();
    const QByteArray agent = UserAgent.toUtf8();
    QByteArray proxy, proxyUser, proxyPass, caFile;

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    // Outside text may end up in a URL: nothing but the web is reachable.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L); // worker threads
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    if (ConnectTimeout > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeout));
    if (Timeout > 0) {
        // "No byte for Timeout ms": below 1 byte a second for that long.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Rounded up to whole seconds: 1500 gives 2, and 1 gives 1 rather than 0, which would
        // switch the check off.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long((Timeout + 999) / 1000));
    }
    if (TotalTimeout > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(TotalTimeout));
    caFile = TestCaFile().toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());

    if (ProxyHost.trimmed().isEmpty()) {
        // "" switches every proxy off, the environment's included.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    } else {
        bool ok = false;
        // Text such as "abc" leaves ok false, while "70000" parses but fails the range test; both
        // end as 8080.
        const int port = ProxyPort.trimmed().toInt(&ok);
        const QString host = ProxyHost.trimmed();
        proxy = (host.contains(QLatin1String("://")) ? host : QStringLiteral("http://") + host).toUtf8();
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPORT, long(ok && port > 0 && port < 65536 ? port : 8080));
        // Every host goes through the proxy, whatever no_proxy says.
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");
        if (!ProxyUser.isEmpty()) {
            proxyUser = ProxyUser.toUtf8();
            proxyPass = ProxyPass.toUtf8();
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPass.constData());
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        }
    }
    // The proxy's own answer to CONNECT is no part of the result.
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    curl_slist *list = nullptr;
    // curl_slist_append copies the text, so the temporary string may go at once. It returns the
    // list head, which must be kept.
    for (const auto &h : Headers)
        list = curl_slist_append(list, (h.first + ": " + h.second).constData());
    if (!Document.isEmpty()) {
        if (!MimeType.isEmpty())
            list = curl_slist_append(list, ("Content-Type: " + MimeType.toUtf8()).constData());
        // No "Expect: 100-continue" round trip.
        list = curl_slist_append(list, "Expect:");
        // curl does not copy this body, so Document must not change before the transfer ends. The
        // explicit size lets it hold zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, Document.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Document.size()));
    }
    // Owns the list until HttpMethod returns, as curl reads it during the transfer.
    std::unique_ptr<curl_slist, TListDeleter> headerList(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    // HEAD needs NOBODY: with only the verb changed, curl would wait for a body that never comes.
    // A GET with a Document takes the last branch, which keeps the verb and still sends the body.
    if (methodBytes == "HEAD")
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    else if (methodBytes == "GET" && Document.isEmpty())
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    else
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, methodBytes.constData());

    TReceive receive{&ResponseBody, &ResponseHeaders, &ResultString};
    receive.onBodyBytes = &OnBodyBytes;
    receive.maxBytes = MaxBytes;
    receive.onBodyData = &OnBodyData;
    receive.aborted = &Aborted;
    if (Aborted) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &receive);
        // curl leaves progress calls off by default; without this Progress would never run.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &receive);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &receive);

    // The code tells about the transfer, not the status: a 404 is CURLE_OK here and HttpMethod
    // returns true with ResultCode 404.
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        // A transfer broken halfway may have left headers, a reason and part of the body; callers
        // must not take them for an answer.
        ResultCode = 0;
        ResponseHeaders.clear();
        ResponseBody.clear();
        ResultString = receive.tooLarge
                           ? QStringLiteral("the answer is larger than %1 MiB").arg(MaxBytes / (1024 * 1024))
                           : QString::fromUtf8(error[0] ? error : curl_easy_strerror(code)).trimmed();
        return false;
    }
    // curl writes a long through this pointer, so an int would not do.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    ResultCode = int(status);
    return true;
}
