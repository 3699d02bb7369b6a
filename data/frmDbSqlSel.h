#pragma once
// "Where to keep the logs": asks at the very first start whether the logs
// go into SQLite files or onto a MySQL/MariaDB server, and again from the
// log manager when a server is in use but none was ever stored. The dialog
// stores nothing itself; its owner reads the fields after it closed.
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TfrmDbSqlSel;
}

class TfrmDbSqlSel : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDbSqlSel(QWidget *owner = nullptr);
    ~TfrmDbSqlSel() override;

    // Puts the dialog into TdmData::AskBackendDialog: shown modally as the
    // global frmDbSqlSel with FirstStart; kept after a confirmed server
    // choice (the log manager takes its values), freed otherwise.
    static void InstallAskBackendDialog();

    // Folders searched for a terminal to run the user-creation script in.
    static inline QString TerminalSearchPath =
        QStringLiteral("/bin:/usr/bin/:/usr/local/bin/:~/.local/bin:/sbin:/usr/sbin:/usr/local/sbin");

    QString ServerHost;
    QString ServerPort;
    QString ServerUser;
    QString ServerPassword;
    bool UseFolder = true;
    bool Closed = false;
    bool AutoConnect = false;
    bool SavePassword = false;
    bool FirstStart = false;
    bool SqliteChosen = false;
    bool Confirmed = false;
    // The user's home folder, where the scripts go (ends with "/").
    QString ScriptDir;
    // The program's help folder (ends with "/").
    QString HelpDir;
    // Where the user-creation script leaves its marker files: the program's
    // configuration folder, which only the user can write (ends with "/").
    QString MarkerDir;

    void FormCreate();
    void FormShow();
    void FormClose();
    void btnOKClick();
    void btnHelpClick();
    void rbSqliteClick();
    void rbFolderClick();
    void rbLocalChange(bool checked);
    void rbExternalChange(bool checked);
    void ValidateFields();
    int FitHeight() const;

    // Both raise EHavrikError, with nothing written, when the host, port or
    // user name would not be safe inside a script.
    void WriteCreateUserScript();
    void WriteBackupScript();
    void RunCreateUserScript();
    QString CreateUserScriptFile() const;
    QString BackupScriptFile() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetHeight(int height);
    // Height for the current choice: with the server fields when shown.
    int WantedHeight() const;
    void LayoutControls();
    void HideError();
    void ShowError(const QString &text);
    // A file choice hides the server fields; a server choice shows them.
    void ShowFileChoice(QWidget *choice);
    void ShowServerChoice();
    void PaintInfo();
    void WriteScript(const QString &file, const QString &text);
    QString FindTerminal() const;
    void WaitProcessingEvents(int ms);

    std::unique_ptr<Ui::TfrmDbSqlSel> ui;
    bool FBusy = false;
};

extern TfrmDbSqlSel *frmDbSqlSel;
