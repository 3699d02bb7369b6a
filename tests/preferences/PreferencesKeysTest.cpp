// OK writes exactly the keys of the pages' tables, under their spelling,
// and the next opening reads each of them back.
#include "tests/preferences/PreferencesFixture.h"

#include <QStandardPaths>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Splits the list at spaces and adds the suffix to each name, so Keys("model poll", "_win") gives
// model_win and poll_win. Empty parts are skipped, which lets a list end in a space.
QStringList Keys(const char *list, const char *suffix = "")
{
    QStringList keys;
    for (const QString &key : S(list).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        keys << key + S(suffix);
    return keys;
}

// The space at the end is needed: the TRX1 list appends "usr1name" straight after this text, and
// without it the two names would merge into the single key RTSusr1name.
const char *const cSerial = "SerialSpeed DataBits StopBits Parity HandShake DTR RTS ";

} // namespace

TEST_F(TPreferencesTest, OkWritesEveryKeyOfThePagesTablesAndReadsThemBack)
{
    // The path goes into the TRX section further down. The test stops here when the program is not
    // installed.
    const QString rigctld = QStandardPaths::findExecutable(S("rigctld"));
    ASSERT_FALSE(rigctld.isEmpty());
    // One entry per section, with the complete set of keys expected after OK. Sections that mix
    // keys with and without the _win suffix join two or three Keys() results; the order inside an
    // entry doesn't matter, since both sides are sorted before they are compared.
    const std::pair<const char *, QStringList> tables[] = {
        {"TRX", Keys("RigCtldPath Debug MemModeRelated RigCount", "_win")},
        {"TRX1", Keys((std::string("model device poll Desc CWR ChkVfo RigCtldPort ExtraRigCtldArgs RunRigCtld RigPwrON "
                                   "UTC2Rig CPollR RigVoice host ")
                       + cSerial + "usr1name usr2name usr3name usr1 usr2 usr3")
                          .c_str(),
                      "_win")},
        {"Band1", Keys("CW SSB RTTY AM FM Datamode Datacmd UseReverse")},
        {"CW1", Keys("Type NoReset wk_port PotSpeed wk_speed cw_address cw_port cw_speed wk_min wk_max K3NGPort "
                     "K3NGSerSpeed K3NGSpeed HamLibSpeed UseHamlibBuffer",
                     "_win")},
        {"ROT", Keys("RotCtldPath", "_win")},
        {"ROT2", Keys((std::string("model device poll Desc RotCtldPort ExtraRotCtldArgs RunRotCtld RotAzMinMax host ")
                       + cSerial)
                          .c_str(),
                      "_win")},
        {"DXCluster",
         Keys("Show2190M Show630M Show160M Show80M Show60M Show40M Show30M Show20M Show17M Show15M Show12M Show10M "
              "Show8M Show6M Show5M Show4M Show2M Show125M Show70CM Show33CM Show23CM Show13CM Show9CM Show6CM "
              "Show3CM Show125CM Show6MM Show4MM Show25MM Show2MM Show1MM CW SSB DATA NotShow NewCountry NewBand "
              "NewMode NeedQSL ConAfterRun ShowDxcCountry")
             + Keys("AlertCmd StartCmd", "_win")},
        {"Zones", Keys("NewWAZ NewBandWAZ QSLWAZ NewITU NewBandITU QSLITU ShowWAZInfo ShowITUInfo")},
        {"IOTA", Keys("NewIOTA QSLIOTA ShowIOTAInfo")},
        {"BandMap", Keys("BandFont FontSize", "_win")
                        + Keys("NewQSOColor in_kHz Save FirstAging SecondAging Disep ClusterColor RbnColor "
                               "OnlyActiveBand OnlyActiveMode DeleteAfterQSO UseDXCColors AddAfterQSO IgnoreBandFreq "
                               "UseNewQSOFreqMode PlusToBandMap ShowMembership")},
        {"BandMapFilter", Keys("FreqWidth CallWidth")},
        {"xplanet", Keys("path", "_win") + Keys("height width top left run close refresh LastSpots project ShowFrom "
                                                "color UseDefColor loc ShowOwnPos")},
        {"RBN", Keys("10db 20db 30db over30db login watch AutoConnect AutoConnectM ConnectOnStart AutoLink "
                     "deleteAfter Server")},
        {"prop", Keys("Url UrlTxt AsImage AsText Values CalcHF CalcVHF")},
        {"LoTW", Keys("IncLoTWDXCC NewQSOLoTW LoTWName LoTWPass ShowInfo UseBackColor BckColor eQSLName eQSLPass "
                      "eQSLStartAddr eQSLDnlAddr eQSViewAddr eUseBackColor eBckColor ExpComment")},
        {"OnlineLog", Keys("ZoUP ZoUpOnline ZoUserName ZoPasswd ZoColor ZoRigReport ClUP ClUpOnline ClUserName "
                           "ClPasswd ClEmail ClApiKey ClColor ClUrl ClUrlDel HrUP HrUpOnline HrUserName HrCode "
                           "HrColor HrUrl UdUP UdUpOnline UdAddress UdIncExch UdColor CloseAfterUpload IgnoreLoTWeQSL "
                           "IgnoreQSL IgnoreEdit")},
        {"CallBook", Keys("CbZorvanUser CbZorvanPass CbQRZUser CbQRZPass CbQRZCQUser CbQRZCQPass Zorvan QRZ QRZCQ")},
        {"fldigi", Keys("freq deffreq mode defmode defrst rst interval run", "") + Keys("path", "_win")
                       + Keys("port ip xmlrpc dropSyErr")},
        {"wsjt", Keys("path", "_win") + Keys("port ip run freq deffreq mode defmode chkLoTWeQSL wb4calldate "
                                             "wb4locdate wb4CCall wb4CLoc")},
        {"n1mm", Keys("port ip")},
    };
    // Program paths stay on this computer: the keys of both files.
    auto written = [](const char *section) {
        // The second ReadSection call, with true, fetches the keys of the other file. A key found
        // in both counts once, and sorting makes the result comparable with the sorted table
        // entry.
        QStringList keys, local;
        ConfigIni->ReadSection(S(section), keys);
        ConfigIni->ReadSection(S(section), local, true);
        keys += local;
        keys.removeDuplicates();
        keys.sort();
        return keys;
    };
    // The sections start empty so that a key found later was written by OK or by the two lines
    // below. Those two have to come after the erasing, and both of their keys are in the tables,
    // so they don't disturb the comparison.
    for (const auto &[section, keys] : tables)
        ConfigIni->EraseSection(S(section));
    // ROT1 is not in the tables, so the loop above leaves it alone and it is cleared separately.
    ConfigIni->EraseSection(S("ROT1"));
    ConfigIni->WriteString(S("TRX"), S("RigCtldPath_win"), rigctld);
    ConfigIni->WriteString(S("TRX1"), S("model_win"), S("1"));
    Open();
    ClickOK();
    std::map<QString, QString> first;
    for (const auto &[section, keys] : tables) {
        // A sorted copy, because the table entry is const. Comparing whole lists fails on a
        // missing key as well as on an extra one.
        QStringList expected = keys;
        expected.sort();
        EXPECT_EQ(written(section), expected) << section;
        // The values are kept under "section/key", for example "CW1/Type_win", so that one map can
        // hold the keys of all the tables.
        for (const QString &key : keys)
            first[S(section) + QLatin1Char('/') + key] = ConfigIni->ReadString(S(section), key, S("none"));
    }
    // What OK wrote is what the next opening shows: every switch and
    // index stored as 0 or 1 is turned over, and a second OK keeps it.
    const QStringList tied{"prop/AsImage", "prop/AsText", "CallBook/Zorvan", "CallBook/QRZ", "CallBook/QRZCQ",
                           "RBN/AutoConnect"};
    std::map<QString, QString> turned;
    for (const auto &[key, value] : first) {
        // Other values, such as ports, texts and paths, are left as they are. The keys in tied are
        // skipped too, so the second round neither changes nor checks them.
        if ((value != S("0") && value != S("1")) || tied.contains(key))
            continue;
        turned[key] = value == S("0") ? S("1") : S("0");
        // Takes the name apart again at its first slash: "CW1/Type_win" has it at index 3, which
        // gives the section CW1 and the key Type_win. This works because no section name in the
        // tables contains a slash.
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        ConfigIni->WriteString(key.left(slash), key.mid(slash + 1), turned[key]);
    }
    // Guards against an empty check: if few values were 0 or 1, the last loop would pass while
    // testing next to nothing.
    EXPECT_GT(turned.size(), 100u);
    // This opening has to load the turned values into the controls, and OK writes back what the
    // controls hold. A control that ignores its key on loading would put its old value back and
    // fail below.
    Open();
    ClickOK();
    for (const auto &[key, value] : turned) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        // The default "none" differs from both 0 and 1, so a key lost by the second OK fails as
        // well.
        EXPECT_EQ(ConfigIni->ReadString(key.left(slash), key.mid(slash + 1), S("none")), value) << key.toStdString();
    }
}
