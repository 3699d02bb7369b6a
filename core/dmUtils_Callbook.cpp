// Callbook lookups: QRZ XML, QRZCQ XML and the Zorvan callbook. The session
// fields are shared by every caller's thread; CallbookLock guards them but
// is never held while a request runs.
#include "core/dmUtils.h"

#include "core/CallbookClients.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/ZorvanApi.h"
#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"

#include <functional>
#include <mutex>

namespace {

// Section of the host addresses and of the old Zorvan switch.
const QString cSelect = QStringLiteral("Callbook");
const QString cLogin = QStringLiteral("CallBook"); // differs in case: the credentials
const QString cAgent = QStringLiteral("Havrik_3.4.0_Win");
// The QRZCQ URLs put "Havrik_" in front of this, so that service sees the same agent name as QRZ.
const QString cVersionAgent = QStringLiteral("3.4.0_Win");
const QString cCrLf = QStringLiteral("\r\n");
const QString cEmptyCallsign = QStringLiteral("Callsign field empty!");
const QString cEmptyLogin = QStringLiteral("Empty password or user name");
const QString cNotFound = QStringLiteral("Callsign not found");

QString ReadSetting(const QString &section, const QString &key, const QString &fallback = QString())
{
    return ConfigIni ? ConfigIni->ReadString(section, key, fallback) : fallback;
}

// Stored protected; a value that does not decrypt counts as none.
QString ReadSecret(const QString &key)
{
    return ::UnprotectText(ReadSetting(cLogin, key));
}

// The stored session key, after a login when there is none yet; false
// when that login failed (it has set the error).
bool KeyOrLogin(std::mutex &lock, const QString &stored, const std::function<bool()> &login, QString &key)
{
    {
        // stored refers to the session field itself, so it may be read only under the lock. The
        // inner block ends the guard before login() runs, because the login functions take the
        // same non-recursive mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> guard(lock);
        key = stored;
    }
    if (!key.isEmpty())
        return true;
    if (!login())
        return false;
    // Reads the field again, since a login delivers its key there and not through a return value.
    std::lock_guard<std::mutex> guard(lock);
    key = stored;
    return true;
}

QString TransportError(int status, const QString &statusText)
{
    return QStringLiteral("(%1):%2").arg(status).arg(statusText);
}

QString UnexpectedQrz(int status)
{
    return QStringLiteral("Unexpected response from QRZ.com (%1)").arg(status);
}

QDateTime LocalNow()
{
    // NowUtc, when set, replaces the system clock. Local time is used because LoginQRZ shows the
    // end of the waiting time to the user.
    return (TdmUtils::NowUtc ? TdmUtils::NowUtc() : QDateTime::currentDateTimeUtc()).toLocalTime();
}

// Text between the first opening tag and the first closing tag after it.
QString Between(const QString &text, const QString &open, const QString &close)
{
    const qsizetype from = text.indexOf(open);
    if (from < 0)
        return {};
    const qsizetype start = from + open.size();
    const qsizetype end = text.indexOf(close, start);
    // A missing closing tag is tolerated: the rest of the text is returned. A missing opening tag
    // gives an empty text.
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

void FromZorvan(const TZorvanCallbook &z, TCallbookResult &r)
{
    // Filled by position, so the order must follow the fields of TCallbookResult. LookupQRZ builds
    // its result the same way, and a field inserted in the middle would shift the values in both
    // places.
    r = TCallbookResult{z.Name, z.Qth, z.Address, z.Zip, z.Grid, z.State,
                        z.County, z.QslVia, z.Iota, z.Waz, z.Itu, z.Dok};
}

} // namespace

// The value is protected before anything is written, so an exception from ProtectText leaves the
// setting untouched. LoginQRZCQ relies on this when it catches that exception.
void TdmUtils::StoreCallbookSecret(const QString &key, const QString &value)
{
    if (ConfigIni)
        ConfigIni->WriteString(cLogin, key, ::ProtectText(value));
}

QString TdmUtils::CallbookHost(const QString &key, const QString &fallback)
{
    QString host = ReadSetting(cSelect, key, fallback).trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    // A setting of only blanks or slashes counts as not set and yields the fallback.
    return host.isEmpty() ? fallback : host;
}

// There is no default address here. An empty result means that none is configured, and the login
// and the lookup both report that before sending anything.
QString TdmUtils::ZorvanHost()
{
    return CallbookHost(QStringLiteral("ZorvanHost"), QString());
}

QString TdmUtils::ZorvanHostNotSetText()
{
    return HostNotSetText(QStringLiteral("The Zorvan address"), cSelect, QStringLiteral("ZorvanHost"));
}

// Runs the lookup of the selected service; a name other than QRZ or QRZCQ ends up at Zorvan. On
// false the result carries no data, as each lookup resets it first and fills it only on success.
bool TdmUtils::LookupCallbook(const QString &callsign, TCallbookResult &result, QString &error)
{
    const QString service = SelectedCallbook();
    if (service == QStringLiteral("QRZ"))
        return LookupQRZ(callsign, result, error);
    if (service == QStringLiteral("QRZCQ"))
        return LookupQRZCQ(callsign, result, error, true);
    return LookupZorvan(callsign, result, error);
}

// One GET with a fresh client; the console line never shows the URL (it
// carries the password or the key) and masks the key in the answer.
bool TdmUtils::QrzGet(const QString &url, const QString &hostKey, QString &answer, QString &error) const
{
    answer.clear();
    int status = 500;
    try {
        THttpClient http;
        PrepareRequest(http);
        // Set before the request, because the URL holds the password or the session key.
        // SecretSetting names the setting that supplies the host, such as "[Callbook] QRZHost".
        http.CarriesSecret = true;
        http.SecretSetting = QStringLiteral("[Callbook] ") + hostKey;
        // A failed request and a thrown exception are reported alike, as "(500):" and the reason,
        // so callers need only test the return value. An HTTP error status that comes with an
        // answer is not handled here but passed on.
        if (!http.HttpMethod(QStringLiteral("GET"), url)) {
            error = TransportError(500, http.ResultString);
            return false;
        }
        status = http.ResultCode;
        answer = QString::fromUtf8(http.ResponseBody);
    } catch (const std::exception &e) {
        error = TransportError(500, QString::fromUtf8(e.what()));
        return false;
    }
    if (ConsoleDebugLevel && ConsoleDebugLevel() >= 1)
        ConsoleWriteLine(QStringLiteral("Callbook answer (%1):\n").arg(status) + MaskCallbookSecrets(answer));
    error = QString::number(status); // the status, for the caller's parse message
    return true;
}

// ---- QRZ ----

bool TdmUtils::LoginQRZ(QString &error)
{
    error.clear();
    {
        // The old key goes first, so a login that fails at any later step leaves no key behind and
        // the next lookup tries to log in again.
        std::lock_guard<std::mutex> lock(CallbookLock);
        QrzSessionKey.clear();
    }
    const QString user = ReadSetting(cLogin, QStringLiteral("CbQRZUser"));
    const QString password = ReadSecret(QStringLiteral("CbQRZPass"));
    if (user.isEmpty() || password.isEmpty()) {
        error = cEmptyLogin;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(CallbookLock);
        // While the waiting time runs, the refused user gets this message without a request being
        // sent. Another user name is let through at once. The guard ends with this block, before
        // the network call.
        if (user == QrzRefusedUser && LocalNow() < QrzNextLoginTime) {
            error = QStringLiteral("QRZ.com: Connection refused, next login after ")
                    + QrzNextLoginTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            return false;
        }
    }
    const QString host = CallbookHost(QStringLiteral("QRZHost"), QStringLiteral("https://xmldata.qrz.com"));
    QString answer;
    if (!QrzGet(QrzLoginUrl(host, user, password, cAgent), QStringLiteral("QRZHost"), answer, error))
        return false;
    // On success QrzGet returns the HTTP status in error. It has to be taken out and cleared here,
    // or a successful login would hand "200" to the caller as an error text.
    const int status = error.toInt();
    error.clear();
    TQRZSession session;
    TQRZCallbook callbook;
    if (!QrzParseAnswer(answer, session, callbook)) {
        error = UnexpectedQrz(status);
        return false;
    }
    // Covers the new key as well as the refusal fields, which other threads read in their own
    // logins. The request is finished by now, so nobody waits on the network.
    std::lock_guard<std::mutex> lock(CallbookLock);
    if (!session.Key.isEmpty()) {
        QrzSessionKey = session.Key;
        return true;
    }
    // The service's error text wins over its message; the fixed text appears only when both are
    // empty.
    error = !session.Error.isEmpty()     ? session.Error
            : !session.Message.isEmpty() ? session.Message
                                         : QStringLiteral("QRZ.com login failed, no session key");
    // Only this exact text, in either case, starts the waiting time of 24 * 3600 = 86400 seconds.
    // Other failures, such as a wrong password, may be retried at once.
    if (session.Error.compare(QStringLiteral("Connection refused"), Qt::CaseInsensitive) == 0) {
        QrzRefusedUser = user;
        QrzNextLoginTime = LocalNow().addSecs(24 * 3600);
    }
    return false;
}

bool TdmUtils::LookupQRZ(const QString &callsign, TCallbookResult &result, QString &error)
{
    result = TCallbookResult();
    error.clear();
    // Checked before any login, so an empty callsign causes no request.
    if (callsign.isEmpty()) {
        error = cEmptyCallsign;
        return false;
    }
    const QString host = CallbookHost(QStringLiteral("QRZHost"), QStringLiteral("https://xmldata.qrz.com"));
    const QString baseCall = GetBaseCall(callsign);
    TQRZSession session;
    TQRZCallbook callbook;
    // Two rounds at most. If the service no longer accepts the stored key, the first round clears
    // it, and in the second KeyOrLogin finds none and logs in afresh.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString key;
        if (!KeyOrLogin(CallbookLock, QrzSessionKey, [&] { return LoginQRZ(error); }, key))
            return false;
        QString answer;
        if (!QrzGet(QrzLookupUrl(host, key, baseCall), QStringLiteral("QRZHost"), answer, error))
            return false;
        const int status = error.toInt();
        error.clear();
        if (!QrzParseAnswer(answer, session, callbook)) {
            error = UnexpectedQrz(status);
            return false;
        }
        // A key in the answer shows that the session is alive, whether or not the callsign was
        // found. An answer without one is treated as a lost session.
        if (!session.Key.isEmpty())
            break;
        {
            std::lock_guard<std::mutex> lock(CallbookLock);
            QrzSessionKey.clear();
        }
        // The key of this round was refused as well, so another login would not help and the
        // lookup gives up.
        if (attempt == 1) {
            error = session.Error.isEmpty() ? QStringLiteral("QRZ.com session lost") : session.Error;
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(CallbookLock);
        QrzSessionKey = session.Key; // the service may hand out a new one
    }
    if (callbook.Found) {
        // This service supplies no value for the last field, Dok, so it is set to an empty text.
        result = TCallbookResult{callbook.Name,   callbook.Qth,    callbook.Address, callbook.Zip,
                                 callbook.Grid,   callbook.State,  callbook.County,  callbook.QslVia,
                                 callbook.Iota,   callbook.Waz,    callbook.Itu,     QString()};
        return true;
    }
    // Reached with a valid session but no record. Known "not found" errors are turned into the
    // common text, other errors are passed on as they came, and with no explanation at all the
    // callsign counts as not found.
    if (!session.Error.isEmpty())
        error = QrzIsNotFound(session.Error) ? cNotFound : session.Error;
    else
        error = session.Message.isEmpty() ? cNotFound : session.Message;
    return false;
}

// ---- QRZCQ ----

bool TdmUtils::LoginQRZCQ(QString &error)
{
    error.clear();
    const QString stored = ReadSecret(QStringLiteral("CbQRZCQKey"));
    {
        std::lock_guard<std::mutex> lock(CallbookLock);
        // Assigned even when empty, which drops an older key. A stored key is accepted without
        // asking the service; if it has expired, LookupQRZCQ notices from the answer and erases
        // it.
        QrzcqSessionKey = stored;
        if (!stored.isEmpty())
            return true;
    }
    const QString user = ReadSetting(cLogin, QStringLiteral("CbQRZCQUser"));
    const QString password = ReadSecret(QStringLiteral("CbQRZCQPass"));
    if (user.isEmpty() || password.isEmpty()) {
        error = cEmptyLogin;
        return false;
    }
    const QString host = CallbookHost(QStringLiteral("QRZCQHost"), QStringLiteral("https://ssl.qrzcq.com"));
    // User and password are encoded, so that a character such as "&" in a password does not end
    // the parameter early.
    const QString url = host + QStringLiteral("/xml?username=") + UrlEncode(user) + QStringLiteral("&password=")
                        + UrlEncode(password) + QStringLiteral("&agent=Havrik_") + UrlEncode(cVersionAgent);
    QString answer;
    if (!QrzGet(url, QStringLiteral("QRZCQHost"), answer, error))
        return false;
    // Removes the HTTP status that QrzGet leaves in error on success.
    error.clear();
    if (answer.contains(QStringLiteral("<Error>"))) {
        error = Between(answer, QStringLiteral("<Error>"), QStringLiteral("</Error>"));
        return false;
    }
    if (!answer.contains(QStringLiteral("<Key>"))) {
        error = QStringLiteral("Tag \"<Key>\" not found!");
        return false;
    }
    const QString key = Between(answer, QStringLiteral("<Key>"), QStringLiteral("</Key>"));
    {
        std::lock_guard<std::mutex> lock(CallbookLock);
        // Set before the key is saved, so the lookup can go on even if saving fails.
        QrzcqSessionKey = key;
    }
    try {
        StoreCallbookSecret(QStringLiteral("CbQRZCQKey"), key);
    } catch (const std::exception &) {
        // No protection key: the session lives for this run only, never in the clear.
    }
    return true;
}

bool TdmUtils::LookupQRZCQ(const QString &callsign, TCallbookResult &result, QString &error, bool retry)
{
    result = TCallbookResult();
    error.clear();
    QString key;
    // On the first lookup of a run this usually just loads the saved key; a request is sent only
    // when none is saved.
    if (!KeyOrLogin(CallbookLock, QrzcqSessionKey, [&] { return LoginQRZCQ(error); }, key))
        return false;
    if (callsign.isEmpty()) {
        error = cEmptyCallsign;
        return false;
    }
    const QString host = CallbookHost(QStringLiteral("QRZCQHost"), QStringLiteral("https://ssl.qrzcq.com"));
    // Key and callsign encoded too: neither may add parameters to the query.
    const QString url = host + QStringLiteral("/xml?s=") + UrlEncode(key) + QStringLiteral("&callsign=")
                        + UrlEncode(GetBaseCall(callsign)) + QStringLiteral("&agent=Havrik_")
                        + UrlEncode(cVersionAgent);
    QString answer;
    try {
        THttpClient http;
        PrepareRequest(http);
        http.CarriesSecret = true;
        http.SecretSetting = QStringLiteral("[Callbook] QRZCQHost");
        if (!http.HttpMethod(QStringLiteral("GET"), url)) {
            error = TransportError(500, http.ResultString);
            return false;
        }
        answer = QString::fromUtf8(http.ResponseBody);
    } catch (const std::exception &e) {
        error = TransportError(500, QString::fromUtf8(e.what()));
        return false;
    }
    // Both copies of the key have to go. If only the field were cleared, LoginQRZCQ would load the
    // expired key from the settings again and report success.
    if (answer.contains(QStringLiteral("<Error>Session Timeout</Error>"), Qt::CaseInsensitive)) {
        {
            std::lock_guard<std::mutex> lock(CallbookLock);
            QrzcqSessionKey.clear();
        }
        if (ConfigIni)
            ConfigIni->WriteString(cLogin, QStringLiteral("CbQRZCQKey"), QString());
        // The repeat passes false, so a second timeout ends in the error below instead of endless
        // recursion.
        if (retry)
            return LookupQRZCQ(callsign, result, error, false);
        error = QStringLiteral("QRZCQ: session timeout right after login");
        return false;
    }
    if (answer.contains(QStringLiteral("<Error>Not found:")))
        return false;
    const QString fullName = XmlTagValue(answer, QStringLiteral("<name>"));
    // Only the form used for greetings goes into Name; the full name is kept for the first line of
    // the address.
    result.Name = QrzcqGreetingName(fullName);
    result.Qth = XmlTagValue(answer, QStringLiteral("<qth>"));
    result.State = XmlTagValue(answer, QStringLiteral("<state>"));
    result.Zip = XmlTagValue(answer, QStringLiteral("<zip>"));
    result.County = XmlTagValue(answer, QStringLiteral("<county>"));
    result.Grid = XmlTagValue(answer, QStringLiteral("<locator>")).toUpper();
    result.QslVia = XmlTagValue(answer, QStringLiteral("<manager>"));
    result.Iota = XmlTagValue(answer, QStringLiteral("<iota>"));
    result.Waz = XmlTagValue(answer, QStringLiteral("<cq>"));
    result.Itu = XmlTagValue(answer, QStringLiteral("<itu>"));
    result.Dok = XmlTagValue(answer, QStringLiteral("<dok>"));
    // Builds name, street and a last line with state and zip. State "BY" and zip "80331" make that
    // line ", BY 80331"; without a state it is " 80331".
    result.Address = fullName + cCrLf + XmlTagValue(answer, QStringLiteral("<address>")) + cCrLf;
    if (!result.State.isEmpty())
        result.Address += QStringLiteral(", ") + result.State;
    result.Address += QLatin1Char(' ') + result.Zip;
    return true;
}

QString TdmUtils::XmlTagValue(const QString &answer, const QString &openingTag) const
{
    // The tag is passed with its brackets, as in "<qth>". Each value read is also written to the
    // console at debug level 1 and above.
    const QString value = CallbookXmlTagValue(answer, openingTag);
    if (ConsoleDebugLevel && ConsoleDebugLevel() >= 1)
        ConsoleWriteLine(QStringLiteral("Tag: ") + openingTag + QStringLiteral("    Value: ") + value);
    return value;
}

// ---- Zorvan ----

bool TdmUtils::LoginZorvan(QString &error)
{
    error.clear();
    const QString host = ZorvanHost();
    if (host.isEmpty()) {
        error = ZorvanHostNotSetText();
        return false;
    }
    const QString user = ReadSetting(cLogin, QStringLiteral("CbZorvanUser"));
    const QString password = ReadSecret(QStringLiteral("CbZorvanPass"));
    if (user.isEmpty() || password.isEmpty()) {
        error = cEmptyLogin;
        return false;
    }
    int status = 0;
    QString answer;
    // The token argument is empty because there is none yet. When the request itself fails, answer
    // holds the reason instead of a response body.
    if (!SendHttpRequest(QStringLiteral("POST"), host + QLatin1String(ZorvanLoginPath), QString(),
                         ZorvanLoginJson(user, password), status, answer)) {
        error = answer;
        return false;
    }
    if (status != 200) {
        error = ZorvanErrorText(status, QStringLiteral("Login failed"), answer);
        return false;
    }
    QString token;
    if (!ZorvanTokenFromJson(answer, token)) {
        error = QStringLiteral("Token not found in the Zorvan response!");
        return false;
    }
    // The token is stored only after a complete, readable answer. LookupZorvan picks it up from
    // the field, through KeyOrLogin or directly after a renewal.
    std::lock_guard<std::mutex> lock(CallbookLock);
    ZorvanToken = token;
    return true;
}

bool TdmUtils::LookupZorvan(const QString &callsign, TCallbookResult &result, QString &error)
{
    result = TCallbookResult();
    error.clear();
    const QString path = ZorvanCallbookPath(GetBaseCall(callsign));
    // Both are tested, since a callsign that is not empty can still yield no usable path.
    if (callsign.isEmpty() || path.isEmpty()) {
        error = cEmptyCallsign;
        return false;
    }
    // LoginZorvan checks this too, but it is skipped while a token is stored, so the lookup needs
    // its own check before it builds the URL.
    if (ZorvanHost().isEmpty()) {
        error = ZorvanHostNotSetText();
        return false;
    }
    QString token;
    if (!KeyOrLogin(CallbookLock, ZorvanToken, [&] { return LoginZorvan(error); }, token))
        return false;
    const QString url = ZorvanHost() + path;
    int status = 0;
    QString answer;
    if (!SendHttpRequest(QStringLiteral("GET"), url, token, QString(), status, answer)) {
        error = answer;
        return false;
    }
    // A 401 means that the token is no longer accepted. It is dropped, one login follows and the
    // same request is sent once more; a second 401 is reported below like other failures.
    if (status == 401) {
        {
            std::lock_guard<std::mutex> lock(CallbookLock);
            ZorvanToken.clear();
        }
        if (!LoginZorvan(error))
            return false;
        {
            std::lock_guard<std::mutex> lock(CallbookLock);
            token = ZorvanToken;
        }
        if (!SendHttpRequest(QStringLiteral("GET"), url, token, QString(), status, answer)) {
            error = answer;
            return false;
        }
    }
    if (status == 200) {
        TZorvanCallbook callbook;
        if (!ZorvanParseCallbook(answer, callbook)) {
            error = QStringLiteral("Unexpected response from Zorvan");
            return false;
        }
        FromZorvan(callbook, result);
        return true;
    }
    // 404 is the normal answer for an unknown callsign and gets the common text; other codes go
    // into the message.
    error = status == 404 ? cNotFound : ZorvanErrorText(status, QStringLiteral("Lookup failed"), answer);
    return false;
}

// Moves the single old login, CBUser and CBPass, to the names of one service. Once the old keys
// are deleted the user reads as empty, so further calls do nothing.
void TdmUtils::MigrateCallbookLogin()
{
    if (!ConfigIni)
        return;
    const QString user = ConfigIni->ReadString(cLogin, QStringLiteral("CBUser"), QString());
    if (user.isEmpty())
        return;
    const QString password = ::UnprotectText(ConfigIni->ReadString(cLogin, QStringLiteral("CBPass"), QString()));
    // Decides which service receives the login; without the switch it is Zorvan.
    const bool zorvan = ConfigIni->ReadBool(cSelect, QStringLiteral("Zorvan"), true);
    ConfigIni->WriteString(cLogin, zorvan ? QStringLiteral("CbZorvanUser") : QStringLiteral("CbQRZUser"), user);
    StoreCallbookSecret(zorvan ? QStringLiteral("CbZorvanPass") : QStringLiteral("CbQRZPass"), password);
    // The old keys are deleted last. If protecting the password throws, they are still there and
    // the next call can try again.
    ConfigIni->DeleteKey(cLogin, QStringLiteral("CBUser"));
    ConfigIni->DeleteKey(cLogin, QStringLiteral("CBPass"));
}
