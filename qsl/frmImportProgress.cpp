/*
 * Runs one job per showing of a modal window and prepares report records for the import threads.
 * Showing clears the start flag; then a queued call, the window's activation or a one-second
 * timer, whichever comes first, enters FormActivate, which picks the job by ImportType. Jobs 3 and
 * 7 get a worker thread and end through FinishImport, while the others run inside that call on the
 * GUI thread. Flags for a busy job, a download and a running thread block closing meanwhile. The
 * reading half joins report lines into records and builds the error-file text for those not found
 * in the log.
 */
#include "qsl/frmImportProgress.h"
#include "ui_frmImportProgress.h"

#include "core/ConsoleLog.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "exchange/AdifTag.h"
#include "exchange/frmAdifImport.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/QslImportThread.h"

#include <QCloseEvent>
#include <cstring>
#include <QDate>
#include <QFile>
#include <QShowEvent>
#include <QTimer>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The first occurrence of what, in any letter case, replaced by by.
void ReplaceFirstNoCase(QString &text, const QString &what, const QString &by)
{
    const qsizetype i = text.indexOf(what, 0, Qt::CaseInsensitive);
    if (i >= 0)
        text.replace(i, what.size(), by);
}

// Bytes of value 32 or below cut off both ends, as TrimAdifBytes does.
QByteArrayView TrimmedAdifLine(QByteArrayView line)
{
    qsizetype from = 0, to = line.size();
    // The cast matters where char is signed: UTF-8 bytes from 128 up would be negative there, pass
    // as 32 or below and be cut off. A line of blanks gives an empty view.
    while (from < to && uchar(line[from]) <= 32)
        ++from;
    while (to > from && uchar(line[to - 1]) <= 32)
        --to;
    return line.sliced(from, to - from);
}

// "<EOR>" in any letter case (only ASCII letters fold to E, O and R).
bool ContainsRecordEnd(QByteArrayView text)
{
    for (qsizetype i = 0; i + 5 <= text.size(); ++i) {
        // The search stops four bytes short of the end, so at[1] to at[4] stay inside the text. A
        // '<' that opens another tag moves i to it, and the loop goes on one byte later.
        const char *at = static_cast<const char *>(std::memchr(text.data() + i, '<', size_t(text.size() - i - 4)));
        if (!at)
            return false;
        i = at - text.data();
        // Setting bit 0x20 turns an ASCII capital into its small letter: 'E' is 0x45 and becomes
        // 0x65, 'e'.
        if ((at[1] | 0x20) == 'e' && (at[2] | 0x20) == 'o' && (at[3] | 0x20) == 'r' && at[4] == '>')
            return true;
    }
    return false;
}

enum class TReportTag { Other, Eor, Call, Band, Mode, Submode, QsoDate, TimeOn, QslRcvd, QslRDate, Cqz, Ituz, Iota,
                        Grid, State, County };

// The tag a name stands for, in any letter case.
TReportTag ReportTagOf(QByteArrayView name)
{
    static const struct
    {
        QByteArrayView Name;
        TReportTag Tag;
    } tags[] = {{"EOR", TReportTag::Eor},           {"CALL", TReportTag::Call},
                {"BAND", TReportTag::Band},         {"MODE", TReportTag::Mode},
                {"SUBMODE", TReportTag::Submode},   {"QSO_DATE", TReportTag::QsoDate},
                {"TIME_ON", TReportTag::TimeOn},    {"QSL_RCVD", TReportTag::QslRcvd},
                {"QSLRDATE", TReportTag::QslRDate}, {"CQZ", TReportTag::Cqz},
                {"ITUZ", TReportTag::Ituz},         {"IOTA", TReportTag::Iota},
                {"GRIDSQUARE", TReportTag::Grid},   {"STATE", TReportTag::State},
                {"CNTY", TReportTag::County}};
    for (const auto &t : tags)
        if (t.Name.size() == name.size() && t.Name.compare(name, Qt::CaseInsensitive) == 0)
            return t.Tag;
    // Names outside the table are no error; ReadAdifRecord passes over them without building a
    // text.
    return TReportTag::Other;
}

} // namespace

// Returns the line with its newline and moves Pos behind it; a last line without a newline ends
// with the data. For "ab", newline, "cd" the first call answers three bytes and sets Pos to 3, the
// second answers two and sets it to 5. The view points into Data and holds only while Data is
// unchanged.
QByteArrayView TReportLines::ReadLine()
{
    const qsizetype from = Pos;
    const qsizetype newline = Data.indexOf('\n', from);
    Pos = newline < 0 ? Data.size() : newline + 1;
    return QByteArrayView(Data).sliced(from, Pos - from);
}

void RunJobWindow(QWidget *owner, int job, const QString &title, const QString &dir, const QString &fileName)
{
    // Declared outside the inner block so that the window is gone, and its destructor has waited
    // for the thread, before the error box opens.
    QString error;
    {
        TfrmImportProgress window(owner);
        window.ImportType = job;
        window.SourceDir = dir;
        window.FileName = fileName;
        if (!title.isEmpty())
            window.SetJobTitle(title);
        window.exec();
        if (job == 3 && !window.LotwDone)
            error = window.LotwError;
        else if (job == 7 && !window.EqslDone)
            error = window.EqslError;
    }
    if (!error.isEmpty())
        MessageDlg(QStringLiteral("Error ..."), error, mtError, mbOK, owner);
}

void TfrmImportProgress::SetJobTitle(const QString &title)
{
    setWindowTitle(title);
    ui->lblComment->setText(title);
}

bool TfrmImportProgress::DebugModeForLevel(int level)
{
    // Of the negative levels, -2 and -3 have the bit set and give true, while -1 and -4 give
    // false.
    return level >= 1 || (level < 0 && ((-level) & 2) != 0);
}

TfrmImportProgress::TfrmImportProgress(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmImportProgress>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    tmrImport = new QTimer(this);
    tmrImport->setObjectName(QStringLiteral("tmrImport"));
    tmrImport->setInterval(1000);
    connect(tmrImport, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrImportTimer(); }); });
    DownloadedBytes = 0;
    FDebugMode = DebugModeForLevel(dmData ? dmData->DebugLevel : 0);
}

TfrmImportProgress::~TfrmImportProgress()
{
    // The window can close a moment before the thread's run() has returned, and destroying a
    // QThread that still runs is fatal.
    if (Thread)
        Thread->wait();
}

void TfrmImportProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A restore from minimized must stop here: FormShow would clear FJobStarted and the job would
    // run a second time.
    if (event->spontaneous())
        return;
    RunGuarded(this, [this] { FormShow(); });
    // Activation is not dependable on every platform: the job starts once
    // the window is on screen, the timer being the fallback.
    QMetaObject::invokeMethod(
        this, [this] { RunGuarded(this, [this] { FormActivate(); }); }, Qt::QueuedConnection);
}

void TfrmImportProgress::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        RunGuarded(this, [this] { FormActivate(); });
}

void TfrmImportProgress::closeEvent(QCloseEvent *event)
{
    // The report thread still uses the window and its fields.
    if (FThreadRunning || FDownloading || FJobBusy || (!FJobStarted && ImportType >= 1)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmImportProgress::reject()
{
    // Esc gets here without a close event, and QDialog's closeEvent ends here too, so this
    // condition must stay the exact opposite of the one in closeEvent.
    if (!FThreadRunning && !FDownloading && !FJobBusy && (FJobStarted || ImportType < 1))
        QDialog::reject();
}

void TfrmImportProgress::FormShow()
{
    FJobStarted = false;
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    tmrImport->setInterval(1000);
    tmrImport->start();
}

void TfrmImportProgress::tmrImportTimer()
{
    if (FJobStarted && (ImportType == 3 || ImportType == 7))
        return;
    FormActivate();
}

void TfrmImportProgress::FormActivate()
{
    // Leaves before the stop() below, because the timer was started again together with the report
    // thread.
    if (FJobStarted && (ImportType == 3 || ImportType == 7))
        return;
    tmrImport->stop();
    if (FJobStarted)
        return;
    // Set before the job runs: jobs let events through, and an activation delivered in the middle
    // would otherwise start the job again.
    FJobStarted = true;
    switch (ImportType) {
    case 1:
    case 2:
    case 9:
    case 10:
        // The window closes when the job is done, not before: a log being
        // made would be left without its reference tables.
        FJobBusy = true;
        if (ImportType == 1)
            ImportReferenceTables();
        else if (ImportType == 2)
            DownloadCountryFiles();
        else if (ImportType == 9)
            DownloadMembershipFiles();
        else
            DownloadDOKData();
        // closeEvent refuses while FJobBusy is set, so the flag has to fall before close().
        FJobBusy = false;
        close();
        break;
    case 0:
    case 4:
    case 5:
    case 6:
    case 8: {
        FJobBusy = true;
        // Jobs 4 and 5 can answer false to keep the window open, as ImportQSLManagers does when
        // its file cannot be opened.
        bool closeWindow = true;
        try {
            if (ImportType == 0)
                RebuildDXCCStat();
            else if (ImportType == 4)
                closeWindow = ImportQSLManagers();
            else if (ImportType == 5)
                closeWindow = DownloadQSLManagers();
            else if (ImportType == 6)
                InsertQSLManagers();
            else
                RemoveDupes();
        } catch (...) {
            // Without this the exception would leave behind a modal window that refuses to close.
            FJobBusy = false;
            close();
            throw;
        }
        FJobBusy = false;
        if (closeWindow)
            close();
        break;
    }
    case 3:
    case 7:
        if (ImportType == 3)
            Thread = std::make_unique<TLoTWImportThread>(this);
        else
            Thread = std::make_unique<TeQSLImportThread>(this);
        // Raised before start(), so nothing the new thread does can find it still false.
        FThreadRunning = true;
        Thread->start();
        tmrImport->setInterval(100);
        tmrImport->start();
        break;
    default:
        break;
    }
}

void TfrmImportProgress::ShowStatus(const QString &text)
{
    ui->pBarProg->hide();
    ui->lblComment->setText(text);
    repaint();
}

void TfrmImportProgress::ShowCount(const QString &text)
{
    ui->lblCount->setText(text);
    repaint();
}

void TfrmImportProgress::FinishImport()
{
    tmrImport->stop();
    // Cleared before the window goes; done() then ends the modal loop directly, without the test
    // in reject().
    FThreadRunning = false;
    done(QDialog::Accepted);
}

// Joins the trimmed lines up to the one holding the end mark, then reads the joined text tag by
// tag. The caller must pass eor as false, since true skips the reading. The two lines
// "<BAND:3>20M" and "<EOR>" give a size of 11 + 5 = 16. When a tag comes twice, its last value
// stays.
qint64 TfrmImportProgress::ReadAdifRecord(bool &eor, TReportLines &lines, TQslRec &rec) const
{
    QByteArray text;
    while (!eor && !lines.AtEnd()) {
        const QByteArrayView line = TrimmedAdifLine(lines.ReadLine());
        eor = ContainsRecordEnd(line);
        text += line;
    }
    const qint64 size = text.size();
    // A report that breaks off inside a record still gets an end mark; size was taken before, so
    // the five added bytes do not count.
    if (!ContainsRecordEnd(text))
        text += "<EOR>";
    if (FDebugMode)
        ConsoleWriteLine(QStringLiteral("one record read: ") + QString::fromUtf8(text));
    // Has to come before text is moved into the reader.
    rec.Text = text;

    QString mode, submode;
    // One pass over the record: a long record without its end costs no
    // more than its length. Only the values the match needs become texts.
    TAdifReader reader(std::move(text));
    QByteArray name, value;
    bool fields = false;
    while (reader.NextTag(name, value)) {
        // Tags outside the table count too, so 0 is answered only when no tag of the record
        // carries a value.
        fields = fields || !value.isEmpty();
        if (FDebugMode)
            ConsoleWriteLine(QString::fromUtf8(name.toUpper()) + QStringLiteral("->") + QString::fromUtf8(value));
        const TReportTag tag = ReportTagOf(name);
        if (tag == TReportTag::Eor)
            break;
        if (tag == TReportTag::Other)
            continue;
        const QString v = QString::fromUtf8(value);
        switch (tag) {
        case TReportTag::Call: rec.Call = v.toUpper(); break;
        case TReportTag::Band: rec.Band = v.toUpper(); break;
        case TReportTag::Mode: mode = v; break;
        case TReportTag::Submode: submode = v; break;
        case TReportTag::QsoDate: rec.QsoDate = v; break;
        case TReportTag::TimeOn: rec.TimeOn = v; break;
        case TReportTag::QslRcvd: rec.QslRcvd = v.toUpper(); break;
        case TReportTag::QslRDate: rec.QslRDate = v; break;
        case TReportTag::Cqz: rec.Cqz = v; break;
        case TReportTag::Ituz: rec.Ituz = v; break;
        case TReportTag::Iota: rec.Iota = v; break;
        case TReportTag::Grid:
            // An invalid locator leaves Grid empty instead of passing the raw text on.
            rec.Grid = dmUtils && dmUtils->IsLocatorValid(v) ? dmUtils->NormalizeLocator(v) : QString();
            break;
        case TReportTag::State: rec.State = v; break;
        case TReportTag::County: rec.County = v; break;
        default: break;
        }
    }
    rec.AdifMode = mode.toUpper();
    rec.AdifSubmode = submode.toUpper();
    // Needs both values, and MODE and SUBMODE may come in either order, so the conversion waits
    // for the end of the loop.
    rec.Mode = dmUtils ? dmUtils->ModeToHvk(mode, submode, FDebugMode) : rec.AdifMode;
    return fields ? size : 0;
}

QString TfrmImportProgress::NotFoundRecordText(const QByteArray &record)
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QString errorText = QString::fromUtf8(record);
    const QString upper = errorText.toUpper();
    QString marker;
    if (upper.contains(QLatin1String("APP_EQSL_SWL:1>Y"))) {
        // The number in a tag is the length of the text behind it and must change with that text:
        // "SWL_was_not_found_in_log!" has 25 characters.
        marker = QStringLiteral("<CONTEST_ID:25>SWL_was_not_found_in_log!");
        ReplaceFirstNoCase(errorText, QStringLiteral("<QSLMSG:"), QStringLiteral("<COMMENT:"));
        ReplaceFirstNoCase(errorText, QStringLiteral("<RST_RCVD:0>"), QStringLiteral("<RST_SENT+:3>SWL"));
        ReplaceFirstNoCase(errorText, QStringLiteral("<RST_SENT:"), QStringLiteral("<RST_RCVD:"));
        ReplaceFirstNoCase(errorText, QStringLiteral("<RST_SENT+:"), QStringLiteral("<RST_SENT:"));
    } else if (upper.contains(QLatin1String("APP_LOTW"))) {
        marker = QStringLiteral("<CONTEST_ID:25>Qso_was_not_found_in_log!");
    } else {
        marker = QStringLiteral("<CONTEST_ID:25>Qso_was_not_found_in_log!") + CRLF
                 + QStringLiteral("<APP_HAVRIK_NOTE:61>RST sent/rcvd are swapped to be ready for import to your log!")
                 + CRLF + QStringLiteral("<APP_HAVRIK_NOTE:43>You have to fix your RST_SENT after import!");
        // The temporary name "RST_SENT+" keeps the two reports apart during the swap.
        // "<RST_RCVD:3>599<RST_SENT:3>579" first becomes "<RST_SENT+:3>599<RST_SENT:3>579", then
        // "<RST_SENT+:3>599<RST_RCVD:3>579" and at last "<RST_SENT:3>599<RST_RCVD:3>579". In
        // another order the second replacement would hit the tag just renamed.
        ReplaceFirstNoCase(errorText, QStringLiteral("<RST_RCVD:"), QStringLiteral("<RST_SENT+:"));
        ReplaceFirstNoCase(errorText, QStringLiteral("<RST_SENT:"), QStringLiteral("<RST_RCVD:"));
        ReplaceFirstNoCase(errorText, QStringLiteral("<RST_SENT+:"), QStringLiteral("<RST_SENT:"));
    }
    return QStringLiteral("<LOTW_QSL_SENT:1>Y<LOTW_QSLSDATE:8>") + today
           + QStringLiteral("<APP_HAVRIK_NOTE:35>This line prevents reupload to LoTW") + CRLF
           + QStringLiteral("<EQSL_QSL_SENT:1>Y<EQSL_QSLSDATE:8>") + today
           + QStringLiteral("<APP_HAVRIK_NOTE:35>This line prevents reupload to eQSL") + CRLF + marker + CRLF
           + errorText;
}

void TfrmImportProgress::AddNotFoundRecord(const QString &serviceLetter, const TQslRec &rec,
                                           QStringList &errors) const
{
    const QString dashes(48, QLatin1Char('-'));
    QString block = CRLF + dashes + CRLF + QStringLiteral("QSO NOT FOUND in log") + CRLF;
    auto line = [&block](const char *label, const QString &value) {
        block += QString::fromLatin1(label) + value + CRLF;
    };
    line("Call:     ", rec.Call);
    line("Band:     ", rec.Band);
    line("Mode:     ", rec.AdifMode);
    line("Submode:  ", rec.AdifSubmode);
    line("QSO_date: ", rec.QsoDate);
    line("Time_on:  ", rec.TimeOn);
    // For service "L" the block also lists the confirmation, zone and location fields.
    if (serviceLetter == QLatin1String("L")) {
        line("QSLR:     ", rec.QslRcvd);
        line("QSLRDate: ", rec.QslRDate);
        line("CQZ:      ", rec.Cqz);
        line("ITUZ:     ", rec.Ituz);
        line("IOTA:     ", rec.Iota);
        line("Grid:     ", rec.Grid);
        line("State:    ", rec.State);
        line("County:   ", rec.County);
    }
    block += dashes + CRLF;
    // The length covers block alone, with its line ends and dashes, so the readable part is the
    // value of one ADIF field and the record's own tags follow behind it.
    errors << QStringLiteral("<APP_HAVRIK_ERROR:") + QString::number(block.size()) + QLatin1Char('>') + block
                  + NotFoundRecordText(rec.Text) + CRLF + CRLF;
}
