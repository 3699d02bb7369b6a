/*
 * Exports QSOs of the log list to a CSV file for label printing, with several QSOs of one callsign
 * side by side in a line. FillQslExportTable copies the chosen list rows into a working table, and
 * btnExportClick reads that table back, lets WriteQsoColumns append a block of columns for a QSO
 * and pads short lines to a fixed width. LoadFieldChoice must run before QsoBlockWidth and
 * WriteQsoColumns, as both depend on the flags it reads. File name, QSOs per label and remarks are
 * kept in the settings between openings.
 */
#include "qsl/frmExLabelPrint.h"

#include "ui_frmExLabelPrint.h"

#include "core/ConsoleLog.h"
#include "core/FileDialogFolder.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/HelpPage.h"
#include "data/dmData.h"
#include "data/dmSqlQsl.h"
#include "platform/db/Field.h"
#include "platform/db/Param.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/QslLabelFields.h"
#include "qsl/dmLogUpload.h"
#include "qsl/frmQSLExpPref.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QShowEvent>
#include <QSignalBlocker>

#include <optional>
#include <vector>

namespace {

const QString cSection = QStringLiteral("QSLExport");
// The index is the number in the name of the check box: gchkExport_1 chooses "SD". Reordering the
// codes would silently change what the boxes select.
const char *const cExportCodes[] = {"SB", "SD", "SM", "SMD", "SMB"};

// A column the query does not have reads as empty text, so a missing field leaves an empty value
// instead of raising an error.
QString FieldText(TSQLQuery *q, const char *name)
{
    const TField *f = q->FindField(QLatin1String(name));
    return f ? f->AsString() : QString();
}

// One row of the working table, prepared before any of them is inserted:
// the manager look-ups run statements of their own on the connection.
struct TLabelRow
{
    QString Idcall, Dxcc, QsoDate, TimeOn, TimeOff, Callsign, Mode, RstS, RstR, Name, Qth, QslS, QslR, QslVia, Iota,
        Pwr, Loc, MyLoc, Award, Remarks, Band, QslMsg, PropMode, Satellite, ContestName, Stx, StxString, Srx,
        SrxString;
    qint64 Id = 0;
    // Empty for a NULL frequency, which is then inserted as NULL and not as 0.
    std::optional<double> Freq;
};

} // namespace

TfrmExLabelPrint::TfrmExLabelPrint(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmExLabelPrint>())
{
    ui->setupUi(this);
    // Connects a signal through RunGuarded. The handler is copied into the connection, since this
    // local lambda's arguments are gone once the constructor returns.
    auto guarded = [this](auto *sender, auto signal, std::function<void()> handler) {
        connect(sender, signal, this, [this, handler] { RunGuarded(this, handler); });
    };
    guarded(ui->btnExport, &QPushButton::clicked, [this] { btnExportClick(); });
    guarded(ui->chkAllQSOs, &QCheckBox::toggled, [this] { chkAllQSOsChange(); });
    guarded(ui->edtQSOsToLabel, &QLineEdit::editingFinished, [this] { edtQSOsToLabelExit(); });
    guarded(ui->btnExportFieldsPref, &QPushButton::clicked, [this] {
        TfrmQSLExpPref pref(this);
        pref.exec();
    });
    guarded(ui->edtBrowse, &QPushButton::clicked, [this] {
        // The file's own folder, unless that is the program's hidden one.
        const QString kind = QStringLiteral("LabelExport");
        const QFileInfo current(ui->edtFile->text());
        // absolutePath carries no closing slash except at a root, and the file name is appended
        // directly below.
        QString folder = current.absolutePath() + QLatin1Char('/');
        if (ui->edtFile->text().isEmpty() || folder.startsWith(dmData->HomeDir) || !QFileInfo(folder).isDir())
            folder = FileDialogFolder(kind);
        const QString proposed = folder + current.fileName();
        const QString name =
            QFileDialog::getSaveFileName(this, QString(), proposed, QStringLiteral("CSV (*.csv);;All files (*)"));
        if (!name.isEmpty()) {
            ui->edtFile->setText(name);
            RememberFileDialogFolder(kind, name);
        }
    });
    guarded(ui->btnHelp, &QPushButton::clicked, [] { OpenHelpPage(QStringLiteral("h8.html")); });
    // textEdited fires for typing but not for setText, so filling in the stored remarks in
    // FormShow does not switch the choice.
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Typing own remarks chooses them.
    connect(ui->edtRemarks, &QLineEdit::textEdited, this, [this] { ui->rbOwnRemarks->setChecked(true); });
}

TfrmExLabelPrint::~TfrmExLabelPrint() = default;

void TfrmExLabelPrint::Run(QWidget *owner)
{
    TfrmExLabelPrint window(owner);
    window.exec();
}

void TfrmExLabelPrint::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmExLabelPrint::done(int result)
{
    // Runs for export windows closed by any route, so the settings are stored even when nothing
    // was exported.
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}

void TfrmExLabelPrint::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    // The file starts where the user's files are, as the other exports do;
    // the hidden folder given by earlier versions counts as no choice.
    const QString hidden = dmData->DataDir + QStringLiteral("qsl.csv");
    // The key goes through PlatformKey here and in FormClose; both must build it the same way or
    // the stored path is not found again.
    QString file = ConfigIni->ReadString(cSection, TdmUtils::PlatformKey(QStringLiteral("Path")), QString());
    // Both sides are made absolute or cleaned first, so a path with "./" or doubled slashes still
    // counts as the hidden file.
    if (file.isEmpty() || QDir::cleanPath(QFileInfo(file).absoluteFilePath()) == QDir::cleanPath(hidden))
        file = FileDialogFolder(QStringLiteral("LabelExport")) + QStringLiteral("qsl.csv");
    ui->edtFile->setText(file);
    ui->edtQSOsToLabel->setText(ConfigIni->ReadString(cSection, QStringLiteral("QSOs"), QStringLiteral("6")));
    ui->edtRemarks->setText(ConfigIni->ReadString(cSection, QStringLiteral("Remarks"), QString()));
    ui->chkRemoveSep->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("RemoveSep"), true));
    ui->chkKeepCsvStructure->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("KeepCsvStructure"), false));
    // Boxes 0, 2 and 4 are SB, SM and SMB in cExportCodes. FormClose does not store the boxes, so
    // these three are ticked again whenever the window opens.
    for (int i : {0, 2, 4})
        findChild<QCheckBox *>(QStringLiteral("gchkExport_%1").arg(i))->setChecked(true);
    // Called directly because the toggled signal comes only with a change, and the group must
    // match the box from the start.
    chkAllQSOsChange();
}

void TfrmExLabelPrint::FormClose()
{
    ConfigIni->WriteString(cSection, TdmUtils::PlatformKey(QStringLiteral("Path")), ui->edtFile->text());
    ConfigIni->WriteString(cSection, QStringLiteral("QSOs"), ui->edtQSOsToLabel->text());
    ConfigIni->WriteString(cSection, QStringLiteral("Remarks"), ui->edtRemarks->text());
    ConfigIni->WriteBool(cSection, QStringLiteral("KeepCsvStructure"), ui->chkKeepCsvStructure->isChecked());
    ConfigIni->WriteBool(cSection, QStringLiteral("RemoveSep"), ui->chkRemoveSep->isChecked());
}

// Yields a whole number from 1 to 100 as text: " 07 " becomes "7", while "0", "abc", "-3" and
// "250" become "100". Callers can therefore convert the result with toInt without a check of their
// own.
QString TfrmExLabelPrint::NormalizedPerLabel(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= 99 ? QString::number(n) : QStringLiteral("100");
}

void TfrmExLabelPrint::edtQSOsToLabelExit()
{
    ui->edtQSOsToLabel->setText(NormalizedPerLabel(ui->edtQSOsToLabel->text()));
}

void TfrmExLabelPrint::chkAllQSOsChange()
{
    // The status codes have no effect when the whole list is exported, so their group is greyed
    // out.
    ui->gchkExport->setEnabled(!ui->chkAllQSOs->isChecked());
}

// WriteQsoColumns puts values between commas without quoting, so a comma inside a value would
// shift the columns after it: "Praha, CZ" becomes "Praha; CZ".
QString TfrmExLabelPrint::RemoveSep(const QString &text)
{
    QString s = text;
    return s.replace(QLatin1Char(','), QLatin1Char(';'));
}

// The format is an index into the table below. For 5 March 2024, 0 gives "2024-03-05", 1 gives
// "2024-Mar-05" and 7 gives "03/05/2024". An invalid date or an index outside the table gives
// empty text, which leaves an empty column.
QString TfrmExLabelPrint::FormatLabelDate(const QDate &date, int format)
{
    static const char *const cFormats[] = {"yyyy-MM-dd",  "yyyy-MMM-dd", "dd.MM.yyyy",  "dd MMM yyyy",
                                           "dd-MMM-yyyy", "yyyy/MM/dd",  "yyyy/MMM/dd", "MM/dd/yyyy"};
    // The upper bound 7 is the last index of cFormats and has to move with the table.
    if (!date.isValid() || format < 0 || format > 7)
        return QString();
    // English month abbreviations whatever the system's language.
    return QLocale::c().toString(date, QLatin1String(cFormats[format]));
}

// Read afresh at the start of an export, so changes just made in the preferences dialog count.
// Without stored keys the columns are on, the reports unsplit and the date format 0.
void TfrmExLabelPrint::LoadFieldChoice()
{
    for (int i = 0; i < cQslLabelFieldCount; ++i)
        FFlags[size_t(i)] = ConfigIni->ReadBool(cSection, QLatin1String(cQslLabelFields[size_t(i)].Key), true);
    FSplitS = ConfigIni->ReadBool(cSection, QStringLiteral("SplitRST_S"), false);
    FSplitR = ConfigIni->ReadBool(cSection, QStringLiteral("SplitRST_R"), false);
    FDateFormat = ConfigIni->ReadInteger(cSection, QStringLiteral("DateFormat"), 0);
}

// Counts the columns WriteQsoColumns writes for one QSO. The two must apply the same rules for
// switched-off and split fields, because endLine pads with this width; a difference would misalign
// the lines that are not full.
int TfrmExLabelPrint::QsoBlockWidth() const
{
    const bool keep = ui->chkKeepCsvStructure->isChecked();
    int width = 0;
    for (int i = 0; i < cQslLabelFieldCount; ++i) {
        const bool on = FFlags[size_t(i)];
        if (!on && !keep)
            continue;
        ++width;
        // A split report takes three columns, one for each character, so two are added to the one
        // already counted. Three fields with one split report give a width of 5.
        if ((i == cQslLabelRstS && FSplitS) || (i == cQslLabelRstR && FSplitR))
            width += 2;
    }
    return width;
}

// Appends one QSO's block to the line, with a comma after each value, so the next block or the
// padding can follow directly. The case numbers are positions in cQslLabelFields; a field moved
// there must be moved here too.
void TfrmExLabelPrint::WriteQsoColumns(TSQLQuery *row, QString &line) const
{
    const bool keep = ui->chkKeepCsvStructure->isChecked();
    auto column = [&line](const QString &value) {
        line += value;
        line += QLatin1Char(',');
    };
    auto rst = [&](const QString &value, bool split) {
        if (!split) {
            column(value);
            return;
        }
        // Exactly three characters, whatever the report holds: "59" gives "5", "9" and a blank,
        // "599" gives three digits, and a longer text loses its tail. This keeps the block at its
        // computed width.
        const QString padded = value.left(3).leftJustified(3, QLatin1Char(' '));
        for (QChar c : padded)
            column(QString(c));
    };
    for (int i = 0; i < cQslLabelFieldCount; ++i) {
        const bool split = (i == cQslLabelRstS && FSplitS) || (i == cQslLabelRstR && FSplitR);
        if (!FFlags[size_t(i)]) {
            // With the structure kept, a switched-off field still takes its place as empty
            // columns, three for a split report, so later columns do not move.
            if (keep)
                for (int k = 0; k < (split ? 3 : 1); ++k)
                    column(QString());
            continue;
        }
        switch (i) {
        case 0:
            // A date that cannot be parsed turns into an invalid QDate, for which FormatLabelDate
            // returns empty text.
            column(FormatLabelDate(dmUtils->ParseIsoDate(FieldText(row, "qsodate")).value_or(QDate()), FDateFormat));
            break;
        case 1: column(FieldText(row, "time_on")); break;
        case 2: column(FieldText(row, "time_off")); break;
        case 3: column(FieldText(row, "callsign")); break;
        case 4: column(FieldText(row, "mode")); break;
        case 5: {
            const TField *f = row->FindField(QStringLiteral("freq"));
            const double freq = f && !f->IsNull() ? f->AsFloat() : 0.0;
            // NULL and 0 both leave the column empty; other values get four decimals, so 14.025 is
            // written as 14.0250.
            column(freq == 0.0 ? QString() : QString::number(freq, 'f', 4));
            break;
        }
        case 6: rst(FieldText(row, "rst_s"), split); break;
        case 7: rst(FieldText(row, "rst_r"), split); break;
        case 8: column(FieldText(row, "name")); break;
        case 9: column(FieldText(row, "qth")); break;
        case 10: column(FieldText(row, "band")); break;
        case 11: column(FieldText(row, "prop_mode")); break;
        case 12: column(FieldText(row, "satellite")); break;
        case 13: column(FieldText(row, "contestname")); break;
        case 14: column(FieldText(row, "qsl_s")); break;
        case 15: column(FieldText(row, "qsl_r")); break;
        case 16: column(FieldText(row, "qsl_via")); break;
        case 17: column(FieldText(row, "loc")); break;
        case 18: column(FieldText(row, "my_loc")); break;
        case 19:
            // Without the DistanceText hook the column is written empty, which keeps the width
            // right.
            column(DistanceText ? DistanceText(FieldText(row, "my_loc"), FieldText(row, "loc")) : QString());
            break;
        case 20: column(FieldText(row, "iota")); break;
        case 21: column(FieldText(row, "award")); break;
        case 22: column(FieldText(row, "pwr")); break;
        case 23: column(FieldText(row, "remarks")); break;
        case 24: column(FieldText(row, "qslmsg")); break;
        case 25: column(FieldText(row, "stx")); break;
        case 26: column(FieldText(row, "stx_string")); break;
        case 27: column(FieldText(row, "srx")); break;
        case 28: column(FieldText(row, "srx_string")); break;
        default: break;
        }
    }
}

// Works in two passes: the first walks the whole list and collects the chosen QSOs in memory, the
// second inserts them into the working table and commits. CreateQSLExportTable has to come first.
// A list that is not active gives an empty table.
void TfrmExLabelPrint::FillQslExportTable()
{
    TSQLQuery *list = dmData->qHAVRIK;
    std::vector<TLabelRow> rows;
    if (list->Active()) {
        list->FetchMore(-1);
        // The walk moves the list's own cursor, so the user's row is noted here and set again
        // afterwards.
        const qint64 listRow = list->RecNo();
        {
            // Keeps the list's signals from reaching its listeners while the cursor runs through
            // the rows. The surrounding block ends before AfterScroll is emitted, since a signal
            // sent during the hold would be lost.
            const QSignalBlocker hold(list);
            QStringList codes;
            for (int i = 0; i < 5; ++i)
                if (findChild<QCheckBox *>(QStringLiteral("gchkExport_%1").arg(i))->isChecked())
                    codes << QLatin1String(cExportCodes[i]);
            const bool all = ui->chkAllQSOs->isChecked();
            const bool qsoRemarks = ui->rbQSORemarks->isChecked();
            const bool removeSep = ui->chkRemoveSep->isChecked();
            list->First();
            while (!list->Eof()) {
                const QString qslS = FieldText(list, "qsl_s");
                const QString band = FieldText(list, "band");
                // A QSO without a band is left out, even when the whole list is chosen.
                if ((all || codes.contains(qslS)) && !band.isEmpty()) {
                    TLabelRow r;
                    r.Callsign = FieldText(list, "callsign");
                    const std::optional<QDate> date = dmUtils->ParseIsoDate(FieldText(list, "qsodate"));
                    r.QsoDate = date ? dmUtils->FormatIsoDate(*date) : FieldText(list, "qsodate");
                    QString manager = FieldText(list, "qsl_via").trimmed();
                    // The QSO's own manager entry goes first; the look-up by callsign and date is
                    // asked only when that entry is blank.
                    if (manager.isEmpty())
                        dmData->FindQSLManager(r.Callsign, r.QsoDate, manager);
                    // With a manager that passes as a callsign, the label is addressed to the
                    // manager. Other text is dropped and the station's own call is used, so QslVia
                    // holds either a callsign or nothing.
                    if (dmUtils->IsSimpleCallsign(manager)) {
                        r.Idcall = dmUtils->GetBaseCall(manager);
                    } else {
                        manager.clear();
                        r.Idcall = dmUtils->GetBaseCall(r.Callsign);
                    }
                    // The country prefix follows Idcall, the addressee, and not necessarily the
                    // station worked.
                    r.Dxcc = dmDXCC ? dmDXCC->PfxFromCall(r.Idcall, date.value_or(QDate())) : QString();
                    r.QslVia = manager;
                    r.QslR = FieldText(list, "qsl_r");
                    // A received code of "Q" thanks for the card; other values, an empty one
                    // included, ask for it.
                    r.QslMsg = r.QslR == QLatin1String("Q") ? QStringLiteral("TNX") : QStringLiteral("PSE");
                    const QString remarks = FieldText(list, "remarks");
                    r.Remarks = qsoRemarks ? (removeSep ? RemoveSep(remarks) : remarks) : ui->edtRemarks->text();
                    r.Loc = FieldText(list, "loc").left(6);
                    r.Name = RemoveSep(FieldText(list, "name"));
                    r.Qth = RemoveSep(FieldText(list, "qth"));
                    r.Award = RemoveSep(FieldText(list, "award"));
                    r.QslMsg = RemoveSep(r.QslMsg);
                    r.Id = list->FieldByName(QStringLiteral("id_havrik_main"))->AsLargeInt();
                    r.TimeOn = FieldText(list, "time_on");
                    r.TimeOff = FieldText(list, "time_off");
                    if (const TField *f = list->FindField(QStringLiteral("freq")); f && !f->IsNull())
                        r.Freq = f->AsFloat();
                    r.Mode = FieldText(list, "mode");
                    r.RstS = FieldText(list, "rst_s");
                    r.RstR = FieldText(list, "rst_r");
                    r.QslS = qslS;
                    r.Iota = FieldText(list, "iota");
                    r.Pwr = FieldText(list, "pwr");
                    r.MyLoc = FieldText(list, "my_loc");
                    r.Band = band;
                    r.PropMode = FieldText(list, "prop_mode");
                    r.Satellite = FieldText(list, "satellite");
                    r.ContestName = FieldText(list, "contestname");
                    r.Stx = FieldText(list, "stx");
                    r.StxString = FieldText(list, "stx_string");
                    r.Srx = FieldText(list, "srx");
                    r.SrxString = FieldText(list, "srx_string");
                    rows.push_back(std::move(r));
                }
                list->Next();
            }
            if (listRow > 0 && list->Active())
                list->SetRecNo(listRow);
        }
        // One signal after the restore lets listeners catch up with the current row, in place of
        // those held back during the walk.
        emit list->AfterScroll();
    }

    // The same parameter set serves for the whole loop and keeps its values between rows, so a row
    // has to set or clear each parameter it uses.
    TParams &p = dmSqlQsl->InsertQslExport();
    auto text = [&p](const char *name, const QString &value) { p.ParamByName(QLatin1String(name))->SetAsString(value); };
    for (const TLabelRow &r : rows) {
        text("idcall", r.Idcall);
        p.ParamByName(QStringLiteral("id_havrik_main"))->SetAsLargeInt(r.Id);
        text("dxcc", r.Dxcc);
        text("qsodate", r.QsoDate);
        text("time_on", r.TimeOn);
        text("time_off", r.TimeOff);
        text("callsign", r.Callsign);
        if (r.Freq)
            p.ParamByName(QStringLiteral("freq"))->SetAsFloat(*r.Freq);
        else
            p.ParamByName(QStringLiteral("freq"))->Clear();
        text("mode", r.Mode);
        text("rst_s", r.RstS);
        text("rst_r", r.RstR);
        text("name", r.Name);
        text("qth", r.Qth);
        text("qsl_s", r.QslS);
        text("qsl_r", r.QslR);
        text("qsl_via", r.QslVia);
        text("iota", r.Iota);
        text("pwr", r.Pwr);
        text("loc", r.Loc);
        text("my_loc", r.MyLoc);
        text("award", r.Award);
        text("remarks", r.Remarks);
        text("band", r.Band);
        text("qslmsg", r.QslMsg);
        text("prop_mode", r.PropMode);
        text("satellite", r.Satellite);
        text("contestname", r.ContestName);
        text("stx", r.Stx);
        text("stx_string", r.StxString);
        text("srx", r.Srx);
        text("srx_string", r.SrxString);
        dmSqlQsl->ExecQslExport();
    }
    dmSqlQsl->CommitCommand();
}

// Checks the station call and the target file first, then fills the working table, writes the
// lines and, if asked, marks the QSOs as sent. The created and failed flags tell the closing steps
// what has to be undone or finished.
void TfrmExLabelPrint::btnExportClick()
{
    if (ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString()).isEmpty()) {
        MessageDlg(QStringLiteral("Info ..."), QStringLiteral("Your callsign is not set! Please set it in Preferences."),
                   mtInformation, mbOK, this);
        return;
    }
    const QString fileName = ui->edtFile->text();
    if (QFileInfo::exists(fileName)
        && MessageDlg(QStringLiteral("Question"), QStringLiteral("File already exists! Do you want to overvrite it?"),
                      mtConfirmation, mbYesNo, this)
               != mrYes)
        return;

    // Must come before the width is computed and the columns are written, as both use the loaded
    // flags.
    LoadFieldChoice();
    const int width = QsoBlockWidth();
    if (dmData->DebugLevel > 0)
        ConsoleWriteLine(QStringLiteral("Field count: ") + QString::number(width));
    // Normalised again because the edit may hold a stored text that was never left with the
    // cursor. The result lies between 1 and 100, so a line takes at least one QSO.
    const int perLabel = NormalizedPerLabel(ui->edtQSOsToLabel->text()).toInt();

    bool created = false;
    bool failed = false;
    // Holds until this method returns, so it spans the sent marks as well as the closing commit.
    const TJournalSkipScope skip(dmSqlQsl, dmLogUpload && dmLogUpload->KeepsOutOfJournal(QStringLiteral("IgnoreQSL")));
    try {
        dmData->CreateQSLExportTable();
        // Set once the table exists, so that a failed creation is not followed by an attempt to
        // drop it.
        created = true;
        FillQslExportTable();
        // Written under a temporary name: a failed export keeps the old file.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw EHavrikError(QStringLiteral("Can not create ") + fileName + QStringLiteral(": ") + file.errorString());
        TSQLQuery *q = dmSqlQsl->OpenQslExport();
        const bool mark = ui->chkMarkSent->isChecked();
        const QString today = dmUtils->IsoDateText(dmUtils->GetUtcDateTime().date());
        QString line;
        QString lineCall;
        int inLine = 0;
        bool open = false;
        // Completes the line to perLabel blocks, writes it and resets the state for the next
        // label. With 6 QSOs per label, a width of 5 and 4 QSOs in the line, two blocks of five
        // commas are added, giving 30 columns as in a full line.
        auto endLine = [&] {
            for (int k = inLine; k < perLabel; ++k)
                line += QString(width, QLatin1Char(','));
            line += QStringLiteral("\r\n");
            if (file.write(line.toUtf8()) < 0)
                throw EHavrikError(QStringLiteral("Can not write ") + fileName + QStringLiteral(": ") + file.errorString());
            line.clear();
            inLine = 0;
            open = false;
        };
        int nr = 0;
        q->First();
        while (!q->Eof()) {
            const QString call = FieldText(q, "callsign");
            if (mark) {
                QString qslS = FieldText(q, "qsl_s");
                // The leading S is taken off the code: "SB" becomes "B" and "SMD" becomes "MD". An
                // empty code becomes "B", and other codes pass unchanged.
                if (qslS.startsWith(QLatin1Char('S')))
                    qslS.remove(0, 1);
                else if (qslS.isEmpty())
                    qslS = QStringLiteral("B");
                dmSqlQsl->MarkLabelQslSent(qslS, today, int(q->FieldByName(QStringLiteral("id_havrik_main"))->AsLargeInt()));
            }
            // A line ends when the callsign changes or the label is full. Eight QSOs with one call
            // at 6 per label give a line of 6 and a line of 2 padded with four empty blocks. Only
            // neighbouring rows are compared, so grouping relies on the row order OpenQslExport
            // delivers.
            if (open && (call != lineCall || inLine >= perLabel))
                endLine();
            if (!open) {
                open = true;
                lineCall = call;
            }
            WriteQsoColumns(q, line);
            ++inLine;
            ui->lblProgress->setText(QStringLiteral("Exporting QSO nr. ") + QString::number(++nr));
            // The loop does not return to the event loop, so the label is painted at once to show
            // progress.
            ui->lblProgress->repaint();
            if (AfterLabelQso)
                AfterLabelQso(nr);
            q->Next();
        }
        // The loop closes a line when the next QSO arrives, so the last one is still pending here.
        // With no QSOs at all nothing is written and the file is empty.
        if (open)
            endLine();
        // Here the temporary file takes the place of the target. An exception before this point
        // destroys the QSaveFile uncommitted, which discards what was written.
        if (!file.commit())
            throw EHavrikError(QStringLiteral("Can not write ") + fileName + QStringLiteral(": ") + file.errorString());
    } catch (const std::exception &e) {
        failed = true;
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("QSL export error: ") + QString::fromUtf8(e.what()),
                   mtError, mbOK, this);
        dmSqlQsl->RollbackCommand();
    }
    // The closing steps run whatever happened above; each failure is told.
    auto step = [this](const std::function<void()> &work) {
        try {
            work();
        } catch (const std::exception &e) {
            MessageDlg(QStringLiteral("Error ..."), QStringLiteral("QSL export error: ") + QString::fromUtf8(e.what()),
                       mtError, mbOK, this);
        }
    };
    // The query reading the working table is closed first, before the commit and before the table
    // is dropped.
    step([] { dmSqlQsl->CloseList(); });
    // After a failure the rollback has already run, and nothing is left to commit.
    if (!failed)
        step([] { dmSqlQsl->CommitCommand(); });
    if (created)
        step([] { dmSqlQsl->DropQslExport(); });
    ui->lblProgress->setText(QStringLiteral("Complete!"));
    step([] { dmData->RunWorkingWindow(0); });
}
