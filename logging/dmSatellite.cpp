/*
 * Loads two text lists, satellites and propagation modes, from the per-user folder, fills combo
 * boxes from them and sends satellite status reports. A list line is known by the text before its
 * first bar, and both the combo selection and the report name rest on that rule. A report turns
 * the QSO's frequencies into bands, the bands into the form's satellite name, and the whole into a
 * URL that a worker thread requests. An empty URL means there is nothing to send and ends the path
 * before a thread is made.
 */
#include "logging/dmSatellite.h"

#include "core/TextHelpers.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/SatStatusReportThread.h"
#include "logging/frmNewQSO.h"
#include "platform/net/HttpClient.h"

#include <QComboBox>
#include <QFile>

#include <memory>

namespace {

const QString cAmsatSection = QStringLiteral("NewQSO");
const QString cAmsatHostKey = QStringLiteral("AMSATHost");
const QString cAmsatDefaultHost = QStringLiteral("https://www.amsat.org");

// Item 0 is the blank one, so list line n sits at index n + 1 and a freshly filled combo has
// nothing chosen. A null combo is ignored.
void FillCombo(QComboBox *combo, const QStringList &lines)
{
    if (!combo)
        return;
    combo->clear();
    combo->addItem(QString());
    combo->setCurrentIndex(0);
    combo->addItems(lines);
}

// Compares short names, not whole items: "AO-7" finds an item "AO-7|text". An empty short name
// selects the blank item 0, since its short name is empty too.
void SelectShortName(QComboBox *combo, const QString &shortName)
{
    if (!combo)
        return;
    for (int i = 0; i < combo->count(); ++i)
        if (TdmSatellite::GetSatShortName(combo->itemText(i)) == shortName) {
            combo->setCurrentIndex(i);
            return;
        }
}

// Without dmUtils the band is empty, which has no satellite letter and matches none of the band
// pairs in SatReportName.
QString BandOf(const QString &freq)
{
    return dmUtils ? dmUtils->BandFromFreq(freq) : QString();
}

QString HomeFolder()
{
    return dmData ? dmData->HomeDir : QString();
}

} // namespace

TdmSatellite::TdmSatellite(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("dmSatellite"));
    DataModuleCreate();
    // The hook captures this object, so it may be called only while the object lives; the
    // destructor takes it back.
    TfrmNewQSO::FillSatelliteCombos = [this](QComboBox *satellites, QComboBox *propagation) {
        SetListOfSatellites(satellites);
        SetListOfPropModes(propagation);
    };
}

TdmSatellite::~TdmSatellite()
{
    // Cleared first, so that the window can't call into a module whose lists are already gone.
    TfrmNewQSO::FillSatelliteCombos = nullptr;
    DataModuleDestroy();
}

void TdmSatellite::DataModuleCreate()
{
    LoadSatellites();
    LoadPropModes();
}

void TdmSatellite::DataModuleDestroy()
{
    SatelliteLines.clear();
    PropModeLines.clear();
}

QString TdmSatellite::SatelliteFile()
{
    // No separator is added, so the folder text has to end with its own.
    return HomeFolder() + QStringLiteral("sat_name.tab");
}

QString TdmSatellite::PropModeFile()
{
    return HomeFolder() + QStringLiteral("prop_mode.tab");
}

void TdmSatellite::LoadSatellites()
{
    SatelliteLines.clear();
    // Without dmData the folder would be empty and the name would point into the working
    // directory; the list stays empty instead.
    if (dmData)
        SatelliteLines = ReadTextFileLines(SatelliteFile());
}

void TdmSatellite::LoadPropModes()
{
    PropModeLines.clear();
    if (dmData)
        PropModeLines = ReadTextFileLines(PropModeFile());
}

void TdmSatellite::SetListOfSatellites(QComboBox *combo) const
{
    FillCombo(combo, SatelliteLines);
}

void TdmSatellite::SetListOfPropModes(QComboBox *combo) const
{
    FillCombo(combo, PropModeLines);
}

void TdmSatellite::SetSatellite(QComboBox *combo, const QString &shortName)
{
    SelectShortName(combo, shortName);
}

void TdmSatellite::SetPropMode(QComboBox *combo, const QString &shortName)
{
    SelectShortName(combo, shortName);
}

QString TdmSatellite::GetSatShortName(const QString &line)
{
    // "AO-7|text" gives "AO-7". A line without a bar gives the empty text, not the whole line, and
    // such a satellite is not reported.
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : line.left(bar);
}

QString TdmSatellite::GetPropShortName(const QString &line)
{
    return GetSatShortName(line);
}

QString TdmSatellite::GetPropModeLine(const QString &code) const
{
    // Every line begins with the empty text: no code, no line.
    if (code.isEmpty())
        return {};
    // A prefix test in file order: where several lines begin with the code, the first one in the
    // file is returned.
    for (const QString &line : PropModeLines)
        if (line.startsWith(code))
            return line;
    return {};
}

QString TdmSatellite::SatLetterOfBand(const QString &band)
{
    // Matched exactly, including case: "70CM" gives "U", "70cm" gives nothing. The names must
    // therefore be spelled as BandFromFreq returns them.
    static const QList<QPair<QString, QString>> letters = {
        {QStringLiteral("15M"), QStringLiteral("H")},    {QStringLiteral("10M"), QStringLiteral("A")},
        {QStringLiteral("2M"), QStringLiteral("V")},     {QStringLiteral("70CM"), QStringLiteral("U")},
        {QStringLiteral("23CM"), QStringLiteral("L")},   {QStringLiteral("13CM"), QStringLiteral("S")},
        {QStringLiteral("6CM"), QStringLiteral("C")},    {QStringLiteral("3CM"), QStringLiteral("X")},
        {QStringLiteral("1.25CM"), QStringLiteral("K")}, {QStringLiteral("6MM"), QStringLiteral("R")},
    };
    for (const auto &entry : letters)
        if (entry.first == band)
            return entry.second;
    return {};
}

QString TdmSatellite::BandToSatLetter(const QString &freq)
{
    return SatLetterOfBand(BandOf(freq));
}

QString TdmSatellite::GetSatMode(const QString &txFreq, const QString &rxFreq)
{
    // Transmit is the uplink and comes first: 70CM up and 2M down give "UV", the reverse gives
    // "VU". One band without a letter empties the whole mode.
    const QString up = BandToSatLetter(txFreq);
    const QString down = BandToSatLetter(rxFreq);
    if (up.isEmpty() || down.isEmpty())
        return {};
    return up + down;
}

QString TdmSatellite::SatPeriod(int minute)
{
    // The quarters include their upper bound: minute 15 is still "0", 16 is "1", 45 is "2" and 46
    // is "3".
    if (minute <= 15)
        return QStringLiteral("0");
    if (minute <= 30)
        return QStringLiteral("1");
    if (minute <= 45)
        return QStringLiteral("2");
    return QStringLiteral("3");
}

QString TdmSatellite::SatReportName(const QString &name, const QString &rxBand, const QString &txBand,
                                    const QString &mode)
{
    const QString m2 = QStringLiteral("2M");
    // The receive band is tested first: receiving on 10M while sending on 2M gives "[A]_AO-7".
    // Other band pairs keep the plain name, so the report still goes out.
    if (name == QLatin1String("AO-7")) {
        if (rxBand == QLatin1String("10M") && txBand == m2)
            return QStringLiteral("[A]_AO-7");
        if (rxBand == m2 && txBand == QLatin1String("70CM"))
            return QStringLiteral("[B]_AO-7");
        return name;
    }
    if (name == QLatin1String("PO-101"))
        return mode == QLatin1String("PACKET") ? QStringLiteral("PO-101[APRS]") : QStringLiteral("PO-101[FM]");
    if (name == QLatin1String("AO-92") || name == QLatin1String("AO-95")) {
        // The suffix names uplink, then downlink, while the test reads downlink first: sending on
        // 70CM and receiving on 2M adds "_U/v".
        if (rxBand == m2 && txBand == QLatin1String("70CM"))
            return name + QStringLiteral("_U/v");
        if (rxBand == m2 && txBand == QLatin1String("23CM"))
            return name + QStringLiteral("_L/v");
        return name;
    }
    if (name == QLatin1String("QO-100"))
        return QStringLiteral("QO-100_NB");
    return name;
}

QString TdmSatellite::SatStatusReportUrl(const QString &date, const QString &time, const QString &satellite,
                                         const QString &txFreq, const QString &rxFreq, const QString &mode) const
{
    // The parts are taken by position: year, month and day, then hour and minute. Seconds in the
    // time are allowed and unused.
    const QStringList day = date.split(QLatin1Char('-'));
    const QStringList clock = time.split(QLatin1Char(':'));
    // A report without its date or time would be a wrong one.
    if (day.size() < 3 || clock.size() < 2)
        return {};
    const QString call = ConfigIni ? ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString())
                                   : QString();
    const QString locator =
        ConfigIni ? ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("LOC"), QString()) : QString();
    // For the time "14:37" the hour sent is "14" and the period "2". A minute that isn't a number
    // counts as 0 and gives period "0".
    const QString period = SatPeriod(clock.at(1).trimmed().toInt());
    const QString name = SatReportName(GetSatShortName(satellite), BandOf(rxFreq), BandOf(txFreq), mode);
    if (name.isEmpty())
        return {};

    QString host = ConfigIni ? ConfigIni->ReadString(cAmsatSection, cAmsatHostKey, cAmsatDefaultHost).trimmed()
                             : cAmsatDefaultHost;
    // The path added below starts with a slash, so trailing ones go first to keep the joint
    // single.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    // A setting left blank or made of slashes alone is empty by now and falls back to the default
    // host.
    if (host.isEmpty())
        host = cAmsatDefaultHost;

    // Every value is encoded: the names come from a file the user may edit.
    auto item = [](const char *key, const QString &value) {
        return QLatin1Char('&') + QLatin1String(key) + QLatin1Char('=') + TdmUtils::UrlEncode(value);
    };
    // The fixed query already holds parameters, which is why each item can start with an
    // ampersand.
    return host + QStringLiteral("/status/submit.php?SatSubmit=yes&Confirm=yes") + item("SatName", name)
           + item("SatYear", day.at(0)) + item("SatMonth", day.at(1)) + item("SatDay", day.at(2))
           + item("SatHour", clock.at(0)) + item("SatPeriod", period) + item("SatCall", call)
           + item("SatReport", QStringLiteral("Heard")) + item("SatGridSquare", locator);
}

void TdmSatellite::SendSatStatusReport(const QString &date, const QString &time, const QString &satellite,
                                       const QString &txFreq, const QString &rxFreq, const QString &mode) const
{
    const QString url = SatStatusReportUrl(date, time, satellite, txFreq, rxFreq, mode);
    if (url.isEmpty())
        return;
    // The client is set up completely before it is moved into the worker, because this pointer is
    // null afterwards.
    auto client = std::make_unique<THttpClient>();
    TdmUtils::ApplyProxySettings(*client);
    client->Timeout = 15000;
    client->ConnectTimeout = 10000;
    const bool debug = dmData && dmData->DebugLevel > 0;
    auto *worker = new TSatStatusReportThread(std::move(client), url, debug);
    worker->start();
}
