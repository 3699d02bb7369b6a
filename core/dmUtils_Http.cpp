// Every web request leaves through THttpClient with the proxy of the
// settings store; these are the shared request helpers.
#include "core/dmUtils.h"

#include "core/ConsoleLog.h"
#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "core/ZorvanApi.h"
#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"

#include <QRegularExpression>

namespace {

// Body text as lines, each ended with CR LF (an empty body stays empty).
QString JoinLinesCrLf(const QByteArray &body)
{
    if (body.isEmpty())
        return {};
    // CR LF must be tried first, or it would count as two breaks and add an empty line. For
    // example, "a\n\nb" becomes "a\r\n\r\nb\r\n": the blank line in the middle is kept.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = QString::fromUtf8(body).split(lineBreak);
    // Splitting always gives at least one part, so last() has something to return. A body of just
    // "\n" splits into two empty parts, loses one and comes out as a single CR LF.
    if (lines.last().isEmpty())
        lines.removeLast(); // a closing line break ends the last line
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Characters of code 32 and below off both ends.
QString TrimControls(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from).unicode() < 33)
        ++from;
    while (to > from && text.at(to - 1).unicode() < 33)
        --to;
    return text.mid(from, to - from);
}

// Secrets an answer may carry (JSON members, XML elements) become "***".
QString MaskAnswerSecrets(QString text)
{
    // Matches a member whose name contains one of the words, in any case. The value may be a
    // quoted text with escaped quotes inside, or a bare number or word that ends at a comma,
    // bracket, brace or blank.
    static const QRegularExpression jsonSecret(
        QStringLiteral("(\"[^\"]*(?:token|passw|secret|session|key)[^\"]*\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\]\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // The closing tag must repeat the name of the opening one, through the back reference \2.
    static const QRegularExpression xmlSecret(
        QStringLiteral("(<(\\w*(?:token|passw|secret|session|key)\\w*)>)[^<]*(</\\2>)"),
        QRegularExpression::CaseInsensitiveOption);
    // The name is kept and the value replaced, so {"token":123} becomes {"token":"***"}. The
    // quotes are written anew because group 2 included them, or had none.
    text.replace(jsonSecret, QStringLiteral("\\1\"***\""));
    text.replace(xmlSecret, QStringLiteral("\\1***\\3"));
    return text;
}

int DebugLevelOf(const TdmUtils &utils)
{
    return utils.ConsoleDebugLevel ? utils.ConsoleDebugLevel() : 0;
}

} // namespace

void TdmUtils::ApplyProxySettings(THttpClient &client)
{
    // Without a settings store only the host is cleared; port, user and password keep what the
    // client already holds.
    if (!ConfigIni) {
        client.ProxyHost.clear();
        return;
    }
    client.ProxyHost = ConfigIni->ReadString(QStringLiteral("Program"), QStringLiteral("Proxy"), QString());
    client.ProxyPort = ConfigIni->ReadString(QStringLiteral("Program"), QStringLiteral("Port"), QString());
    client.ProxyUser = ConfigIni->ReadString(QStringLiteral("Program"), QStringLiteral("User"), QString());
    // Stored protected; a value that does not decrypt gives no password.
    client.ProxyPass =
        ::UnprotectText(ConfigIni->ReadString(QStringLiteral("Program"), QStringLiteral("Passwd"), QString()));
}

void TdmUtils::PrepareRequest(THttpClient &client) const
{
    ApplyProxySettings(client);
    // The flag is read each time the client asks, so a stop requested during a transfer is seen
    // too. The lambda keeps a pointer to this object, which must therefore outlive the client;
    // both helpers below use a client local to the call.
    client.Aborted = [this] { return RequestsStopping.load(); };
}

// The counterpart of the read in ApplyProxySettings: the password is stored in protected form
// only. Without a settings store the call does nothing.
void TdmUtils::StoreProxyPassword(const QString &password)
{
    if (ConfigIni)
        ConfigIni->WriteString(QStringLiteral("Program"), QStringLiteral("Passwd"), ::ProtectText(password));
}

bool TdmUtils::SendHttpRequest(const QString &method, const QString &url, const QString &token,
                               const QString &body, int &status, QString &answer) const
{
    bool result = false;
    // The client is set up inside the try because PrepareRequest reads the settings store, which
    // may throw.
    try {
        THttpClient http;
        PrepareRequest(http);
        // Every caller sends the Zorvan login or its token.
        http.CarriesSecret = true;
        http.SecretSetting = QLatin1String(cZorvanHostSetting);
        if (!token.isEmpty())
            http.Headers.append({"Authorization", "Bearer " + token.toUtf8()});
        if (!body.isEmpty()) {
            http.Document = body.toUtf8();
            http.MimeType = QStringLiteral("application/json");
        }
        http.Timeout = 90000;
        result = http.HttpMethod(method, url);
        if (result) {
            status = http.ResultCode;
            answer = JoinLinesCrLf(http.ResponseBody);
        } else {
            // A request that failed has no answer of its own, so the caller gets status 500 and a
            // text such as "(500):" followed by the client's reason. The exception path below
            // gives the same form.
            status = 500;
            answer = QStringLiteral("(%1):%2").arg(status).arg(http.ResultString);
            WriteDebugLog(QStringLiteral("HTTP"), method + QLatin1Char(' ') + HidePassword(url) + QStringLiteral(" failed: ")
                                                      + http.ResultString);
        }
    } catch (const std::exception &e) {
        // A settings store that cannot be read is a failure, not a crash.
        result = false;
        status = 500;
        answer = QStringLiteral("(500):") + QString::fromUtf8(e.what());
    }
    // Runs for success and failure alike. Only the printed copy is masked; the caller's answer
    // keeps its tokens. The bearer token and the request body are not printed.
    if (DebugLevelOf(*this) >= 1)
        ConsoleWriteLine(method + QLatin1Char(' ') + HidePassword(url) + QStringLiteral(" -> ")
                         + QString::number(status) + QLatin1Char('\n') + MaskAnswerSecrets(answer));
    return result;
}

bool TdmUtils::HttpGetText(const QString &url, QString &text) const
{
    text.clear();
    try {
        THttpClient http;
        PrepareRequest(http); // the program's end stops it
        http.Timeout = 15000;
        http.ConnectTimeout = 10000;
        if (!http.HttpMethod(QStringLiteral("GET"), url)) {
            WriteDebugLog(QStringLiteral("HTTP"), QStringLiteral("GET ") + HidePassword(url) + QStringLiteral(" failed: ")
                                                      + http.ResultString);
            return false;
        }
        // The trim also removes the CR LF that JoinLinesCrLf puts after the last line, so a
        // one-line answer comes back as the bare text. An empty text with a true result means the
        // body held nothing but blanks and control characters, if anything.
        text = TrimControls(JoinLinesCrLf(http.ResponseBody));
        return true;
    } catch (const std::exception &) {
        text.clear();
        return false;
    }
}

// Works on the UTF-8 bytes, not the characters: a blank becomes "%20" and "é" becomes "%C3%A9".
// Letters, digits and "-", ".", "_", "~" pass unchanged. Encode single values, not a whole
// address, since "/", "?" and "&" are escaped as well.
QString TdmUtils::UrlEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Needed for bytes of 128 and more: a signed char would be negative here, and the shift
        // below would give an index outside the hex table.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}
