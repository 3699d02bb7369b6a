// What other windows ask of the QSO window and what it hands them: a spot as
// a new QSO with the real rigctld dummy tuned to it, the call-field focus,
// texts for the QSO fields, the club refresh, the band-map entry and the DX
// spot sent to a local cluster node.
#include "tests/logging/QsoWindowFixture.h"
#include "tests/logging/QsoWindowRig.h"

#include "contest/frmContest.h"
#include "core/MyIni.h"
#include "data/dmData.h"
#include "logging/frmMain.h"
#include "qsl/Club.h"
#include "spots/frmDXCluster.h"
#include "spots/frmSendSpot.h"
#include "station/frmTRXControl.h"
#include "tests/support/HamlibDaemon.h"
#include "tests/support/LocalTelnetServer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

// Calls the QSO window's entry points the way other windows do and checks both the form and what
// is handed on. The links to other windows are static callbacks on TfrmNewQSO; the tests put
// lambdas there that write their arguments as text into lists, so one string comparison covers
// values and order. TearDown empties the callbacks again because they outlive a test. The rig
// tests run against a real daemon process and the spot tests against a local telnet server, so
// both wait for results with a time limit.
QString S(const char *text) { return QString::fromUtf8(text); }

class TEntryPointsTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Each call becomes one line such as "fields CW|14.025|2026-12-24". Both lambdas hold the
        // fixture's address, so they may not stay installed past TearDown.
        TfrmNewQSO::QSODetailsClubFields = [this](const QString &mode, const QString &freq, const QString &date) {
            Calls << S("fields ") + mode + QLatin1Char('|') + freq + QLatin1Char('|') + date;
        };
        TfrmNewQSO::QSODetailsSetClub = [this](int nr, const QString &value) {
            // The value is added after the number is filled in, so a percent sign in it is not
            // taken as a placeholder.
            Calls << S("club%1 ").arg(nr) + value;
        };
    }
    void TearDown() override
    {
        // The callbacks are static, while the lambdas in them refer to the fixture or to a test's
        // local lists. Left in place, they would point to objects that are gone when the next test
        // runs.
        for (auto *hook : {&TfrmNewQSO::ContestFocusCall, &TfrmNewQSO::WsjtxCallHandedOver})
            *hook = nullptr;
        TfrmNewQSO::ContestTakeCall = nullptr;
        TfrmNewQSO::QSODetailsClubFields = nullptr;
        TfrmNewQSO::QSODetailsSetClub = nullptr;
        TfrmNewQSO::WsjtxSendConfigure = nullptr;
        TfrmNewQSO::AddToTextBandMap = nullptr;
        TfrmNewQSO::AddBandMapSpot = nullptr;
        TfrmTRXControl::PrepareRadio = nullptr;
        // A contest window left open would draw the call-field focus to itself in a later test.
        if (frmContest)
            frmContest->hide();
        TQsoWindowTest::TearDown();
    }

    QLineEdit *Edit(const char *name) { return Widget<QLineEdit>(name); }
    QComboBox *Combo(const char *name) { return Widget<QComboBox>(name); }
    // The frequency is passed as text in kHz, as a spot carries it. With keep true the rig gets
    // the spot's own mode; with false it gets the band table's.
    void Spot(const char *call, const char *kHz, const char *mode, bool keep)
    {
        QuietStdout([&] { frmNewQSO->NewQSOFromSpot(S(call), S(kHz), S(mode), keep); });
    }

    // Collects what the two details-window callbacks received, in order of arrival. Tests clear it
    // right before the step they want to observe.
    QStringList Calls;
};

// The rig window on the real rigctld dummy, its display showing a frequency.
class TSpotRigTest : public TEntryPointsTest
{
protected:
    void ConnectRig(const THamlibDaemon &daemon) { ConnectQsoWindowRig(daemon); }
    // The rig reached kHz, in the raw mode when one is given.
    bool RigAt(double kHz, const char *rawMode = nullptr)
    {
        // Polls for up to ten seconds while events are processed, since the rig answers later than
        // the call returns. The frequency is read in MHz, so 7.0032 is compared as 7003.2 and may
        // be off by less than 0.01 kHz, which is 10 Hz. A null mode leaves the mode unchecked.
        return QTest::qWaitFor(
            [&] {
                return std::abs(frmTRXControl->GetFreqMHz() * 1000.0 - kHz) < 0.01
                       && (!rawMode || frmTRXControl->GetRawMode() == QLatin1String(rawMode));
            },
            10000);
    }
};

TEST_F(TSpotRigTest, ASpotFillsTheWindowAndTunesTheRigInTheBandTablesMode)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    ASSERT_NO_FATAL_FAILURE(ConnectRig(daemon));
    Widget<QCheckBox>("chkAutoMode")->setChecked(true);
    // The offline tick, the other call and the left-over name are there to be changed by the spot,
    // so the checks below cannot pass on an untouched form.
    Widget<QCheckBox>("cbOffline")->setChecked(true);
    Edit("edtCall")->setText(S("G0XYZ"));
    Edit("edtName")->setText(S("left over"));

    Spot("OH2BH", "7003.2", "USB", false);
    EXPECT_EQ(Edit("edtCall")->text(), S("OH2BH"));
    // The 7003.2 kHz of the spot become MHz with five decimals.
    EXPECT_EQ(Combo("cmbFreq")->currentText(), S("7.00320"));
    // The form and the rig part ways here: the mode box shows the mapped form of the spot's USB,
    // while the rig is expected in CW.
    EXPECT_EQ(Combo("cmbMode")->currentText(), frmNewQSO->MapRigDataMode(S("USB")));
    EXPECT_FALSE(Widget<QCheckBox>("cbOffline")->isChecked());
    EXPECT_EQ(Edit("edtName")->text(), QString()); // the emptied call reset the form
    EXPECT_TRUE(frmNewQSO->SpotFilled);
    EXPECT_FALSE(Widget<QLabel>("lblDXCC")->text().isEmpty()); // the call lookup ran
    EXPECT_TRUE(RigAt(7003.2, "CW")) << frmTRXControl->GetRawMode().toStdString();

    // The same spot again leaves a QSO in progress alone.
    Edit("edtCall")->setText(S("OH2BHX"));
    Spot("OH2BH", "7003.2", "USB", false);
    EXPECT_EQ(Edit("edtCall")->text(), S("OH2BHX"));

    // An RBN spot keeps its own mode for the rig.
    Spot("OH2BH", "14025.0", "USB", true);
    EXPECT_EQ(Combo("cmbFreq")->currentText(), S("14.02500"));
    EXPECT_TRUE(RigAt(14025.0, "USB")) << frmTRXControl->GetRawMode().toStdString();

    // Without automatic mode the mode box keeps its text; the rig is still
    // retuned (its mode then stays, by the rig window's own rule).
    Widget<QCheckBox>("chkAutoMode")->setChecked(false);
    Edit("edtCall")->clear();
    Combo("cmbMode")->setEditText(S("RTTY"));
    Spot("DL1ABC", "3525.0", "USB", false);
    EXPECT_EQ(Edit("edtCall")->text(), S("DL1ABC"));
    EXPECT_EQ(Combo("cmbMode")->currentText(), S("RTTY"));
    EXPECT_TRUE(RigAt(3525.0)) << frmTRXControl->GetFreqMHz();
    // The rig is closed while the daemon still runs. The daemon is a local object and ends with
    // this function, before TearDown.
    frmTRXControl->CloseRigs();
}

TEST_F(TEntryPointsTest, SpotsWithoutARigTheBandMapAndTheRemoteModes)
{
    // A frequency that is no number (spots come from the network) changes nothing.
    Edit("edtCall")->setText(S("DL1ABC"));
    // The text holds two letters O in place of zeros, so it does not convert to a number. The spot
    // is not remembered either, as the empty LastSpotCall shows.
    Spot("OH2BH", "7OO3.2", "CW", false);
    EXPECT_EQ(Edit("edtCall")->text(), S("DL1ABC"));
    EXPECT_EQ(frmNewQSO->LastSpotCall, QString());

    // The text band map's callback, in kHz.
    QuietStdout([] { frmNewQSO->NewQSOFromBandMap(S("DL2XX"), S("CW"), 10105.5); });
    EXPECT_EQ(Edit("edtCall")->text(), S("DL2XX"));
    EXPECT_EQ(Combo("cmbFreq")->currentText(), S("10.10550"));
    // A save forgets the last spot: the same spot fills the next QSO again.
    Edit("edtRemQSO")->setFocus();
    QuietStdout([] { frmNewQSO->btnSaveClick(); });
    ASSERT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Rows(S("SELECT callsign FROM havrik_main")).join(QLatin1Char(',')), S("DL2XX"));
    EXPECT_EQ(Edit("edtCall")->text(), QString());
    // Exactly the arguments of the first call. Had the save kept the last spot, this would count
    // as a repeat and leave the call empty.
    QuietStdout([] { frmNewQSO->NewQSOFromBandMap(S("DL2XX"), S("CW"), 10105.5); });
    EXPECT_EQ(Edit("edtCall")->text(), S("DL2XX"));
    // The cluster window's link reaches the same operation.
    QuietStdout([] { TfrmNewQSO::NewQSOFromSpotLink(S("DL3XX"), S("14025"), S("CW"), false); });
    EXPECT_EQ(Edit("edtCall")->text(), S("DL3XX"));

    // WSJT-X in remote mode is told the call; the contest window takes it over.
    QStringList configured;
    // The three callbacks write to one list, so the comparison below also fixes their order.
    TfrmNewQSO::WsjtxCallHandedOver = [&] { configured << S("handed over"); };
    TfrmNewQSO::WsjtxSendConfigure = [&](const QString &mode, quint32 tolerance, const QString &submode, bool fast,
                                         quint32 period, quint32 rxDf, const QString &dxCall, const QString &dxGrid,
                                         bool generate) {
        // The call and the grid go in through one arg call, so a percent sign inside the call
        // cannot catch the grid's text. Brackets make empty and blank texts visible.
        configured << S("[%1]|%2|[%3]|%4|%5|%6|%7|[%8]|%9")
                          .arg(mode)
                          .arg(tolerance)
                          .arg(submode)
                          .arg(fast)
                          .arg(period)
                          .arg(rxDf)
                          .arg(dxCall, dxGrid)
                          .arg(generate);
    };
    TfrmNewQSO::ContestTakeCall = [&](const QString &call) { configured << S("contest ") + call; };
    // The contest window must be visible for the call to be passed on to it.
    frmContest->show();
    frmNewQSO->RemoteModeActive = true;
    frmNewQSO->RemoteModeName = S("wsjtx");
    Spot("K1ABC", "14074.0", "FT8", false);
    frmNewQSO->RemoteModeActive = false;
    frmNewQSO->RemoteModeName.clear();
    // The order is the hand-over, then one configure message, then the contest window. Mode and
    // submode are empty, the call is K1ABC, and the grid is a single blank, not an empty text.
    EXPECT_EQ(configured.join(QLatin1Char('\n')),
              S("handed over\n[]|2147483647|[]|0|2147483647|2147483647|K1ABC|[ ]|1\ncontest K1ABC"));

    // Another remote mode hears nothing of WSJT-X.
    configured.clear();
    // Hidden again, so the contest callback cannot add a line and an empty list speaks for WSJT-X
    // alone.
    frmContest->hide();
    frmNewQSO->RemoteModeActive = true;
    frmNewQSO->RemoteModeName = S("fldigi");
    Spot("K2ABC", "14070.0", "RTTY", false);
    frmNewQSO->RemoteModeActive = false;
    frmNewQSO->RemoteModeName.clear();
    EXPECT_TRUE(configured.isEmpty()) << configured.join(QLatin1Char('\n')).toStdString();
    // The spot itself still fills the form. The remote mode's name decides just who else is told.
    EXPECT_EQ(Edit("edtCall")->text(), S("K2ABC"));
}

TEST_F(TEntryPointsTest, EscInOtherWindowsAndTheRigLinkFocusTheCallField)
{
    auto *call = Edit("edtCall");
    // Moves the focus to the name first, so that the call field must gain it anew, then waits up
    // to five seconds because focus may arrive through later events.
    auto focusedAfter = [&](const std::function<void()> &give) {
        Edit("edtName")->setFocus();
        give();
        return QTest::qWaitFor([&] { return call->hasFocus(); }, 5000);
    };
    frmMain->show();
    EXPECT_TRUE(focusedAfter([] { frmMain->FormKeyUp(Qt::Key_Escape, Qt::NoModifier); }));
    frmMain->hide();
    // The rig window's own link, a callback that has to lead to the same field.
    EXPECT_TRUE(focusedAfter([] { TfrmTRXControl::NewQSO.FocusCallField(); }));
    EXPECT_TRUE(focusedAfter([] { TfrmNewQSO::FocusCallFieldLink(); }));

    // With the contest window shown its call field gets the keyboard.
    int contestFocused = 0;
    // Counts the calls, so a missing hand-over and a double one both fail.
    TfrmNewQSO::ContestFocusCall = [&] { ++contestFocused; };
    frmContest->show();
    frmNewQSO->FocusCallField();
    EXPECT_EQ(contestFocused, 1);
}

// One row of the table: the field's key, the edit it belongs to, the text before, the text
// offered, the text expected, and whether the details-window callbacks should have been reached.
struct TFieldCase
{
    const char *Field;
    const char *Edit;
    const char *Before;
    const char *Offered;
    const char *After;
    bool ExitRuns;
};

TEST_F(TEntryPointsTest, AddToFieldAppendsReplacesOrFillsByField)
{
    // The rows show three rules. Award, remarks, name and QTH append after a blank, unless the
    // text is already contained in any case. County replaces a different value. Grid and state
    // fill an empty edit and keep a filled one. The offered text is trimmed first: "\tWFF-1 \n"
    // after DLD gives "DLD WFF-1".
    const TFieldCase cases[] = {
        {"award", "edtAward", "DLD-123 WFF", " dld-123 ", "DLD-123 WFF", false}, // contained, any case
        {"award", "edtAward", "DLD", "\tWFF-1 \n", "DLD WFF-1", true},
        {"award", "edtAward", "", "WFF-1", "WFF-1", true},
        {"remarks", "edtRemQSO", "nice op", "NICE", "nice op", false},
        {"remarks", "edtRemQSO", "nice op", "again", "nice op again", false},
        {"name", "edtName", "Hans", "Peter", "Hans Peter", false},
        {"qth", "edtQTH", "Berlin Mitte", "MITTE", "Berlin Mitte", false},
        {"qth", "edtQTH", "Berlin", "Mitte", "Berlin Mitte", true},
        {"county", "edtCounty", "Mitte", "mitte", "Mitte", false},
        {"county", "edtCounty", "Mitte", "Pankow", "Pankow", true},
        {"county", "edtCounty", "", "Pankow", "Pankow", false}, // an empty county takes it
        {"grid", "edtGrid", "JO62qm", "JO70FD", "JO62qm", false},
        {"grid", "edtGrid", "", "JO70FD", "JO70fd", false}, // the field's own case rule
        {"state", "edtState", "BE", "BY", "BE", false},
        {"state", "edtState", "", "BY", "BY", false},
        {"iota", "edtAward", "DLD", "EU-001", "DLD", false}, // no such field
    };
    for (const TFieldCase &c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " [" + c.Before + "] + [" + c.Offered + "]");
        Edit(c.Edit)->setText(S(c.Before));
        // Cleared after the edit is preset, so what is counted comes from AddToField alone.
        Calls.clear();
        frmNewQSO->AddToField(S(c.Field), S(c.Offered));
        EXPECT_EQ(Edit(c.Edit)->text(), S(c.After));
        // Any recorded line means the field's exit handling ran. The last row names a field with
        // no rule, so neither the text nor the list may change.
        EXPECT_EQ(!Calls.isEmpty(), c.ExitRuns) << Calls.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(TEntryPointsTest, EachClubRefreshReachesTheClubsKeyedOnItsField)
{
    // The position gives the club: qth belongs to club 1, award to club 2, and so on to call for
    // club 5.
    const char *keys[] = {"qth", "award", "county", "state", "call"};
    for (int i = 0; i < 5; ++i) {
        // Both placeholders have the same number, so one arg fills both, giving "C1;Club 1" for
        // the first slot.
        ConfigIni->WriteString(S("Clubs"), ClubSlotKey(i + 1), S("C%1;Club %1").arg(i + 1));
        ConfigIni->WriteString(ClubSlotKey(i + 1) + S("Club"), S("MainFields"), S(keys[i]));
    }
    // The settings are read after all five slots are written; clubs written later would not be
    // seen.
    dmData->LoadClubSettings();
    Combo("cmbMode")->setEditText(S("CW"));
    Combo("cmbFreq")->setEditText(S("14.025"));
    Edit("edtDate")->setText(S("2026-12-24"));
    Edit("edtQTH")->setText(S("Berlin"));
    Edit("edtAward")->setText(S("DLD"));
    Edit("edtCounty")->setText(S("Mitte"));
    Edit("edtState")->setText(S("BE"));
    // This value has no edit to type into, so it is set on the window directly.
    frmNewQSO->IdCall = S("DL1ABC");

    // Leaving the QTH field: the details window's fields first, then its club.
    frmNewQSO->edtQTHExit();
    EXPECT_EQ(Calls.join(QLatin1Char('\n')), S("fields CW|14.025|2026-12-24\nclub1 Berlin"));

    // Each method is paired with the one club line it should cause. The edits hold different
    // texts, so a refresh that reads the wrong field shows up.
    const std::pair<void (TfrmNewQSO::*)(), const char *> families[] = {
        {&TfrmNewQSO::RefreshClubsByAward, "club2 DLD"},
        {&TfrmNewQSO::RefreshClubsByCounty, "club3 Mitte"},
        {&TfrmNewQSO::RefreshClubsByState, "club4 BE"},
        {&TfrmNewQSO::RefreshClubsByIdCall, "club5 DL1ABC"}, // "call" is read as "idcall"
    };
    for (const auto &[refresh, expected] : families) {
        Calls.clear();
        (frmNewQSO->*refresh)();
        // Entry 0 is the details window's "fields" line and entry 1 the club. value() gives an
        // empty string when there is no second entry, and the size check rules out a further club
        // being reached.
        EXPECT_EQ(Calls.value(1), S(expected));
        EXPECT_EQ(Calls.size(), 2);
    }
}

TEST_F(TEntryPointsTest, AddToBandMapHandsBothBandMapsTheStation)
{
    QStringList added;
    TfrmNewQSO::AddToTextBandMap = [&](double kHz, const QString &call, const QString &mode, const QString &band,
                                       const QString &split, double lat, double lon, int text, int back, bool flag,
                                       bool lotw, bool eqsl) {
        // QString's arg handles placeholders up to the ninth here, and the last three flags follow
        // in a second string that starts again at %1.
        added << S("text %1|%2|%3|%4|[%5]|%6|%7|%8|%9")
                     .arg(kHz)
                     .arg(call, mode, band, split)
                     .arg(lat)
                     .arg(lon)
                     .arg(text)
                     .arg(QString::number(back, 16))
                 + S("|%1|%2|%3").arg(flag).arg(lotw).arg(eqsl);
    };
    TfrmNewQSO::AddBandMapSpot = [&](double kHz, const QString &call, const QString &mode, const QString &band,
                                     const QString &text, int textColor, int backColor, int kind, bool lotw, bool eqsl,
                                     const QString &text2, int number) {
        added << S("spot %1|%2|%3|%4|[%5]|%6|%7|%8")
                     .arg(kHz)
                     .arg(call, mode, band, text)
                     .arg(QString::number(uint(textColor), 16))
                     .arg(QString::number(uint(backColor), 16))
                     .arg(kind)
                 + S("|%1|%2|[%3]|%4").arg(lotw).arg(eqsl).arg(text2).arg(number);
    };
    Edit("edtCall")->setText(S("DL1ABC"));
    Combo("cmbFreq")->setEditText(S("14.0255"));
    Combo("cmbMode")->setEditText(S("CW"));
    frmNewQSO->ShowCoordinates(52.5, -13.25);
    // The two buttons carry the station's LoTW and eQSL state. One is shown and one hidden, so
    // exchanged arguments would be noticed.
    Widget<QWidget>("sbtnLoTW")->show();
    Widget<QWidget>("sbtneQSL")->hide();
    Widget<QAction>("acAddToBandMap")->trigger();
    // The 14.0255 MHz of the form arrive as 14025.5 kHz with the band 20M. The coordinates go to
    // the text map, and in both lines the LoTW flag is 1 and the eQSL flag 0.
    EXPECT_EQ(added.join(QLatin1Char('\n')),
              S("text 14025.5|DL1ABC|CW|20M|[]|52.5|-13.25|0|ffffff|1|1|0\n"
                "spot 14025.5|DL1ABC|CW|20M|[]|80000008|80000005|2|1|0|[]|0"));

    // Without a rig a frequency text that is no number adds nothing and says why.
    added.clear();
    // The second part begins with a letter o, so the text is no number.
    Combo("cmbFreq")->setEditText(S("14.o25"));
    frmNewQSO->acAddToBandMapExecute();
    EXPECT_TRUE(added.isEmpty());
    // Fatal, because the box read on the next lines must exist.
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Caption, S("Error ..."));
    EXPECT_EQ(Boxes.Last().Text, S("\"14.o25\" is an invalid float"));
}

// The send-spot dialog answered as it shows, the cluster window connected to
// a local node.
class TSendSpotTest : public TEntryPointsTest
{
protected:
    void SetUp() override
    {
        TEntryPointsTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The port is asked from the running local server, so no fixed port has to be free.
        frmDXCluster->SetNode(S("Test node"), S("127.0.0.1"), QString::number(Node.Port()), S("OK1XX"), QString());
        frmDXCluster->btnTelConnectClick(false);
        // The connection comes up through events. The tests need it for sending, so a timeout ends
        // the set-up as a fatal failure.
        ASSERT_TRUE(QTest::qWaitFor([] { return frmDXCluster->TelnetConnected; }, 10000));
    }
    void TearDown() override
    {
        // The same button handler that connected also disconnects, so it is called just when the
        // link is up. This happens before the node, a member of the fixture, is destroyed.
        if (frmDXCluster && frmDXCluster->TelnetConnected)
            frmDXCluster->btnTelConnectClick(false);
        TEntryPointsTest::TearDown();
    }
    // Runs the send-spot command; each dialog is read, then OK (accept) or
    // Cancel is pressed. Returns what the dialogs held.
    QStringList SendSpot(bool accept)
    {
        QStringList shown;
        // The dialog is modal and keeps SendSpot from returning, so the answer has to come from a
        // timer started beforehand. It looks every 10 ms inside the dialog's own event loop.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // The cast gives null for no window and for any other kind, and the timer then simply
            // tries again.
            auto *dialog = qobject_cast<TfrmSendSpot *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            const auto &v = dialog->MacroValues;
            // The contents are read before the click, which closes the dialog. The parts are the
            // command line, the mode with the report, the locators and the macro values.
            shown << dialog->findChild<QLineEdit *>(S("edtSpot"))->text() + S("|") + dialog->ModeRstText + S("|")
                         + dialog->LocatorText + S("|") + QStringList(v.begin(), v.end()).join(QLatin1Char(','));
            (dialog->findChild<QPushButton *>(accept ? S("btnOK") : S("btnCancel")))->click();
        });
        answer.start();
        QuietStdout([] { frmNewQSO->SendSpot(); });
        // An empty list means no dialog was shown, which several tests check for.
        return shown;
    }
    bool NodeGot(const QByteArray &line)
    {
        // Waits up to five seconds for an exactly equal line. Lines received earlier count too, so
        // a test that repeats itself has to clear the node first.
        return QTest::qWaitFor(
            [&] {
                for (const auto &l : Node.Lines())
                    if (l.Text == line)
                        return true;
                return false;
            },
            5000);
    }
    void EnterStation()
    {
        Edit("edtCall")->setText(S("DL1ABC"));
        Combo("cmbFreq")->setEditText(S("14.0255"));
        Combo("cmbMode")->setEditText(S("CW"));
        Edit("edtHisRST")->setText(S("579"));
        // Typed in capitals; the dialog is expected to show the edit's own form, JO62qm.
        Edit("edtGrid")->setText(S("JO62QM"));
        Edit("edtName")->setText(S("Hans"));
        // The received serial and the sent exchange are left empty, so their places in the macro
        // list must stay empty and not close up.
        Edit("edtContestSerialSent")->setText(S("7"));
        Edit("edtContestExchangeMessageReceived")->setText(S("DL"));
    }

    TLocalTelnetServer Node;
};

TEST_F(TSendSpotTest, TheStationBeingWorkedIsOfferedAndSentTrimmed)
{
    EnterStation();
    // The command line ends in a blank before the first bar, and the node receives it without one.
    // The macro values run call, report, sent serial, sent exchange, received serial, received
    // exchange, name and an empty last one.
    EXPECT_EQ(SendSpot(true).join(QLatin1Char('\n')).toStdString(),
              "DX 14025.5 DL1ABC | CW 579| JO70FD<>JO62qm|DL1ABC,579,7,,,DL,Hans,");
    EXPECT_TRUE(NodeGot("DX 14025.5 DL1ABC"));
    // The command edit of the cluster window is not left holding the line that was sent.
    EXPECT_EQ(frmDXCluster->findChild<QLineEdit *>(S("edtCommand"))->text(), QString());

    // The RX frequency of a split QSO, when the settings ask for it.
    ConfigIni->WriteBool(S("DXCluster"), S("SpotRX"), true);
    // The two frequencies differ, so the 14030.5 in the dialog can only come from the RX edit.
    // This one is cancelled on purpose.
    Edit("edtRXFreq")->setText(S("14.0305"));
    EXPECT_TRUE(SendSpot(false).value(0).startsWith(S("DX 14030.5 DL1ABC |")));
    // A frequency that is no number shows nothing.
    Combo("cmbFreq")->setEditText(S("14.o25"));
    EXPECT_TRUE(SendSpot(true).isEmpty());

    // The next spot sent arrives alone: the cancelled one never went out.
    Node.ClearReceived();
    Combo("cmbFreq")->setEditText(S("14.0265"));
    // The RX edit still holds 14.0305, so the setting has to go back to false for the form's main
    // frequency to be used.
    ConfigIni->WriteBool(S("DXCluster"), S("SpotRX"), false);
    ASSERT_EQ(SendSpot(true).size(), 1);
    EXPECT_TRUE(NodeGot("DX 14026.5 DL1ABC"));
    // Lines on one connection keep their order, so a cancelled spot still under way would have
    // arrived before the line just awaited.
    for (const auto &line : Node.Lines())
        EXPECT_FALSE(line.Text.startsWith("DX 14030.5")) << line.Text.toStdString();
}

TEST_F(TSendSpotTest, AnEmptyCallFieldOffersTheNewestLoggedQso)
{
    Edit("edtCall")->clear();
    EXPECT_TRUE(SendSpot(true).isEmpty()); // empty log: nothing to offer

    // Two contacts that differ in every value the dialog shows apart from the own locator. The
    // second has the later date and is the one to be offered.
    Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, name, loc, "
           "my_loc, prop_mode, stx, stx_string, srx, srx_string, rxfreq, adif, band) VALUES "
           "('2026-12-01', '10:00', '10:01', 'K1OLD', 14.025, 'CW', '599', '599', 'Old', 'FN42', 'JO70FD', '', "
           "'', '', '', '', 0, 291, '20M'), "
           "('2026-12-02', '11:00', '11:01', 'JA1NEW', 21.0741, 'FT8', '-10', '-12', 'Taro', 'PM95', 'JO70FD', "
           "'ES', '1', 'A', '2', 'B', 21.0765, 339, '15M')"));
    Edit("edtCall")->clear();
    // The stored 21.0741 MHz become 21074.1 kHz. The propagation mode ES stands between the
    // locators, where a contact without one shows "<>".
    EXPECT_EQ(SendSpot(false).join(QLatin1Char('\n')).toStdString(),
              "DX 21074.1 JA1NEW | FT8 -10| JO70FD<ES>PM95|JA1NEW,-10,1,A,2,B,Taro,");
    // Now the logged RX frequency counts, 21.0765 MHz, which gives 21076.5. This dialog is
    // accepted, so the line must reach the node.
    ConfigIni->WriteBool(S("DXCluster"), S("SpotRX"), true);
    EXPECT_TRUE(SendSpot(true).value(0).startsWith(S("DX 21076.5 JA1NEW |")));
    EXPECT_TRUE(NodeGot("DX 21076.5 JA1NEW"));
}

} // namespace
