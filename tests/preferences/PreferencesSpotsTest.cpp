// The cluster, zone, IOTA, band map, xplanet, RBN and propagation pages:
// defaults, the watch and ignore lists, the xplanet test run and the edits'
// rules.
#include "tests/preferences/PreferencesFixture.h"

#include "data/dmData.h"
#include "platform/ui/MessageDlg.h"

#include <QDir>
#include <QFocusEvent>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Delivers the focus-out event straight to the edit, so its handler has run by the time this
// returns and neither real keyboard focus nor an active window is needed.
void LeaveEdit(QWidget *edit)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
}

} // namespace

// Runs in three passes: an empty configuration shows the defaults, OK writes changed and untouched
// values alike, and a second opening proves that an unlisted colour survives. The reads after OK
// mostly pass a fallback that differs from the expected value, so a key that was not written fails
// the test.
TEST_F(TPreferencesTest, SpotPagesShowTheirDefaultsAndOkWritesThem)
{
    // Whole sections go, not single keys, so that what the pages show next can only be their
    // defaults.
    for (const char *section : {"DXCluster", "Zones", "IOTA", "BandMap", "BandMapFilter", "xplanet", "RBN", "prop"})
        ConfigIni->EraseSection(S(section));
    Open();
    for (const char *on : {"chkShow2190M", "chkShow1MM", "chkCW", "chkDATA", "chkShowWAZInfo", "chkShowIOTAInfo",
                           "chkBandMapkHz", "chkDeleteAfterQSO", "chkIgnoreBandFreq", "chkXplanetColor",
                           "chkShowCondxValues", "chkCondxCalcVHF"})
        EXPECT_TRUE(Check(on)->isChecked()) << on;
    for (const char *off : {"chkConToDXC", "chkSaveBandMap", "chkUseDXCColors", "chkShowXplanet", "chkRBNLink"})
        EXPECT_FALSE(Check(off)->isChecked()) << off;
    EXPECT_TRUE(Child<QRadioButton>("rbCondxAsImage")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>("rgProjection0")->isChecked());
    const std::pair<const char *, const char *> edits[] = {
        {"edtXHeight", "100"}, {"edtXTop", "10"},          {"edtXRefresh", "5"},
        {"edtXLastSpots", "20"}, {"edtDelAfter", "60"},    {"edtRBNServer", "telnet.reversebeacon.net:7000"},
        {"edtCondxTextUrl", "https://www.hamqsl.com/solarxml.php"}};
    for (const auto &[name, text] : edits)
        EXPECT_EQ(Edit(name)->text(), S(text)) << name;
    EXPECT_EQ(Child<QLabel>("lblBandMapFont")->text(), S("Courier New 8"));

    // Show40M leaves its default here, while Show2190M is left alone. Together they show that OK
    // stores both edited and untouched boxes.
    Check("chkShow40M")->setChecked(false);
    Check("chkUseDXCColors")->setChecked(true);
    // The colour choice follows the check box at once, before OK is pressed.
    EXPECT_FALSE(Child<QComboBox>("cmbFrmDXCColor")->isEnabled());
    Child<QRadioButton>("rgProjection3")->setChecked(true);
    // The spot ages: each value under its own key, none of them a default.
    struct TAge
    {
        const char *Edit, *Key, *Value;
    } ages[] = {{"edtFirst", "FirstAging", "3"}, {"edtSecond", "SecondAging", "7"}, {"edtDisep", "Disep", "20"}};
    for (const TAge &a : ages)
        Edit(a.Edit)->setText(S(a.Value));
    ClickOK();
    for (const TAge &a : ages)
        EXPECT_EQ(ConfigIni->ReadString(S("BandMap"), S(a.Key), S("none")), S(a.Value)) << a.Key;
    EXPECT_FALSE(ConfigIni->ReadBool(S("DXCluster"), S("Show40M"), true));
    EXPECT_TRUE(ConfigIni->ReadBool(S("DXCluster"), S("Show2190M"), false));
    // Window text is the system colour, stored as the toolkit keeps it.
    EXPECT_EQ(ConfigIni->ReadString(S("DXCluster"), S("NewCountry"), QString()), S("-2147483640"));
    EXPECT_EQ(ConfigIni->ReadString(S("Zones"), S("QSLITU"), QString()), S("-2147483640"));
    EXPECT_EQ(ConfigIni->ReadInteger(S("RBN"), S("20db"), 0), 8388736);
    EXPECT_EQ(ConfigIni->ReadInteger(S("xplanet"), S("color"), 0), 16777215);
    // The stored number is the suffix of the chosen radio button, here rgProjection3.
    EXPECT_EQ(ConfigIni->ReadInteger(S("xplanet"), S("project"), 0), 3);
    EXPECT_EQ(ConfigIni->ReadString(S("BandMap"), S("BandFont_win"), QString()), S("Courier New"));
    EXPECT_EQ(ConfigIni->ReadInteger(S("BandMapFilter"), S("CallWidth"), 0), 12);
    EXPECT_TRUE(ConfigIni->ReadBool(S("prop"), S("AsImage"), false));

    // A stored colour outside the list is shown and written back unchanged.
    ConfigIni->WriteInteger(S("IOTA"), S("NewIOTA"), 0x123456);
    Open();
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadInteger(S("IOTA"), S("NewIOTA"), 0), 0x123456);
}

// The watch and ignore lists have dialogs of their own, opened by Button1 and Button2 and stored
// under keys starting with "w" and "i". Their OK writes to the configuration directly, so the
// Cancel of the preferences window at the end must not undo it.
TEST_F(TPreferencesTest, WatchAndIgnoreListsWriteAtOnceOnTheirOk)
{
    for (const char *key : {"wDXCC", "wEU", "wIOTA", "iDXCC", "iEU"})
        ConfigIni->DeleteKey(S("BandMap"), S(key));
    Open();
    struct TSeen
    {
        QString Caption, DXCC, WAZ, ITU;
        QStringList Continents;
        bool IotaShown = false, Iota = false;
    };
    // Reads the list dialog once it shows, then presses the given button.
    auto run = [this](const char *button, const char *answer, const std::function<void(QWidget *)> &edit = {}) {
        TSeen seen;
        QTimer::singleShot(0, [&] {
            WaitFor([] { return QApplication::activeModalWidget() != nullptr; });
            QWidget *dlg = QApplication::activeModalWidget();
            ASSERT_NE(dlg, nullptr);
            seen.Caption = dlg->windowTitle();
            seen.DXCC = dlg->findChild<QLineEdit *>(S("edtDXCC"))->text();
            seen.WAZ = dlg->findChild<QLineEdit *>(S("edtWAZ"))->text();
            seen.ITU = dlg->findChild<QLineEdit *>(S("edtITU"))->text();
            for (const char *c : {"EU", "AS", "NA", "SA", "AF", "OC", "AN"})
                if (dlg->findChild<QCheckBox *>(S("chk") + S(c))->isChecked())
                    seen.Continents << S(c);
            // isHidden reports the box's own state and not that of its parents, so it tells
            // whether the dialog itself hid the box.
            seen.IotaShown = !dlg->findChild<QCheckBox *>(S("chkIOTA"))->isHidden();
            seen.Iota = dlg->findChild<QCheckBox *>(S("chkIOTA"))->isChecked();
            if (edit)
                edit(dlg);
            dlg->findChild<QPushButton *>(S(answer))->click();
        });
        Child<QPushButton>(button)->click();
        return seen;
    };
    const QStringList all{"EU", "AS", "NA", "SA", "AF", "OC", "AN"};
    // The typed "DL" is given up with Cancel, and the key must still be missing afterwards. The
    // values in the result were read before this edit ran, so they are the defaults.
    TSeen watch = run("Button1", "btnCancel", [](QWidget *dlg) {
        dlg->findChild<QLineEdit *>(S("edtDXCC"))->setText(S("DL"));
    });
    EXPECT_EQ(watch.Caption, S("Band map watch - watch"));
    // Each of the three fields holds "*", which joined gives "***". The watch list starts with
    // everything selected, the ignore list below with nothing.
    EXPECT_EQ(watch.DXCC + watch.WAZ + watch.ITU, S("***"));
    EXPECT_EQ(watch.Continents, all);
    EXPECT_TRUE(watch.IotaShown && watch.Iota);
    EXPECT_EQ(ConfigIni->ReadString(S("BandMap"), S("wDXCC"), S("none")), S("none"));

    TSeen ignore = run("Button2", "btnOK", [](QWidget *dlg) {
        dlg->findChild<QLineEdit *>(S("edtDXCC"))->setText(S("F;I"));
        dlg->findChild<QCheckBox *>(S("chkOC"))->setChecked(true);
    });
    EXPECT_EQ(ignore.Caption, S("Band map watch - ignore"));
    EXPECT_EQ(ignore.DXCC + ignore.WAZ + ignore.ITU, QString());
    EXPECT_TRUE(ignore.Continents.isEmpty());
    EXPECT_FALSE(ignore.IotaShown);

    run("Button1", "btnOK", [](QWidget *dlg) {
        dlg->findChild<QCheckBox *>(S("chkIOTA"))->setChecked(false);
        dlg->findChild<QCheckBox *>(S("chkAN"))->setChecked(false);
    });
    // The lists stay even though the preferences are cancelled.
    ClickCancel();
    EXPECT_EQ(ConfigIni->ReadString(S("BandMap"), S("iDXCC"), QString()), S("F;I"));
    EXPECT_TRUE(ConfigIni->ReadBool(S("BandMap"), S("iOC"), false));
    // Read with the fallback true, so false proves that OK also writes the continents left
    // unchecked.
    EXPECT_FALSE(ConfigIni->ReadBool(S("BandMap"), S("iEU"), true));
    EXPECT_FALSE(ConfigIni->ReadBool(S("BandMap"), S("wIOTA"), true));
    EXPECT_FALSE(ConfigIni->ReadBool(S("BandMap"), S("wAN"), true));
    // Nobody edited this field, yet its "*" is stored: OK writes the whole list and not just the
    // changes.
    EXPECT_EQ(ConfigIni->ReadString(S("BandMap"), S("wWAZ"), QString()), S("*"));
    // The ignore dialog hides its IOTA box, and its OK writes no such key.
    EXPECT_EQ(ConfigIni->ReadString(S("BandMap"), S("iIOTA"), S("none")), S("none"));
}

TEST_F(TPreferencesTest, XplanetTestRunPassesTheArgumentListForEachProjection)
{
    // A stand-in program that writes its arguments, one a line.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString recorder = bin.filePath(S("xplanet"));
    const QString out = bin.filePath(S("args.txt"));
    {
        // The inner block closes the script before it is started; Linux refuses to execute a file
        // that is still open for writing.
        QFile f(recorder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The arguments go to a temporary name first and are then renamed, so once args.txt exists
        // it is complete and the wait below cannot read half a list.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.tmp\"\nmv \"%1.tmp\" \"%1\"\n")
                    .arg(out)
                    .toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString folder = dmData->HomeDir + S("xplanet/");
    // The geometry is width x height + left + top from the four edits, and the 9 after -wait is
    // the refresh edit. The order of the arguments is part of the check.
    const QStringList head{"-config", folder + S("geoconfig"), "-window", "-geometry", "300x200+40+30", "-glare",
                           "28", "-light_time", "-range", "2.5", "-wait", "9"};
    const QStringList title{"-window_title", "HAVRIK - xplanet"};
    // The middle of JO70FC: longitude 14 + 5 * 5' + 2.5' = 14.4583, latitude 50 + 2 * 2.5' + 1.25'
    // = 50.1042.
    const QStringList prague{"-longitude", "14.4583", "-latitude", "50.1042"};
    struct TCase
    {
        int Projection;
        const char *XLoc, *StationLoc;
        QStringList Centre, Tail;
    };
    // The centre comes from the xplanet locator, or from the station's locator when that is empty.
    // With "xx", which is no locator, or with both empty, the centre arguments are left out. The
    // four-character JO70 gives the middle of subsquare LL: 14 + 11 * 5' + 2.5' = 14.9583 and 50 +
    // 11 * 2.5' + 1.25' = 50.4792.
    const TCase cases[] = {
        {0, "JO70FC", "", prague, {}},
        {0, "", "xx", {}, {}},
        {1, "", "JO70FC", prague, {"-projection", "azimuthal", "-background", folder + S("bck.png")}},
        {2, "", "", {}, {"-projection", "azimuthal"}},
        {3, "JO70", "", {"-longitude", "14.9583", "-latitude", "50.4792"}, {"-projection", "rectangular"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Projection) + " " + c.XLoc + " " + c.StationLoc);
        // Without this the wait would be satisfied by the file of the previous case.
        QFile::remove(out);
        ConfigIni->WriteString(S("xplanet"), S("path_win"), recorder);
        Open();
        Edit("edtXWidth")->setText(S("300"));
        Edit("edtXHeight")->setText(S("200"));
        Edit("edtXLeft")->setText(S("40"));
        Edit("edtXTop")->setText(S("30"));
        Edit("edtXRefresh")->setText(S("9"));
        Edit("edtXplanetLoc")->setText(S(c.XLoc));
        Edit("edtLoc")->setText(S(c.StationLoc));
        Child<QRadioButton>(("rgProjection" + std::to_string(c.Projection)).c_str())->setChecked(true);
        TMessageDlgRecorder boxes;
        Child<QPushButton>("btnTestXplanet")->click();
        EXPECT_TRUE(boxes.Calls().empty());
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(out); }, 10000));
        EXPECT_EQ(FileText(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), head + c.Centre + title + c.Tail);
    }

    // A program that cannot be found must give exactly one message box, where the runs above gave
    // none.
    ConfigIni->WriteString(S("xplanet"), S("path_win"), bin.filePath(S("missing")));
    Open();
    TMessageDlgRecorder boxes;
    Child<QPushButton>("btnTestXplanet")->click();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, S("xplanet not found!"));
    EXPECT_EQ(boxes.Last().Caption, S("Error ..."));
}

TEST_F(TPreferencesTest, SpotEditsKeepTheirRules)
{
    ConfigIni->DeleteKey(S("RBN"), S("deleteAfter"));
    Open();
    // The home folder in place of every "~/".
    Edit("edtAlertCmd")->setText(S("~/bin/alert $CALLSIGN ~/log"));
    // The expansion is checked after leaving the edit, while the locator below is normalised by
    // the change of text alone.
    LeaveEdit(Edit("edtAlertCmd"));
    EXPECT_EQ(Edit("edtAlertCmd")->text(), QDir::homePath() + S("/bin/alert $CALLSIGN ") + QDir::homePath() + S("/log"));
    // The centre locator is normalised as it is typed.
    Edit("edtXplanetLoc")->setText(S("jo70fc"));
    EXPECT_EQ(Edit("edtXplanetLoc")->text(), dmUtils->NormalizeLocator(S("jo70fc")));
    // Ticked first, so that linking has something to clear: it must both uncheck and disable the
    // box. Unlinking enables it again.
    Check("chkRBNAutoConn")->setChecked(true);
    Check("chkRBNLink")->setChecked(true);
    EXPECT_FALSE(Check("chkRBNAutoConn")->isChecked() || Check("chkRBNAutoConn")->isEnabled());
    Check("chkRBNLink")->setChecked(false);
    EXPECT_TRUE(Check("chkRBNAutoConn")->isEnabled());
    // Text that is no number falls back to 60 when stored. Blanks around a number do no harm: " 45
    // " below is stored as 45.
    Edit("edtDelAfter")->setText(S("x"));
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadString(S("RBN"), S("deleteAfter"), QString()), S("60"));
    EXPECT_EQ(ConfigIni->ReadString(S("DXCluster"), S("AlertCmd_win"), QString()),
              QDir::homePath() + S("/bin/alert $CALLSIGN ") + QDir::homePath() + S("/log"));
    Open();
    Edit("edtDelAfter")->setText(S(" 45 "));
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadInteger(S("RBN"), S("deleteAfter"), 0), 45);
}
