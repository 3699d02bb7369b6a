/*
 * Lets the user choose where logs are stored, SQLite files or a MySQL/MariaDB server, and holds
 * the answer in public fields for the caller. FormCreate sets the defaults, FormShow adapts the
 * choices to FirstStart, and the radio handlers show or hide the server fields and resize the
 * window. btnOKClick copies the input into the fields and sets Closed last, because the log
 * manager polls it. In the local server case it first writes two shell scripts and runs one in a
 * terminal, which reports back through marker files in MarkerDir.
 */
#include "data/frmDbSqlSel.h"

#include "core/dmUtils.h"
#include "data/FirstStartScripts.h"
#include "core/HelpViewer.h"
#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"
#include "ui_frmDbSqlSel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

TfrmDbSqlSel *frmDbSqlSel = nullptr;

namespace {

constexpr int cBaseHeight = 230;
constexpr int cChoiceSpacing = 12;
constexpr int cMargin = 12;
constexpr int cScriptWaitSeconds = 60;

// A read-only field takes the window's colour as its background. Assigning a default QPalette
// drops that override, so the field follows the inherited colours again.
void SetFieldEditable(QLineEdit *edit, bool editable)
{
    edit->setReadOnly(!editable);
    if (editable) {
        edit->setPalette(QPalette());
    } else {
        QPalette grey = edit->palette();
        grey.setColor(QPalette::Base, grey.color(QPalette::Window));
        edit->setPalette(grey);
    }
}

// A radio button of an exclusive group cannot be unchecked directly.
void Uncheck(QRadioButton *button)
{
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

} // namespace

TfrmDbSqlSel::TfrmDbSqlSel(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmDbSqlSel>())
{
    ui->setupUi(this);
    setFixedWidth(width());
    // Only digits can be typed, five at the most. An empty field is still acceptable to the
    // validator, so ValidateFields has to catch that case.
    ui->edtPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), ui->edtPort));
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        ui->imLogo->setPixmap(icon.pixmap(ui->imLogo->size()));

    auto guard = [this](void (TfrmDbSqlSel::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    auto guardChange = [this](void (TfrmDbSqlSel::*handler)(bool)) {
        return [this, handler](bool checked) { RunGuarded(this, [=, this] { (this->*handler)(checked); }); };
    };
    connect(ui->btnOK, &QPushButton::clicked, this, guard(&TfrmDbSqlSel::btnOKClick));
    connect(ui->btnHelp, &QPushButton::clicked, this, guard(&TfrmDbSqlSel::btnHelpClick));
    // F1 is help, as everywhere on the desktop.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, ui->btnHelp, &QPushButton::click);
    // The file choices listen to clicked, which setChecked does not emit. The server choices below
    // use toggled, so checking them from FormShow also runs their handlers and fills the server
    // fields.
    connect(ui->rbSqlite, &QRadioButton::clicked, this, guard(&TfrmDbSqlSel::rbSqliteClick));
    connect(ui->rbFolder, &QRadioButton::clicked, this, guard(&TfrmDbSqlSel::rbFolderClick));
    connect(ui->rbLocal, &QRadioButton::toggled, this, guardChange(&TfrmDbSqlSel::rbLocalChange));
    connect(ui->rbExternal, &QRadioButton::toggled, this, guardChange(&TfrmDbSqlSel::rbExternalChange));
    // Leaving a field validates them all (the edits' Exit events).
    for (QLineEdit *edit : {ui->edtIP, ui->edtPort, ui->edtUserName, ui->edtPassword})
        edit->installEventFilter(this);

    // Runs last because it hides and lays out widgets that setupUi must have created.
    RunGuarded(this, [this] { FormCreate(); });
}

TfrmDbSqlSel::~TfrmDbSqlSel()
{
    if (frmDbSqlSel == this)
        frmDbSqlSel = nullptr;
}

void TfrmDbSqlSel::InstallAskBackendDialog()
{
    // The result is true only for a confirmed server choice. SQLite gives false with *confirmed
    // true, and cancelling gives false with *confirmed false, so the caller needs both values.
    TdmData::AskBackendDialog = [](const QString &helpDir, bool *confirmed) {
        delete frmDbSqlSel;
        frmDbSqlSel = new TfrmDbSqlSel();
        // These assignments must follow the constructor, whose FormCreate resets FirstStart and
        // HelpDir, and precede exec, because FormShow reads FirstStart.
        frmDbSqlSel->FirstStart = true;
        frmDbSqlSel->HelpDir = helpDir;
        // The return value of exec is ignored because OK also ends in close(), which QDialog
        // treats as a rejection. Confirmed and SqliteChosen carry the answer instead.
        frmDbSqlSel->exec();
        *confirmed = frmDbSqlSel->Confirmed;
        const bool server = frmDbSqlSel->Confirmed && !frmDbSqlSel->SqliteChosen;
        // After a server choice the log manager's automatic start takes the
        // details from the dialog and frees it.
        if (!server) {
            delete frmDbSqlSel;
            frmDbSqlSel = nullptr;
        }
        return server;
    };
}

// Sets the state for the private server, which remains in force unless btnOKClick replaces it.
// Every dmData lookup has a fallback, since the module may not exist yet.
void TfrmDbSqlSel::FormCreate()
{
    ServerHost = QStringLiteral("localhost");
    // The private server's own settings (port 64000 unless changed).
    ServerPort = dmData ? dmData->PrivateServerPort() : QString::number(TdmData::cPrivateServerPort);
    ServerUser = QStringLiteral("havrik");
    ServerPassword = dmData ? dmData->PrivateServerPassword() : QString();
    UseFolder = true;
    Closed = false;
    AutoConnect = false;
    SavePassword = false;
    FirstStart = false;
    SqliteChosen = false;
    Confirmed = false;
    // Script names are appended without a separator, so the folder must end with a slash.
    // QDir::homePath() returns none, hence the added one.
    ScriptDir = dmData && !dmData->UserHomeDir.isEmpty() ? dmData->UserHomeDir : QDir::homePath() + QLatin1Char('/');
    HelpDir = dmData ? dmData->HelpDir : QString();
    MarkerDir = dmData && !dmData->HomeDir.isEmpty() ? dmData->HomeDir : HavrikHomeDir();
    ui->gbLocalUser->hide();
    ui->pnlInfo->hide();
    HideError();
    SetHeight(cBaseHeight);
    // Markers left by an earlier run must go. RunCreateUserScript takes their mere existence as
    // its result, so an old one would end the wait at once or report a success that did not
    // happen.
    QFile::remove(MarkerDir + QLatin1String(cUserCreatedMarker));
    QFile::remove(MarkerDir + QLatin1String(cScriptDoneMarker));
}

void TfrmDbSqlSel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RunGuarded(this, [this] { FormShow(); });
}

void TfrmDbSqlSel::FormShow()
{
    ui->rbSqlite->setVisible(FirstStart);
    if (FirstStart)
        ui->rbSqlite->setChecked(true);
    else
        ui->rbFolder->setChecked(true);
    ui->rbFolder->hide();
    ui->rbLocal->hide();
    ui->rbExternal->setText(QStringLiteral("an existing MySQL or MariaDB server"));
    ui->gbLocalUser->setTitle(QStringLiteral("MySQL server and user"));
    // Checking this button emits toggled, so rbExternalChange opens the server fields here without
    // a click.
    if (!FirstStart)
        ui->rbExternal->setChecked(true);

    const QString logDir = QDir::cleanPath(dmData ? dmData->GetSqliteLogDir() : HavrikHomeDir() + QStringLiteral("logs"));
    ui->rbSqlite->setToolTip(ui->rbSqlite->toolTip().replace(QStringLiteral("~/.config/havrik/logs"), logDir));

    SetHeight(WantedHeight());

    // SNAP and /.flatpak-info identify the Snap and Flatpak sandboxes. The folder choice is
    // disabled there, and outside a first start the local server is checked, which also sends
    // btnOKClick down the script path.
    if (qEnvironmentVariableIsSet("SNAP") || QFile::exists(QStringLiteral("/.flatpak-info"))) {
        Uncheck(ui->rbFolder);
        ui->rbFolder->setEnabled(false);
        if (!FirstStart)
            ui->rbLocal->setChecked(true);
    }

    if (!ui->rbSqlite->isHidden() && ui->rbSqlite->isChecked())
        ui->rbSqlite->setFocus();
    else if (ui->rbFolder->isEnabled() && ui->rbFolder->isChecked())
        ui->rbFolder->setFocus();
    else if (ui->rbLocal->isChecked())
        ui->rbLocal->setFocus();
    else if (ui->rbExternal->isChecked())
        ui->rbExternal->setFocus();

    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

// Adjusts the base height for the choices that are hidden or added. With buttons 24 high, a first
// start shows SQLite and hides two others: 230 + 36 - 36 - 36 = 194. isHidden is used because
// isVisible is false for every child until the window itself is shown.
int TfrmDbSqlSel::FitHeight() const
{
    int h = cBaseHeight;
    if (!ui->rbSqlite->isHidden())
        h += ui->rbSqlite->height() + cChoiceSpacing;
    if (ui->rbFolder->isHidden())
        h -= ui->rbFolder->height() + cChoiceSpacing;
    if (ui->rbLocal->isHidden())
        h -= ui->rbLocal->height() + cChoiceSpacing;
    return h;
}

int TfrmDbSqlSel::WantedHeight() const
{
    if (ui->gbLocalUser->isHidden())
        return FitHeight();
    return ui->gbLocalUser->height() + ui->btnOK->height() + FitHeight();
}

void TfrmDbSqlSel::SetHeight(int height)
{
    setFixedHeight(height);
    // Called directly as well as from resizeEvent, because an unchanged height sends no resize
    // event although the set of visible choices may have changed.
    LayoutControls();
}

void TfrmDbSqlSel::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutControls();
}

void TfrmDbSqlSel::LayoutControls()
{
    // The choices stack below the question; the buttons keep to the bottom.
    int y = ui->lblQuestion->geometry().bottom() + 1 + cChoiceSpacing;
    // Hidden buttons take no space, so the visible ones move up without gaps. This must match the
    // spacing that FitHeight counts.
    for (QRadioButton *rb : {ui->rbSqlite, ui->rbFolder, ui->rbLocal, ui->rbExternal}) {
        if (rb->isHidden())
            continue;
        rb->move(rb->x(), y);
        y += rb->height() + cChoiceSpacing;
    }
    ui->gbLocalUser->move(ui->gbLocalUser->x(), y);
    const int buttonsTop = height() - cMargin - ui->btnOK->height();
    ui->btnOK->move(ui->btnOK->x(), buttonsTop);
    ui->btnHelp->move(ui->btnHelp->x(), buttonsTop);
    ui->lblError->move(ui->lblError->x(), buttonsTop - 4 - ui->lblError->height());
    ui->pnlInfo->move(ui->pnlInfo->x(), height() - cMargin - ui->pnlInfo->height());
}

void TfrmDbSqlSel::HideError()
{
    ui->lblError->clear();
    ui->lblError->hide();
}

// An error also blocks OK. It stays blocked until a field loses focus and ValidateFields passes,
// or until another choice is picked.
void TfrmDbSqlSel::ShowError(const QString &text)
{
    ui->lblError->setText(text);
    ui->lblError->show();
    ui->btnOK->setEnabled(false);
}

void TfrmDbSqlSel::ShowFileChoice(QWidget *choice)
{
    // Focus moves first because leaving a server field triggers ValidateFields, which may show an
    // error and disable OK. The lines below then clear both.
    choice->setFocus();
    HideError();
    ui->gbLocalUser->hide();
    SetHeight(FitHeight());
    ui->btnOK->setEnabled(true);
}

void TfrmDbSqlSel::ShowServerChoice()
{
    ui->btnOK->setEnabled(true);
    HideError();
    ui->gbLocalUser->show();
    SetHeight(ui->gbLocalUser->height() + ui->btnOK->height() + FitHeight());
}

void TfrmDbSqlSel::rbSqliteClick()
{
    ShowFileChoice(ui->rbSqlite);
}

void TfrmDbSqlSel::rbFolderClick()
{
    ShowFileChoice(ui->rbFolder);
}

void TfrmDbSqlSel::rbLocalChange(bool checked)
{
    // The button losing its check only refreshes the height. The newly checked one sets up the
    // fields.
    if (!checked) {
        SetHeight(WantedHeight());
        return;
    }
    ShowServerChoice();
    SetFieldEditable(ui->edtIP, false);
    SetFieldEditable(ui->edtPort, false);
    ui->edtIP->setText(QStringLiteral("localhost"));
    ui->edtPort->setText(QStringLiteral("3306"));
    ui->edtUserName->setFocus();
    ui->edtUserName->selectAll();
}

void TfrmDbSqlSel::rbExternalChange(bool checked)
{
    if (!checked) {
        SetHeight(WantedHeight());
        return;
    }
    ShowServerChoice();
    SetFieldEditable(ui->edtIP, true);
    SetFieldEditable(ui->edtPort, true);
    // The address is emptied because "localhost" may remain from the local choice. The port starts
    // at MySQL's usual 3306.
    ui->edtIP->clear();
    ui->edtPort->setText(QStringLiteral("3306"));
    ui->edtIP->setFocus();
    ui->edtIP->selectAll();
}

bool TfrmDbSqlSel::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and then passed on, so the field still handles its own loss of
    // focus.
    if (event->type() == QEvent::FocusOut)
        RunGuarded(this, [this] { ValidateFields(); });
    return QDialog::eventFilter(watched, event);
}

// Checks all the fields in a fixed order and reports the first problem only. OK is enabled
// beforehand so that a corrected field releases it. A user name of three characters is refused and
// one of four accepted.
void TfrmDbSqlSel::ValidateFields()
{
    ui->btnOK->setEnabled(true);
    HideError();
    if (ui->edtIP->text().isEmpty())
        ShowError(QStringLiteral("IP address can not be empty !"));
    else if (ui->edtPort->text().isEmpty())
        ShowError(QStringLiteral("Port can not be empty !"));
    else if (ui->edtUserName->text().size() <= 3)
        ShowError(QStringLiteral("Username must be at least 4 characters long !"));
    else if (ui->edtPassword->text().isEmpty())
        ShowError(QStringLiteral("Password can not be empty !"));
}

void TfrmDbSqlSel::PaintInfo()
{
    ui->pnlInfo->show();
    ui->pnlInfo->raise();
    ui->pnlInfo->repaint();
}

void TfrmDbSqlSel::btnOKClick()
{
    if (FBusy)
        return;
    // The script run and processEvents below handle events, so OK could be triggered again before
    // this call ends. The guard object clears the flag on every return and also when a script
    // cannot be written and an exception is thrown.
    FBusy = true;
    struct TBusyReset
    {
        bool &Flag;
        ~TBusyReset() { Flag = false; }
    } reset{FBusy};

    const bool scripts = ui->rbLocal->isChecked() && !FirstStart;
    if (scripts) {
        // Typed values go into shell scripts: refuse unsafe ones before
        // anything is written.
        for (const QString &problem : {CheckScriptHost(ui->edtIP->text()), CheckScriptPort(ui->edtPort->text()),
                                       CheckScriptUserName(ui->edtUserName->text())})
            if (!problem.isEmpty()) {
                ShowError(problem);
                return;
            }
    }

    // Set only after the script checks, so a refused value leaves the dialog unconfirmed and open.
    Confirmed = true;
    if (ui->rbSqlite->isChecked()) {
        SqliteChosen = true;
        UseFolder = false;
        Closed = true;
        close();
        return;
    }

    ui->gbLocalUser->show();
    ui->gbLocalUser->hide();
    // With the folder choice this block is skipped, and the private server values from FormCreate
    // stand with UseFolder still true.
    if (ui->rbExternal->isChecked() || ui->rbLocal->isChecked()) {
        ui->lblInfo->setText(QStringLiteral("HAVRIK is connecting to SQL server and \r\ncreating a new log if needed. "
                                            "Please be patient!"));
        PaintInfo();
        ServerHost = ui->edtIP->text();
        ServerPort = ui->edtPort->text();
        ServerUser = ui->edtUserName->text();
        ServerPassword = ui->edtPassword->text();
        UseFolder = false;
        AutoConnect = true;
        SavePassword = true;
        // The fields must be filled by now, because both script writers read ServerUser and the
        // backup script also reads ServerHost and ServerPort.
        if (scripts) {
            WriteCreateUserScript();
            WriteBackupScript();
            RunCreateUserScript();
        }
    }

    ui->btnOK->hide();
    ui->btnHelp->hide();
    PaintInfo();
    Closed = true;
    // Lets pending paint events through so that the note appears, since at a first start the
    // window closes right after.
    QCoreApplication::processEvents();
    if (FirstStart) {
        close();
        return;
    }
    // The log manager polls Closed and may take the values at once; the
    // window itself stays a while so the note can be read.
    QTimer::singleShot(4000, this, [this] { close(); });
}

void TfrmDbSqlSel::closeEvent(QCloseEvent *event)
{
    RunGuarded(this, [this] { FormClose(); });
    QDialog::closeEvent(event);
}

void TfrmDbSqlSel::done(int result)
{
    // Escape and a closed window end a modal run here, past closeEvent.
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}

// May run twice for one closing, because QDialog's closeEvent leads to done. Setting the flag
// again is harmless. Closed is also set on cancel, so Confirmed has to tell the two apart.
void TfrmDbSqlSel::FormClose()
{
    Closed = true;
}

void TfrmDbSqlSel::btnHelpClick()
{
    // Never a page relative to the working folder.
    if (HelpDir.isEmpty() || QDir::isRelativePath(HelpDir)) {
        MessageDlg(QStringLiteral("Info ..."), QStringLiteral("The help folder is not known yet."), mtInformation, mbOK);
        return;
    }
    const QString file = QDir::cleanPath(HelpDir + QStringLiteral("firsttime.html"));
    if (!QFileInfo::exists(file)) {
        MessageDlg(QStringLiteral("Info ..."), QStringLiteral("This help page is not shipped yet:\r\n") + file,
                   mtInformation, mbOK);
        return;
    }
    // At the first start there is no utility module and no browser setting.
    ShowHelpFile(file);
}

QString TfrmDbSqlSel::CreateUserScriptFile() const
{
    return ScriptDir + QStringLiteral("create_hvk_user.sh");
}

QString TfrmDbSqlSel::BackupScriptFile() const
{
    return ScriptDir + QStringLiteral("backup_all_hvk.sh");
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failure leaves
// no half-written script. The exception also leaves btnOKClick before a terminal is started.
void TfrmDbSqlSel::WriteScript(const QString &file, const QString &text)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
        throw EHavrikError(QStringLiteral("Could not write ") + file + QStringLiteral(": ") + out.errorString());
    // chmod 700, without a shell.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TfrmDbSqlSel::WriteCreateUserScript()
{
    // The folder has to exist before the script that is given its path runs. mkpath also succeeds
    // when it is already there.
    if (!QDir().mkpath(MarkerDir))
        throw EHavrikError(QStringLiteral("Could not create folder ") + MarkerDir);
    WriteScript(CreateUserScriptFile(), CreateUserScriptText(ServerUser, MarkerDir));
}

void TfrmDbSqlSel::WriteBackupScript()
{
    WriteScript(BackupScriptFile(), BackupScriptText(ServerHost, ServerPort, ServerUser));
}

QString TfrmDbSqlSel::FindTerminal() const
{
    const QStringList folders = TerminalSearchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The program name is the outer loop, so xterm in the last folder wins over gnome-terminal in
    // the first. A leading ~ is expanded here because no shell does it: "~/bin" becomes the home
    // folder plus "/bin". An empty result means that none was found.
    for (const char *name : {"xterm", "gnome-terminal", "lxterminal"}) {
        for (QString folder : folders) {
            if (folder.startsWith(QLatin1Char('~')))
                folder = QDir::homePath() + folder.mid(1);
            const QFileInfo candidate(QDir(folder).filePath(QLatin1String(name)));
            if (candidate.isFile() && candidate.isExecutable())
                return candidate.filePath();
        }
    }
    return {};
}

// A nested event loop passes the time, so the window keeps repainting, unlike with a plain sleep.
void TfrmDbSqlSel::WaitProcessingEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TfrmDbSqlSel::RunCreateUserScript()
{
    const QString terminal = FindTerminal();
    const QString done = MarkerDir + QLatin1String(cScriptDoneMarker);
    if (terminal.isEmpty()) {
        ShowMessage(QStringLiteral("HAVRIK did not find command-line terminal from your system!"), this);
    } else {
        // The window keeps painting while the terminal runs.
        QProcess term;
        QEventLoop loop;
        connect(&term, &QProcess::finished, &loop, &QEventLoop::quit);
        connect(&term, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        term.start(terminal, {QStringLiteral("-e"), CreateUserScriptFile()});
        // A failed start or a very short run may send its signal before the loop begins, where
        // quit has no effect. Entering the loop only while the process is running avoids waiting
        // for a signal that has already passed.
        if (term.waitForStarted() && term.state() != QProcess::NotRunning)
            loop.exec();
        // A terminal that hands the script to a server returns at once.
        for (int i = 0; i < cScriptWaitSeconds && !QFile::exists(done); ++i)
            WaitProcessingEvents(1000);
    }

    QString text;
    // Success is judged by the user-created marker and not by the terminal's exit code, which need
    // not reflect the script's outcome. Otherwise, including when no terminal was found, the user
    // is told how to run the script by hand.
    if (QFile::exists(MarkerDir + QLatin1String(cUserCreatedMarker)))
        text = QStringLiteral("It looks like SQL user addition went ok.\r\nYou can press OK now.\r\n\r\n");
    else
        text = QStringLiteral("If you did not see terminal and enter your password there\r\nthen do this:\r\n"
                              "Open command-line terminal and type:\r\n") +
               CreateUserScriptFile() +
               QStringLiteral(" (and press enter)\r\n\r\nAfter that is done without errors close terminal and press "
                              "OK here\r\n\r\n");
    text += QStringLiteral("Backup of all HAVRIK SQL databases can be done at any \r\ntime from command-line terminal "
                           "by typing:\r\n") +
            BackupScriptFile() + QStringLiteral(" (and pressing enter)");
    ShowMessage(text, this);
}
