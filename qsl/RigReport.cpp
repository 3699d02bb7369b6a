/*
 * Lets a rig status out to Zorvan when the settings, the credentials and the schedule allow it,
 * and posts it from a thread of its own. The thread logs in when it holds no token, and leaves the
 * outcome as a pending delay and force flag, which a later ReportRigStatus call turns into a hold
 * on the schedule. RigReportRunning keeps the two threads apart: the token has no lock, so the GUI
 * side touches it only while the flag is 0 or after waiting for the thread.
 */
#include "qsl/RigReport.h"

#include "core/DebugLog.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/ZorvanApi.h"
#include "core/ZorvanRigSchedule.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/security/Protect.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPointer>

namespace {

const QString cZorvan = QStringLiteral("Zorvan");

// Turns null when the thread object deletes itself, so the two functions for program end can test
// it without meeting a dangling pointer.
QPointer<TRigReportThread> RunningThread;

quint64 SystemTicks()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0: the schedule's first report is due at once either way.
    return quint64(clock.elapsed()) + 1;
}

} // namespace

TRigReportState &RigReport()
{
    static TRigReportState state;
    return state;
}

void ReportRigStatus(double FreqKHz, const QString &Mode)
{
    TRigReportState &s = RigReport();
    if (!ConfigIni || !ConfigIni->ReadBool(QStringLiteral("OnlineLog"), QStringLiteral("ZoRigReport"), false))
        return;
    // A status that arrives during a report is dropped, not queued. Everything below relies on
    // this test, as it may clear the token that the thread uses.
    if (s.RigReportRunning.load() == 1)
        return;
    const QString user = ConfigIni->ReadString(QStringLiteral("OnlineLog"), QStringLiteral("ZoUserName"), QString());
    const QString password =
        UnprotectText(ConfigIni->ReadString(QStringLiteral("OnlineLog"), QStringLiteral("ZoPasswd"), QString()));
    if (TdmUtils::ZorvanHost().isEmpty()) {
        // Logged once, not at each refresh of the rig; passing both checks sets the warning free
        // again.
        if (!s.RigReportWarned)
            WriteDebugLog(cZorvan, QStringLiteral("rig status report: ") + TdmUtils::ZorvanHostNotSetText());
        s.RigReportWarned = true;
        return;
    }
    if (user.isEmpty() || password.isEmpty()) {
        if (!s.RigReportWarned)
            WriteDebugLog(cZorvan, QStringLiteral("rig status report: user name or password is empty "
                                                  "(Preferences -> Online log upload -> Zorvan)"));
        s.RigReportWarned = true;
        return;
    }
    s.RigReportWarned = false;
    const QString call = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString());
    if (!s.RigSchedule)
        s.RigSchedule = new TZorvanRigSchedule();
    const quint64 now = s.TickCount ? s.TickCount() : SystemTicks();

    // The exchange takes the answer's delay out, so one answer causes one hold. The hold counts
    // from this call's time, not from when the answer came.
    const int delay = s.RigPendingDelay.exchange(0);
    if (delay > 0) {
        const int force = s.RigPendingForce.exchange(0);
        s.RigSchedule->Hold(now, quint64(delay), force == 1);
    }
    // The zero characters keep the parts apart: user "ab" with password "c" gives another digest
    // than "a" with "bc".
    const QByteArray key = QCryptographicHash::hash((user + QChar(0) + password + QChar(0) + call).toUtf8(),
                                                    QCryptographicHash::Sha256);
    if (key != s.RigCredentialsKey) {
        s.RigCredentialsKey = key;
        s.RigToken.clear();
        // Comes after Hold above, so a delay just taken over from the former account's answer is
        // dropped as well.
        s.RigSchedule->ClearHold();
    }
    if (!s.RigSchedule->IsDue(FreqKHz, Mode, now))
        return;
    // Marked before the outcome is known, so a report that fails counts as sent too.
    s.RigSchedule->MarkSent(FreqKHz, Mode, now);
    const QString json = ZorvanRigStatusJson(FreqKHz, Mode, call);
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(QStringLiteral("Zorvan rig status report: ") + json);
    // Must precede the constructor, which starts the thread: a quick thread could otherwise reset
    // the flag first, and setting it afterwards would block the reports that follow.
    s.RigReportRunning.exchange(1);
    RunningThread = new TRigReportThread(json, user, password);
}

void StopRigReport()
{
    if (!RunningThread)
        return;
    if (dmUtils)
        dmUtils->RequestsStopping = true;
    RunningThread->wait();
}

void FreeRigReport()
{
    TRigReportState &s = RigReport();
    // The wait comes first because the thread still uses the token and writes the pending values
    // cleared below.
    if (RunningThread)
        RunningThread->wait();
    delete s.RigSchedule;
    s.RigSchedule = nullptr;
    s.RigToken.clear();
    s.RigCredentialsKey.clear();
    s.RigReportWarned = false;
    s.RigPendingDelay.exchange(0);
    s.RigPendingForce.exchange(0);
}

TRigReportThread::TRigReportThread(const QString &Json, const QString &UserName, const QString &Password)
    : FJson(Json), FUserName(UserName), FPassword(Password)
{
    // Stack size and the finished connection have to be in place before start, which is why start
    // comes last.
    setStackSize(4 * 1024 * 1024);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

void TRigReportThread::run()
{
    TRigReportState &s = RigReport();
    try {
        if (s.BeforeRequest)
            s.BeforeRequest();
        const QString base = TdmUtils::ZorvanHost();
        if (base.isEmpty())
            return; // cleared since the report was started
        int status = 0;
        QString answer;
        bool performed = false;
        // The second round serves a stored token that is no longer accepted: a 401 clears it, the
        // next round logs in and posts again. A second 401 ends the loop with status 401 and no
        // token.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (s.RigToken.isEmpty()) {
                int loginStatus = 0;
                QString loginAnswer;
                performed = dmUtils->SendHttpRequest(QStringLiteral("POST"), base + QStringLiteral("/api/v2/login"),
                                                     QString(), ZorvanLoginJson(FUserName, FPassword), loginStatus,
                                                     loginAnswer);
                status = loginStatus;
                answer = loginAnswer;
                // A failed login leaves its own status and answer to be judged below in place of
                // the report's.
                if (!performed || loginStatus != 200)
                    break;
                QString token;
                if (!ZorvanTokenFromJson(loginAnswer, token)) {
                    // The login answered 200 but gave no token; 0 keeps that 200 from being taken
                    // for the report's own status.
                    status = 0;
                    break;
                }
                s.RigToken = token;
            }
            performed = dmUtils->SendHttpRequest(QStringLiteral("POST"), base + QStringLiteral("/api/v2/rig"),
                                                 s.RigToken, FJson, status, answer);
            if (performed && status == 401) {
                s.RigToken.clear();
                continue;
            }
            break;
        }
        if (!performed)
            status = 0;
        QString message;
        quint64 delay = 0;
        bool force = false;
        ZorvanRigReportResult(status, answer, message, delay, force);
        if (!message.isEmpty())
            WriteDebugLog(cZorvan, QStringLiteral("rig status report: ") + message);
        s.RigPendingForce.exchange(force ? 1 : 0);
        s.RigPendingDelay.exchange(int(delay));
    } catch (const std::exception &e) {
        LogException(cZorvan, QStringLiteral("rig status report ") + FJson, &e);
        s.RigPendingForce.exchange(0);
        // An exception carries no delay from the service, so a fixed hold of 60000 ms applies.
        s.RigPendingDelay.exchange(60000);
    } catch (...) {
        LogException(cZorvan, QStringLiteral("rig status report ") + FJson, nullptr);
        s.RigPendingForce.exchange(0);
        s.RigPendingDelay.exchange(60000);
    }
    // Comes after the pending values are stored: from here the GUI thread may take them, clear the
    // token and start the next report.
    s.RigReportRunning.exchange(0);
}
