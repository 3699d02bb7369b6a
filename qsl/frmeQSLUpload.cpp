/*
 * Exports the chosen QSOs as ADIF text in memory, posts it to eQSL as a form upload and marks the
 * QSOs as sent when the reply is accepted. btnUploadClick drives the run: ExportToAdif fills the
 * text, ExportedCount and IdList, then Upload sends it through PostFile. The count sets the
 * timeout and the list names the rows to mark, so an export has to come before each upload. FBusy
 * covers the whole run, because GUI events are handled in between.
 */
#include "qsl/frmeQSLUpload.h"

#include "ui_frmeQSLUpload.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQsl.h"
#include "exchange/AdifWriter.h"
#include "logging/dmSatellite.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/QslUpload.h"
#include "qsl/dmLogUpload.h"

#include <QBuffer>
#include <QDate>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShowEvent>

namespace {

const QString cLoTW = QStringLiteral("LoTW");

QString Field(TSQLQuery *list, const char *name)
{
    return list->FieldByName(QString::fromLatin1(name))->AsString();
}

} // namespace

TfrmeQSLUpload::TfrmeQSLUpload(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmeQSLUpload>())
{
    ui->setupUi(this);
    connect(ui->btnUpload, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnUploadClick(); }); });
    connect(ui->btnPreferences, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { btnPreferencesClick(); }); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Fires for each change of the log text, including the setPlainText in PostFile, so the newest
    // line stays in view.
    connect(ui->mStat, &QPlainTextEdit::textChanged, this, [this] { mStatChange(); });
}

TfrmeQSLUpload::~TfrmeQSLUpload() = default;

void TfrmeQSLUpload::Run(QWidget *owner)
{
    TfrmeQSLUpload window(owner);
    window.exec();
}

void TfrmeQSLUpload::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmeQSLUpload::FormShow()
{
    dmUtils->RestoreWindowPlacement(this);
    ui->edtQTH->setText(ConfigIni->ReadString(QStringLiteral("eQSL"), QStringLiteral("QTH"), QString()));
    // With a filter on, the filter result is preselected, and the other choice is worded to say
    // that it ignores the filter. Without one, the default is the QSOs not yet uploaded.
    if (dmData->IsFilter) {
        ui->rbWebExportNotExported->setText(
            QStringLiteral("Export all QSOs which have never been uploaded (bypass filter results)"));
        ui->rbWebExportAll->setText(QStringLiteral("Export QSOs from filter result"));
        ui->rbWebExportAll->setChecked(true);
    } else {
        ui->rbWebExportNotExported->setText(QStringLiteral("Export only QSOs which have never been uploaded"));
        ui->rbWebExportAll->setText(QStringLiteral("Export all QSOs in log"));
        ui->rbWebExportNotExported->setChecked(true);
    }
}

void TfrmeQSLUpload::FormClose()
{
    dmUtils->StoreWindowPlacement(this);
    ConfigIni->WriteString(QStringLiteral("eQSL"), QStringLiteral("QTH"), ui->edtQTH->text());
}

void TfrmeQSLUpload::done(int result)
{
    // The upload runs with GUI events: the window waits for its answer.
    if (FBusy)
        return;
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}

void TfrmeQSLUpload::mStatChange()
{
    QScrollBar *bar = ui->mStat->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TfrmeQSLUpload::AddStat(const QString &line)
{
    ui->mStat->appendPlainText(line);
}

void TfrmeQSLUpload::btnPreferencesClick()
{
    ConfigIni->WriteInteger(QStringLiteral("Pref"), QStringLiteral("ActPageIdx"), 18);
    if (RunPreferences)
        RunPreferences(this);
    else
        ShowNotAvailable(ui->btnPreferences->text(), this);
}

int TfrmeQSLUpload::UploadTimeoutMs(int exportedCount)
{
    // Integer division gives 100 seconds for each started thousand: 999 QSOs get 100 seconds, 1000
    // get 200 and 2500 get 300.
    return (exportedCount / 1000 + 1) * 100000;
}

void TfrmeQSLUpload::btnUploadClick()
{
    // Events are processed during the run, so a second click can arrive before the first one has
    // returned.
    if (FBusy)
        return;
    ui->mStat->clear();
    // The trimmed text is put back into the field, so the check, the export and the setting saved
    // on closing all use the same value.
    ui->edtQTH->setText(ui->edtQTH->text().trimmed());
    if (ui->edtQTH->text().isEmpty()) {
        MessageDlg(QStringLiteral("Error"), QStringLiteral("QTH field is empty!"), mtError, mbOK, this);
        ui->edtQTH->setFocus();
        return;
    }
    // Both values are written into the ADIF header, so there is no point in exporting without
    // them.
    if (ConfigIni->ReadString(cLoTW, QStringLiteral("eQSLName"), QString()).isEmpty()
        || QslServicePassword(QStringLiteral("eQSLPass")).isEmpty()) {
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Username or password is empty!"), mtError, mbOK, this);
        return;
    }
    // The name the form part carries; the text itself stays in memory.
    const QString fileName = dmData->HomeDir + QStringLiteral("eQSL/") + QslFileStamp() + QStringLiteral(".adi");
    // Lives until this method returns and so also covers the marking of the sent QSOs inside
    // Upload.
    const TJournalSkipScope skip(dmSqlQsl, dmLogUpload->KeepsOutOfJournal(QStringLiteral("IgnoreLoTWeQSL")));
    FBusy = true;
    bool closeWindow = false;
    auto finish = [&] { FBusy = false; };
    try {
        QByteArray data;
        if (ExportToAdif(fileName, data)) {
            // Up to 1000 QSOs go out without a question; from 1001 on the user decides, and "No"
            // sends nothing and closes the window.
            bool upload = ExportedCount < 1001;
            if (!upload) {
                const QString question =
                    QStringLiteral("It seems that you have a lot of QSO to upload. eQSL server can process about 1000 qso "
                                   "per minute, so maybe it will be better to log into eQSL website and use background "
                                   "upload mode.\r\n\r\nDo you want to continue?");
                upload = MessageDlg(QStringLiteral("Question ..."), question, mtConfirmation, mbYesNo, this) == mrYes;
                closeWindow = !upload;
            }
            if (upload)
                Upload(fileName, data);
        }
        // The header of this text holds the account password, so the bytes are overwritten as soon
        // as they are no longer needed.
        data.fill('\0');
    } catch (...) {
        finish();
        throw;
    }
    // Must come before reject, since done returns at once while FBusy is set and the window would
    // stay open.
    finish();
    if (closeWindow)
        reject();
}

bool TfrmeQSLUpload::ExportToAdif(const QString &fileName, QByteArray &data)
{
    // The window can run several uploads. Ids left from an earlier run would be marked again, and
    // the old count would lengthen the timeout.
    ExportedCount = 0;
    IdList.clear();
    const bool unsentOnly = ui->rbWebExportNotExported->isChecked();
    // The SQL of the main list serves as the filter; it is handed over together with the
    // unsent-only choice, and the list query has to combine the two.
    const QString filter = dmData->IsFilter ? dmData->qHAVRIK->SQL() : QString();
    TSQLQuery *list = dmSqlQsl->OpenEqslUploadList(unsentOnly, filter);
    if (list->IsEmpty()) {
        MessageDlg(QStringLiteral("Info ..."), QStringLiteral("Nothing to export ... "), mtInformation, mbOK, this);
        dmSqlQsl->CloseList();
        return false;
    }
    AddStat(QStringLiteral("Please wait, exporting QSO for eQSL ..."));
    AddStat(QStringLiteral("Filename: ") + fileName);
    // Lets the two lines above appear before the export occupies the GUI thread.
    QCoreApplication::processEvents();

    const bool comments = ConfigIni->ReadBool(cLoTW, QStringLiteral("ExpComment"), true);
    const QString qth = ui->edtQTH->text().trimmed();
    // The buffer writes straight into the caller's byte array, so nothing has to be copied back at
    // the end.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    bool ok = true;
    try {
        WriteAdifHeader(buffer);
        auto line = [](const char *name, const QString &value) {
            const QString field = AdifFieldUnlessEmpty(QLatin1String(name), value);
            return field.isEmpty() ? field : field + QStringLiteral("\r\n");
        };
        // The account goes into the header once, ahead of <EOH>, and is not repeated in the
        // records.
        WriteAdifText(buffer, line("EQSL_USER", ConfigIni->ReadString(cLoTW, QStringLiteral("eQSLName"), QString())));
        WriteAdifText(buffer, line("EQSL_PSWD", QslServicePassword(QStringLiteral("eQSLPass"))));
        WriteAdifText(buffer, QStringLiteral("<EOH>\r\n"));
        for (list->First(); !list->Eof(); list->Next()) {
            ui->lblInfo->setText(QStringLiteral("Exporting QSO nr. ") + QString::number(ExportedCount));
            WriteAdifRecord(buffer, list);
            QString extra;
            // The tags are written with their opening "<", which tag + 1 skips: "<COMMENT" is
            // passed on as "COMMENT".
            auto add = [&](const char *tag, const QString &value) { extra += line(tag + 1, value); };
            // The satellite mode is worked out from the two frequencies and is left out if none is
            // found.
            if (Field(list, "prop_mode") == QLatin1String("SAT")) {
                const QString satMode = TdmSatellite::GetSatMode(Field(list, "freq"), Field(list, "rxfreq"));
                if (!satMode.isEmpty())
                    add("<SAT_MODE", satMode);
            }
            const QString remarks = Field(list, "remarks");
            // One remark is sent twice, as the log comment and as the message for the card, but
            // only if the comment export is switched on.
            if (!remarks.isEmpty() && comments) {
                add("<COMMENT", remarks);
                add("<QSLMSG", remarks);
            }
            add("<APP_EQSL_QTH_NICKNAME", qth);
            // The record is closed here and not earlier, because the extra fields above still
            // belong to it.
            extra += QStringLiteral("<EOR>\r\n\r\n");
            WriteAdifText(buffer, extra);
            // At counts 0, 100, 200 and so on the label is repainted and events are handled; doing
            // so for every QSO would slow the export.
            if (ExportedCount % 100 == 0) {
                ui->lblInfo->repaint();
                QCoreApplication::processEvents();
            }
            // Count and id are added only after the record has been written, so both describe the
            // same rows as the text.
            ++ExportedCount;
            IdList << Field(list, "id_havrik_main");
        }
    } catch (const std::exception &e) {
        AddStat(QStringLiteral("Export to ") + fileName + QStringLiteral(" failed!\r\nError:") + QString::fromUtf8(e.what()));
        // The error is shown in the log and not raised. The false result keeps a half-written
        // export from being uploaded or marked.
        ok = false;
    }
    ui->lblInfo->setText(QStringLiteral("Done ..."));
    dmSqlQsl->CloseList();
    buffer.close();
    return ok && ExportedCount > 0;
}

QString TfrmeQSLUpload::ParseReply(const QString &text)
{
    const QString bodyTag = QStringLiteral("<BODY>");
    const int start = text.indexOf(bodyTag);
    // Without "<BODY>" the search gives -1, and the text from its sixth
    // character on remains, as the old parser did.
    QString body = text.mid(start + bodyTag.size());
    // No closing tag gives an empty result. Both body tags are matched in capitals only, while
    // <BR> below is accepted in any case.
    const int end = body.indexOf(QStringLiteral("</BODY>"));
    body = end < 0 ? QString() : body.left(end);
    // The breaks become line ends before the markup is stripped, otherwise the reply's lines would
    // run together: "3 added<BR>Done" turns into two lines.
    body.replace(QRegularExpression(QStringLiteral("<BR>"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("\r\n"));
    return StripHtmlMarkup(body).trimmed();
}

bool TfrmeQSLUpload::PostFile(const QString &url, const QString &fieldName, const QString &fileName,
                              const QByteArray &data, QStringList &reply, QString &errorText)
{
    const QByteArray boundary = QslUploadBoundary();
    THttpClient client;
    TdmUtils::ApplyProxySettings(client);
    client.CarriesSecret = true;
    client.SecretSetting = QStringLiteral("[LoTW] eQSLUploadHost");
    client.Document = QslMultipartBody(boundary, fieldName, fileName, data);
    client.MimeType = QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
    // Relies on ExportedCount from the export that produced this data.
    client.Timeout = UploadTimeoutMs(ExportedCount);
    if (dmData->DebugLevel > 0) {
        ConsoleWriteLine(QStringLiteral("Timeout:") + QString::number(client.Timeout / 1000));
        ConsoleWriteLine(QStringLiteral("QSO count:") + QString::number(ExportedCount));
    }
    // Returns only when the request has ended, but handles GUI events meanwhile; FBusy keeps the
    // window from closing under it.
    const bool answered = RunRequestProcessingEvents(client, QStringLiteral("POST"), url);
    client.Document.fill('\0'); // the body holds the password
    // Counts the ADIF text alone, without the form parts around it, and is 0 if no answer came.
    BytesSent = answered ? data.size() : 0;
    // Replaces the last two log lines, the "Size: " placeholder and the waiting note. Upload must
    // therefore add exactly these two last before it calls PostFile.
    QStringList lines = ui->mStat->toPlainText().split(QLatin1Char('\n'));
    if (lines.size() >= 2) {
        lines[lines.size() - 2] = QStringLiteral("Size: ") + QString::number(BytesSent);
        lines.last() = QStringLiteral("After upload, please wait, eQSL will return some information!");
        ui->mStat->setPlainText(lines.join(QLatin1Char('\n')));
    }
    // Two kinds of failure are told apart: no answer at all, with the client's own text, and an
    // answer with a status other than 200.
    if (!answered) {
        errorText = client.ResultString;
        return false;
    }
    if (client.ResultCode != 200) {
        errorText = QStringLiteral("HTTP ") + QString::number(client.ResultCode) + QLatin1Char(' ') + client.ResultString;
        return false;
    }
    QString body = QString::fromUtf8(client.ResponseBody);
    // Line ends are unified before the split, so no line keeps a trailing carriage return; Upload
    // joins the lines again with "\r\n".
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    reply = body.split(QLatin1Char('\n'));
    return true;
}

void TfrmeQSLUpload::Upload(const QString &fileName, const QByteArray &data)
{
    ui->lblInfo->clear();
    AddStat(QString());
    AddStat(QStringLiteral("eQSL server can process about 1000 QSO per minute. If you have "));
    AddStat(QStringLiteral("a lot of QSO to upload, it will take long time. So please be patient."));
    AddStat(QString());
    AddStat(QStringLiteral("Uploading file ..."));
    // These two lines have to stay last, as PostFile overwrites them by position.
    AddStat(QStringLiteral("Size: "));
    AddStat(QStringLiteral("After upload, please wait, eQSL will return some information!"));
    ui->lblInfo->setText(QStringLiteral("Waiting for eQSL server ..."));

    QStringList reply;
    QString error;
    const QString url = QslServiceHost(QStringLiteral("eQSLUploadHost"), QStringLiteral("https://www.eqsl.cc"))
                        + QStringLiteral("/qslcard/ImportADIF.cfm");
    bool accepted = false;
    if (PostFile(url, QStringLiteral("Filename"), fileName, data, reply, error)) {
        const QString text = reply.join(QStringLiteral("\r\n"));
        AddStat(ParseReply(text));
        if (dmData->DebugLevel > 0)
            ConsoleWriteLine(text);
        // Judged on the raw reply, markup included. An empty reply or the word "error" in any
        // letter case leaves the QSOs unmarked, so they are offered again as never uploaded.
        accepted = !text.trimmed().isEmpty() && !text.toUpper().contains(QLatin1String("ERROR"));
    } else
        AddStat(QStringLiteral("Error: ") + error);
    AddStat(QString());
    AddStat(QString());
    AddStat(QString());
    QCoreApplication::processEvents();
    mStatChange();
    if (accepted) {
        try {
            // Marks exactly the exported rows with today's date. If marking or committing fails,
            // the change is rolled back and the exception goes on to btnUploadClick, which clears
            // FBusy before passing it further.
            dmSqlQsl->MarkEqslSentBatch(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), IdList);
            dmSqlQsl->CommitCommand();
        } catch (...) {
            dmSqlQsl->RollbackCommand();
            throw;
        }
        ui->lblInfo->setText(QStringLiteral("Upload complete!"));
    }
}
