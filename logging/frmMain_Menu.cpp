// The log window's commands that hand the work to another window: imports
// and exports, QSL and online services, statistics, tools and web pages,
// with the questions and file dialogs around them; and the order of its
// main menu.
#include "logging/frmMain.h"

#include "ui_frmMain.h"

#include "core/ConsoleLog.h"
#include "core/FileDialogFolder.h"
#include "core/MyIni.h"
#include "data/dmDXCC.h"
#include "core/dmUtils.h"
#include "data/HelpPage.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "platform/db/SQLTransaction.h"
#include "data/frmSQLConsole.h"
#include "exchange/frmCabrilloExport.h"
#include "exchange/frmEDIExport.h"
#include "exchange/frmExportPref.h"
#include "exchange/frmExportProgress.h"
#include "exchange/frmSOTAExport.h"
#include "logging/frmAbout.h"
#include "logging/frmCallbook.h"
#include "logging/frmDatabaseUpdate.h"
#include "logging/frmMarkQSL.h"
#include "logging/frmNewQSO.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/frmExLabelPrint.h"
#include "qsl/frmImportLoTWWeb.h"
#include "qsl/frmQSLMgr.h"
#include "qsl/frmRebuildMembStat.h"
#include "qsl/frmeQSLDownload.h"
#include "spots/frmDXCluster.h"
#include "spots/frmGrayline.h"
#include "station/frmTRXControl.h"
#include "statistics/frmBigSquareStat.h"
#include "statistics/frmDOKStat.h"
#include "statistics/frmDXCCStat.h"
#include "statistics/frmIOTAStat.h"
#include "statistics/frmWAZITUStat.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// One entry of a menu: an action, a submenu or (both empty) a separator.
struct TEntry
{
    // The constructors are implicit on purpose, so that one brace list can mix actions, submenus
    // and separators. A null action also leaves both pointers empty and becomes a separator, so
    // the names looked up in BuildMenus must match exactly.
    QAction *Action = nullptr;
    QMenu *Menu = nullptr;
    TEntry() = default;
    TEntry(QAction *action) : Action(action) {}
    TEntry(QMenu *menu) : Menu(menu) {}
};

// Taking an action out of a menu does not delete it, so the form's own actions can be listed again
// in another order or another menu. The loop runs over the copy that actions() returns, and
// removing entries meanwhile does not disturb it.
void Fill(QMenu *menu, std::initializer_list<TEntry> entries)
{
    for (QAction *old : menu->actions())
        menu->removeAction(old);
    for (const TEntry &e : entries) {
        if (e.Action)
            menu->addAction(e.Action);
        else if (e.Menu)
            menu->addMenu(e.Menu);
        else
            menu->addSeparator();
    }
}

// A null window does nothing, so the commands need no check of their own. Raising and activating
// matter when the window is already open behind another one.
void ShowWindow(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void TfrmMain::BuildMenus()
{
    // The object name is what later lookups go by: here for the menu lists and in
    // ConnectWindowCommands for the handlers. BuildMenus therefore has to run before the commands
    // are connected. The window owns the action.
    auto action = [this](const char *name, const char *text) {
        auto *a = new QAction(S(text), this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    // The window is the parent because addMenu does not take over a menu handed to it.
    auto menu = [this](const char *name, const char *title) {
        auto *m = new QMenu(S(title), this);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    // The actions the designer form does not hold.
    for (const auto &[name, text] : std::initializer_list<std::pair<const char *, const char *>>{
             {"acRemoveDupes", "Remove dupes from the log"},
             {"mnuDXCCData", "DXCC data"},
             {"acImpQslMgrs", "Import qsl managers database"},
             {"acExHTML", "HTML"},
             {"acSOTAExport", "CSV for SOTA website"},
             {"acEDIExport", "EDI for contests"},
             {"acCabrilloExport", "Cabrillo"},
             {"acSQL", "SQL console"},
             {"acImportLoTWADIF", "Import local LoTW ADIF file"},
             {"acQSLMgr", "QSL manager search"},
             {"acMarkQSL", " Auto mark QSL"},
             {"acAddQSLMgrs", "Auto add QSL managers"},
             {"acLabelsExport", "Export for label printing"},
             {"acRegenDXCCStat", "Rebuild DXCC statistics"},
             {"acWAZCfm", "WAZ"},
             {"acITUCfm", "ITU"},
             {"mnuIOTAStat", "IOTA statistic"},
             {"acWACCfm", "WAC"},
             {"acWASCfm", "WAS"},
             {"acDOKCfm", "DOK"},
             {"acBigSquares", "Big squares"},
             {"acCounty", "County"},
             {"acRebuildMembStat", "Rebuild membership statistics"},
             {"acDatabaseUpdate", "Database update"},
             {"acDXCluster", "DXCluster"},
             {"mnuHelpIndex", "Help index Alt+H"},
             {"acAbout", "About"}})
        action(name, text);
    auto *mnuLoTW = menu("mnuLoTW", "LoTW");
    auto *mnuLoTWImport = menu("mnuLoTWImport", "Import");
    auto *mnuLoTWExport = menu("mnuLoTWExport", "Export");
    auto *mnueQSL = menu("mnueQSL", "eQSL");
    auto *mnuStatistics = menu("mnuStatistics", "Statistics");
    auto *mnuDXCCStat = menu("mnuDXCCStat", "DXCC statistic");
    auto *mnuMembership = menu("mnuMembership", "Membership tracking");
    auto *mnuGrayline = menu("mnuGrayline", "Grayline");
    auto *mnuHelp = menu("mnuHelp", "Help");
    // Finds actions by name wherever they were made, so the designer form's acImportADIF and those
    // created above are listed in the same way.
    auto a = [this](const char *name) { return findChild<QAction *>(QLatin1String(name)); };

    // One empty entry serves for all separators, because Fill makes a new separator action each
    // time it meets it.
    const TEntry sep;
    Fill(ui->mnuImport, {a("acImportADIF"), a("mnuDXCCData"), a("acImpQslMgrs")});
    Fill(ui->mnuExport, {ui->acExADIF, a("acExHTML"), a("acSOTAExport"), a("acEDIExport"), a("acCabrilloExport")});
    Fill(ui->mnuFile, {ui->acNewQSO, ui->acView, ui->acEditQSO, ui->acEditDetails, ui->acGroupEdit, ui->acSearch,
                       ui->acDeleteQSO, sep, a("acRemoveDupes"), sep, ui->mnuImport, ui->mnuExport, sep,
                       ui->acPreferences, sep, ui->acClose});
    Fill(ui->mnuFilter, {ui->acCreateFilter, ui->acCreateLoadFilter, ui->acCancelFilter, ui->acCreateContestFilter,
                         sep, a("acSQL")});
    Fill(mnuLoTWImport, {a("acImportLoTWADIF"), ui->acDownloadDataFromLoTW});
    Fill(mnuLoTWExport, {ui->acExportToLocalFile, ui->acUploadQSOToLoTWWeb});
    // Submenus go in by pointer, so their own filling may come before or after this line.
    Fill(mnuLoTW, {mnuLoTWImport, mnuLoTWExport, sep, ui->acUploadAllToLoTW});
    Fill(mnueQSL, {ui->aceQSLUp, ui->aceQSLDwn, sep, ui->acMarkAlleQSL});
    Fill(ui->mnuQSL, {ui->mnuQSLSent, ui->acQSL_R, sep, mnuLoTW, mnueQSL, sep, a("acQSLMgr"), a("acMarkQSL"),
                      a("acAddQSLMgrs"), sep, a("acLabelsExport")});
    Fill(mnuDXCCStat, {ui->acDXCCCfm, a("acRegenDXCCStat")});
    Fill(mnuMembership, {a("acRebuildMembStat")});
    Fill(mnuStatistics, {mnuDXCCStat, a("acWAZCfm"), a("acITUCfm"), a("mnuIOTAStat"), a("acWACCfm"), a("acWASCfm"),
                         a("acDOKCfm"), a("acBigSquares"), a("acCounty"), sep, mnuMembership});
    Fill(ui->mnuCallbook, {ui->acCallBook, a("acDatabaseUpdate")});
    Fill(mnuGrayline, {ui->acGrayline});
    Fill(ui->mnuData, {ui->acRefresh});
    Fill(ui->mnuOnlineLog, {ui->mnuOnlineZorvan, ui->mnuOnlineClubLog, ui->mnuOnlineHrdLog, ui->mnuOnlineUDPLog, sep,
                            ui->acMarkAll, ui->acUploadToAll, sep, ui->MenuItem107});
    Fill(mnuHelp, {a("mnuHelpIndex"), a("acAbout")});

    // The bar is emptied and built again in the wanted order. A menu left out of the list below is
    // no longer shown in the bar but still exists.
    for (QAction *old : ui->mnuMain->actions())
        ui->mnuMain->removeAction(old);
    for (QMenu *m : {ui->mnuFile, ui->mnuView, ui->mnuFilter, ui->mnuQSL, ui->mnuSort, mnuStatistics, ui->mnuCallbook,
                     mnuGrayline, ui->mnuData, ui->mnuOnlineLog, mnuHelp})
        ui->mnuMain->addMenu(m);
    // Hides the entry in the bar without removing it; showing it again takes the same call with
    // true.
    mnuGrayline->menuAction()->setVisible(false);
}

int TfrmMain::Modal(QDialog &dialog)
{
    // RunModal, when set, stands in for exec, and its result is used in the same way: ExportList,
    // for one, compares it with QDialog::Accepted.
    return RunModal ? RunModal(dialog) : dialog.exec();
}

QString TfrmMain::QslManagerSearchUrl()
{
    // The callsign is appended directly to this address, so a configured one has to end where the
    // callsign begins, as the default does with its slash.
    return ConfigIni->ReadString(S("Program"), S("QSLMgrSearchUrl"), S("https://www.qrzcq.com/call/"));
}

void TfrmMain::ConnectWindowCommands()
{
    // Looks the action up by name and runs its handler through RunGuarded. The handler is captured
    // by value since the parameter is gone by the time the action is triggered. The assertion
    // catches a wrong name in debug builds only, so a new command needs its action first.
    auto guarded = [this](const char *name, std::function<void()> handler) {
        QAction *action = findChild<QAction *>(QLatin1String(name));
        Q_ASSERT(action);
        connect(action, &QAction::triggered, this, [this, handler] { RunGuarded(this, handler); });
    };
    guarded("acRemoveDupes", [this] { acRemoveDupesExecute(); });
    guarded("mnuDXCCData", [this] { mnuDXCCDataClick(); });
    guarded("acImpQslMgrs", [this] { acImpQslMgrsExecute(); });
    guarded("acImportLoTWADIF", [this] { acImportLoTWADIFExecute(); });
    guarded("acExHTML", [this] { acExHTMLExecute(); });
    // The dialogs here live on the stack: Modal returns once the window is closed, and it is then
    // destroyed with its lambda.
    guarded("acSOTAExport", [this] {
        TfrmSOTAExport window(this);
        Modal(window);
    });
    guarded("acEDIExport", [this] {
        TfrmEDIExport window(this);
        Modal(window);
    });
    guarded("acCabrilloExport", [this] {
        TfrmCabrilloExport window(this);
        Modal(window);
    });
    guarded("acSQL", [this] {
        TfrmSQLConsole window(this);
        Modal(window);
    });
    // The search is run for its own sake here, so the variable it is handed is not read
    // afterwards.
    guarded("acQSLMgr", [this] {
        QString via;
        TfrmQSLMgr::Run(this, QString(), via, true);
    });
    guarded("acMarkQSL", [this] { acMarkQSLExecute(); });
    guarded("acAddQSLMgrs", [this] { acAddQSLMgrsExecute(); });
    guarded("acLabelsExport", [this] { acLabelsExportExecute(); });
    guarded("acRegenDXCCStat", [this] { acRegenDXCCStatExecute(); });
    guarded("acDXCCCfm", [this] {
        TfrmDXCCStat window(this);
        Modal(window);
    });
    // The position in this array is the StatKind handed to the window: 0 for acWAZCfm, 1 for
    // acITUCfm, 2 for acWACCfm and 3 for acWASCfm. Changing the order would open the wrong
    // statistics. kind is captured by value, as the loop variable does not outlive the loop.
    const char *const kinds[] = {"acWAZCfm", "acITUCfm", "acWACCfm", "acWASCfm"};
    for (int kind = 0; kind < 4; ++kind)
        guarded(kinds[kind], [this, kind] {
            TfrmWAZITUStat window(this);
            window.StatKind = kind;
            Modal(window);
        });
    guarded("mnuIOTAStat", [this] {
        TfrmIOTAStat window(this);
        Modal(window);
    });
    guarded("acDOKCfm", [this] { acDOKCfmExecute(); });
    guarded("acBigSquares", [this] {
        TfrmBigSquareStat window(frmNewQSO);
        Modal(window);
    });
    guarded("acCounty", [this] {
        TfrmCountyStat window(frmNewQSO);
        Modal(window);
    });
    guarded("acRebuildMembStat", [this] {
        TfrmRebuildMembStat window(this);
        Modal(window);
    });
    guarded("acDatabaseUpdate", [this] { acDatabaseUpdateExecute(); });
    guarded("acDXCluster", [] { ShowWindow(frmDXCluster); });
    guarded("acGrayline", [] { ShowWindow(frmGrayline); });
    guarded("acTRXControl", [] { ShowWindow(frmTRXControl); });
    // The inner block destroys the download window before the list is read again, and the refresh
    // runs however the window was closed.
    guarded("acDownloadDataFromLoTW", [this] {
        {
            TfrmImportLoTWWeb window(this);
            Modal(window);
        }
        acRefreshExecute();
    });
    guarded("aceQSLDwn", [this] {
        {
            TfrmeQSLDownload window(nullptr);
            Modal(window);
        }
        acRefreshExecute();
    });
    // Without a current callsign there is no page to open, and the command ends silently.
    guarded("acQRZ", [this] {
        const QString call = CurrentCall();
        if (!call.isEmpty())
            dmUtils->OpenQRZPage(call);
    });
    guarded("acZorvan", [this] {
        const QString call = CurrentCall();
        if (!call.isEmpty())
            dmUtils->OpenZorvanPage(call);
    });
    guarded("acCallBook", [this] { acCallBookExecute(); });
    guarded("mnuQSLMgrWeb", [this] { mnuQSLMgrWebClick(); });
    guarded("mnueQSLView", [this] { mnueQSLViewClick(); });
    guarded("mnuHelpIndex", [this] { mnuHelpIndexClick(); });
    guarded("acAbout", [this] {
        TfrmAbout about;
        Modal(about);
    });
}

// ---------------------------------------------------------------- questions and jobs

void TfrmMain::acRegenDXCCStatExecute()
{
    if (MessageDlg(S("Question"), S("Do you really want to rebuild DXCC statistics?\rIt may take a long time."),
                   mtConfirmation, mbYes | mbNo, this) == mrNo)
        return;
    // The first argument selects the job: 0 here, 8 for removing dupes, 6 for adding managers. The
    // hook may be unset, in which case nothing runs and the list is merely refreshed.
    if (TdmData::RunImportJob)
        TdmData::RunImportJob(0, QString(), QString(), QString());
    acRefreshExecute();
}

void TfrmMain::acRemoveDupesExecute()
{
    // Any answer but Yes stops here, so closing the question counts as a refusal.
    if (MessageDlg(S("Question ..."),
                   S("PLEASE MAKE A BACKUP FIRST! THIS FUNCTION MAY DELETE QSO FROM YOUR LOG!\r\n\r\n"
                     "Do you really want to remove dupes from database?"),
                   mtConfirmation, mbYes | mbNo, mbNo, this) != mrYes)
        return;
    // A key that is not stored counts as off, so the second question comes up only when at least
    // one of the four uploads has been switched on.
    auto on = [](const char *key) { return ConfigIni->ReadBool(S("OnlineLog"), QLatin1String(key), false); };
    if (on("ZoUP") || on("ClUP") || on("HrUP") || on("UdUP")) {
        if (MessageDlg(S("Question..."),
                       S("It seems you are using online log upload. First, please go to Online log menu and click "
                         "to  \"Mark all QSO as uploaded to all logs\".\r\n\r\nDo you want to continue?"),
                       mtConfirmation, mbYes | mbNo, this) != mrYes)
            return;
    }
    if (TdmData::RunImportJob)
        TdmData::RunImportJob(8, QString(), QString(), QString());
    acRefreshExecute();
}

void TfrmMain::acAddQSLMgrsExecute()
{
    // The hook is tested after the answer. The refresh below runs in either case, also after No.
    if (MessageDlg(S("Question ..."), S("Do you really want to find qsl managers for these QSOs?"), mtConfirmation,
                   mbYes | mbNo, this) == mrYes &&
        TdmData::RunImportJob)
        TdmData::RunImportJob(6, QString(), QString(), QString());
    acRefreshExecute();
}

void TfrmMain::acLabelsExportExecute()
{
    // With a filter active the first test already fails and no question is asked; the labels then
    // go straight to Run.
    if (!dmData->IsFilter &&
        MessageDlg(S("Warning ..."),
                   S("You do not have filter activated!\r\nThis could cause that you won't have more callsigns on one "
                     "label and only last 500 QSO will be printed.\r\n\r\nDo you want to continue?"),
                   mtWarning, mbYes | mbNo, this) != mrYes)
        return;
    TfrmExLabelPrint::Run(this);
}

bool TfrmMain::FilterJoinsTables() const
{
    // The source is what the statement reads before the recorded condition;
    // a literal inside the condition cannot make it look like a join.
    const QString &sql = dmData->FilterSql;
    // Example: in SELECT * FROM t WHERE remarks='JOIN' the condition remarks='JOIN' starts at 22,
    // and the 22 characters before it hold no join, so the answer is false. An empty condition, or
    // one not found in the statement, gives an empty source and false as well.
    const qsizetype at = dmData->FilterWhere.isEmpty() ? -1 : sql.indexOf(dmData->FilterWhere);
    const QString source = at >= 0 ? sql.left(at) : QString();
    return source.contains(S("JOIN"), Qt::CaseInsensitive);
}

void TfrmMain::acMarkQSLExecute()
{
    // Refused before the window opens; without a filter the statement is not looked at.
    if (dmData->IsFilter && FilterJoinsTables()) {
        MessageDlg(S("Information ..."), S("This option is supported only for filtered QSOs (without membership)!"),
                   mtInformation, mbOK, this);
        return;
    }
    {
        // The window is gone before the refresh, which then shows the marks it has set.
        TfrmMarkQSL window(this);
        Modal(window);
    }
    acRefreshExecute();
}

void TfrmMain::acDOKCfmExecute()
{
    // DataDir is joined without a separator, so it has to end in one. Both files must be there;
    // with either one missing the message below is shown.
    const QString folder = dmData->DataDir + S("dok_data");
    if (QFileInfo(folder + S("/dok.csv")).isFile() && QFileInfo(folder + S("/sdok.csv")).isFile()) {
        TfrmDOKStat window(this);
        window.StatKind = 0;
        Modal(window);
        return;
    }
    MessageDlg(S("Problem"),
               S("DOK table is empty. Please ensure that the folder ") + dmData->DataDir +
                   S("dok_data exists and the files dok.csv and sdok.csv therein.\r\n"
                     "You might also consider enabling the automatic update function in preferences."),
               mtWarning, mbOK, this);
}

// ---------------------------------------------------------------- files

QString TfrmMain::ChooseExistingImportFile(const QString &kind, const QString &filter)
{
    // ChooseImportFile, when set, replaces the file dialog. Its answer goes through the same
    // checks below as a name picked by hand.
    const QString path = ChooseImportFile
                             ? ChooseImportFile(this, filter)
                             : QFileDialog::getOpenFileName(this, QString(), FileDialogFolder(kind), filter);
    // An empty result stands for a cancelled dialog as well as for a file that does not exist, so
    // callers have one case to handle. Cancelling leaves the remembered folder as it was.
    if (path.isEmpty())
        return {};
    // Stored before the file is checked, so a mistyped name still brings the user back to the same
    // folder next time.
    RememberFileDialogFolder(kind, path);
    if (!QFileInfo(path).isFile()) {
        ShowMessage(S("File not found!"), this);
        return {};
    }
    return path;
}

void TfrmMain::mnuDXCCDataClick()
{
    const QString path = ChooseExistingImportFile(S("DxccTables"), S("dxcc tables (*.tbl)"));
    if (path.isEmpty()) {
        // Brings the log window to the front again after the cancelled dialog.
        raise();
        return;
    }
    // This job is given the folder and not the chosen file. absolutePath has no slash at its end,
    // so one is added: /data/a.tbl becomes /data/.
    if (TdmData::RunImportJob)
        TdmData::RunImportJob(1, S("Importing DXCC data ..."), QFileInfo(path).absolutePath() + QLatin1Char('/'),
                              QString());
    // Follows the import so that the tables held in memory are replaced by the ones just read.
    if (dmDXCC)
        dmDXCC->ReloadDXCCTables();
}

void TfrmMain::acImpQslMgrsExecute()
{
    const QString path = ChooseExistingImportFile(S("QslManagers"), S("QSL manages (*.csv)"));
    if (path.isEmpty()) {
        raise();
        return;
    }
    // Unlike the DXCC import, this job gets both the folder and the chosen file.
    if (TdmData::RunImportJob)
        TdmData::RunImportJob(4, S("Importing QSL mangers ..."), QFileInfo(path).absolutePath() + QLatin1Char('/'),
                              path);
}

void TfrmMain::acImportLoTWADIFExecute()
{
    const QString path = ChooseExistingImportFile(S("LoTWImport"), S("ADIF (*.adi *.ADI *.adif *.ADIF)"));
    if (path.isEmpty())
        return;
    // The caption and the folder stay empty for job 3; the path alone says what to read. The
    // refresh after it brings the imported data into the list.
    if (TdmData::RunImportJob)
        TdmData::RunImportJob(3, QString(), QString(), path);
    acRefreshExecute();
}

void TfrmMain::ExportList(bool html)
{
    const QString filter = html ? S("html (*.html *.HTML)") : S("ADIF (*.adi *.ADI)");
    // The kind keeps a separate remembered folder for each of the two formats.
    const QString kind = html ? S("HtmlExport") : S("AdifExport");
    QString path = ChooseExportFile
                       ? ChooseExportFile(this, filter)
                       : QFileDialog::getSaveFileName(this, QString(), FileDialogFolder(kind), filter);
    if (path.isEmpty()) {
        raise();
        activateWindow();
        return;
    }
    RememberFileDialogFolder(kind, path);
    // An ending the user typed is kept: log becomes log.adi, but log.txt stays as it is. A dot
    // inside the name counts as an ending too, so log.2024 gets nothing added.
    if (QFileInfo(path).suffix().isEmpty())
        path += html ? S(".html") : S(".adi");
    // Set before the column dialog is made, so that it is in place while the dialog runs. It keeps
    // its value if the dialog is cancelled.
    ExportToHtml = html;
    {
        TfrmExportPref columns(this);
        // Leaving the column dialog without accepting ends the export before any job is created.
        if (Modal(columns) != QDialog::Accepted)
            return;
    }
    TfrmExportProgress job(this);
    // File name and type have to be set before Modal, since the job has the window's run to do its
    // work in.
    job.FileName = path;
    job.ExportType = html ? 1 : 0;
    Modal(job);
}

void TfrmMain::acExHTMLExecute() { ExportList(true); }

// ---------------------------------------------------------------- callbook

void TfrmMain::acCallBookExecute()
{
    // The window is optional; without it the user is told so, under the command's own caption.
    if (!frmCallbook) {
        ::ShowNotAvailable(ui->acCallBook->text(), this);
        return;
    }
    // Written on each call, also when there is no current callsign, so a call left from the last
    // lookup does not linger.
    if (auto *call = frmCallbook->findChild<QLineEdit *>(S("edtCall")))
        call->setText(CurrentCall());
    // A real dialog goes through Modal and returns when it is closed. Any other window is shown
    // below and the command returns at once, while the window blocks the rest of the application.
    if (auto *dialog = qobject_cast<QDialog *>(frmCallbook)) {
        Modal(*dialog);
        return;
    }
    // Has to come before the window is shown, since a change of modality takes effect with the
    // next show.
    frmCallbook->setWindowModality(Qt::ApplicationModal);
    ShowWindow(frmCallbook);
}

// ---------------------------------------------------------------- web

void TfrmMain::mnuQSLMgrWebClick()
{
    // The callsign is encoded before it is joined to the address, because portable calls contain a
    // slash.
    const QString call = CurrentCall();
    if (!call.isEmpty())
        dmUtils->OpenInBrowser(QslManagerSearchUrl() + TdmUtils::UrlEncode(call));
}

void TfrmMain::mnuHelpIndexClick()
{
    OpenHelpPage(S("index.html"));
}

void TfrmMain::mnueQSLViewClick()
{
    TSQLQuery *list = List();
    // FieldByName needs a current record, so a closed or empty list ends the command first.
    if (!list || !list->Active() || list->IsEmpty())
        return;
    auto text = [list](const char *name) { return list->FieldByName(QLatin1String(name))->AsString(); };
    // The date and time go over as the text of their fields, and ViewEQSL cuts them up by
    // position.
    ViewEQSL(text("qsodate"), text("time_on"), text("callsign"), text("band"), text("mode"));
}

// ---------------------------------------------------------------- bulk callbook update

void TfrmMain::acDatabaseUpdateExecute()
{
    if (MessageDlg(S("Question ..."), S("Do you really want to run database update?"), mtConfirmation, mbYes | mbNo,
                   this) != mrYes)
        return;
    // -1 means that no earlier run was left unfinished; any id from 0 up is the place where one
    // stopped.
    int startId = ConfigIni->ReadInteger(S("CallBook"), S("LastId"), -1);
    // A single selected row is just the cursor and does not count as a choice; the update then
    // covers the whole set.
    const bool selected = SelectedCount() > 1;
    TSQLQuery *set = dmData->qCallBook;
    TSQLQuery *list = List();
    if (selected) {
        QList<qint32> ids;
        for (int row : SelectedRowList()) {
            // The id is read from the current record, so the cursor has to visit each selected
            // row. SyncGridToList leaves a selection of several rows alone while that happens.
            list->SetRecNo(row + 1);
            ids << list->FieldByName(S("id_havrik_main"))->AsInteger();
            if (dmData->DebugLevel > 0)
                ConsoleWriteLine(S("\rSelected id: ") + QString::number(ids.last()));
        }
        // Closed before its transaction is ended and opened again after a new one has started, the
        // same order as in ReloadList. Here the transaction may not be running yet, hence the test
        // before Rollback.
        set->Close();
        set->SetSQL(dmSqlQso->QsosByIdsSql(ids));
        if (dmData->trCallBook->Active())
            dmData->trCallBook->Rollback();
        dmData->trCallBook->StartTransaction();
        set->Open();
        set->First();
    }
    // Yields the id to begin with, or -1 when there is no record. In the case without a selection
    // it moves the list to its first record, which the grid follows.
    auto firstId = [&] {
        if (selected)
            return set->Eof() ? -1 : set->FieldByName(S("id_havrik_main"))->AsInteger();
        if (!list->Active() || list->IsEmpty())
            return -1;
        list->First();
        return list->FieldByName(S("id_havrik_main"))->AsInteger();
    };
    // Yes keeps the stored id as the start; any other answer begins at the first record.
    if (startId > -1) {
        if (MessageDlg(S("Question ..."),
                       S("It looks like last update were canceled. Do you want to continue from last position?"),
                       mtConfirmation, mbYes | mbNo, this) != mrYes)
            startId = firstId();
        // The stored position is cleared after either answer, so the same question does not come
        // back unless a new position is written.
        ConfigIni->WriteInteger(S("CallBook"), S("LastId"), -1);
    } else {
        startId = firstId();
    }
    const bool names = MessageDlg(S("Question ..."), S("Update names from previous QSOs?"), mtConfirmation,
                                  mbYes | mbNo, this) == mrYes;
    TfrmDatabaseUpdate window(this);
    // The window reads its settings while it runs, so they are filled in before Modal.
    window.Selected = selected;
    window.StartId = startId;
    window.UpdateNames = names;
    // For a selection the set is already open on the chosen ids. Otherwise it is left closed here
    // with its new statement. A SortOrder of 1 takes the callsign view and any other value the
    // date view, unless a filter supplies the statement.
    if (!selected) {
        // The whole set, never a page of it: the filter's statement or the
        // whole log in the list's order.
        set->Close();
        set->SetSQL(dmData->IsFilter && !dmData->FilterSql.isEmpty()
                        ? dmData->FilterSql
                        : S("SELECT * FROM ") + (dmData->SortOrder == 1 ? S("view_havrik_main_by_callsign")
                                                                        : S("view_havrik_main_by_qsodate")));
    }
    Modal(window);
    // An error from the run is shown once the update window has closed; an empty text means there
    // is nothing to report.
    const QString error = window.RunError;
    if (!error.isEmpty())
        MessageDlg(S("Error ..."), error, mtError, mbOK, this);
}
