/*
 * Exports QSOs to an ADIF file, either as a plain local file or to be signed by the external tqsl
 * program and sent to LoTW. When signing, the export fills FileName and IdList, tqsl is started,
 * and a timer waits for it to end and then stores the QSO ids beside the signed file and its path
 * in the settings. Upload works from that stored path and id file alone, so it can also run in a
 * later session. It marks the QSOs as sent only after the service has accepted them. Events run
 * during the long steps, so the export, sign and upload buttons do nothing while Busy is true.
 */
#include "qsl/frmLoTWExport.h"

#include "ui_frmLoTWExport.h"

#include "core/ConsoleLog.h"
#include "core/FileDialogFolder.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQsl.h"
#include "exchange/AdifWriter.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/QslUpload.h"
#include "qsl/dmLogUpload.h"
#include "data/HelpPage.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

namespace {

const QString cSection = QStringLiteral("LoTWExp");
// Holds the path of a signed file that still has to be sent. It is set after a successful signing
// and removed when the file is accepted, discarded by the user or no longer on disk.
const QString cPendingKey = QStringLiteral("PendingUpload");
// Must stay in lower case and match the text in DefaultTqslCommand, because ExportAndSign looks
// for it in the lower-cased command line.
const QString cPlaceholder = QStringLiteral("your qth name");
// Success is judged by this exact text in the reply, not by the HTTP code.
const char cAcceptedMarker[] = "<!-- .UPL.  accepted -->";

QString Today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The same path with another extension.
QString WithExtension(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    // Only the last extension is replaced: "lotw/a.b.adi" with ".ids" gives "lotw/a.b.ids". The id
    // list and the signed file are both found this way from the name of the export.
    return info.path() + QLatin1Char('/') + info.completeBaseName() + extension;
}

// Both kinds of line end are accepted, and one empty element after the last line end is dropped.
// Empty input therefore gives an empty list, not one blank line.
QStringList TextLines(const QByteArray &bytes)
{
    QString text = QString::fromLocal8Bit(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TfrmLoTWExport::TfrmLoTWExport(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmLoTWExport>())
{
    ui->setupUi(this);
    // FormCreate: the process and its output, drained while it runs so
    // that a long output cannot stall it.
    Process = new QProcess(this);
    connect(Process, &QProcess::readyReadStandardOutput, this, [this] { FTqslOutput += Process->readAllStandardOutput(); });
    connect(Process, &QProcess::readyReadStandardError, this, [this] { FTqslErrors += Process->readAllStandardError(); });
    tmrLoTW = new QTimer(this);
    tmrLoTW->setObjectName(QStringLiteral("tmrLoTW"));
    tmrLoTW->setInterval(1000);
    connect(tmrLoTW, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrLoTWTimer(); }); });

    // Qt does not support exceptions that leave a slot, so the handlers are called through
    // RunGuarded and may throw.
    auto onClick = [this](QAbstractButton *button, void (TfrmLoTWExport::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
    };
    onClick(ui->btnFileBrowse, &TfrmLoTWExport::btnFileBrowseClick);
    onClick(ui->btnFileExport, &TfrmLoTWExport::btnFileExportClick);
    onClick(ui->btnExportSign, &TfrmLoTWExport::btnExportSignClick);
    onClick(ui->btnUpload, &TfrmLoTWExport::btnUploadClick);
    onClick(ui->btnHelp, &TfrmLoTWExport::btnHelpClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->chkAutoExportAndSign, &QCheckBox::toggled, this,
            [this] { RunGuarded(this, [this] { chkAutoExportAndSignChange(); }); });
    connect(ui->mStat, &QPlainTextEdit::textChanged, this, [this] { mStatChange(); });
}

TfrmLoTWExport::~TfrmLoTWExport()
{
    // Process is a child object and would be destroyed only after the members its output handlers
    // write to, so a running tqsl is ended here, with at most three seconds of waiting.
    if (Process->state() != QProcess::NotRunning) {
        Process->kill();
        Process->waitForFinished(3000);
    }
}

// The window lives on the stack and exec() blocks until it is closed. The page is chosen before
// that because FormShow depends on it.
void TfrmLoTWExport::Run(QWidget *owner, bool uploadPage)
{
    TfrmLoTWExport window(owner);
    window.ShowUploadPage(uploadPage);
    window.exec();
}

void TfrmLoTWExport::ShowUploadPage(bool uploadPage)
{
    ui->pgLoTWExport->setCurrentWidget(uploadPage ? ui->tabUpload : ui->tabLocalFile);
}

void TfrmLoTWExport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Running FormShow again then would overwrite an edited tqsl command with the stored
    // one.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

QString TfrmLoTWExport::DefaultTqslCommand() const
{
    QString program = dmUtils->LocateExternalProgram(QStringLiteral("tqsl"));
    // The quotes keep a path with spaces together when the command line is split into arguments.
    if (program.contains(QLatin1Char(' ')))
        program = QLatin1Char('"') + program + QLatin1Char('"');
    // This default can not be used as it is: ExportAndSign refuses it until the placeholder is
    // replaced. "%f" stands for the exported file.
    return program + QStringLiteral(" -d -l \"your qth name\" %f -x");
}

void TfrmLoTWExport::FormShow()
{
    dmUtils->RestoreWindowPlacementFromSection(this, cSection, true);
    ui->edtTqsl->setText(ConfigIni->ReadString(cSection, TdmUtils::PlatformKey(QStringLiteral("cmd")), DefaultTqslCommand()));
    if (UploadPageActive())
        ui->rbWebExportNotExported->setFocus();
    {
        // Without the block, setting the box would fire its handler and write the value just read
        // back to the settings. UpdateButtons is therefore called by hand below.
        const QSignalBlocker block(ui->chkAutoExportAndSign);
        ui->chkAutoExportAndSign->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("AutoExportAndSign"), false));
    }
    UpdateButtons();
    const QString pending = GetPendingUpload();
    if (!pending.isEmpty()) {
        AddStat(QStringLiteral("A signed file has not been uploaded to LoTW yet:"));
        AddStat(pending);
        AddStat(QStringLiteral("Press Upload to send it."));
    }
}

bool TfrmLoTWExport::Busy() const
{
    // The timer counts as well: after tqsl has ended, up to a second can pass before the next tick
    // records the result, and nothing new may start in between.
    return FExporting || FUploading || Process->state() != QProcess::NotRunning || tmrLoTW->isActive();
}

bool TfrmLoTWExport::FormCloseQuery()
{
    if (Busy())
        return false;
    // For a maximised window only the flag is written, so the placement stored for its normal size
    // is not replaced by the full screen.
    if (isMaximized())
        ConfigIni->WriteBool(cSection, QStringLiteral("Max"), true);
    else
        dmUtils->StoreWindowPlacementToSection(this, cSection);
    ConfigIni->WriteString(cSection, TdmUtils::PlatformKey(QStringLiteral("cmd")), ui->edtTqsl->text());
    dmSqlQsl->CloseList();
    return true;
}

// The Close button, Escape and the window's own close box all arrive here. When FormCloseQuery
// refuses or throws, close stays false and the window remains open.
void TfrmLoTWExport::done(int result)
{
    bool close = false;
    RunGuarded(this, [this, &close] { close = FormCloseQuery(); });
    if (close)
        QDialog::done(result);
}

void TfrmLoTWExport::chkAutoExportAndSignChange()
{
    ConfigIni->WriteBool(cSection, QStringLiteral("AutoExportAndSign"), ui->chkAutoExportAndSign->isChecked());
    UpdateButtons();
}

void TfrmLoTWExport::mStatChange()
{
    QScrollBar *bar = ui->mStat->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TfrmLoTWExport::btnHelpClick()
{
    OpenHelpPage(QStringLiteral("h7.html"));
}

void TfrmLoTWExport::AddStat(const QString &line)
{
    ui->mStat->appendPlainText(line);
}

void TfrmLoTWExport::SetLastStatLine(const QString &line)
{
    // Replaces the last line, whatever it is, so nothing may be added between the line meant and
    // this call. Upload uses it to complete "Size: ".
    QStringList lines = ui->mStat->toPlainText().split(QLatin1Char('\n'));
    if (lines.isEmpty())
        lines << line;
    else
        lines.last() = line;
    ui->mStat->setPlainText(lines.join(QLatin1Char('\n')));
}

bool TfrmLoTWExport::UploadPageActive() const
{
    return ui->pgLoTWExport->currentWidget() == ui->tabUpload;
}

// With the automatic mode on, Upload does the whole chain and separate signing is off. With it
// off, Upload is available only while a signed file is waiting.
void TfrmLoTWExport::UpdateButtons()
{
    ui->btnExportSign->setEnabled(!ui->chkAutoExportAndSign->isChecked());
    ui->btnUpload->setEnabled(ui->chkAutoExportAndSign->isChecked() || !GetPendingUpload().isEmpty());
}

void TfrmLoTWExport::CancelAutoUpload()
{
    // Acts only on a run that Upload started in automatic mode. After a failure there the mode is
    // switched off, leaving the steps to be taken one by one; a run started by the sign button
    // leaves the setting alone.
    if (!UploadAfterSign)
        return;
    UploadAfterSign = false;
    ui->chkAutoExportAndSign->setChecked(false); // its handler stores the setting
}

// Returns an existing file or nothing. Although const, it changes the settings: a path whose file
// has gone is removed there.
QString TfrmLoTWExport::GetPendingUpload() const
{
    const QString path = ConfigIni->ReadString(cSection, cPendingKey, QString(), true);
    if (path.isEmpty())
        return {};
    if (!QFileInfo(path).isFile()) {
        ConfigIni->DeleteKey(cSection, cPendingKey, true);
        return {};
    }
    return path;
}

void TfrmLoTWExport::ClearPendingUpload()
{
    ConfigIni->DeleteKey(cSection, cPendingKey, true);
}

// Used while tqsl runs. The output field is not in the list, so it can still be scrolled.
void TfrmLoTWExport::EnableUploadControls(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->grbWebExport), static_cast<QWidget *>(ui->grbTqsl),
                       static_cast<QWidget *>(ui->pnlUpload), static_cast<QWidget *>(ui->pnlClose)})
        w->setEnabled(enabled);
}

// Returns 0 when QSOs were written, 1 when there was nothing to export and 2 or more when the file
// could not be opened. Later failures are thrown.
int TfrmLoTWExport::ExportToAdif()
{
    // GUI events run during the export: no second start meanwhile.
    const QScopedValueRollback<bool> busy(FExporting, true);
    ExportedCount = 0;
    IdList.clear();
    // Written beside its name and renamed at the end: no half file under
    // the final name.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        // Codes below 2 are raised because 1 already means "nothing to export": a file error of 1
        // becomes 2, while 5 stays 5.
        const int code = std::max(2, int(file.error()));
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("Error opening file : ") + QString::number(code), mtError,
                   mbOK, this);
        return code;
    }
    const bool uploadPage = UploadPageActive();
    const bool all = uploadPage ? ui->rbWebExportAll->isChecked() : ui->rbFileExportAll->isChecked();
    // On the upload page nothing is marked here, since those QSOs count as sent only after the
    // service has accepted them.
    const bool marking = MarkAfterExport && !uploadPage;
    const QString date = Today();
    int result = 0;
    try {
        WriteAdifHeader(file);
        WriteAdifText(file, QStringLiteral("<EOH>\r\n"));
        // The filter of the main list is used only when all QSOs are asked for and a filter is
        // active; otherwise the text is empty.
        const QString filter = all && dmData->IsFilter ? dmData->qHAVRIK->SQL() : QString();
        TSQLQuery *list = dmSqlQsl->OpenLoTWUploadList(all, filter);
        // The number of the QSO to be written next: after three written records it is 4 and
        // ExportedCount is 3. Skipped rows do not raise it.
        int counter = 1;
        for (list->First(); !list->Eof(); list->Next()) {
            ui->lblInfo->setText(QStringLiteral("Exporting QSO nr. ") + QString::number(counter));
            // Unless all are wanted, a QSO with any value in this field is left out.
            if (!all && !list->FieldByName(QStringLiteral("lotw_qsls"))->AsString().isEmpty())
                continue;
            // QSOs through a repeater are never sent to LoTW.
            if (list->FieldByName(QStringLiteral("prop_mode"))->AsString().toUpper() == QLatin1String("RPT"))
                continue;
            WriteAdifRecord(file, list);
            WriteAdifText(file, QStringLiteral("<EOR>\r\n\r\n"));
            // Events run only at every hundredth written record, which keeps the window alive
            // without slowing each row.
            if (counter % 100 == 0) {
                ui->lblInfo->repaint();
                QCoreApplication::processEvents();
            }
            ++counter;
            ExportedCount = counter - 1;
            const QString id = list->FieldByName(QStringLiteral("id_havrik_main"))->AsString();
            // Kept in step with the written records. These ids later decide which QSOs are marked
            // after the upload.
            IdList << id;
            if (marking)
                dmSqlQsl->MarkLoTWSent(date, id);
        }
        // The file, holding just the header, is still committed below; the result tells the caller
        // not to sign it.
        if (ExportedCount == 0) {
            AddStat(QStringLiteral("Nothing to export ..."));
            result = 1;
        }
        // The file gets its final name before the marks are committed, so a failure here still
        // rolls them back.
        if (!file.commit())
            throw EHavrikError(file.errorString());
    } catch (...) {
        // No file under the chosen name: nothing may stay marked for it.
        if (marking)
            dmSqlQsl->RollbackCommand();
        dmSqlQsl->CloseList();
        file.cancelWriting();
        throw;
    }
    if (marking)
        dmSqlQsl->CommitCommand();
    dmSqlQsl->CloseList();
    return result;
}

void TfrmLoTWExport::btnFileBrowseClick()
{
    QFileDialog dlgSave(this, QString(), FileDialogFolder(QStringLiteral("LoTWExport")),
                        QStringLiteral("ADIF (*.adi *.ADI)"));
    dlgSave.setObjectName(QStringLiteral("dlgSave"));
    dlgSave.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the user types a name without an extension.
    dlgSave.setDefaultSuffix(QStringLiteral("adi"));
    if (dlgSave.exec() == QDialog::Accepted && !dlgSave.selectedFiles().isEmpty()) {
        ui->edtFileName->setText(dlgSave.selectedFiles().first());
        RememberFileDialogFolder(QStringLiteral("LoTWExport"), dlgSave.selectedFiles().first());
    }
}

void TfrmLoTWExport::btnFileExportClick()
{
    if (Busy())
        return;
    if (ui->edtFileName->text().isEmpty()) {
        MessageDlg(QStringLiteral("Warning ..."), QStringLiteral("Please select file to export!"), mtWarning, mbOK, this);
        return;
    }
    FileName = ui->edtFileName->text();
    MarkAfterExport = ui->chkFileMarkAfterExport->isChecked();
    // An open error has already shown its own box, so only success is reported here.
    if (ExportToAdif() == 0)
        ui->lblInfo->setText(QStringLiteral("Exported ") + QString::number(ExportedCount) + QStringLiteral(" QSO(s)"));
}

void TfrmLoTWExport::btnExportSignClick()
{
    if (Busy())
        return;
    const QString pending = GetPendingUpload();
    if (!pending.isEmpty()) {
        const QString question = QStringLiteral("A signed file has not been uploaded to LoTW yet:\r\n") + pending
                                 + QStringLiteral("\r\n\r\nSigning its QSOs again will fail in tqsl (duplicates). ")
                                 + QStringLiteral("Discard it and sign again anyway?");
        // No is the preselected answer. Yes only forgets the path in the settings; the signed file
        // itself is not deleted.
        if (MessageDlg(QStringLiteral("Question ..."), question, mtConfirmation, mbYesNo, mbNo, this) != mrYes)
            return;
        ClearPendingUpload();
    }
    // A run started by this button stops after signing and leaves the sending to Upload.
    UploadAfterSign = false;
    ExportAndSign();
}

void TfrmLoTWExport::btnUploadClick()
{
    if (Busy())
        return;
    // A waiting file goes first even in automatic mode, because signing its QSOs again would be
    // refused as duplicates. In the last branch there is nothing to send, and Upload merely
    // refreshes the buttons.
    if (!GetPendingUpload().isEmpty())
        Upload();
    else if (ui->chkAutoExportAndSign->isChecked()) {
        UploadAfterSign = true;
        ExportAndSign();
    } else
        Upload();
}

void TfrmLoTWExport::ExportAndSign()
{
    // The signing run never marks during the export; a choice made earlier on the file page must
    // not carry over.
    MarkAfterExport = false;
    UpdateButtons();
    ui->mStat->clear();
    FileName = dmData->HomeDir + QStringLiteral("lotw/") + QslFileStamp() + QStringLiteral(".adi");
    const QString line = ui->edtTqsl->text();
    // Inside a Flatpak sandbox the programs of the host can not be seen on the path, so the check
    // is left out there and a failure shows when tqsl is started.
    if (!dmUtils->IsFlatpak() && !dmUtils->IsProgramOnPath(line)) {
        AddStat(QStringLiteral("tqsl file not found!"));
        AddStat(line);
        AddStat(QStringLiteral("Correct path to the tqsl binary or if you do not have tqsl installed, please install it "
                               "from software repository"));
        CancelAutoUpload();
        UpdateButtons();
        return;
    }
    // Stops before the export, so no file is written for a command that names no real station
    // location.
    if (line.toLower().contains(cPlaceholder)) {
        AddStat(QStringLiteral("Replace \"") + cPlaceholder + QStringLiteral("\" in the tqsl command line with the name"));
        AddStat(QStringLiteral("of your Station Location in TQSL."));
        CancelAutoUpload();
        UpdateButtons();
        return;
    }
    AddStat(QStringLiteral("Starting export to adif ..."));
    ui->mStat->repaint();
    int result = 0;
    try {
        result = ExportToAdif();
    } catch (...) {
        // The automatic mode is ended before the error is passed on, or the flag would outlive the
        // failed run.
        CancelAutoUpload();
        UpdateButtons();
        throw;
    }
    if (result >= 2) {
        AddStat(QStringLiteral("Error creating adif file!"));
        AddStat(QStringLiteral("File:"));
        AddStat(FileName);
        ui->lblInfo->clear();
        CancelAutoUpload();
        UpdateButtons();
        return;
    }
    // An empty export is no failure: only the flag is dropped, and the automatic mode stays on for
    // the next time.
    if (result == 1) {
        UploadAfterSign = false;
        return;
    }
    ui->lblInfo->clear();
    AddStat(QStringLiteral("Export to the adif file completed, ") + QString::number(ExportedCount)
            + QStringLiteral(" QSO(s) exported."));
    AddStat(QStringLiteral("File:"));
    AddStat(FileName);
    AddStat(QStringLiteral("Signing adif file ..."));
    QCoreApplication::processEvents();

    // Output of an earlier run must not appear under this one.
    FTqslOutput.clear();
    FTqslErrors.clear();
    // Program and arguments apart, "%f" replaced by the file: no shell.
    dmUtils->SetupProcessCommand(*Process, line, {}, true, QStringLiteral("%f"), FileName);
    // The two streams are gathered by separate handlers, so they may not be merged.
    Process->setProcessChannelMode(QProcess::SeparateChannels);
    Process->start();
    // Waits up to ten seconds for the program to start, not for it to end. From here the method
    // returns, and tmrLoTWTimer handles the result.
    if (!Process->waitForStarted(10000)) {
        AddStat(QStringLiteral("Cannot start tqsl: ") + Process->errorString());
        CancelAutoUpload();
        UpdateButtons();
        return;
    }
    EnableUploadControls(false);
    tmrLoTW->start();
}

void TfrmLoTWExport::tmrLoTWTimer()
{
    // Each tick returns at once until tqsl has ended; the rest runs once per signing, since the
    // timer is stopped further down.
    if (Process->state() != QProcess::NotRunning)
        return;
    // Picks up what the read handlers have not yet taken. Normal output is then listed before the
    // error output, whatever order they came in.
    FTqslOutput += Process->readAllStandardOutput();
    FTqslErrors += Process->readAllStandardError();
    for (const QString &l : TextLines(FTqslOutput))
        AddStat(l);
    for (const QString &l : TextLines(FTqslErrors))
        AddStat(l);
    FTqslOutput.clear();
    FTqslErrors.clear();
    // A crash is a failure even when the code reads 0.
    const int code = Process->exitStatus() == QProcess::NormalExit ? Process->exitCode() : -1;
    QString saveError;
    // The id list is written first and the path stored only when that worked, so a pending file
    // set here has its list beside it.
    if (code == 0) {
        QSaveFile ids(WithExtension(FileName, QStringLiteral(".ids")));
        if (ids.open(QIODevice::WriteOnly | QIODevice::Text)) {
            for (const QString &id : IdList)
                ids.write(id.toLatin1() + '\n');
        }
        // commit() also returns false when opening or writing failed before, so this one test
        // covers all three.
        if (ids.commit())
            ConfigIni->WriteString(cSection, cPendingKey, WithExtension(FileName, QStringLiteral(".tq8")), true);
        else
            saveError = ids.errorString();
    }
    EnableUploadControls(true);
    // Has to stop before Upload is called below: events run during the request, and another tick
    // would handle the same result again.
    tmrLoTW->stop();
    if (code != 0 || !saveError.isEmpty()) {
        if (code != 0)
            AddStat(QStringLiteral("Signing failed, tqsl exit code: ") + QString::number(code));
        else
            // Without its id list the file's QSOs could never be marked.
            AddStat(QStringLiteral("Cannot write the list of exported QSOs: ") + saveError);
        CancelAutoUpload();
        UpdateButtons();
        return;
    }
    AddStat(QStringLiteral("Signed ..."));
    if (UploadAfterSign) {
        // Cleared before sending, so that a later signing does not upload on its own.
        UploadAfterSign = false;
        UpdateButtons();
        Upload();
    } else {
        AddStat(QStringLiteral("If you did not see any errors, you can send signed file to LoTW website by pressing "
                               "Upload button"));
        UpdateButtons();
    }
}

void TfrmLoTWExport::Upload()
{
    // The stored path is used rather than the name of the last export, since the file may come
    // from an earlier session.
    FileName = GetPendingUpload();
    if (FileName.isEmpty()) {
        UpdateButtons();
        return;
    }
    ui->btnUpload->setEnabled(false);
    AddStat(QString());
    const QByteArray boundary = QslUploadBoundary();
    // The ids are read from the file for the same reason: after a restart the list in memory is
    // empty.
    IdList.clear();
    QFile idFile(WithExtension(FileName, QStringLiteral(".ids")));
    if (idFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QString &l : TextLines(idFile.readAll()))
            if (!l.trimmed().isEmpty())
                IdList << l.trimmed();
    }
    BytesSent = 0;
    AddStat(QStringLiteral("Uploading file with ") + QString::number(IdList.size()) + QStringLiteral(" QSO(s) ..."));
    AddStat(FileName);
    // Must remain the last line until the request is over, because SetLastStatLine then adds the
    // number to it.
    AddStat(QStringLiteral("Size: "));

    QFile signedFile(FileName);
    if (!signedFile.open(QIODevice::ReadOnly)) {
        AddStat(QStringLiteral("Error: ") + signedFile.errorString());
        UpdateButtons();
        return;
    }
    THttpClient client;
    TdmUtils::ApplyProxySettings(client);
    // Login and password are part of the URL, so the client is told that this request carries a
    // secret and which setting names its host.
    client.CarriesSecret = true;
    client.SecretSetting = QStringLiteral("[LoTW] LoTWUploadHost");
    client.Document = QslMultipartBody(boundary, QStringLiteral("upfile"), FileName, signedFile.readAll());
    client.MimeType = QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
    // A bounded wait: a service that never answers must not hold the window.
    client.Timeout = std::max(1, ConfigIni->ReadInteger(QStringLiteral("LoTW"), QStringLiteral("UploadTimeout"), 60)) * 1000;
    // Both values are encoded because a character such as "&" in a password would otherwise end
    // the parameter early.
    const QString url = QslServiceHost(QStringLiteral("LoTWUploadHost"), QStringLiteral("https://lotw.arrl.org"))
                        + QStringLiteral("/lotwuser/upload?login=")
                        + TdmUtils::UrlEncode(ConfigIni->ReadString(QStringLiteral("LoTW"), QStringLiteral("LoTWName"), QString()))
                        + QStringLiteral("&password=") + TdmUtils::UrlEncode(QslServicePassword(QStringLiteral("LoTWPass")));
    if (dmData->DebugLevel > 0)
        ConsoleWriteLine(dmUtils->HidePassword(url));

    bool completed = false;
    {
        // Keeps Busy true while events run during the request and restores the flag when the block
        // is left, also by an exception.
        const QScopedValueRollback<bool> busy(FUploading, true);
        completed = RunRequestProcessingEvents(client, QStringLiteral("POST"), url);
    }
    // This is the size of the whole multipart body, so it is a little larger than the signed file.
    BytesSent = client.Document.size();
    if (completed)
        SetLastStatLine(QStringLiteral("Size: ") + QString::number(BytesSent));

    bool accepted = false;
    // A completed request is not yet an accepted one: any reply without the marker is shown to the
    // user in full as the reason for the rejection.
    if (completed) {
        const QString reply = QString::fromUtf8(client.ResponseBody);
        accepted = reply.contains(QLatin1String(cAcceptedMarker));
        if (accepted)
            AddStat(QStringLiteral("Uploading was successful, ") + QString::number(IdList.size())
                    + QStringLiteral(" QSO(s) uploaded"));
        else {
            AddStat(QStringLiteral("File was rejected with this error:"));
            AddStat(reply);
        }
        if (dmData->DebugLevel > 0)
            ConsoleWriteLine(reply);
    } else
        AddStat(QStringLiteral("Error: ") + client.ResultString);

    if (accepted) {
        // Active only while the QSOs are marked. It keeps these changes out of the upload journal
        // when the setting asks for that, and ends after the commit.
        const TJournalSkipScope skip(dmSqlQsl, dmLogUpload->KeepsOutOfJournal(QStringLiteral("IgnoreLoTWeQSL")));
        try {
            // All ids are marked in one transaction. If that fails, the marks are rolled back and
            // the pending entry is kept.
            dmSqlQsl->MarkLoTWSentBatch(Today(), IdList);
            dmSqlQsl->CommitCommand();
        } catch (...) {
            dmSqlQsl->RollbackCommand();
            UpdateButtons();
            throw;
        }
        // Comes after the commit: once this entry is gone, nothing would lead back to the signed
        // file and its ids.
        ClearPendingUpload();
    } else {
        AddStat(QStringLiteral("The signed file was kept, press Upload to send it again."));
        AddStat(QStringLiteral("Do not sign these QSOs again, tqsl would reject them as duplicates."));
    }
    // The button was switched off at the start; it comes back if a file is still waiting or the
    // automatic mode is on.
    UpdateButtons();
}
