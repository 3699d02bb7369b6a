/*
 * Runs typed SQL through the shared console query and its transaction, shows the rows in a grid
 * and keeps the statements in a history held in the settings. The first show loads the history;
 * closing ends the query, rolls back an active transaction and saves window placement and history.
 * The editor text links the actions: history, file loading and acGetSQL write it, execution and
 * saving read it. Export instead walks the rows of the last result.
 */
#include "data/frmSQLConsole.h"

#include "core/ConsoleLog.h"
#include "core/FileDialogFolder.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/SqlConsole.h"
#include "data/SqlHighlighter.h"
#include "data/HelpPage.h"
#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"
#include "ui_frmSQLConsole.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QSaveFile>
#include <QUrl>

TfrmSQLConsole::TfrmSQLConsole(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmSQLConsole>())
{
    ui->setupUi(this);
    ui->mSQL->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FHighlighter = new TSqlHighlighter(ui->mSQL->document());
    ui->dbgrdSQL->setModel(dmData->dsrSQLConsole);
    ui->dbgrdSQL->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    // Some handlers below throw EHavrikError, and an exception must not travel out of a slot into
    // Qt, so each connection goes through RunGuarded.
    auto guard = [this](void (TfrmSQLConsole::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->acExecute, &QAction::triggered, this, guard(&TfrmSQLConsole::acExecuteExecute));
    connect(ui->acPrev, &QAction::triggered, this, guard(&TfrmSQLConsole::acPrevExecute));
    connect(ui->acNext, &QAction::triggered, this, guard(&TfrmSQLConsole::acNextExecute));
    connect(ui->acLoadSQL, &QAction::triggered, this, guard(&TfrmSQLConsole::acLoadSQLExecute));
    connect(ui->acSaveSQL, &QAction::triggered, this, guard(&TfrmSQLConsole::acSaveSQLExecute));
    connect(ui->acExport, &QAction::triggered, this, guard(&TfrmSQLConsole::acExportExecute));
    connect(ui->acGetSQL, &QAction::triggered, this, guard(&TfrmSQLConsole::acGetSQLExecute));
    connect(ui->btnClose, &QPushButton::clicked, this, guard(&TfrmSQLConsole::btnCloseClick));
    connect(ui->btnHelp, &QPushButton::clicked, this, guard(&TfrmSQLConsole::btnHelpClick));
}

// A window that was never shown has loaded no history, so there is nothing to store. RunGuarded
// gets no window here because this one is being destroyed.
TfrmSQLConsole::~TfrmSQLConsole()
{
    // Freed without being closed: the result set must not outlive the window.
    if (!FClosed && FShown)
        RunGuarded(nullptr, [this] { FormClose(); });
}

void TfrmSQLConsole::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    RunGuarded(this, [this] { FormShow(); });
}

// Closing, accepting and rejecting a visible dialog all arrive here. FClosed is set before
// FormClose runs, so neither a second call nor the destructor repeats the clean-up.
void TfrmSQLConsole::done(int result)
{
    if (!FClosed) {
        FClosed = true;
        RunGuarded(this, [this] { FormClose(); });
    }
    QDialog::done(result);
}

// Through the utility module, which is missing in some tests.
void TfrmSQLConsole::RestoreWindowPlacement()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
}

void TfrmSQLConsole::StoreWindowPlacement()
{
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

void TfrmSQLConsole::FormShow()
{
    RestoreWindowPlacement();
    LoadHistory();
    ui->mSQL->setFocus();
}

void TfrmSQLConsole::FormClose()
{
    // Each step runs even when one before it fails.
    RunGuarded(this, [] {
        // The result set is closed before its transaction ends. Changes still uncommitted at this
        // point are lost.
        dmData->qSQLConsole->Close();
        if (dmData->trSQLConsole->Active())
            dmData->trSQLConsole->Rollback();
    });
    RunGuarded(this, [this] { StoreWindowPlacement(); });
    SaveHistory();
}

void TfrmSQLConsole::LoadHistory()
{
    // Entry 1 goes straight into the editor, so a stored statement is ready to run when the window
    // opens.
    FHistory.Load(ConfigIni);
    ui->mSQL->setPlainText(FHistory.Entry(1));
}

void TfrmSQLConsole::SaveHistory()
{
    FHistory.Save(ConfigIni);
}

void TfrmSQLConsole::AddToHistory(const QString &text)
{
    if (FHistory.Add(text))
        SaveHistory();
}

void TfrmSQLConsole::acExecuteExecute()
{
    // A second trigger while a statement is still running is dropped.
    if (FBusy)
        return;
    FBusy = true;
    // Clears the flag on every way out, the return for empty text and exceptions included; a flag
    // left set would block all later runs.
    struct TBusyReset { bool &Flag; ~TBusyReset() { Flag = false; } } busyReset{FBusy};

    QElapsedTimer clock;
    clock.start();
    // The old result goes before the text is looked at, so executing an empty editor just empties
    // the grid.
    dmData->qSQLConsole->Close();
    const QString sql = TrimSqlText(ui->mSQL->toPlainText());
    ui->mSQL->setPlainText(sql);
    if (sql.isEmpty())
        return;
    if (dmData->DebugLevel > 0)
        ConsoleWriteLine(sql);
    // Stored before the run, so a statement that fails can be fetched back and corrected.
    AddToHistory(sql);
    const TSqlConsoleResult r = RunConsoleStatement(dmData->qSQLConsole, dmData->trSQLConsole, sql);
    // A failed statement is reported in the result and shown here. Columns are fitted only when
    // the statement delivered rows.
    if (r.Failed)
        MessageDlg(QString::fromLatin1(cExceptionCaption), QStringLiteral("SQL error:") + r.Message, mtError, mbOK,
                   this);
    else if (r.Rows)
        ui->dbgrdSQL->resizeColumnsToContents();
    ui->lblTime->setText(SqlRunTimeText(clock.elapsed()));
}

void TfrmSQLConsole::acPrevExecute()
{
    // When Prev returns false the editor keeps its text. Otherwise the text is replaced, and edits
    // that were never executed are not in the history.
    if (FHistory.Prev())
        ui->mSQL->setPlainText(FHistory.Current());
}

void TfrmSQLConsole::acNextExecute()
{
    if (FHistory.Next())
        ui->mSQL->setPlainText(FHistory.Current());
}

// Returns an empty string for cancel, which the callers take as "do nothing".
QString TfrmSQLConsole::ChooseFile(bool save, const QString &filter, const QString &defaultSuffix)
{
    if (AskFileName)
        return AskFileName(save, filter, defaultSuffix);
    // The key under which the folder is remembered, shared by load, save and export. It is written
    // only after an accepted choice, so a cancel keeps the former folder.
    const QString kind = QStringLiteral("SqlConsole");
    QFileDialog dialog(this, QString(), FileDialogFolder(kind));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The callers join filters with ";;" as for Qt's static dialog functions, but this setter
    // wants a list: "CSV (*.csv);;HTML (*.html)" becomes two entries.
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    // Qt appends it when the typed name has no suffix: "list" becomes "list.csv".
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    RememberFileDialogFolder(kind, dialog.selectedFiles().constFirst());
    return dialog.selectedFiles().constFirst();
}

void TfrmSQLConsole::acLoadSQLExecute()
{
    const QString name = ChooseFile(false, QStringLiteral("SQL (*.sql)"), QStringLiteral("sql"));
    if (name.isEmpty())
        return;
    QFile file(name);
    // AskFileName can return a path that does not exist. That gets a plain message, while a file
    // that can not be opened raises an exception.
    if (!file.exists()) {
        ShowMessage(QStringLiteral("File not found!"), this);
        return;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EHavrikError(QStringLiteral("Cannot open file %1: %2").arg(name, file.errorString()));
    // Replaces the whole editor text without adding it to the history. The bytes are taken as
    // UTF-8, matching what acSaveSQLExecute writes.
    ui->mSQL->setPlainText(QString::fromUtf8(file.readAll()));
}

void TfrmSQLConsole::acSaveSQLExecute()
{
    const QString name = ChooseFile(true, QStringLiteral("SQL (*.sql)"), QStringLiteral("sql"));
    if (name.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // save leaves an existing file intact.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw EHavrikError(QStringLiteral("Cannot create file %1: %2").arg(name, file.errorString()));
    QString text = ui->mSQL->toPlainText();
    // The file ends with a line break in each case; an empty editor gives a file with just that.
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    // The return value is not needed here: QSaveFile remembers a write error and commit then
    // returns false.
    file.write(text.toUtf8());
    if (!file.commit())
        throw EHavrikError(QStringLiteral("Cannot write file %1: %2").arg(name, file.errorString()));
}

void TfrmSQLConsole::acExportExecute()
{
    const QString name =
        ChooseFile(true, QStringLiteral("CSV (*.csv);;HTML (*.html)"), QStringLiteral("csv"));
    if (name.isEmpty())
        return;
    // The grid is detached while the export walks the rows, and attached
    // again in every case.
    TDataSetModel *source = dmData->dsrSQLConsole;
    source->SetDataSet(nullptr);
    // A local object does the attaching, so the grid gets its data back even when an export
    // throws.
    struct TAttach {
        TDataSetModel *Model;
        ~TAttach() { Model->SetDataSet(dmData->qSQLConsole); }
    } attach{source};
    // The suffix of the name decides the format, not the filter picked in the dialog: "csv" gives
    // CSV, any other suffix HTML.
    if (QFileInfo(name).suffix() == QLatin1String("csv"))
        ExportCsv(dmData->qSQLConsole, name);
    else
        ExportHtml(dmData->qSQLConsole, name);
}

void TfrmSQLConsole::acGetSQLExecute()
{
    // Copies the statement of qHAVRIK into the editor. Changing and running it there uses the
    // console's own query and leaves the SQL of qHAVRIK alone.
    ui->mSQL->setPlainText(dmData->qHAVRIK->SQL());
}

void TfrmSQLConsole::btnCloseClick()
{
    close();
}

void TfrmSQLConsole::btnHelpClick()
{
    OpenHelpPage(QStringLiteral("h27.html"));
}
