// The running QSO's times (start and end timers) and the upload cycle that
// replays the change journal to the online logs, one service per tick.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"

#include <QAction>
#include <QFont>

#include <array>
#include <cstdlib>

namespace {

struct TUploadService
{
    const char *OnlineSwitch; // [OnlineLog] upload right after a QSO change
};

// In step order: Zorvan, Club Log, HRDLog, UDP log.
constexpr std::array<TUploadService, 4> cUploadServices = {{{"ZoUpOnline"}, {"ClUpOnline"}, {"HrUpOnline"},
                                                            {"UdUpOnline"}}};

QString TwoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

void TfrmNewQSO::ConnectTimers()
{
    connect(tmrStart, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrStartTimer(); }); });
    connect(tmrEnd, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrEndTimer(); }); });
    connect(tmrUploadAll, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrUploadAllTimer(); }); });
    // QTimer has no start event: its active property tells when it is
    // switched on, wherever that happens. The timers themselves are
    // captured, so nothing of the window is read while it is destroyed.
    QTimer *start = tmrStart;
    StartTimerOnNotifier = start->bindableActive().addNotifier([this, start] {
        if (start->isActive())
            RunGuarded(this, [this] { tmrStartStartTimer(); });
    });
    QTimer *end = tmrEnd;
    EndTimerOnNotifier = end->bindableActive().addNotifier([this, end] {
        if (end->isActive())
            RunGuarded(this, [this] { tmrEndStartTimer(); });
    });
    connect(ui->acUploadToAll, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acUploadToAllExecute(); }); });
}

void TfrmNewQSO::tmrStartStartTimer()
{
    tmrStartTimer();
}

void TfrmNewQSO::tmrEndStartTimer()
{
    tmrEndTimer();
}

void TfrmNewQSO::StampStartTime()
{
    QSOStartUtc = dmUtils->GetUtcDateTime(0);
    QString mask, text;
    dmUtils->FormatDateWithMask(QSOStartUtc.date(), mask, text);
    ui->edtDate->clear();
    ui->edtDate->setText(text);
    const QString time = QSOStartUtc.time().toString(QStringLiteral("hh:mm"));
    ui->edtStartTime->setText(time);
    ui->edtEndTime->setText(time);
}

void TfrmNewQSO::tmrStartTimer()
{
    if (ui->cbOffline->isChecked())
        return;
    StampStartTime();
    RunRemoteOptionCheck();
}

void TfrmNewQSO::tmrEndTimer()
{
    if (ui->cbOffline->isChecked())
        return;
    ui->lblQSOTakes->show();
    const QString fonts = QStringLiteral("Fonts");
    if (ConfigIni->ReadBool(fonts, TdmUtils::PlatformKey(QStringLiteral("UseDefault")), true))
        ui->lblQSOTakes->setFont(QFont());
    else
        ui->lblQSOTakes->setFont(
            QFont(ConfigIni->ReadString(fonts, TdmUtils::PlatformKey(QStringLiteral("Buttons")), QStringLiteral("Segoe UI 10")),
                  ConfigIni->ReadInteger(fonts, TdmUtils::PlatformKey(QStringLiteral("bSize")), 10)));

    const QDateTime now = dmUtils->GetUtcDateTime(0);
    ui->edtEndTime->setText(now.time().toString(QStringLiteral("hh:mm")));

    constexpr qint64 day = 24LL * 60 * 60 * 1000;
    const qint64 ms = QSOStartUtc.isValid() ? std::llabs(QSOStartUtc.msecsTo(now)) % day : 0;
    const qint64 seconds = ms / 1000;
    ui->lblQSOTakes->setText(QStringLiteral("QSO takes: ") + TwoDigits(seconds / 3600) + QStringLiteral("hr ")
                             + TwoDigits(seconds / 60 % 60) + QStringLiteral("min ") + TwoDigits(seconds % 60)
                             + QStringLiteral("sec"));
}

void TfrmNewQSO::StartUploadAllTimer()
{
    if (tmrUploadAll->isActive())
        return;
    UploadForced = false;
    tmrUploadAll->start();
}

void TfrmNewQSO::acUploadToAllExecute()
{
    // Asked for by hand: without the upload code nothing would happen, so
    // say so rather than run an empty round.
    if (!StartOnlineLogUpload) {
        ShowNotAvailable(ui->acUploadToAll->text(), this);
        return;
    }
    if (tmrUploadAll->isActive())
        return;
    UploadForced = true;
    tmrUploadAll->start();
}

void TfrmNewQSO::tmrUploadAllTimer()
{
    // One service at a time: the next starts only after the previous
    // thread has ended.
    if (OnlineLogUploadRunning && OnlineLogUploadRunning())
        return;
    const int step = qBound(0, UploadStep, int(cUploadServices.size()) - 1);
    // The step moves on before the upload starts, so a failing start
    // cannot repeat the same service forever.
    const bool last = step == int(cUploadServices.size()) - 1;
    const bool forced = UploadForced;
    if (last) {
        tmrUploadAll->stop();
        UploadForced = false;
        UploadStep = 0;
    } else
        UploadStep = step + 1;

    if (!StartOnlineLogUpload)
        return;
    if (forced)
        StartOnlineLogUpload(step, true);
    else if (ConfigIni->ReadBool(QStringLiteral("OnlineLog"), QString::fromLatin1(cUploadServices[step].OnlineSwitch),
                                 false))
        StartOnlineLogUpload(step, false);
}
