#pragma once
// The rig status report: the rig window hands each refreshed frequency and
// mode to ReportRigStatus, which lets a due report out (as the schedule
// decides) on a short-lived thread that logs in to Zorvan when needed and
// posts it. The service's refusals come back as hold-offs; nothing ever
// reaches a window, failures go to the debug log.
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class TZorvanRigSchedule;

// GUI thread; returns at once.
void ReportRigStatus(double FreqKHz, const QString &Mode);
// Program end, before dmUtils and the settings store go: a report still on
// its way gives up its request and is waited for.
void StopRigReport();
// Program end: waits for a report still on its way and frees the state.
void FreeRigReport();

// The state of the report for the program run.
struct TRigReportState
{
    std::atomic<int> RigReportRunning{0};
    bool RigReportWarned = false;
    TZorvanRigSchedule *RigSchedule = nullptr;
    std::atomic<int> RigPendingDelay{0};
    std::atomic<int> RigPendingForce{0};
    // A digest of user name, password and station callsign: a change of
    // either starts afresh. The password itself is not kept.
    QByteArray RigCredentialsKey;
    // Written by the report thread, cleared only while none runs.
    QString RigToken;
    // Monotonic milliseconds; tests put a clock of their own here.
    std::function<quint64()> TickCount;
    // Test hook, called on the report thread before its requests.
    std::function<void()> BeforeRequest;
};
TRigReportState &RigReport();

class TRigReportThread : public QThread
{
    Q_OBJECT
public:
    // Starts at once and frees itself when done.
    TRigReportThread(const QString &Json, const QString &UserName, const QString &Password);

protected:
    void run() override;

private:
    QString FJson;
    QString FUserName;
    QString FPassword;
};
