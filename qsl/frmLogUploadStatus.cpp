/*
 * Runs one upload thread at a time and shows its progress as lines in a colour memo. A run starts
 * in UploadDataToOnlineLog, its messages come in through SyncUpdate, and the end of the thread
 * leads to RunEnded, which starts a timer for the next retry while RetryServices has a bit set.
 * Running is the gate shared by these steps: a new run is refused while it is set, and StopUpload
 * serves events until it is false. The memo font and the window placement are taken from the
 * settings on each show.
 */
#include "qsl/frmLogUploadStatus.h"

#include "ui_frmLogUploadStatus.h"

#include "core/ServeEventsWhile.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DatabaseBackend.h"
#include "logging/frmNewQSO.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/UploadThread.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDialog>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString cSection = QStringLiteral("LogUploadStatus");

} // namespace

TfrmLogUploadStatus::TfrmLogUploadStatus(QWidget *owner) : QMainWindow(owner), ui(new Ui::TfrmLogUploadStatus)
{
    ui->setupUi(this);
    mStatus = new TcolorMemo(ui->pnlLogStatus);
    mStatus->setObjectName(QStringLiteral("mStatus"));
    mStatus->AutoScroll = true;
    ui->layLogStatus->addWidget(mStatus);
    dlgFont = new QFontDialog(this);
    dlgFont->setObjectName(QStringLiteral("dlgFont"));
    connect(ui->acClearMessages, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { acClearMessagesExecute(); }); });
    connect(ui->acFontSettings, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { acFontSettingsExecute(); }); });
    tmrRetryUpload = new QTimer(this);
    tmrRetryUpload->setObjectName(QStringLiteral("tmrRetryUpload"));
    tmrRetryUpload->setSingleShot(true);
    connect(tmrRetryUpload, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrRetryUploadTimer(); }); });
}

TfrmLogUploadStatus::~TfrmLogUploadStatus()
{
    // The thread writes into this window: it must be gone first.
    StopUpload();
    // StopUpload returns at once when Running is already false, yet the thread may still be on its
    // way out, so it is waited for here as well.
    if (Thread)
        Thread->wait();
}

void TfrmLogUploadStatus::UploadDataToOnlineLog(int Service, bool Silent)
{
    if (ThreadRunning())
        return;
    if (!isVisible())
        show();
    // Set before the thread starts, so that a second call is refused even if the thread has not
    // begun to work yet. StopRequested is reset so that a stop meant for an earlier run cannot end
    // this one.
    Running = true;
    StopRequested = false;
    auto *thread = new TUploadThread(this, Service, Silent);
    thread->setStackSize(4 * 1024 * 1024);
    // The window is the context object, so RunEnded runs in the window's thread and not in the
    // upload thread. Both connections are made before start(), or a very short run could finish
    // unnoticed.
    connect(thread, &QThread::finished, this, [this] { RunGuarded(this, [this] { RunEnded(); }); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A QPointer, since deleteLater destroys the thread object after its end; it then reads as
    // null, which is why each wait tests it first.
    Thread = thread;
    thread->start();
}

bool TfrmLogUploadStatus::ThreadRunning()
{
    if (!Running)
        return false;
    MessageDlg(QStringLiteral("Info ..."), QStringLiteral("Previous job is sill running, please try again later."),
               mtInformation, mbOK);
    return true;
}

void TfrmLogUploadStatus::StopUpload()
{
    if (!Running)
        return;
    StopRequested = true;
    ServeEventsWhile([this] { return Running.load(); }, 5);
    // Past its last hand-over: waiting cannot block any more.
    if (Thread)
        Thread->wait();
    StopRequested = false;
}

// A timer already running is left alone, since starting it again would push the retry back. With
// RetryIntervalMs at 15000 a run that lost the server is followed after 15 seconds, while one that
// got through gives 0, so the next starts as soon as the event loop is free.
void TfrmLogUploadStatus::RunEnded()
{
    if (RetryServices == 0 || tmrRetryUpload->isActive())
        return;
    // Once the server answers again the other waiting services follow at once.
    tmrRetryUpload->start(LastRunLostServer ? std::max(RetryIntervalMs, 1) : 0);
}

void TfrmLogUploadStatus::tmrRetryUploadTimer()
{
    // Read once into a local, because the upload thread can change the mask: if it fell to 0 after
    // the test, the search for a set bit below would find none.
    const unsigned waiting = RetryServices;
    if (waiting == 0)
        return;
    // A run started meanwhile (a save's round) ends in RunEnded, which
    // starts the timer again.
    if (Running)
        return;
    int service = 0;
    // The lowest set bit goes first: a mask of 6 (binary 110) gives service 1, and service 2 is
    // left for a later run.
    while (!(waiting & (1u << service)))
        ++service;
    UploadDataToOnlineLog(service, true);
}

void TfrmLogUploadStatus::SyncUpdate()
{
    const bool debug = DataDebugLevel() != 0;
    if (debug) {
        ConsoleWriteLine(QStringLiteral("SyncUpdate:") + SyncItem);
        ConsoleWriteLine(QStringLiteral("SyncMsg   :") + SyncMsg);
    }
    // An item completes the last line, while an empty SyncItem means that SyncMsg starts a new
    // one. A last line "Row 5" with the item "OK" becomes "Row 5 ... OK"; its colours and tag are
    // read first and written back unchanged, so SyncColor counts for new lines only.
    if (!SyncItem.isEmpty()) {
        // An item for a memo cleared meanwhile has no line to go to.
        const int last = mStatus->LastLineIndex();
        QString text;
        TColor textColor = 0, backColor = 0;
        qint32 tag = 0;
        if (last >= 0 && mStatus->ReadLine(text, textColor, backColor, tag, last)) {
            text += QStringLiteral(" ... ") + SyncItem;
            mStatus->SetLine(text, textColor, backColor, tag, last, 0);
            if (debug)
                ConsoleWriteLine(QStringLiteral("Item:") + text);
        }
    } else
        mStatus->AddLine(SyncMsg, SyncColor, clWindow, 0);
    // The end of a run is recognised by the wording of the message, so these texts must stay the
    // same as those the upload thread sends. Without the setting the window stays open.
    if ((SyncMsg.contains(QLatin1String("Done ...")) || SyncMsg.contains(QLatin1String("All QSO already uploaded")))
        && ConfigIni && ConfigIni->ReadBool(QStringLiteral("OnlineLog"), QStringLiteral("CloseAfterUpload"), false))
        close();
}

void TfrmLogUploadStatus::acClearMessagesExecute()
{
    mStatus->Clear();
}

void TfrmLogUploadStatus::acFontSettingsExecute()
{
    QFont font(ConfigIni ? ConfigIni->ReadString(cSection, QStringLiteral("FontName"), QStringLiteral("Courier New"))
                         : QStringLiteral("Courier New"));
    font.setPointSize(ConfigIni ? ConfigIni->ReadInteger(cSection, QStringLiteral("FontSize"), 8) : 8);
    if (RunFontDialog) {
        // A cancelled dialog leaves before anything is stored or applied.
        if (!RunFontDialog(font))
            return;
    } else {
        dlgFont->setCurrentFont(font);
        if (dlgFont->exec() != QDialog::Accepted)
            return;
        font = dlgFont->selectedFont();
    }
    if (ConfigIni) {
        ConfigIni->WriteString(cSection, QStringLiteral("FontName"), font.family());
        ConfigIni->WriteInteger(cSection, QStringLiteral("FontSize"), font.pointSize());
    }
    // Reads back the keys just written, so this has to come after them.
    ApplyStatusFont();
}

void TfrmLogUploadStatus::ApplyStatusFont()
{
    // The general font settings go first, so that the memo's own font, set last, is the one that
    // stands.
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    StatusFont = QFont(ConfigIni ? ConfigIni->ReadString(cSection, QStringLiteral("FontName"), QStringLiteral("Courier New"))
                                 : QStringLiteral("Courier New"));
    StatusFont.setPointSize(ConfigIni ? ConfigIni->ReadInteger(cSection, QStringLiteral("FontSize"), 8) : 8);
    mStatus->SetFont(StatusFont);
}

void TfrmLogUploadStatus::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the placement is not reset then.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmLogUploadStatus::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window: a run goes on.
    RunGuarded(this, [this] { FormClose(); });
    QMainWindow::closeEvent(event);
}

void TfrmLogUploadStatus::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        RunGuarded(this, [] {
            if (TfrmNewQSO::FocusCallFieldLink)
                TfrmNewQSO::FocusCallFieldLink();
        });
        event->accept();
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

void TfrmLogUploadStatus::FormShow()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    ApplyStatusFont();
}

void TfrmLogUploadStatus::FormClose()
{
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}
