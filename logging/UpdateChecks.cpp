/*
 * Compares the dates of three sets of local reference data with those on their sites and offers an
 * update when the site's is newer. StartUpdateChecks launches one worker per switched-on check;
 * run fetches and compares, then passes the offer to the QSO window's thread and blocks there.
 * Running counts the workers, and StopAll uses it with Stopping to wind them down while the GUI
 * thread still serves events.
 */
#include "logging/UpdateChecks.h"

#include "core/ServeEventsWhile.h"
#include "core/DateStamp.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "qsl/dmMembership.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

// No site of our own is published yet, so no host is assumed: without one
// the check asks nobody.
QString HostUrl(const char *key, const char *path)
{
    const QString host = ConfigIni->ReadString(QStringLiteral("Program"), QString::fromLatin1(key), QString()).trimmed();
    if (host.isEmpty())
        return QString();
    return QStringLiteral("https://") + host + QString::fromLatin1(path);
}

void DebugOut(int level, const QString &text)
{
    if (level >= 1)
        std::printf("%s\n", qPrintable(text));
}

} // namespace

QString CountryFileVersionUrl()
{
    return HostUrl("CountryFilesHost", "/havrik-cnty-files/ver.dat");
}

QString QslMgrVersionUrl()
{
    return HostUrl("QslMgrFilesHost", "/linux/havrik/qslmgr/ver.dat");
}

QString DokVersionUrl()
{
    return HostUrl("DokFilesHost", "/havrik/ver.dat");
}

// The address and debug level are copied here, so run need not touch the settings store from the
// worker.
TRefDataCheckThread::TRefDataCheckThread(TKind kind)
    : Kind(kind), Url(kind == ckDXCC ? CountryFileVersionUrl() : kind == ckDOK ? DokVersionUrl() : QslMgrVersionUrl()),
      DebugLevel(dmData ? dmData->DebugLevel : 0)
{
    setStackSize(4194304);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TRefDataCheckThread::Launch(TKind kind)
{
    auto *thread = new TRefDataCheckThread(kind);
    thread->setObjectName(kind == ckDXCC ? QStringLiteral("TDXCCTabThread")
                          : kind == ckDOK ? QStringLiteral("TDOKTabThread")
                                          : QStringLiteral("TQSLTabThread"));
    // Raised before start: run lowers it on leaving, and StopAll must not miss a worker that has
    // yet to begin.
    ++Running;
    thread->start();
}

void TRefDataCheckThread::run()
{
    // The destructor lowers the count on every return below, which keeps StopAll from waiting for
    // a worker that left early.
    struct TDone
    {
        ~TDone() { --Running; }
    } done;
    const int debug = DebugLevel;
    QString answer;
    if (Url.isEmpty() || !dmUtils->HttpGetText(Url, answer))
        return;
    QDate remote;
    QDate local;
    if (Kind == ckDXCC) {
        if (!ParseStampDate(answer, remote)) {
            DebugOut(debug, answer);
            return;
        }
        local = dmUtils->CountryFileDate().date();
    } else {
        // A site may deliver its error page as ordinary text, so the wording is tested before the
        // answer is read as a date.
        if (answer.toUpper().contains(QLatin1String("NOT FOUND"))) {
            DebugOut(debug, answer);
            return;
        }
        remote = dmUtils->ParseIsoDateShort(answer.trimmed());
        // An unreadable answer counts as very old data: a local date of 2020 is not below 1980, so
        // nothing is offered.
        if (!remote.isValid())
            remote = QDate(1980, 1, 1);
        local = (Kind == ckDOK ? dmUtils->DOKFileDate() : dmUtils->QSLManagerFileDate()).date();
    }
    if (!(local < remote))
        return;
    QPointer<TfrmNewQSO> window(frmNewQSO);
    if (!window)
        return;
    const TKind kind = Kind;
    QMetaObject::invokeMethod(
        window.data(),
        [window, kind] {
            // Tested again on delivery, because the window may have gone or StopAll may have begun
            // while the call was queued.
            if (!window || Stopping)
                return;
            try {
                if (kind == ckDXCC)
                    window->OfferDxccUpdate();
                else if (kind == ckDOK)
                    window->OfferDokUpdate();
                else
                    window->OfferQslMgrUpdate();
            } catch (const std::exception &e) {
                // Caught here so that a failed offer does not escape into the event loop that runs
                // this call.
                std::fprintf(stderr, "%s\n", e.what());
            }
        },
        Qt::BlockingQueuedConnection);
}

void TRefDataCheckThread::StopAll()
{
    if (Running == 0)
        return;
    // Both flags go up before the wait, so that queued offers return at once and running requests
    // are told to give up.
    Stopping = true;
    if (dmUtils)
        dmUtils->RequestsStopping = true;
    // Events must be served meanwhile: a worker blocked in its queued call finishes only when this
    // thread runs that call, so a plain wait would deadlock.
    ServeEventsWhile([] { return Running > 0; }, 20);
    Stopping = false;
}

void StartUpdateChecks()
{
    const QString program = QStringLiteral("Program");
    if (ConfigIni->ReadBool(program, QStringLiteral("CheckDXCCTabs"), true))
        TRefDataCheckThread::Launch(TRefDataCheckThread::ckDXCC);
    if (ConfigIni->ReadBool(program, QStringLiteral("CheckDOKTabs"), false))
        TRefDataCheckThread::Launch(TRefDataCheckThread::ckDOK);
    if (ConfigIni->ReadBool(program, QStringLiteral("CheckQSLTabs"), true))
        TRefDataCheckThread::Launch(TRefDataCheckThread::ckQSL);
    if (ConfigIni->ReadBool(QStringLiteral("Clubs"), QStringLiteral("CheckForUpdate"), false) && dmMembership)
        dmMembership->CheckForMembershipUpdate(false);
    if (ConfigIni->ReadBool(program, QStringLiteral("VersionCheck"), true) && TfrmNewQSO::StartVersionCheck)
        TfrmNewQSO::StartVersionCheck(false);
}
