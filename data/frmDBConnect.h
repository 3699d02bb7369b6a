#pragma once
// The log manager: connects to the log storage and picks, creates, renames,
// deletes, clears, repairs, backs up and restores logs. Shown modally at
// start-up (OK opens the chosen log) and from "Open log" with
// OpenedFromMenu set (it only chooses). Created for each showing.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

namespace Ui {
class TfrmDBConnect;
}
class QMenu;
class QTimer;
class TDataSet;
class QIdentityProxyModel;

class TfrmDBConnect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDBConnect(QWidget *owner = nullptr);
    ~TfrmDBConnect() override;

    // The login file in the program's configuration folder.
    static QString LoginFileName();

    bool OpenedFromMenu = false;
    // The login file had no Login/SaveToLocal key when the window was made.
    bool FirstStart = false;

    // The log operations of the utilities menu that live elsewhere; each
    // entry says it is not available while its hook is empty.
    // Writes log logNr into file (and secondFile when set); false after a
    // failure it has already reported.
    static inline std::function<bool(int logNr, const QString &file, const QString &secondFile, bool compress)>
        RunCompleteLogBackup;
    // The modal restore window and the modal copy window.
    static inline std::function<void(QWidget *owner)> RestoreLog;
    static inline std::function<void(QWidget *owner)> CopyLogsToSqlite;

    // Stands in for the file dialogs (tests): the chosen file or empty for
    // cancel. Empty hook: the real QFileDialog.
    using TFileNameAsker = std::function<QString(bool save, const QString &title, const QString &filter,
                                                 const QString &proposedFile)>;
    static inline TFileNameAsker AskFileName;

    void FormCreate();
    void FormShow();
    void FormClose();
    void tmrAutoConnectTimer();
    void btnConnectClick();
    void btnDisconnectClick();
    void btnOpenLogClick();
    void btnNewLogClick();
    void btnEditLogClick();
    void btnDeleteLogClick();
    void btnCancelClick();
    void btnUtilsClick();
    void chkSavePassChange();
    void chkSaveToLocalClick();
    void mnuExportClick();
    void mnuImportClick();
    void mnuRepairClick();
    void mnuClearLogClick();
    void mnuBackupLogClick();
    void mnuRestoreLogClick();
    void mnuCopyToSqliteClick();

    void EnableButtons();
    void DisableButtons();
    void SetupLogGrid();
    void LoadLoginSettings();
    void SaveLoginSettings();
    void AutoOpenLog();

    QTimer *tmrAutoConnect;
    QMenu *popUtils;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    TDataSet *LogList() const;
    bool LogListEmpty() const;
    int SelectedLogNr() const;
    QString SelectedLogName() const;
    QString SelectedLogFile() const;
    // The grid's current row follows the log list's current record and back.
    void FollowLogList();
    void SelectGridRow();
    void ApplyColumnLayout();
    QString ChooseFile(bool save, const QString &title, const QString &filter, const QString &proposedFile);
    void NotAvailable(const QString &what);
    void RestoreGeometry();
    void StoreGeometry();
    // The login fields get the private server's address, port and account.
    void FillPrivateServerFields();
    // Starts the private server and waits for it; an automatic connect
    // that was due runs only afterwards, with the server's current values.
    void StartPrivateServer();
    // The settings text of log database into file / from file.
    void ExportConfig(const QString &database, const QString &file);

    std::unique_ptr<Ui::TfrmDBConnect> ui;
    QIdentityProxyModel *FGridModel;
    TDataSet *FFollowed = nullptr;
    bool FLocalServerWanted = false;
    bool FShown = false;
    bool FClosed = false;
    bool FSyncing = false;
    bool FBusy = false;
};

extern TfrmDBConnect *frmDBConnect;
