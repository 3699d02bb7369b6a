// The cluster spot filter against a small log on SQLite, with the marker
// file and the band maps recorded: what is shown in which colours, what
// goes on to the band maps, the split, and the callsign alert.
#include "core/DebugLog.h"
#include "spots/SpotStore.h"
#include "spots/frmBandMap.h"
#include "spots/frmDXCluster.h"
#include "tests/spots/ClusterTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

namespace {

class TRecordingCluster : public TdmDXCluster
{
public:
    void AddToMarkerFile(const QString &call, quint32, const QString &, const QString &) override
    {
        std::lock_guard lock(Lock);
        Markers << call;
    }
    std::mutex Lock;
    QStringList Markers;
};

class TRecordingBandMap : public TfrmBandMap
{
public:
    void AddToBandMap(double freqKHz, const QString &call, const QString &mode, const QString &band,
                      const QString &split, double latitude, double longitude, quint32 textColor, quint32 backColor,
                      bool sent, bool lotw, bool eqsl) override
    {
        std::lock_guard lock(Lock);
        Spots << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                     .arg(freqKHz)
                     .arg(call, mode, band, split)
                     .arg(textColor, 0, 16)
                     .arg(backColor, 0, 16)
                     .arg(QString::number(lotw) + QString::number(eqsl) + QString::number(sent))
                     .arg(latitude != 0 && longitude != 0 ? QStringLiteral("placed") : QStringLiteral("nowhere"));
    }
    std::mutex Lock;
    QStringList Spots;
};

constexpr TColor NewCountry = 0x0000FF, NewBand = 0x00FF00, NewMode = 0xFF0000, NeedQSL = 0x00FFFF,
                 ClusterColor = 0x123456, LotwBack = 0xC0DCC0, EqslBack = 0xF0CAA6;

class SpotFilterTest : public TSpotJudgeModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        DebugLogStart();
        if (!StartJudgeModules([this] { return Recorder = new TRecordingCluster(); }))
            return;
        WriteHomeFile(QStringLiteral("lotw1.txt"), "K1ABC\n");
        WriteHomeFile(QStringLiteral("eqsl.txt"), "DL1ABC\nK1ABC\n");
        Dm->LoadLoTWUsers();
        Dm->LoadeQSLUsers();
        AddQso("DL1ABC", 230, "20M", "14.025", "CW", "Q");
        AddQso("K1XYZ", 291, "20M", "14.025", "CW");
        const std::pair<const char *, TColor> colours[] = {
            {"NewCountry", NewCountry}, {"NewBand", NewBand}, {"NewMode", NewMode}, {"NeedQSL", NeedQSL}};
        for (const auto &[key, colour] : colours)
            ConfigIni->WriteInteger(QStringLiteral("DXCluster"), QString::fromLatin1(key), int(colour));
        ConfigIni->WriteInteger(QStringLiteral("BandMap"), QStringLiteral("ClusterColor"), int(ClusterColor));
        Window = std::make_unique<TfrmDXCluster>();
        BandMap = std::make_unique<TRecordingBandMap>();
        frmBandMap = BandMap.get();
        BandMap->show();
        SpotStore.Clear();
    }
    void TearDown() override
    {
        SpotStore.Clear();
        frmBandMap = nullptr;
        BandMap.reset();
        Window.reset();
        StopJudgeModules();
        DebugLogEnd();
    }

    // "shown" or "hidden", the text colour's name, then M (marker file),
    // B (text band map) and S (spot store) for the feeds that got the spot.
    QString Judge(const QString &line)
    {
        Recorder->Markers.clear();
        BandMap->Spots.clear();
        SpotStore.Clear();
        TColor text = 0, back = 0;
        QString country;
        const bool shown = Window->ShowSpot(line, text, country, back);
        LastBack = back;
        LastCountry = country;
        const std::pair<TColor, const char *> names[] = {{clWindowText, "text"}, {NewCountry, "new"}, {NewBand, "band"},
                                                         {NewMode, "mode"},     {NeedQSL, "qsl"}};
        QString colour = QString::number(text, 16);
        for (const auto &[value, name] : names)
            if (value == text)
                colour = QString::fromLatin1(name);
        return (shown ? QStringLiteral("shown ") : QStringLiteral("hidden ")) + colour + QLatin1Char(' ')
               + (Recorder->Markers.isEmpty() ? QLatin1Char('-') : QLatin1Char('M'))
               + (BandMap->Spots.isEmpty() ? QLatin1Char('-') : QLatin1Char('B'))
               + (StoreLines().isEmpty() ? QLatin1Char('-') : QLatin1Char('S'));
    }
    // "Section/Key=value" pairs separated by "|", written and read in.
    QStringList Apply(const QString &settings)
    {
        QStringList keys;
        for (const QString &pair : settings.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            const QString path = pair.section(QLatin1Char('='), 0, 0);
            ConfigIni->WriteString(path.section(QLatin1Char('/'), 0, 0), path.section(QLatin1Char('/'), 1),
                                   pair.section(QLatin1Char('='), 1));
            keys << path;
        }
        Window->LoadSettings();
        return keys;
    }
    void Forget(const QStringList &keys)
    {
        for (const QString &path : keys)
            ConfigIni->DeleteKey(path.section(QLatin1Char('/'), 0, 0), path.section(QLatin1Char('/'), 1));
        Window->LoadSettings();
    }

    TRecordingCluster *Recorder = nullptr;
    std::unique_ptr<TfrmDXCluster> Window;
    std::unique_ptr<TRecordingBandMap> BandMap;
    // The spot store's entries.
    static QStringList StoreLines()
    {
        QStringList lines;
        for (const TSpotCandidate &s : SpotStore.Entries())
            lines << QStringLiteral("%1|%2|%3|%4|%5|kind %6").arg(s.FreqKHz).arg(s.Call, s.Mode, s.Band, s.Info).arg(s.Kind);
        return lines;
    }
    TColor LastBack = 0;
    QString LastCountry;
};

TEST_F(SpotFilterTest, SettingsDecideWhatIsShownAndWhatReachesTheBandMaps)
{
    const QString k20cw = QStringLiteral("DX de XX9XX: 14025.0 K1ABC cq 1234Z");
    const QString ok20cw = QStringLiteral("DX de XX9XX: 14025.0 OK1ABC cq 1234Z");
    const struct
    {
        const char *Settings;
        QString Line;
        const char *Expected;
    } cases[] = {
        // The status colours: QSL needed, new mode, new band, new country, confirmed, unknown.
        {"", k20cw, "shown qsl MBS"},
        {"", QStringLiteral("DX de XX9XX: 14200.0 K1ABC cq 1234Z"), "shown mode MBS"},
        {"", QStringLiteral("DX de XX9XX: 7025.0 K1ABC cq 1234Z"), "shown band MBS"},
        {"", ok20cw, "shown new MBS"},
        {"", QStringLiteral("DX de XX9XX: 14025.0 DL1ABC cq 1234Z"), "shown text MBS"},
        {"", QStringLiteral("DX de XX9XX: 14025.0 QQ1QQQ cq 1234Z"), "shown text MBS"},
        // Frequencies that are no spot. A spot hidden before its status
        // counts keeps the window-text colour.
        {"", QStringLiteral("DX de XX9XX: 99999.0 K1ABC cq 1234Z"), "hidden text ---"},
        {"", QStringLiteral("DX de XX9XX: abc K1ABC cq 1234Z"), "hidden text ---"},
        // A decimal comma is read as a point.
        {"", QStringLiteral("DX de XX9XX: 14025,0 K1ABC cq 1234Z"), "shown qsl MBS"},
        // The per-band key, a band name with a point looked up without it.
        {"DXCluster/Show20M=0", k20cw, "hidden text ---"},
        {"DXCluster/Show20M=0", QStringLiteral("DX de XX9XX: 7025.0 K1ABC cq 1234Z"), "shown band MBS"},
        {"DXCluster/Show125M=0", QStringLiteral("DX de XX9XX: 222100.0 K1ABC cq 1234Z"), "hidden text ---"},
        {"DXCluster/Show1.25M=0", QStringLiteral("DX de XX9XX: 222100.0 K1ABC cq 1234Z"), "shown band MBS"},
        // The mode switches; the data segment takes the rig's data mode.
        {"DXCluster/CW=0", k20cw, "hidden text ---"},
        {"DXCluster/CW=0", QStringLiteral("DX de XX9XX: 14200.0 K1ABC cq 1234Z"), "shown mode MBS"},
        {"DXCluster/SSB=0", QStringLiteral("DX de XX9XX: 14200.0 K1ABC cq 1234Z"), "hidden text ---"},
        {"DXCluster/DATA=0", QStringLiteral("DX de XX9XX: 14085.0 K1ABC cq 1234Z"), "hidden text ---"},
        {"DXCluster/DATA=0|TRX/RigInUse_win=2|Band2/Datamode=FT8", QStringLiteral("DX de XX9XX: 14085.0 K1ABC cq 1234Z"),
         "hidden text ---"},
        {"DXCluster/DATA=0", k20cw, "shown qsl MBS"},
        // Continents keep spots off the band maps only, unless an IOTA reference is named.
        {"BandMap/wEU=0", ok20cw, "shown new M--"},
        {"BandMap/wEU=0", QStringLiteral("DX de XX9XX: 14025.0 OK1ABC EU-001 1234Z"), "shown new MBS"},
        {"BandMap/wEU=0|BandMap/wIOTA=0", QStringLiteral("DX de XX9XX: 14025.0 OK1ABC EU-001 1234Z"), "shown new M--"},
        {"BandMap/wNA=0", ok20cw, "shown new MBS"},
        // The ignore list names whole prefixes: OK does not ignore K.
        {"BandMap/iDXCC=OK", k20cw, "shown qsl MBS"},
        {"BandMap/iDXCC=OK;K", k20cw, "shown qsl M--"},
        {"BandMap/iDXCC=DL ; K ", k20cw, "shown qsl M--"},
        {"BandMap/iDXCC=OK", QStringLiteral("DX de XX9XX: 14025.0 DL2ABC cq 1234Z"), "shown text MBS"},
        {"BandMap/iDXCC=OK;", QStringLiteral("DX de XX9XX: 14025.0 QQ1QQQ cq 1234Z"), "shown text MBS"},
        // NotShow hides statuses 1 to 4 of a listed prefix; the marker file gets them still.
        {"DXCluster/NotShow=F;OK G", ok20cw, "hidden new M--"},
        {"DXCluster/NotShow=\"O K\" G", ok20cw, "shown new MBS"},
        {"DXCluster/NotShow=DL", QStringLiteral("DX de XX9XX: 14025.0 DL1ABC cq 1234Z"), "shown text MBS"},
        // A band's start frequency as the node writes it stays off the band maps.
        {"", QStringLiteral("DX de XX9XX: 14000.0 K1ABC cq 1234Z"), "shown qsl M--"},
        {"BandMap/IgnoreBandFreq=0", QStringLiteral("DX de XX9XX: 14000.0 K1ABC cq 1234Z"), "shown qsl MBS"},
        // Only ShowFrom 0 writes the marker file.
        {"xplanet/ShowFrom=1", k20cw, "shown qsl -BS"},
    };
    for (const auto &c : cases) {
        const QStringList keys = Apply(QString::fromUtf8(c.Settings));
        EXPECT_EQ(Judge(c.Line).toStdString(), c.Expected) << c.Settings << " " << c.Line.toStdString();
        Forget(keys);
    }
}

TEST_F(SpotFilterTest, BandMapsGetTheSpotWithItsSplitColoursAndMemberships)
{
    Window->LoadSettings();
    ASSERT_EQ(Judge(QStringLiteral("DX de XX9XX: 14025,0 K1ABC UP 2 tnx 1234Z")), QStringLiteral("shown qsl MBS"));
    EXPECT_EQ(BandMap->Spots, QStringList{QStringLiteral("14025|K1ABC|CW|20M|UP 2|123456|c0dcc0|110|placed")});
    EXPECT_EQ(StoreLines(), QStringList{QStringLiteral("14025|K1ABC|CW|20M|UP 2|kind 1")});
    EXPECT_EQ(LastCountry, QStringLiteral("United States"));

    const QStringList keys = Apply(QStringLiteral("BandMap/UseDXCColors=1"));
    Judge(QStringLiteral("DX de XX9XX: 14025.0 K1ABC cq 1234Z"));
    EXPECT_EQ(BandMap->Spots.value(0).section(QLatin1Char('|'), 5, 5), QString::number(NeedQSL, 16));
    Forget(keys);

    // A hidden band map gets nothing; the spot store still does.
    BandMap->hide();
    EXPECT_EQ(Judge(QStringLiteral("DX de XX9XX: 14025.0 K1ABC cq 1234Z")), QStringLiteral("shown qsl M-S"));
}

TEST_F(SpotFilterTest, BackgroundMarksLoTWOverEQslUsers)
{
    const struct
    {
        const char *Settings, *Call;
        TColor Back;
    } cases[] = {
        {"", "K1ABC", LotwBack}, // both: LoTW wins
        {"", "DL1ABC", EqslBack},
        {"", "OK1ABC", clWindow},
        {"LoTW/UseBackColor=0", "K1ABC", EqslBack},
        {"LoTW/UseBackColor=0|LoTW/eUseBackColor=0", "K1ABC", clWindow},
        {"LoTW/BckColor=255", "K1ABC", 255},
    };
    for (const auto &c : cases) {
        const QStringList keys = Apply(QString::fromLatin1(c.Settings));
        Judge(QStringLiteral("DX de XX9XX: 14025.0 %1 cq 1234Z").arg(QString::fromLatin1(c.Call)));
        EXPECT_EQ(LastBack, c.Back) << c.Settings << " " << c.Call;
        Forget(keys);
    }
}

TEST(SpotSplitTest, TheSplitIsReadFromTheComment)
{
    const std::pair<const char *, const char *> cases[] = {
        {"UP 5", "UP 5"},
        {"QSX 14.030 UP 2", "QSX 14.030"},
        {"up 5", ""},
        {"pse DOWN 1.5 tnx", "DOWN 1.5"},
        {"UP 2 DOWN 3", "DOWN 3"},
        {"UP5K", "UP5"},
        {"UP 1234567890123", "UP 1234567890"},
        {"cq test", ""},
    };
    for (const auto &[comment, split] : cases)
        EXPECT_EQ(TfrmDXCluster::GetSplit(QString::fromLatin1(comment)), QString::fromLatin1(split)) << comment;
}

// Waits for the helper's list of arguments, one per line.
QStringList WaitForArguments(const QString &file)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(file) && t.elapsed() < 10000)
        QThread::msleep(10);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(SpotFilterTest, TheAlertCommandGetsTheSpotInItsArgumentsWithoutAShell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A "$MODE" in the program's name is no placeholder.
    const QString helper = dir.filePath(QStringLiteral("alert$MODE"));
    const QString out = dir.filePath(QStringLiteral("args"));
    {
        QFile f(helper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n").arg(out).toUtf8());
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    ConfigIni->WriteString(QStringLiteral("DXCluster"), QStringLiteral("AlertCmd_win"),
                           QLatin1Char('"') + helper + QStringLiteral("\" $callsign band=$BAND \"$MSG\" $Freq"));
    UserData.AddCallAlert(QStringLiteral("K1ABC"), QString(), QString());
    Window->CallAlertEnabled = true;
    Window->TelnetConnected = true;
    Window->LoadSettings();
    ASSERT_EQ(Judge(QStringLiteral("DX de XX9XX: 14025.0 K1ABC up 2; $(id) `id` 1234Z")), QStringLiteral("shown qsl MBS"));
    EXPECT_EQ(WaitForArguments(out),
              (QStringList{QStringLiteral("K1ABC"), QStringLiteral("band=20M"), QStringLiteral("up 2; $(id) `id`"),
                           QStringLiteral("14.025")}));

    // Without a command, and with one naming no program, nothing starts and
    // nothing goes wrong.
    for (const QString &command : {QString(), QStringLiteral("/no/such/alert $callsign")}) {
        ConfigIni->WriteString(QStringLiteral("DXCluster"), QStringLiteral("AlertCmd_win"), command);
        EXPECT_EQ(Judge(QStringLiteral("DX de XX9XX: 14025.0 K1ABC cq 1234Z")), QStringLiteral("shown qsl MBS"));
    }
    EXPECT_FALSE(DebugLogLines(QStringLiteral("DXC")).join(QLatin1Char('\n')).contains(QLatin1String("call alert")));
}

TEST_F(SpotFilterTest, AlertFailuresCostTheAlertOnlyAndWebSpotsRaiseNone)
{
    UserData.AddCallAlert(QStringLiteral("(K1"), QString(), QString());
    ConfigIni->WriteBool(QStringLiteral("DxCluster"), QStringLiteral("AlertRegExp"), true);
    Window->CallAlertEnabled = true;
    Window->LoadSettings();
    const auto alertEntries = [&] {
        int n = 0;
        for (const QString &l : DebugLogLines(QStringLiteral("DXC")))
            n += l.startsWith(QLatin1String("EXCEPTION")) && l.contains(QLatin1String(" | while: call alert K1ABC"));
        return n;
    };
    // Telnet down, as for web spots: the alert list is not even asked.
    Window->TelnetConnected = false;
    EXPECT_EQ(Judge(QStringLiteral("DX de XX9XX: 14025.0 K1ABC cq 1234Z")), QStringLiteral("shown qsl MBS"));
    EXPECT_EQ(alertEntries(), 0);
    // Telnet up: the rejected pattern is logged once and the spot keeps its result.
    Window->TelnetConnected = true;
    EXPECT_EQ(Judge(QStringLiteral("DX de XX9XX: 14025.0 K1ABC cq 1234Z")), QStringLiteral("shown qsl MBS"));
    EXPECT_EQ(alertEntries(), 1);
    // The alert item off: nothing asked either.
    Window->CallAlertEnabled = false;
    Judge(QStringLiteral("DX de XX9XX: 14025.0 K1ABC cq 1234Z"));
    EXPECT_EQ(alertEntries(), 1);
}

} // namespace
