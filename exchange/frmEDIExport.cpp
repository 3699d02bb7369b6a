/*
 * Turns the filtered log into an EDI contest file in REG1TEST form and keeps the window's entries
 * in the ini file between sessions. An export first gathers the station data, then makes one pass
 * over the QSOs, oldest first, and only then builds the file, because the header needs totals that
 * are known after the last QSO. A TPass object carries those totals and the finished record lines
 * from the pass to the header. Points are the distance between the two locators, so a QSO without
 * a locator is left out, and one whose distance is not a whole number ends the pass.
 */
#include "exchange/frmEDIExport.h"

#include "ui_frmEDIExport.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlRef.h"
#include "exchange/ContestExportCommon.h"
#include "statistics/AwardStat.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"

#include <QFileDialog>
#include <QRegularExpressionValidator>
#include <QShowEvent>

namespace {

const QString cSection = QStringLiteral("EdiExport");

// Every log value used in the export is read through here, so each one goes through OneLineField
// before it is joined into a semicolon-separated record.
QString Column(const TSQLQuery *query, const char *name)
{
    return OneLineField(query->FieldByName(QLatin1String(name))->AsString());
}

// "yyyy-mm-dd" as "yyyymmdd".
QString DateDigits(const QString &date) { return QString(date).remove(QLatin1Char('-')); }

} // namespace

TfrmEDIExport::TfrmEDIExport(QWidget *owner) : TContestExportDialog(owner), ui(std::make_unique<Ui::TfrmEDIExport>())
{
    ui->setupUi(this);
    dlgSave = NewContestSaveDialog(this, QStringLiteral("dlgSave"), QStringLiteral("EDI file (*.edi)"),
                                   QStringLiteral("edi"));
    // The pattern also matches empty text, so these three fields may stay blank.
    for (QLineEdit *edit : {ui->edtTxPower, ui->edtAntennaHeightGroundLevel, ui->edtAntennaHeightSeaLevel})
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    // The handler is captured by value because the connection outlives this constructor. An
    // exception must not escape from a slot into Qt's event loop, so the handlers that do real
    // work run inside RunGuarded.
    auto guarded = [this](QAbstractButton *button, std::function<void()> handler) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { RunGuarded(this, handler); });
    };
    guarded(ui->btnBrowse, [this] { btnBrowseClick(); });
    guarded(ui->btnExport, [this] { btnExportClick(); });
    guarded(ui->btnResultFile, [this] { btnResultFileClick(); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
}

// Defined here and not in the header, because unique_ptr needs the complete Ui class to delete it
// and the header only forward-declares that class.
TfrmEDIExport::~TfrmEDIExport() = default;

// ---------------------------------------------------------------- tables

QString TfrmEDIExport::EdiModeCode(const QString &mode) const
{
    // The lookup is exact and case-sensitive, and it wins over the "Digital Modes" text: CW gives
    // 2 even if the user also lists it there.
    static const QHash<QString, QString> codes{
        {QStringLiteral("SSB"), QStringLiteral("1")}, {QStringLiteral("CW"), QStringLiteral("2")},
        {QStringLiteral("AM"), QStringLiteral("5")},  {QStringLiteral("FM"), QStringLiteral("6")},
        {QStringLiteral("RTTY"), QStringLiteral("7")}, {QStringLiteral("SSTV"), QStringLiteral("8")},
        {QStringLiteral("ATV"), QStringLiteral("9")}};
    if (const auto it = codes.constFind(mode); it != codes.constEnd())
        return *it;
    // A plain case-sensitive substring test, so the user may separate the modes in any way: with
    // "FT8, FT4" in the box, FT4 gives 7. The empty check is needed because contains() is true for
    // an empty string, which would turn a QSO without a mode into a data QSO.
    if (!mode.isEmpty() && ui->edtDigitalModes->text().contains(mode))
        return QStringLiteral("7");
    // Reached by an empty mode and by any mode found in neither place.
    return QStringLiteral("0");
}

QString TfrmEDIExport::EdiBandName(const QString &band)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("6M"), QStringLiteral("50 MHz")},     {QStringLiteral("4M"), QStringLiteral("70 MHz")},
        {QStringLiteral("2M"), QStringLiteral("145 MHz")},    {QStringLiteral("70CM"), QStringLiteral("435 MHz")},
        {QStringLiteral("23CM"), QStringLiteral("1,3 GHz")},  {QStringLiteral("13CM"), QStringLiteral("2,3 GHz")},
        {QStringLiteral("9CM"), QStringLiteral("3,4 GHz")},   {QStringLiteral("6CM"), QStringLiteral("5,7 GHz")},
        {QStringLiteral("3CM"), QStringLiteral("10 GHz")},    {QStringLiteral("1.25CM"), QStringLiteral("24 GHz")}};
    // The keys are upper case and matched exactly. An unknown band gives an empty string, which
    // leaves the PBand line without a value.
    return names.value(band);
}

// ---------------------------------------------------------------- window

void TfrmEDIExport::FormShow()
{
    // Stays hidden until an export has run to its end, since there is no result to open before
    // that.
    ui->btnResultFile->setVisible(false);
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    ui->lblError->setVisible(false);
    ui->lblDone->setVisible(false);
    if (ConfigIni) {
        // A missing key reads as empty text. The key names must stay the same as those in
        // SaveSettings, or an entry is no longer restored.
        auto read = [](const char *key) { return ConfigIni->ReadString(cSection, QLatin1String(key), QString()); };
        ui->edtFileName->setText(read("FileName"));
        ui->edtContestName->setText(read("ContestName"));
        ui->edtTxEquipment->setText(read("TxEquipment"));
        ui->edtTxPower->setText(read("TxPower"));
        ui->edtDigitalModes->setText(read("DigitalModes"));
        ui->edtRxEquipment->setText(read("RxEquipment"));
        ui->edtAntenna->setText(read("Antenna"));
        ui->edtAntennaHeightGroundLevel->setText(read("AntennaHeightGroundLevel"));
        ui->edtAntennaHeightSeaLevel->setText(read("AntennaHeightSeaLevel"));
    }
    // Must follow the restore of the file name, because the start folder is derived from it.
    dlgSave->setDirectory(ExportStartFolder(ui->edtFileName->text()));
}

void TfrmEDIExport::FormClose()
{
    // Settings are also saved at the start of an export; this call catches edits made without
    // exporting.
    SaveSettings();
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

void TfrmEDIExport::SaveSettings()
{
    if (!ConfigIni)
        return;
    auto write = [](const char *key, const QLineEdit *edit) {
        ConfigIni->WriteString(cSection, QLatin1String(key), edit->text());
    };
    write("FileName", ui->edtFileName);
    write("ContestName", ui->edtContestName);
    write("TxEquipment", ui->edtTxEquipment);
    write("TxPower", ui->edtTxPower);
    write("DigitalModes", ui->edtDigitalModes);
    write("RxEquipment", ui->edtRxEquipment);
    write("Antenna", ui->edtAntenna);
    write("AntennaHeightGroundLevel", ui->edtAntennaHeightGroundLevel);
    write("AntennaHeightSeaLevel", ui->edtAntennaHeightSeaLevel);
}

void TfrmEDIExport::btnBrowseClick()
{
    const QString file = RunSaveDialog(dlgSave);
    // An empty result leaves the path already entered untouched.
    if (!file.isEmpty())
        ui->edtFileName->setText(file);
}

void TfrmEDIExport::btnResultFileClick()
{
    dmUtils->OpenInTextEditor(ui->edtFileName->text());
}

// ---------------------------------------------------------------- export

TfrmEDIExport::TStation TfrmEDIExport::ReadStation(const QDate &date) const
{
    auto read = [](const char *key) {
        return OneLineField(ConfigIni->ReadString(QStringLiteral("Station"), QLatin1String(key), QString()));
    };
    TStation s;
    s.Call = read("Call");
    // IdCountry returns the country number and fills the other arguments, which are not needed
    // here. Without the country data or a matching reference row, Country stays empty and the
    // RCoun line has no value.
    if (dmDXCC) {
        QString prefix, cont, country, waz, offset, itu, lat, longit;
        const int adif = dmDXCC->IdCountry(s.Call, date, prefix, cont, country, waz, offset, itu, lat, longit);
        TDxccRefRow row;
        if (dmSqlRef && dmSqlRef->GetDxccRefRow(adif, row))
            s.Country = row.name;
    }
    s.Locator = read("LOC");
    // A four-character locator names a whole square. Adding LL picks a subsquare near its middle,
    // so JO62 becomes JO62LL and distances are measured from about the centre.
    if (s.Locator.size() == 4)
        s.Locator += QStringLiteral("LL");
    s.Name = read("Name");
    s.Address = read("MailingAddress");
    s.ZipCity = read("ZipCity");
    s.Email = read("Email");
    s.Club = read("Club");
    return s;
}

void TfrmEDIExport::btnExportClick()
{
    if (Busy())
        return;
    // Done before the checks below, so the entries are kept even when the export is refused.
    SaveSettings();
    const QDate date = dmUtils->GetUtcDateTime().date();
    const TStation station = ReadStation(date);
    TSQLQuery *list = dmData->qHAVRIK;
    // The band is taken from the current row of the log window's query, and it is this value that
    // ends up in the PBand line.
    const QString band = list->Active() && !list->IsEmpty() ? Column(list, "band") : QString();
    if (!dmData->IsFilter || band.isEmpty()) {
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("You must filter a single band to export!"), mtError,
                   mbOK, this);
        return;
    }
    const QString fileName = ui->edtFileName->text();
    if (!ConfirmExportTarget(fileName, this))
        return;
    ui->pbExport->setValue(0);
    ui->lblDone->setVisible(false);
    ui->pbExport->setVisible(true);

    // Lives until the function returns, so it spans both the pass and the writing of the file. The
    // early returns above happen before it exists.
    const TBusy busy(*this);

    // Declared outside the try block so that what was collected is still there for the file and
    // the result line if the pass throws.
    TPass pass;
    try {
        ExportPass(pass, station, date);
    } catch (const std::exception &e) {
        ShowExportError(QString::fromUtf8(e.what()), this);
    }
    ui->lblDone->setVisible(true);
    // The exception is caught above, so the list opened by ExportPass is closed after a failed
    // pass as well.
    dmSqlImpExp->CloseList();

    try {
        WriteExportLines(fileName, FileLines(pass, station, band));
    } catch (const std::exception &e) {
        ShowExportError(QString::fromUtf8(e.what()), this);
    }

    // With 50 QSOs read and 3 lacking a report or locator, Written is 47 and the line says 3 of 50
    // were ignored. A QSO that stopped the pass counts here too, as it was processed but not
    // written.
    const int skipped = pass.Processed - pass.Written;
    if (skipped > 0)
        ShowResultLine(ui->lblError,
                       QStringLiteral("%1 of %2 entries were ignored! Please check log entries.")
                           .arg(skipped)
                           .arg(pass.Processed),
                       true);
    else
        ShowResultLine(ui->lblError, QString::number(pass.Processed) + QStringLiteral(" entries were exported."),
                       false);
    ui->btnResultFile->setVisible(true);
}

void TfrmEDIExport::ExportPass(TPass &pass, const TStation &station, const QDate &date)
{
    // The filter's own parts over the log view, oldest first.
    TSQLQuery *qsos = dmSqlImpExp->OpenByQsoDate(dmData->FilterWhere, dmData->FilterGroupBy);
    qsos->FetchMore(-1);
    // The row count is read after the fetch because it sets the range of the bar. The minimum of 1
    // matters for an empty list: a QProgressBar with a range of 0 to 0 shows an endless busy
    // animation.
    ui->pbExport->setMaximum(qMax(int(qsos->RecordCount()), 1));
    const QString home = dmUtils->CompleteLocator(station.Locator);
    const bool serials = ui->chcSerialNr->isChecked();
    for (qsos->First(); !qsos->Eof(); qsos->Next()) {
        ++pass.Processed;
        const QString locator = Column(qsos, "srx_string").toUpper();
        // Both reports and the locator are always required, the two serial numbers only when the
        // serial box is ticked.
        if (Column(qsos, "rst_s").isEmpty() || Column(qsos, "rst_r").isEmpty() ||
            (serials && (Column(qsos, "stx").isEmpty() || Column(qsos, "srx").isEmpty())) || locator.isEmpty()) {
            // Skipped rows move the bar too, because its maximum counts all rows.
            ui->pbExport->setValue(ui->pbExport->value() + 1);
            continue;
        }
        const QString call = Column(qsos, "callsign");
        // Same filling as for the own station, so the distance is measured between two full
        // locators. The completed form is also what goes into the record.
        const QString worked = locator.size() == 4 ? locator + QStringLiteral("LL") : locator;
        QString distance, azimuth;
        dmUtils->LocatorDistanceAzimuth(home, worked, distance, azimuth);
        bool ok = false;
        // ok is false for empty text and for anything that is not a whole number.
        const qint64 points = distance.toLongLong(&ok);
        // Before it counts as written: the header counts the records alone.
        if (!ok)
            throw EHavrikError(QStringLiteral("No distance from %1 to the locator \"%2\" of %3")
                                   .arg(station.Locator, worked, call));
        const QString day = DateDigits(Column(qsos, "qsodate"));
        ++pass.Written;
        // First and last date rely on the rows arriving in date order; no dates are compared.
        if (pass.FirstDate.isEmpty())
            pass.FirstDate = day;
        pass.LastDate = day;
        pass.Points += points;
        // Strictly greater, so the earliest of several equally long QSOs is kept, and a distance
        // of 0 never fills in the longest call.
        if (points > pass.Longest) {
            pass.Longest = points;
            pass.LongestCall = call;
            pass.LongestLocator = worked;
        }

        QString newSquare, newDxcc, dupe;
        // Squares are compared by their first four characters: JO62QM and JO62LL are both JO62,
        // and only the first of them gets the N.
        const QString square = worked.left(4);
        if (!pass.Squares.contains(square, Qt::CaseInsensitive)) {
            pass.Squares << square;
            newSquare = QStringLiteral("N");
        }
        QString prefix, cont, country, waz, offset, itu, lat, longit;
        // Without the country data adif is 0, and the test below then also keeps PfxFromAdif from
        // being called through a null pointer.
        const int adif = dmDXCC ? dmDXCC->IdCountry(call, date, prefix, cont, country, waz, offset, itu, lat, longit)
                                : 0;
        // An unresolved call is no country of its own.
        const QString dxcc = adif > 0 ? dmDXCC->PfxFromAdif(adif) : QString();
        if (!dxcc.isEmpty() && !pass.Prefixes.contains(dxcc, Qt::CaseInsensitive)) {
            pass.Prefixes << dxcc;
            newDxcc = QStringLiteral("N");
        }
        // The call alone decides, ignoring case; the first QSO with it stays unmarked and later
        // ones get the D.
        if (pass.Calls.contains(call, Qt::CaseInsensitive))
            dupe = QStringLiteral("D");
        else
            pass.Calls << call;
        const QString op = Column(qsos, "operator");
        if (!op.isEmpty() && !pass.Operators.contains(op, Qt::CaseInsensitive))
            pass.Operators << op;

        // The position gives each of the 15 fields its meaning, so the two empty strings must stay
        // to keep the later ones in place. The date drops its century, 20240518 becoming 240518,
        // and a time of 12:34 becomes 1234.
        const QStringList fields{day.right(6),
                                 Column(qsos, "time_on").remove(QLatin1Char(':')),
                                 call,
                                 EdiModeCode(Column(qsos, "mode")),
                                 Column(qsos, "rst_s"),
                                 Column(qsos, "stx"),
                                 Column(qsos, "rst_r"),
                                 Column(qsos, "srx"),
                                 QString(),
                                 worked,
                                 QString::number(points),
                                 QString(),
                                 newSquare,
                                 newDxcc,
                                 dupe};
        pass.Records << fields.join(QLatin1Char(';'));
        ui->pbExport->setValue(ui->pbExport->value() + 1);
        // Paints at once, since the loop does not return to the event loop between rows.
        ui->pbExport->repaint();
    }
}

QStringList TfrmEDIExport::FileLines(const TPass &pass, const TStation &station, const QString &band) const
{
    const QString locator = station.Locator.toUpper();
    QStringList l;
    // The totals come straight from the pass. With 40 QSOs, 9000 points and 12 squares, the lines
    // read CQSOs=40;1, CQSOP=9000, CWWLs=12;0;1 and CToSc=9000: squares and countries are reported
    // but add nothing to the claimed score. The number in the QSORecords line matches the records
    // after it, because Written and Records grow together.
    l << QStringLiteral("[REG1TEST;1]") << QStringLiteral("TName=") + ui->edtContestName->text()
      << QStringLiteral("TDate=") + pass.FirstDate + QLatin1Char(';') + pass.LastDate
      << QStringLiteral("PCall=") + station.Call << QStringLiteral("PWWLo=") + locator
      << QStringLiteral("PExch=") + locator << QStringLiteral("PAdr1=") + station.Address
      << QStringLiteral("PAdr2=") + station.ZipCity << QStringLiteral("PSect=Single")
      << QStringLiteral("PBand=") + EdiBandName(band) << QStringLiteral("PClub=") + station.Club
      << QStringLiteral("RName=") + station.Name;
    // The station's own call stands as RCall only when no exported QSO names an operator;
    // otherwise the distinct operators are listed in MOpe1.
    if (pass.Operators.isEmpty())
        l << QStringLiteral("RCall=") + station.Call;
    l << QStringLiteral("RAdr1=") + station.Address << QStringLiteral("RAdr2=") + station.ZipCity
      << QStringLiteral("RPoCo=") << QStringLiteral("RCity=") << QStringLiteral("RCoun=") + station.Country
      << QStringLiteral("RPhon=") << QStringLiteral("RHBBS=") + station.Email
      << QStringLiteral("MOpe1=") + pass.Operators.join(QLatin1Char(';')) << QStringLiteral("MOpe2=")
      << QStringLiteral("STXEq=") + ui->edtTxEquipment->text() << QStringLiteral("SPowe=") + ui->edtTxPower->text()
      << QStringLiteral("SRXEq=") + ui->edtRxEquipment->text() << QStringLiteral("SAnte=") + ui->edtAntenna->text()
      << QStringLiteral("SAntH=") + ui->edtAntennaHeightGroundLevel->text() + QLatin1Char(';') +
             ui->edtAntennaHeightSeaLevel->text()
      << QStringLiteral("CQSOs=%1;1").arg(pass.Written) << QStringLiteral("CQSOP=%1").arg(pass.Points)
      << QStringLiteral("CWWLs=%1;0;1").arg(pass.Squares.size()) << QStringLiteral("CWWLB=0")
      << QStringLiteral("CExcs=0;0;1") << QStringLiteral("CExcB=0")
      << QStringLiteral("CDXCs=%1;0;1").arg(pass.Prefixes.size()) << QStringLiteral("CDXCB=0")
      << QStringLiteral("CToSc=%1").arg(pass.Points)
      << QStringLiteral("CODXC=") + pass.LongestCall + QLatin1Char(';') + pass.LongestLocator + QLatin1Char(';') +
             QString::number(pass.Longest)
      << QStringLiteral("[Remarks]") << QStringLiteral("[QSORecords;%1]").arg(pass.Written) << pass.Records
      << QStringLiteral("[END; HAVRIK ") + dmData->ProgramVersion + QLatin1Char(']');
    return l;
}
