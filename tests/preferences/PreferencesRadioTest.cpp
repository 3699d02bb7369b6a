// The rig, rotator, mode and CW keyer pages: the daemons' model lists, the
// radio selectors with their immediate writes, the trimming on OK and the
// change handlers that decide what OK re-initialises.
#include "tests/preferences/PreferencesFixture.h"

#include "platform/ui/MessageDlg.h"

#include <QFocusEvent>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

// Lets settings keys and expected texts stand as plain literals; the bytes are read as UTF-8.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// As the operator picks an item: the index changes, then the list closes.
void Pick(QComboBox *combo, int index)
{
    // QComboBox emits activated() only when a user chooses an item, so setCurrentIndex() alone
    // would leave handlers tied to that signal unrun. Picking the index already shown still emits
    // activated(), though the index itself does not change.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Rules applied when a field is left need a FocusOut event. Sending it directly works even if the
// widget never had the focus, and sendEvent() delivers it before returning, so the event can live
// on the stack.
void LeaveEdit(QWidget *edit)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
}

// Gives a radio one key in TRXn and CWn or more, and one in Bandn, so that all three of its
// sections exist and Sections() can see them. Type 2 is the cwdaemon keyer, and the CW width of
// 400 is read back later to show that untouched values survive OK.
void AddRadio(int radio, const char *model, const char *desc)
{
    const QString n = QString::number(radio);
    ConfigIni->WriteString(S("TRX") + n, S("model_win"), S(model));
    ConfigIni->WriteString(S("TRX") + n, S("Desc_win"), S(desc));
    ConfigIni->WriteString(S("Band") + n, S("CW"), S("400"));
    ConfigIni->WriteString(S("CW") + n, S("Type_win"), S("2"));
}

class TPreferencesRadioTest : public TPreferencesTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since everything after it works on ConfigIni.
        TPreferencesTest::SetUp();
        // findExecutable() searches the PATH and returns an empty string when the program is not
        // there.
        Rigctld = QStandardPaths::findExecutable(S("rigctld"));
        Rotctld = QStandardPaths::findExecutable(S("rotctld"));
        // A fatal failure in SetUp() keeps the test body from running, so the tests need not check
        // for the daemons themselves.
        ASSERT_FALSE(Rigctld.isEmpty() || Rotctld.isEmpty()) << "hamlib's rigctld and rotctld are needed";
        // Clears radios and rotors 1 and 2, so each test sees only the ones it adds.
        for (const char *section : {"TRX", "ROT", "TRX1", "TRX2", "Band1", "Band2", "CW1", "CW2", "ROT1", "ROT2"})
            ConfigIni->EraseSection(S(section));
        // The paths live in the TRX and ROT sections erased just above, so they have to be written
        // after that loop.
        ConfigIni->WriteString(S("TRX"), S("RigCtldPath_win"), Rigctld);
        ConfigIni->WriteString(S("ROT"), S("RotCtldPath_win"), Rotctld);
    }
    QComboBox *Combo(const char *name) const { return Child<QComboBox>(name); }
    // Lists the surviving sections radio by radio, in the order TRX, Band, CW, and the expected
    // lists must use the same order. A radio erased only in part would show up with what is left
    // of it: if just CW2 were gone, Sections(1, 2) would still name TRX2 and Band2.
    QStringList Sections(int from, int to) const
    {
        QStringList present;
        for (int n = from; n <= to; ++n)
            for (const char *prefix : {"TRX", "Band", "CW"})
                if (ConfigIni->SectionExists(S(prefix) + QString::number(n)))
                    present << S(prefix) + QString::number(n);
        return present;
    }

    QString Rigctld, Rotctld;
};

} // namespace

TEST_F(TPreferencesRadioTest, ModelCombosListTheDaemonsModelsAndKeepTheRadioWithoutThem)
{
    // Model 2 is the second entry of the list, so it must come up at index 1. ROT1 gets nothing
    // but a model, which makes its other values come from the defaults, and ROT2 gets nothing at
    // all.
    AddRadio(1, "2", "Main");
    ConfigIni->WriteString(S("ROT1"), S("model_win"), S("1"));
    // The recorder has to exist before Open(), because the messages about missing daemons appear
    // while the dialog is opening.
    TMessageDlgRecorder boxes;
    Open();
    EXPECT_TRUE(boxes.Calls().empty());
    // The real listings: the dummy first, the network daemon second.
    EXPECT_GT(Combo("cmbModelRig")->count(), 10);
    EXPECT_TRUE(Combo("cmbModelRig")->itemText(0).startsWith(S("1 Hamlib Dummy")));
    EXPECT_EQ(Combo("cmbModelRig")->currentIndex(), 1);
    EXPECT_TRUE(Combo("cmbModelRig")->currentText().startsWith(S("2 Hamlib NET rigctl")));
    EXPECT_TRUE(Combo("cmbModelRot1")->currentText().startsWith(S("1 Hamlib Dummy")));
    EXPECT_EQ(Combo("cmbModelRot2")->currentIndex(), -1);
    // A radio's number is also its index in the selector: item 1 is radio 1. The text is the
    // number and the description, or "None" for a radio that is not set up.
    EXPECT_EQ(Combo("cmbRadioNr")->itemText(1), S("1 Main"));
    EXPECT_EQ(Combo("cmbRadioNr")->itemText(2), S("2 None"));
    // The entry at index 3 depends on the installed hamlib, so the expected model is taken from
    // the item's own text and not written here as a number.
    Pick(Combo("cmbModelRot2"), 3);
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadString(S("TRX1"), S("model_win"), QString()), S("2"));
    EXPECT_EQ(ConfigIni->ReadString(S("ROT2"), S("model_win"), QString()),
              dmUtils->RigModelFromComboItem(Combo("cmbModelRot2")->itemText(3)));
    // Neither value was ever set in this test: OK stores the defaults the page was showing.
    EXPECT_EQ(ConfigIni->ReadString(S("ROT1"), S("Desc_win"), QString()), S("Rotor 1"));
    EXPECT_EQ(ConfigIni->ReadString(S("ROT2"), S("RotCtldPort_win"), QString()), S("4533"));

    // Without the daemons both pages still open, each with its message, and
    // OK keeps the stored models.
    ConfigIni->WriteString(S("TRX"), S("RigCtldPath_win"), S("/nonexistent/rigctld"));
    ConfigIni->WriteString(S("ROT"), S("RotCtldPath_win"), S("/nonexistent/rotctld"));
    // A second recorder counts only the messages of the second opening.
    TMessageDlgRecorder missing;
    Open();
    // Fatal, because the lines below index into the two calls. The rig message comes first, then
    // the rotator one.
    ASSERT_EQ(missing.Calls().size(), 2u);
    EXPECT_EQ(missing.Calls()[0].Caption, S("Error"));
    EXPECT_EQ(missing.Calls()[0].DlgType, mtError);
    EXPECT_EQ(missing.Calls()[0].Text, S("rigctld binary not found, unable to load list of supported rigs!\r\n\r\n"
                                         "Fix path to rigctld in TRX control tab."));
    EXPECT_EQ(missing.Calls()[1].Text, S("rotctld binary not found, unable to load list of supported rotators!\r\n\r\n"
                                         "Fix path to rotctld in ROT control tab."));
    // With no entries in the list, the model still stored after OK cannot have come from one.
    EXPECT_EQ(Combo("cmbModelRig")->count(), 0);
    // The new name proves that OK did write TRX1. Without it, the unchanged model could also mean
    // that the radio was skipped.
    Edit("edtRadioName")->setText(S("Renamed"));
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadString(S("TRX1"), S("model_win"), QString()), S("2"));
    EXPECT_EQ(ConfigIni->ReadString(S("TRX1"), S("Desc_win"), QString()), S("Renamed"));
    EXPECT_EQ(ConfigIni->ReadString(S("ROT1"), S("model_win"), QString()), S("1"));
}

TEST_F(TPreferencesRadioTest, FewerRadiosOnOkEraseTheHigherOnesAndTheRadioInUse)
{
    for (int n = 1; n <= 5; ++n)
        AddRadio(n, "1", "Rig");
    ConfigIni->WriteString(S("TRX"), S("RigCount_win"), S("5"));
    ConfigIni->WriteString(S("TRX"), S("RigInUse_win"), S("4"));
    Open();
    // The dialog opens on the radio in use, here number 4, which the lower count is about to
    // remove.
    EXPECT_EQ(Combo("cmbRadioNr")->currentIndex(), 4);
    auto *count = Child<QSpinBox>("edtRigCount");
    // Setting the value from code does not emit editingFinished(), which QSpinBox sends on Enter
    // or loss of focus, so the test emits it.
    count->setValue(3);
    emit count->editingFinished();
    // Written at once; the selectors no longer offer radio 4.
    EXPECT_EQ(ConfigIni->ReadInteger(S("TRX"), S("RigCount_win"), 0), 3);
    // Radio 4 is above the new count of 3, so the radio in use falls back to 1.
    EXPECT_EQ(ConfigIni->ReadInteger(S("TRX"), S("RigInUse_win"), 0), 1);
    // Three radios plus the entry at index 0 make four.
    EXPECT_EQ(Combo("cmbRadioNr")->count(), 4);
    EXPECT_EQ(Combo("cmbCWRadio")->currentIndex(), 1);
    ClickOK();
    // The range goes one past the five radios added, so a stray sixth would be seen too. Radios 4
    // and 5 must have lost all three sections, while 1 to 3 keep theirs.
    EXPECT_EQ(Sections(1, 6), (QStringList{"TRX1", "Band1", "CW1", "TRX2", "Band2", "CW2", "TRX3", "Band3", "CW3"}));
    EXPECT_EQ(ConfigIni->ReadInteger(S("TRX"), S("RigInUse_win"), 0), 1);
}

TEST_F(TPreferencesRadioTest, ClearedModelErasesTheRadioAtTheSwitchAndCancelBringsItBack)
{
    AddRadio(1, "1", "One");
    AddRadio(2, "1", "Two");
    // A poll value of its own shows that the fields were loaded from radio 2 and not filled with a
    // default.
    ConfigIni->WriteString(S("TRX2"), S("poll_win"), S("750"));
    // Whole sections are kept for comparison, so Cancel has to restore every key and not just the
    // model.
    const QStringList before{Section(S("TRX2")), Section(S("Band2")), Section(S("CW2"))};
    Open();
    Pick(Combo("cmbRadioNr"), 2);
    EXPECT_EQ(Edit("edtPoll")->text(), S("750"));
    EXPECT_EQ(Edit("edtRadioName")->text(), S("Two"));
    // Clearing the text does not erase anything by itself; the erasing is expected when the
    // selector moves to another radio.
    Combo("cmbModelRig")->setEditText(QString());
    Pick(Combo("cmbRadioNr"), 1);
    // Read before OK or Cancel: the sections of radio 2 are already gone from the settings at this
    // point.
    EXPECT_EQ(Sections(1, 2), (QStringList{"TRX1", "Band1", "CW1"}));
    EXPECT_EQ(Combo("cmbRadioNr")->itemText(2), S("2 None"));
    EXPECT_EQ(Edit("edtRadioName")->text(), S("One"));
    // The Modes and CW pages follow the TRX selector.
    EXPECT_EQ(Combo("cmbRadioModes")->currentIndex(), 1);
    // The selector's index and the dialog's own record of the radio shown are separate values, and
    // both have to move to 1.
    EXPECT_EQ(Dialog->ModesRadioShown, 1);
    ClickCancel();
    // The outer parentheses keep the commas inside the braces from being taken as macro arguments.
    EXPECT_EQ((QStringList{Section(S("TRX2")), Section(S("Band2")), Section(S("CW2"))}), before);

    // A radio without a model shows its notes on the Modes and CW pages.
    Open();
    // Erased with the dialog already open, so the notes must follow what the settings hold when
    // the radio is picked.
    ConfigIni->EraseSection(S("TRX2"));
    Pick(Combo("cmbRadioModes"), 2);
    Pick(Combo("cmbCWRadio"), 2);
    // isHidden() looks at the label's own state. isVisible() would also be false just because its
    // page is not the current one.
    EXPECT_FALSE(Child<QLabel>("lblNoRigForMode")->isHidden());
    EXPECT_FALSE(Child<QLabel>("lblNoRigForCW")->isHidden());
    Pick(Combo("cmbCWRadio"), 1);
    EXPECT_TRUE(Child<QLabel>("lblNoRigForCW")->isHidden());
}

TEST_F(TPreferencesRadioTest, RunRigctldFollowsTheModelAndTheHost)
{
    AddRadio(1, "1", "Rig");
    struct TCase
    {
        const char *Host;
        int Index;
        bool Checked, Enabled;
    };
    for (const TCase &c : {TCase{"LocalHost", 1, false, false}, TCase{"LocalHost", 3, true, true},
                           TCase{" 127.0.0.1 ", 3, true, true}, TCase{"", 4, true, true},
                           TCase{"192.0.2.7", 3, false, true}}) {
        SCOPED_TRACE(std::string(c.Host) + " " + std::to_string(c.Index));
        // This has to come before the host is written, or the restored sections would bring back
        // the host of the previous case.
        Close(); // its Cancel puts the radio sections back
        ConfigIni->WriteString(S("TRX1"), S("host_win"), S(c.Host));
        Open();
        EXPECT_FALSE(Check("chkRunRigCtld")->isChecked()); // opening changes nothing
        Pick(Combo("cmbModelRig"), c.Index);
        EXPECT_EQ(Check("chkRunRigCtld")->isChecked(), c.Checked);
        EXPECT_EQ(Check("chkRunRigCtld")->isEnabled(), c.Enabled);
        EXPECT_TRUE(TfrmPreferences::TrxSettingsChanged);
    }
    // The rotors' network model frees and locks their own box the same way.
    Open();
    // Ticked first, so that finding it unticked below is the work of the pick.
    Check("chkRot2RunRotCtld")->setChecked(true);
    Pick(Combo("cmbModelRot2"), 1);
    EXPECT_FALSE(Check("chkRot2RunRotCtld")->isChecked() || Check("chkRot2RunRotCtld")->isEnabled());
    // Index 0 is the dummy, an ordinary model, so the box can be used again.
    Pick(Combo("cmbModelRot2"), 0);
    EXPECT_TRUE(Check("chkRot2RunRotCtld")->isEnabled());
}

// The flags are static and outlive a dialog. A case therefore passes only if whatever an earlier
// case set has been cleared by the time it is checked.
TEST_F(TPreferencesRadioTest, EachPageSetsOnlyItsOwnChangeFlag)
{
    AddRadio(1, "1", "One");
    AddRadio(2, "1", "Two");
    struct TCase
    {
        const char *Name;
        std::function<void()> Change;
        bool Trx, Rotor, CW;
    };
    // The lambdas look up their widgets when called and not when the table is built, since each
    // case opens the dialog first.
    const TCase cases[] = {
        {"rotor poll", [this] { Edit("edtRot1Poll")->setText(S("700")); }, false, true, false},
        {"rotctld path", [this] { Edit("edtRotCtldPath")->setText(S("/x")); }, true, false,
         false},
        {"rig host", [this] { Edit("edtRHost")->setText(S("rig.example")); }, true, false,
         false},
        {"rig serial", [this] { Combo("cmbParityR")->setCurrentIndex(2); }, true, false,
         false},
        {"keyer speed", [this] { Child<QSpinBox>("edtCWSpeed")->setValue(22); }, false,
         false, true},
        {"hamlib buffer", [this] { Check("chkUseHLBuffer")->click(); }, false, false, true},
        // Looking at another radio or another page is no change.
        {"switching radios and pages",
         [this] {
             // Setting a field from code raises the flags in the cases above, so filling the
             // fields for another radio could do so as well. This case checks that loading values
             // is not taken for an edit.
             Pages()->setCurrentWidget(Child<QWidget>("tabTRXcontrol"));
             Pick(Combo("cmbRadioNr"), 2);
             Pages()->setCurrentWidget(Child<QWidget>("tabModes"));
             Pages()->setCurrentWidget(Child<QWidget>("tabCWInterface"));
             Pick(Combo("cmbCWRadio"), 1);
             Pages()->setCurrentWidget(Child<QWidget>("tabTRXcontrol"));
         },
         false, false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Open();
        c.Change();
        EXPECT_EQ(TfrmPreferences::TrxSettingsChanged, c.Trx);
        EXPECT_EQ(TfrmPreferences::RotorSettingsChanged, c.Rotor);
        EXPECT_EQ(TfrmPreferences::CWSettingsChanged, c.CW);
    }
}

TEST_F(TPreferencesRadioTest, KeyerAndModeEditsKeepTheirRules)
{
    AddRadio(1, "1", "One");
    // Replaces the type 2 written by AddRadio().
    ConfigIni->WriteString(S("CW1"), S("Type_win"), S("1"));

    // "Do not reset keyer" cannot stay on with the rig daemon's keyer.
    Open();
    // setChecked() does not emit clicked(), unlike the click() calls below, so the box is ticked
    // here without passing for an operator's click.
    Check("cbNoKeyerReset")->setChecked(true);
    Pick(Combo("cmbIfaceType"), 4);
    EXPECT_FALSE(Check("cbNoKeyerReset")->isChecked());
    // The click would tick the box, but with interface type 4 it must spring back.
    Check("cbNoKeyerReset")->click();
    EXPECT_FALSE(Check("cbNoKeyerReset")->isChecked());
    Pick(Combo("cmbIfaceType"), 1);
    Check("cbNoKeyerReset")->click();
    EXPECT_TRUE(Check("cbNoKeyerReset")->isChecked());
    Check("chkPotSpeed")->setChecked(true);
    // With the speed potentiometer in use, the speed cannot be set from the page.
    EXPECT_FALSE(Child<QSpinBox>("edtWinSpeed")->isEnabled());
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadString(S("CW1"), S("NoReset_win"), QString()), S("1"));
    EXPECT_EQ(ConfigIni->ReadInteger(S("CW1"), S("Type_win"), 0), 1);

    // The K3NG serial speed: a number is taken, anything else keeps what
    // was stored (115200 when nothing was).
    struct TSpeed
    {
        const char *Stored, *Typed;
        int Written;
    };
    for (const TSpeed &c : {TSpeed{"9600", "abc", 9600}, TSpeed{nullptr, "abc", 115200},
                            TSpeed{"9600", " 57600 ", 57600}}) {
        SCOPED_TRACE(c.Typed);
        // Each case saves on OK, so the section is cleared. Otherwise the 9600 of the first case
        // would still be stored in the second and 115200 would never be reached.
        ConfigIni->EraseSection(S("CW1"));
        if (c.Stored)
            ConfigIni->WriteString(S("CW1"), S("K3NGSerSpeed_win"), S(c.Stored));
        Open();
        Edit("edtK3NGSerSpeed")->setText(S(c.Typed));
        ClickOK();
        EXPECT_EQ(ConfigIni->ReadInteger(S("CW1"), S("K3NGSerSpeed_win"), 0), c.Written);
    }

    Open();
    // The value is checked when the field is left: "x" and the empty text both end as 500, while
    // 250 stays. That last value is what OK stores further down.
    for (const auto &[typed, kept] : {std::pair{"x", "500"}, std::pair{"", "500"}, std::pair{"250", "250"}}) {
        Edit("edtPoll")->setText(S(typed));
        LeaveEdit(Edit("edtPoll"));
        EXPECT_EQ(Edit("edtPoll")->text(), S(kept)) << typed;
    }
    // This field is corrected while typing, with no need to leave it: letters become capitals and
    // the punctuation is dropped, so "rtty!" turns into "RTTY", while the digits of "psk31" stay.
    // The cursor must end up behind the text, or the next character typed would land in the wrong
    // place.
    for (const auto &[typed, shown] :
         {std::pair{"psk31", "PSK31"}, std::pair{"rtty!", "RTTY"}, std::pair{"pkt-", "PKT"}}) {
        Edit("edtDataCmd")->setText(S(typed));
        EXPECT_EQ(Edit("edtDataCmd")->text(), S(shown)) << typed;
        EXPECT_EQ(Edit("edtDataCmd")->cursorPosition(), Edit("edtDataCmd")->text().size());
    }
    // A new digital mode is offered as a log mode once the list is left.
    Edit("edtDigiModes")->setText(S("FT4,JS8"));
    LeaveEdit(Edit("edtDigiModes"));
    // Stored as soon as the field is left, before OK.
    EXPECT_EQ(ConfigIni->ReadString(S("Modes"), S("Digi"), QString()), S("FT4,JS8"));
    // Refilling the list of log modes must not lose the mode already selected.
    EXPECT_EQ(Combo("cmbDataMode")->currentText(), S("RTTY"));
    // findText() returns -1 if JS8 was not added. The combo would then show nothing and the fatal
    // check below would stop the test.
    Combo("cmbDataMode")->setCurrentIndex(Combo("cmbDataMode")->findText(S("JS8")));
    ASSERT_EQ(Combo("cmbDataMode")->currentText(), S("JS8"));
    Child<QSpinBox>("edtSSB")->setValue(2400);
    ClickOK();
    EXPECT_EQ(ConfigIni->ReadString(S("Band1"), S("Datamode"), QString()), S("JS8"));
    EXPECT_EQ(ConfigIni->ReadString(S("Band1"), S("Datacmd"), QString()), S("PKT"));
    EXPECT_EQ(ConfigIni->ReadInteger(S("Band1"), S("SSB"), 0), 2400);
    // Never edited here, so it keeps the 400 from AddRadio().
    EXPECT_EQ(ConfigIni->ReadInteger(S("Band1"), S("CW"), 0), 400);
    EXPECT_EQ(ConfigIni->ReadString(S("TRX1"), S("poll_win"), QString()), S("250"));
}

// A first keyer set up by picking cwdaemon talks to the daemon on this
// computer at its usual port, without anything typed.
TEST_F(TPreferencesRadioTest, ANewUsersKeyerPageShowsTheDefaultsAndOkStoresThem)
{
    AddRadio(1, "1", "One");
    // AddRadio() writes a keyer type, so the section is erased to look like a user who never set
    // up a keyer. The radio itself stays, since the CW page needs one with a model.
    ConfigIni->EraseSection(S("CW1"));
    Open();
    EXPECT_EQ(Combo("cmbIfaceType")->currentText(), S("None"));
    const std::pair<const char *, const char *> edits[] = {
        {"edtCWAddress", "localhost"}, {"edtCWPort", "6789"}, {"edtK3NGSerSpeed", "115200"}};
    for (const auto &[name, text] : edits)
        EXPECT_EQ(Edit(name)->text(), S(text)) << name;
    const std::pair<const char *, int> spins[] = {{"edtWinSpeed", 30},   {"edtCWSpeed", 30}, {"edtWinMinSpeed", 5},
                                                  {"edtWinMaxSpeed", 60}, {"edtK3NGSpeed", 30}, {"edtHamLibSpeed", 30}};
    for (const auto &[name, value] : spins)
        EXPECT_EQ(Child<QSpinBox>(name)->value(), value) << name;

    Pick(Combo("cmbIfaceType"), 2);
    ASSERT_EQ(Combo("cmbIfaceType")->currentText(), S("cwdaemon"));
    ClickOK();
    const std::pair<const char *, const char *> stored[] = {{"Type_win", "2"},
                                                            {"cw_address_win", "localhost"},
                                                            {"cw_port_win", "6789"},
                                                            {"cw_speed_win", "30"},
                                                            {"K3NGSerSpeed_win", "115200"}};
    // The fallback "none" matches none of the expected values, so a key that OK did not write
    // fails the check.
    for (const auto &[key, value] : stored)
        EXPECT_EQ(ConfigIni->ReadString(S("CW1"), S(key), S("none")), S(value)) << key;
}

TEST_F(TPreferencesRadioTest, EditorButtonsOpenTheirEditorsOrSayTheyAreMissing)
{
    Open();
    // Pointers to the hooks and not copies, so that the loop can empty and replace the functions
    // the dialog really calls.
    const std::pair<const char *, std::function<void(QWidget *)> *> buttons[] = {
        {"btnChangeDefaultFreq", &TfrmPreferences::RunDefaultFreqEditor},
        {"btnSplit", &TfrmPreferences::RunSplitEditor},
        {"btnAddTrxMem", &TfrmPreferences::RunRadioMemories},
        {"btnKeyMacros", &TfrmPreferences::RunKeyTexts},
    };
    for (const auto &[name, hook] : buttons) {
        SCOPED_TRACE(name);
        // The program installs the rig page's editors; without one the button says so.
        EXPECT_TRUE(bool(*hook));
        *hook = nullptr;
        // Created anew for each button, so one message per button is the right count.
        TMessageDlgRecorder boxes;
        Child<QPushButton>(name)->click();
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Text, Child<QPushButton>(name)->text() + S(" is not available yet."));
        // The hook refers to a local of this pass and must be emptied again before the pass ends.
        QWidget *owner = nullptr;
        *hook = [&owner](QWidget *w) { owner = w; };
        Child<QPushButton>(name)->click();
        // The editor gets the dialog as its owner.
        EXPECT_EQ(owner, Dialog.get());
        *hook = nullptr;
    }
    // Dropping down a port list lists the ports again and keeps the port
    // typed, present or not.
    auto *device = Combo("edtRDevice");
    device->setEditText(S("/dev/ttyHAVRIK9"));
    // Opening the list is what reads the ports again, and that must not drop the typed text.
    device->showPopup();
    device->hidePopup();
    EXPECT_EQ(device->currentText(), S("/dev/ttyHAVRIK9"));
    // The port is in the list although no such device needs to exist.
    EXPECT_GE(device->findText(S("/dev/ttyHAVRIK9")), 0);
}
