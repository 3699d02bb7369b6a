// The "Status of log upload" window: starts one upload run at a time and
// shows each of its steps as a coloured line.
#pragma once

#include "spots/colorMemo.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

namespace Ui {
class TfrmLogUploadStatus;
}
class QFontDialog;
class QTimer;
class TUploadThread;

class TfrmLogUploadStatus : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmLogUploadStatus(QWidget *owner = nullptr);
    ~TfrmLogUploadStatus() override;

    // Service 0 Zorvan, 1 ClubLog, 2 HRDLog, 3 UDPLog. Nothing starts while
    // a run is active.
    void UploadDataToZorvan(bool Silent) { UploadDataToOnlineLog(0, Silent); }
    void UploadDataToClubLog(bool Silent) { UploadDataToOnlineLog(1, Silent); }
    void UploadDataToHrdLog(bool Silent) { UploadDataToOnlineLog(2, Silent); }
    void UploadDataToUdpLog(bool Silent) { UploadDataToOnlineLog(3, Silent); }
    void UploadDataToOnlineLog(int Service, bool Silent);
    // True while a run is active, after telling the user so.
    bool ThreadRunning();
    // Asks a running upload to stop and waits for it, serving its
    // hand-overs meanwhile (it may be waiting in one).
    void StopUpload();
    // Main-thread half of a status line (through the thread's hand-over).
    void SyncUpdate();

    void acClearMessagesExecute();
    void acFontSettingsExecute();
    void ApplyStatusFont();

    TcolorMemo *mStatus = nullptr;
    QFontDialog *dlgFont = nullptr;
    QFont StatusFont;

    // Hand-over fields: written by the upload thread only, read by SyncUpdate.
    QString SyncMsg;
    QString SyncItem;
    TColor SyncColor = 0;

    std::atomic<bool> Running{false};
    std::atomic<bool> StopRequested{false};

    // Services (bit 0 Zorvan .. bit 3 UDPLog) whose last run could not
    // reach the log's server: each is run again RetryIntervalMs after a
    // failed run, the next at once after one that got through. Set by the
    // upload thread.
    std::atomic<unsigned> RetryServices{0};
    std::atomic<bool> LastRunLostServer{false};
    static inline int RetryIntervalMs = 15000;
    QTimer *tmrRetryUpload = nullptr;

    // Pauses of a run, in ms: after each delivered row and at its end.
    static inline int RowPauseMs = 2000;
    static inline int EndPauseMs = 500;
    // Tests answer the font dialog; unset, the dialog itself is shown.
    static inline std::function<bool(QFont &font)> RunFontDialog;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void FormShow();
    void FormClose();
    void RunEnded();
    void tmrRetryUploadTimer();

    std::unique_ptr<Ui::TfrmLogUploadStatus> ui;
    QPointer<TUploadThread> Thread;
};

inline TfrmLogUploadStatus *frmLogUploadStatus = nullptr;
