// The callbook bulk update: empty station fields of the selected, filtered
// or all QSOs filled from the online callbook, one QSO at a time by a
// worker on a connection of its own, paced and cancellable; a cancelled
// run leaves its resume point in [CallBook] LastId.
#pragma once

#include <QDialog>
#include <QString>

#include <atomic>
#include <memory>

namespace Ui {
class TfrmDatabaseUpdate;
}
class QTimer;
class TCallbookUpdateThread;

// One QSO's stored fields and what the callbook answered.
struct TCallbookUpdateRecord
{
    QString callsign, name, qth, qsl_via, county, award, state, remarks, loc, iota, waz, itu, dxcc_ref;
    int id = 0;
};
struct TCallbookResult;

class TfrmDatabaseUpdate : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDatabaseUpdate(QWidget *owner = nullptr);
    // Waits for a worker still on its way out.
    ~TfrmDatabaseUpdate() override;

    bool Selected = false;
    int StartId = -1;
    bool UpdateNames = false;
    bool Started = false;
    // Set when the run ended by an error: "Callbook update: " + the message.
    QString RunError;

    // The pause after each QSO, the start delay and the whole-log countdown
    // (ms); tests shorten them.
    static inline int PauseMs = 1000;
    static inline int StartDelayMs = 2000;
    static inline int ConfirmDelayMs = 5000;

    QTimer *tmrQRZ = nullptr;
    std::atomic_bool CallbookUpdateRunning = false;
    std::atomic_bool ConfirmPending = false;
    std::atomic_bool CancelRequested = false;
    std::atomic_bool UpdateDone = false;

    void FormShow();
    void tmrQRZTimer();
    void btnCancelClick();
    void StartUpdate();
    // On the GUI thread: the progress line; a finished run closes the window.
    void SyncProgress(const QString &progressText);

    // The merge of a callbook answer into a QSO's fields (the zip-code rules
    // aside): only empty fields are filled, the zones always replaced, a
    // manager into QSL via or the remarks, each field cut to its column.
    static void MergeAnswer(TCallbookUpdateRecord &rec, const TCallbookResult &answer, bool ignoreQrz,
                            bool moveToRemarks);
    static void CutToColumns(TCallbookUpdateRecord &rec);

protected:
    void showEvent(class QShowEvent *event) override;
    void closeEvent(class QCloseEvent *event) override;
    void reject() override;

private:
    friend class TCallbookUpdateThread;
    std::unique_ptr<TCallbookUpdateThread> Worker;
    std::unique_ptr<Ui::TfrmDatabaseUpdate> ui;
};
