/*
 * Fetches the latest release of the program's repository, compares its tag with the running
 * version and tells the user. StartVersionCheck creates the worker on the GUI thread, where the
 * constructor copies the settings. The worker's run fills Info, ErrorText and Success, then has
 * ShowVersionResult run on the QSO window's thread and waits for it. The skipped tag and the
 * release page rule are kept in [Program] too.
 */
#include "logging/VersionCheck.h"

#include "core/MyIni.h"
#include "core/Version.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "logging/frmNewVersion.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/MessageDlg.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <cstdio>

namespace {

const QString cProgram = QStringLiteral("Program");
const QString cSkipped = QStringLiteral("VersionCheckSkipped");
const QString cCaption = QStringLiteral("Check for new version");

QString RunningVersion()
{
    return QString::number(cVersionMajor) + QLatin1Char('.') + QString::number(cVersionMinor) + QLatin1Char('.')
           + QString::number(cVersionPatch);
}

// The stored text is trimmed, so a host of blanks counts as not set. Without a settings store the
// fallback is returned as it is.
QString ReadProgram(const char *key, const QString &fallback)
{
    return ConfigIni ? ConfigIni->ReadString(cProgram, QString::fromLatin1(key), fallback).trimmed() : fallback;
}

// Missing, null or not a text: empty.
QString Member(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

QString ToCrLf(QString text)
{
    // CR LF is reduced first, or its two characters would each become a line end. "a\r\nb\rc"
    // turns into "a\nb\nc" and finally "a\r\nb\r\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

// "host" or "host:port" as an https origin.
QUrl HostOrigin(const QString &host)
{
    return QUrl(QStringLiteral("https://") + host + QLatin1Char('/'), QUrl::StrictMode);
}

} // namespace

TReleaseSource ReleaseSourceFromSettings()
{
    TReleaseSource source;
    // No site of our own is published yet, so no host is assumed.
    source.ApiHost = ReadProgram("ReleaseApiHost", QString());
    source.Owner = ReadProgram("ReleaseOwner", QStringLiteral("havrik"));
    source.Repository = ReadProgram("ReleaseRepository", QStringLiteral("havrik"));
    // This client sends nothing; it only receives the proxy settings, so that they can be carried
    // to the worker as plain strings.
    THttpClient proxy;
    TdmUtils::ApplyProxySettings(proxy);
    source.ProxyHost = proxy.ProxyHost;
    source.ProxyPort = proxy.ProxyPort;
    source.ProxyUser = proxy.ProxyUser;
    source.ProxyPass = proxy.ProxyPass;
    return source;
}

QString LatestReleaseUrl(const TReleaseSource &source)
{
    if (source.ApiHost.isEmpty())
        return QString();
    // Owner and repository are encoded as path parts, while the host goes in unchanged because it
    // may carry a port.
    return QStringLiteral("https://") + source.ApiHost + QStringLiteral("/repos/") + TdmUtils::UrlEncode(source.Owner)
           + QLatin1Char('/') + TdmUtils::UrlEncode(source.Repository) + QStringLiteral("/releases/latest");
}

bool FetchLatestRelease(const TReleaseSource &source, TReleaseInfo &info, QString &errorText)
{
    // Both results are cleared first, so nothing from an earlier call survives. After a late
    // failure info may still hold the fields read so far; only a true result makes it complete.
    info = TReleaseInfo();
    errorText.clear();
    const QString url = LatestReleaseUrl(source);
    if (url.isEmpty()) {
        errorText = HostNotSetText(QStringLiteral("The server that publishes new versions"), QStringLiteral("Program"),
                                   QStringLiteral("ReleaseApiHost"));
        return false;
    }
    THttpClient http;
    http.ProxyHost = source.ProxyHost;
    http.ProxyPort = source.ProxyPort;
    http.ProxyUser = source.ProxyUser;
    http.ProxyPass = source.ProxyPass;
    http.UserAgent = QStringLiteral("HAVRIK/") + QLatin1String(cProgramVersion);
    http.Headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/vnd.github+json")));
    http.ConnectTimeout = 10000;
    http.Timeout = 10000;
    // False here means that no usable answer came; an answer with an error status is handled by
    // the check for 200 below.
    if (!http.HttpMethod(QStringLiteral("GET"), url)) {
        errorText = QStringLiteral("Could not connect to ") + source.ApiHost;
        if (!http.ResultString.isEmpty())
            errorText += QStringLiteral(" (") + http.ResultString + QLatin1Char(')');
        return false;
    }
    if (http.ResultCode != 200) {
        errorText = QStringLiteral("GitHub returned HTTP ") + QString::number(http.ResultCode) + QLatin1Char(' ')
                    + http.ResultString;
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(http.ResponseBody.trimmed(), &error);
    if (error.error != QJsonParseError::NoError) {
        errorText = QStringLiteral("Cannot parse the GitHub response: ") + error.errorString();
        return false;
    }
    // JSON whose top level is not an object gives an empty object here, which then ends at the
    // missing tag_name.
    const QJsonObject object = document.object();
    info.TagName = Member(object, "tag_name");
    info.Name = Member(object, "name");
    info.HtmlUrl = Member(object, "html_url");
    // The first ten characters of an ISO time are its date: "2024-05-06T07:08:09Z" gives
    // "2024-05-06".
    info.PublishedAt = Member(object, "published_at").left(10);
    info.Body = ToCrLf(Member(object, "body"));
    if (info.TagName.isEmpty()) {
        errorText = QStringLiteral("The GitHub response has no tag_name");
        return false;
    }
    if (!ParseVersionTag(info.TagName, info.Major, info.Minor, info.Patch)) {
        errorText = QStringLiteral("Cannot understand the release tag \"") + info.TagName + QLatin1Char('"');
        return false;
    }
    return true;
}

// Reads digits and dots up to the first other character. "v3.4.1-rc2" gives 3, 4 and 1, "v3.4"
// leaves patch at 0, and "beta" has no number and returns false.
bool ParseVersionTag(const QString &tag, int &major, int &minor, int &patch)
{
    major = minor = patch = 0;
    QString text = tag.trimmed();
    if (text.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        text.remove(0, 1);
    int *numbers[] = {&major, &minor, &patch};
    int count = 0;
    QString current;
    // Stores the digits gathered so far. Empty groups are passed over, so "3..4" reads like "3.4".
    // A fourth number is counted but not stored, and one too large for int becomes 0.
    const auto endNumber = [&] {
        if (current.isEmpty())
            return;
        if (count < 3) {
            bool ok = false;
            const int value = current.toInt(&ok);
            *numbers[count] = ok ? value : 0;
        }
        ++count;
        current.clear();
    };
    for (const QChar ch : text) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            current += ch;
        else if (ch == QLatin1Char('.'))
            endNumber();
        else
            break;
    }
    // The last number has no dot behind it, so it is stored here.
    endNumber();
    return count > 0;
}

// The first part that differs decides. With 3.9.2 running, 4.0.0 is newer although its minor is
// lower, and 3.9.2 itself is not newer.
bool IsNewerThanRunning(int major, int minor, int patch)
{
    if (major != cVersionMajor)
        return major > cVersionMajor;
    if (minor != cVersionMinor)
        return minor > cVersionMinor;
    return patch > cVersionPatch;
}

QString GetSkippedVersion()
{
    return ConfigIni ? ConfigIni->ReadString(cProgram, cSkipped, QString()) : QString();
}

void SetSkippedVersion(const QString &tag)
{
    if (!ConfigIni)
        return;
    if (tag.isEmpty())
        ConfigIni->DeleteKey(cProgram, cSkipped);
    else
        ConfigIni->WriteString(cProgram, cSkipped, tag);
    // Written out at once, so that the choice does not depend on a later save.
    ConfigIni->SaveToDisk();
}

bool IsReleasePageUrl(const QString &url)
{
    const QString host = ReadProgram("ReleasePageHost", QString());
    if (host.isEmpty() || url.isEmpty())
        return false;
    // The setting is parsed as an address too, so host and port are compared as parsed parts. A
    // text comparison by prefix would also accept a longer host name that merely begins with the
    // allowed one.
    const QUrl allowed = HostOrigin(host);
    const QUrl page(url, QUrl::StrictMode);
    // A missing port counts as 443 on both sides: "host" matches "host:443", but "host:8443" does
    // not.
    return allowed.isValid() && page.isValid() && page.scheme() == QLatin1String("https")
           && page.host().compare(allowed.host(), Qt::CaseInsensitive) == 0
           && page.port(443) == allowed.port(443);
}

TVersionCheckThread::TVersionCheckThread(bool manual)
    : Manual(manual), Source(ReleaseSourceFromSettings()), DebugLevel(dmData ? dmData->DebugLevel : 0)
{
    setObjectName(QStringLiteral("TVersionCheckThread"));
    setStackSize(4194304);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TVersionCheckThread::run()
{
    // Lowers Running on each way out of run, including the return when there is no window.
    struct TDone
    {
        ~TDone() { --Running; }
    } done;
    try {
        Success = FetchLatestRelease(Source, Info, ErrorText);
    } catch (const std::exception &e) {
        // An exception must not leave run, so it becomes an ordinary failure with its own text.
        Success = false;
        ErrorText = QString::fromUtf8(e.what());
    }
    if (DebugLevel >= 1) {
        const QString line = Success ? QStringLiteral("Version check: latest ") + Info.TagName + QStringLiteral(" (")
                                           + Info.PublishedAt + QStringLiteral("), running ") + RunningVersion()
                                     : QStringLiteral("Version check failed: ") + ErrorText;
        std::printf("%s\n", qPrintable(line));
        // Flushed because stdout may be buffered when it is not a terminal.
        std::fflush(stdout);
    }
    // The answer goes to the QSO window's thread; without the window there
    // is nobody to tell.
    QPointer<TfrmNewQSO> window(frmNewQSO);
    if (!window)
        return;
    // The call blocks until the user has closed the window or box. That keeps this object alive,
    // so the inner function may use Info and ErrorText through this without a lock.
    QMetaObject::invokeMethod(
        window.data(),
        [this, window] {
            if (window)
                RunGuarded(window.data(), [this] { ShowVersionResult(); });
        },
        Qt::BlockingQueuedConnection);
}

void TVersionCheckThread::ShowVersionResult()
{
    QWidget *owner = frmNewQSO;
    // An automatic check speaks up only for a newer release that was not skipped. Being up to
    // date, or failing, is reported only on request.
    if (Success && IsNewerThanRunning(Info.Major, Info.Minor, Info.Patch)) {
        // A skipped tag is shown again only on request.
        if (Manual || GetSkippedVersion() != Info.TagName) {
            TfrmNewVersion window;
            window.ShowRelease(Info);
            window.exec();
        }
    } else if (Success && Manual) {
        MessageDlg(cCaption,
                   QStringLiteral("You are running the latest version of HAVRIK (") + RunningVersion()
                       + QStringLiteral(")."),
                   mtInformation, mbOK, owner);
    } else if (!Success && Manual) {
        MessageDlg(cCaption, QStringLiteral("Could not check for a new version.\r\n\r\n") + ErrorText, mtError, mbOK,
                   owner);
    }
}

void StartVersionCheck(bool manual)
{
    // A check on request goes on without a host, so that the user is told which setting is
    // missing.
    if (!manual && ReadProgram("ReleaseApiHost", QString()).isEmpty())
        return;
    auto *thread = new TVersionCheckThread(manual);
    // Raised before start, since run lowers it when it ends.
    ++TVersionCheckThread::Running;
    thread->start();
}
