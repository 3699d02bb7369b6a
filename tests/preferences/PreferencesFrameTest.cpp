// The preferences dialog's frame: the page it opens on, the number checks,
// what Cancel puts back, the OK sequence and the online-log triggers.
#include "tests/preferences/PreferencesFixture.h"

#include "data/dmData.h"
#include "qsl/dmLogUpload.h"
#include "logging/LogListColumns.h"
#include "logging/frmMain.h"
#include "station/frmTRXControl.h"

#include <QAction>
#include <QProcess>
#include <QTimer>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST_F(TPreferencesTest, OpensOnTheRequestedPageThenOnTheLastOneAndHelpNamesThePage)
{
    ConfigIni->WriteInteger(S("Pref"), S("ActPageIdx"), 18);
    Open();
    EXPECT_EQ(Pages()->currentIndex(), 18);
    EXPECT_EQ(Pages()->tabText(18), S("LoTW/eQSL support"));
    EXPECT_EQ(List()->currentRow(), 18);
    // List rows and tab indexes are used interchangeably, so both counts must agree.
    EXPECT_EQ(List()->count(), 27);
    EXPECT_EQ(Pages()->count(), 27);

    // List and tabs follow each other.
    List()->setCurrentRow(3);
    EXPECT_EQ(Pages()->currentWidget()->objectName(), S("tabVisibleColumns"));
    Pages()->setCurrentIndex(11);
    EXPECT_EQ(List()->currentItem()->text(), S("Fonts"));

    std::vector<QStringList> launched;
    // Records the arguments instead of starting a browser. The lambda refers to a local vector, so
    // it is taken off again below, before an ASSERT can leave the test early.
    dmUtils->ProgramLauncher = [&launched](QProcess &p, bool) { launched.push_back(p.arguments()); };
    ConfigIni->WriteString(S("Program"), TdmUtils::PlatformKey(S("WebBrowser")), S("/bin/true"));
    Child<QPushButton>("btnHelp")->click();
    Child<QPushButton>("btnHelp1")->click();
    dmUtils->ProgramLauncher = nullptr;
    ASSERT_EQ(launched.size(), 2u);
    // The page index becomes the anchor: page 11 opens h1.html#ah11. The second button opens the
    // index whatever the page.
    EXPECT_EQ(launched[0].value(0), S("file://") + dmData->HelpDir + S("h1.html#ah11"));
    EXPECT_EQ(launched[1].value(0), S("file://") + dmData->HelpDir + S("index.html"));

    ClickCancel();
    // Cancel stores the page too: 18 was set before opening, 11 was showing at the close.
    EXPECT_EQ(ConfigIni->ReadInteger(S("Pref"), S("ActPageIdx"), -1), 11);
    // Opened again without a caller's page: the page of the last close.
    Open();
    EXPECT_EQ(Pages()->currentIndex(), 11);
    EXPECT_EQ(List()->currentRow(), 11);
}

TEST_F(TPreferencesTest, OkChecksTheNumbersInOrderAndStopsAtTheFirstBadOne)
{
    struct TRow
    {
        const char *Edit, *Label, *Page;
        const char *Bad;
    };
    // The rows stand in the order in which OK checks the edits, and the loop below depends on
    // that. The bad texts include an empty one, a decimal comma, a missing leading digit, a lone
    // sign and an inner blank. 99999999999 is all digits but exceeds the largest 32-bit integer,
    // 2147483647.
    const TRow rows[] = {
        {"edtOffset", "Time offset", "tabProgram", "abc"},
        {"edtGrayLineOffset", "Grayline offset", "tabProgram", "1,5"},
        {"edtSunOffset", "Sun offset", "tabProgram", "1,5"},
        {"edtGCStep", "Grayline GC step", "tabProgram", ""},
        {"edtGCPolarDivisor", "Grayline polar divisor", "tabProgram", ".5"},
        {"edtGCLineWidth", "Grayline line width", "tabProgram", "x"},
        {"edtGCBeamWidth", "Grayline beam width", "tabProgram", "1-"},
        {"edtGCBeamLength", "Grayline beam length", "tabProgram", "1 5"},
        {"edtFirst", "Band map first aging", "tabBandMap", "5m"},
        {"edtSecond", "Band map second aging", "tabBandMap", "-"},
        {"edtDisep", "Band map disappear", "tabBandMap", "99999999999"},
    };
    ConfigIni->WriteBool(S("Program"), S("SysUTC"), false);
    // With the section gone, its absence after a failed OK shows that the band map page was not
    // written.
    ConfigIni->EraseSection(S("BandMap"));
    // Pass i keeps the rows before i good and spoils row i and all later ones. With i = 8, eight
    // padded numbers must pass and three edits are bad, and the message must name edtFirst.
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].Edit);
        Open();
        Pages()->setCurrentIndex(4);
        // This edit and every later one are bad: only this one is named.
        for (size_t j = i; j < std::size(rows); ++j)
            Edit(rows[j].Edit)->setText(QString::fromUtf8(rows[j].Bad));
        // Blanks around a good number are fine.
        for (size_t j = 0; j < i; ++j)
            Edit(rows[j].Edit)->setText(S(" ") + Edit(rows[j].Edit)->text() + S(" "));
        TMessageDlgRecorder boxes;
        ClickOK();
        // One box even in the first pass, where all eleven edits are bad: the check ends at the
        // first failure.
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Last().Caption, S("Error ..."));
        EXPECT_EQ(boxes.Last().DlgType, mtError);
        // The rejected text is quoted as typed, so the empty edtGCStep gives: Grayline GC step: ""
        // is not a valid number.
        EXPECT_EQ(boxes.Last().Text, QString::fromUtf8(rows[i].Label) + S(": \"") + QString::fromUtf8(rows[i].Bad)
                                         + S("\" is not a valid number"));
        EXPECT_EQ(Pages()->currentWidget()->objectName(), QString::fromUtf8(rows[i].Page));
        EXPECT_EQ(List()->currentRow(), Pages()->currentIndex());
        // Focus may arrive through the event loop, so it is polled instead of read at once.
        EXPECT_TRUE(WaitFor([&] { return Edit(rows[i].Edit)->hasFocus(); }));
        EXPECT_TRUE(Dialog->isVisible());
        EXPECT_FALSE(ConfigIni->SectionExists(S("BandMap")));
        // Cancels the dialog that the failed OK left open, so the next pass loads its edits afresh
        // from the settings.
        Close();
    }
    // Nothing of the attempts was written.
    EXPECT_FALSE(ConfigIni->ReadBool(S("Program"), S("SysUTC"), true));
}

TEST_F(TPreferencesTest, CancelPutsTheRadioSectionsBackAndKeepsTheListEditorsWrites)
{
    // TRX1 and CW1 exist before opening, TRX2 and Band3 do not. Cancel therefore has to restore
    // changed values and also remove sections that were added.
    ConfigIni->WriteString(S("TRX1"), S("model"), S("1"));
    ConfigIni->WriteString(S("CW1"), S("Type"), S("2"));
    const QStringList radio{S("TRX"), S("TRX1"), S("TRX2"), S("CW1"), S("Band3")};
    QStringList atOpening;
    for (const QString &section : radio)
        atOpening << Section(section);
    ASSERT_FALSE(ConfigIni->SectionExists(S("TRX2")) || ConfigIni->SectionExists(S("Band3")));
    // Stands in for the list editor: it checks what it is given and returns the edited list. The
    // result is optional so that a cancelled edit can be told from an empty list.
    TfrmPreferences::RunPickListEditor = [](const QString &desc, const QString &values) -> std::optional<QString> {
        EXPECT_EQ(desc, S("Frequency"));
        EXPECT_TRUE(values.startsWith(S("0.136|0.472|")));
        return S("|1.800|3.500");
    };
    Open();
    // What the radio pages write at once while the dialog is open.
    ConfigIni->WriteString(S("TRX"), S("RigCount_win"), S("3"));
    ConfigIni->WriteString(S("TRX1"), S("model"), S("2"));
    ConfigIni->WriteString(S("TRX2"), S("model"), S("3"));
    ConfigIni->WriteString(S("CW1"), S("Type"), S("5"));
    ConfigIni->WriteString(S("Band3"), S("160m"), S("1.8"));
    // This writes to [NewQSO], which is outside the radio sections and so survives the Cancel
    // below.
    Child<QPushButton>("btnChangeDefFreq")->click();
    // The leading separator adds no entry: "|1.800|3.500" gives two items, not three.
    EXPECT_EQ(Child<QComboBox>("cmbFreq")->count(), 2);
    ClickCancel();

    EXPECT_FALSE(Dialog->isVisible());
    QStringList afterCancel;
    for (const QString &section : radio)
        afterCancel << Section(section);
    EXPECT_EQ(afterCancel, atOpening);
    // Checked separately, because the joined text of a missing section looks the same as that of
    // an empty one.
    EXPECT_FALSE(ConfigIni->SectionExists(S("TRX2")) || ConfigIni->SectionExists(S("Band3")));
    EXPECT_EQ(ConfigIni->ReadString(S("NewQSO"), S("FreqList"), QString()), S("|1.800|3.500"));
    // The flag stays set after Cancel, as the edited list was kept.
    EXPECT_TRUE(TfrmPreferences::FreqListChanged);
    // Both files are on disk and the store writes through again.
    EXPECT_FALSE(ConfigIni->GetCacheUpdates());
    EXPECT_TRUE(ConfigIni->UnsavedFiles().isEmpty());
    EXPECT_TRUE(FileText(ConfigIni->IniFileName).contains(S("FreqList=|1.800|3.500")));
    EXPECT_FALSE(FileText(ConfigIni->IniFileName).contains(S("[Band3]")));

    // OK keeps the radio pages' writes.
    Open();
    ConfigIni->WriteString(S("TRX2"), S("model"), S("3"));
    ClickOK();
    EXPECT_FALSE(Dialog->isVisible());
    // The whole section is compared, so no other key may have been added.
    EXPECT_EQ(Section(S("TRX2")), S("model=3"));
    EXPECT_FALSE(ConfigIni->GetCacheUpdates());
    EXPECT_TRUE(ConfigIni->UnsavedFiles().isEmpty());
    EXPECT_TRUE(FileText(ConfigIni->IniFileName).contains(S("[TRX2]")));
}

TEST_F(TPreferencesTest, PickListEditorCancelledWritesNothing)
{
    TfrmPreferences::RunPickListEditor = [](const QString &desc, const QString &values) -> std::optional<QString> {
        EXPECT_EQ(desc, S("Mode"));
        EXPECT_TRUE(values.startsWith(S("|CW|")));
        // No value means that the editor was cancelled.
        return std::nullopt;
    };
    Open();
    Child<QPushButton>("btnChangeDefMode")->click();
    // Getting the default back shows that the key was never written.
    EXPECT_EQ(ConfigIni->ReadString(S("NewQSO"), S("Modes"), S("none")), S("none"));
}

TEST_F(TPreferencesTest, OkRunsTheReapplyStepsInOrderWithTheChangeConditions)
{
    // The steps expected in all five cases, in this exact order. The conditional steps are
    // inserted into a copy below.
    const QStringList always{
        "SaveExportPref", "TimeOffsets", "ReloadStationSettings", "InsertProfiles", "BandMapLoadSettings",
        "UseSpaceBar", "BandMapGfxReloadSettings", "RebuildBandMapGfxMenu", "SaveToDisk", "LoadRigButtons",
        "FreqChangeWatch", "ClearSatellite", "DetailsTabs", "DefaultMode", "OnlineLogTriggers", "CurrentOperator",
        "SetDebugMode", "MyLocator", "SaveConfigToDatabase", "ClusterLoadSettings", "RbnLoadFilter",
        "GraylineLoadSettings", "BandSettings"};
    struct TCase
    {
        const char *Name;
        bool Trx, Rotor, CW;
    };
    for (const TCase &c : {TCase{"nothing", false, false, false}, TCase{"rig", true, false, false},
                           TCase{"rotator", false, true, false}, TCase{"keyer", false, false, true},
                           TCase{"all", true, true, true}}) {
        SCOPED_TRACE(c.Name);
        // No list was edited in this run.
        TfrmPreferences::FreqListChanged = false;
        // These flags are static and can still be set from an earlier test, as the Cancel test
        // above leaves FreqListChanged true.
        TfrmPreferences::ModeListChanged = false;
        QStringList steps, standIns;
        // The lambdas refer to the lists of this pass, so every pass installs them again.
        TfrmPreferences::OnReapplyStep = [&steps](const QString &step) { steps << step; };
        TfrmPreferences::InitializeRotor = [&standIns] { standIns << S("InitializeRotor"); };
        TfrmPreferences::ClusterLoadSettings = [&standIns] { standIns << S("ClusterLoadSettings"); };
        TfrmPreferences::RbnLoadFilter = [&standIns] { standIns << S("RbnLoadFilter"); };
        TfrmPreferences::BandMapLoadSettings = [&standIns] { standIns << S("BandMapLoadSettings"); };
        // Opening clears the change flags, so they must be set after this call or OK would see no
        // change.
        Open();
        // The change handlers of the rig, rotator and keyer pages set these.
        TfrmPreferences::TrxSettingsChanged = c.Trx;
        TfrmPreferences::RotorSettingsChanged = c.Rotor;
        TfrmPreferences::CWSettingsChanged = c.CW;
        ClickOK();
        QStringList expected = always;
        if (c.Trx)
            expected.insert(expected.indexOf(S("LoadRigButtons")), S("ScheduleRigInit"));
        // Also inserted just before LoadRigButtons, so it follows the rig step when both apply:
        // SaveToDisk, ScheduleRigInit, InitializeRotor, LoadRigButtons.
        if (c.Rotor)
            expected.insert(expected.indexOf(S("LoadRigButtons")), S("InitializeRotor"));
        // The keyer step comes ahead of the whole list, even before SaveExportPref.
        if (c.CW)
            expected.prepend(S("InitCWKeyer"));
        EXPECT_EQ(steps, expected);
        EXPECT_EQ(standIns.contains(S("InitializeRotor")), c.Rotor);
        EXPECT_TRUE(standIns.contains(S("ClusterLoadSettings")) && standIns.contains(S("RbnLoadFilter")));
        EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    }
    // A new opening clears the flags.
    Open();
    EXPECT_FALSE(TfrmPreferences::TrxSettingsChanged || TfrmPreferences::RotorSettingsChanged
                 || TfrmPreferences::CWSettingsChanged);
}

TEST_F(TPreferencesTest, OkHandsTheOperatorAndLocatorToTheQsoWindowAndStoresTheText)
{
    ConfigIni->WriteBool(S("NewQSO"), S("SatelliteMode"), true);
    ConfigIni->WriteInteger(S("NewQSO"), S("DetailsTabIndex"), 3);
    ConfigIni->WriteString(S("NewQSO"), S("FreqChange"), S("0.05"));
    // The label without a locator behind it; this is the state in which OK fills the panel in.
    frmNewQSO->SetStatusPanelText(0, S("My Loc (CTRL+L): "));
    // Starts true so that the false expected below must come from OK.
    frmNewQSO->FreqChangeWatch = true;
    Open();
    Edit("edtOperator")->setText(S("OK2OP"));
    Edit("edtName")->setText(S("Petr"));
    Check("chkSatelliteMode")->setChecked(false);
    {
        // Keeps the edit's signals from reaching their handlers while the text is set. The block
        // ends with this scope, before OK is clicked.
        const QSignalBlocker quiet(Edit("edtLoc"));
        Edit("edtLoc")->setText(S("JN89AB"));
    }
    ClickOK();
    EXPECT_EQ(frmNewQSO->OperatorCall, S("OK2OP"));
    // The same call sign must reach three places: the window's field, the [TMPQSO] section and the
    // status panel.
    EXPECT_EQ(ConfigIni->ReadString(S("TMPQSO"), S("OP"), QString()), S("OK2OP"));
    EXPECT_EQ(frmNewQSO->StatusPanelText(2), S("Operator (ALT+O): OK2OP"));
    EXPECT_EQ(frmNewQSO->StatusPanelText(0), S("My Loc (CTRL+L): JN89AB"));
    EXPECT_EQ(frmNewQSO->MyLocator, S("JN89AB"));
    EXPECT_FALSE(frmNewQSO->FreqChangeWatch);
    EXPECT_DOUBLE_EQ(frmNewQSO->FreqChangeThreshold, 0.05);
    // Satellite mode off: the details tab falls back to 1, the satellite pages hide.
    EXPECT_EQ(ConfigIni->ReadInteger(S("NewQSO"), S("DetailsTabIndex"), -1), 1);
    auto *details = frmNewQSO->findChild<QTabWidget *>(S("pgDetails"));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->currentIndex(), 1);
    EXPECT_FALSE(details->isTabVisible(2));
    const QStringList stored = Rows(S("select config_file from havrik_config"));
    // Guards stored[0] below and shows that the table holds a single row after saving.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].contains(S("Name=Petr")));

    // A panel that shows a locator stays as it is.
    frmNewQSO->SetStatusPanelText(0, S("My Loc (CTRL+L): JO70FD"));
    // Panel and field are both preset, so KN00AA from the dialog would show up in either one if OK
    // passed it on.
    frmNewQSO->MyLocator = S("JO70FD");
    Open();
    {
        const QSignalBlocker quiet(Edit("edtLoc"));
        Edit("edtLoc")->setText(S("KN00AA"));
    }
    ClickOK();
    EXPECT_EQ(frmNewQSO->StatusPanelText(0), S("My Loc (CTRL+L): JO70FD"));
    EXPECT_EQ(frmNewQSO->MyLocator, S("JO70FD"));
}

// Upload switches and the change triggers, on both engines.
class TPreferencesTriggerTest : public TPreferencesTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // Chosen before the base set-up runs, so that the set-up already works with this engine.
        Backend = GetParam();
        TPreferencesTest::SetUp();
    }
    // Puts a recognisable row into the journal. It disappears when the journal is emptied, so
    // Marked() tells a kept journal from a restarted one.
    void Mark()
    {
        Exec(S("insert into log_changes (cmd) values ('MARK')"));
    }
    bool Marked() { return !Rows(S("select id from log_changes where cmd = 'MARK'")).isEmpty(); }
    // Sets all four boxes of the open dialog; the triggers follow when OK is clicked.
    void Switches(bool zo, bool cl, bool hr, bool ud)
    {
        Check("chkZoUpEnabled")->setChecked(zo);
        Check("chkClUpEnabled")->setChecked(cl);
        Check("chkHrUpEnabled")->setChecked(hr);
        Check("chkUdUpEnabled")->setChecked(ud);
    }
};

TEST_P(TPreferencesTriggerTest, TriggersFollowTheUploadSwitches)
{
    ::testing::internal::CaptureStdout();
    ConfigIni->WriteBool(S("OnlineLog"), S("ZoUP"), true);
    // Creates the triggers directly, so the first dialog below starts with one upload on and its
    // triggers in place.
    dmLogUpload->EnableOnlineLogSupport(true);
    ASSERT_TRUE(dmData->OnlineLogTriggersExist());
    Mark();

    // Another upload instead of the first: triggers and journal stay.
    Open();
    // One switch goes off and another on, so at least one is on before and after, and nothing is
    // rebuilt.
    Switches(false, true, false, false);
    ClickOK();
    EXPECT_TRUE(dmData->OnlineLogTriggersExist());
    EXPECT_TRUE(Marked());

    // All four off: the triggers go, the journal stays as it is.
    Open();
    Switches(false, false, false, false);
    ClickOK();
    EXPECT_FALSE(dmData->OnlineLogTriggersExist());
    EXPECT_TRUE(Marked());

    // One on again: the journal is emptied and the triggers are back.
    Open();
    Switches(false, false, true, false);
    ClickOK();
    EXPECT_TRUE(dmData->OnlineLogTriggersExist());
    EXPECT_FALSE(Marked());
    // The emptied journal is not left bare: ALLDONE is its single row.
    EXPECT_EQ(Rows(S("select cmd from log_changes")), QStringList{S("ALLDONE")});
    EXPECT_TRUE(ConfigIni->ReadBool(S("OnlineLog"), S("HrUP"), false));
    const QStringList stored = Rows(S("select config_file from havrik_config"));
    ASSERT_EQ(stored.size(), 1);
    // The copy of the settings in the database must hold the new switch too, not just ConfigIni.
    EXPECT_TRUE(stored[0].contains(S("HrUP=1"))) << stored[0].toStdString();
    ::testing::internal::GetCapturedStdout();
}

INSTANTIATE_TEST_SUITE_P(Engines, TPreferencesTriggerTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &i) {
                             // Becomes the suffix of the test name, for which GoogleTest allows
                             // letters, digits and underscores.
                             return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

TEST_F(TPreferencesTest, CallersOpenTheDialogOnTheirPage)
{
    struct TCase
    {
        const char *Caller;
        std::function<void()> Run;
        int Page;
    };
    auto *logPrefs = frmMain->findChild<QAction *>(S("acPreferences"));
    auto *rigPrefs = frmTRXControl->findChild<QAction *>(S("mnuProgPref"));
    ASSERT_NE(logPrefs, nullptr);
    ASSERT_NE(rigPrefs, nullptr);
    // The first two callers open the page stored in ActPageIdx. The rig window brings its own: 18
    // is still stored from the case before it, yet page 5 must open.
    const TCase cases[] = {
        {"log window", [&] {
             ConfigIni->WriteInteger(S("Pref"), S("ActPageIdx"), 2);
             logPrefs->trigger();
         }, 2},
        {"QSO window", [] {
             ConfigIni->WriteInteger(S("Pref"), S("ActPageIdx"), 18);
             frmNewQSO->acPreferencesExecute();
         }, 18},
        {"rig window", [&] { rigPrefs->trigger(); }, 5},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Caller);
        // If no preferences dialog appears, -1 and the empty name remain and the checks below
        // fail.
        int page = -1;
        QString name;
        // Queued before Run(), which does not return until the dialog is closed. WaitFor pumps
        // events until a modal window is up or its deadline passes.
        QTimer::singleShot(0, [&] {
            WaitFor([] { return QApplication::activeModalWidget() != nullptr; });
            if (auto *dlg = qobject_cast<TfrmPreferences *>(QApplication::activeModalWidget())) {
                name = dlg->objectName();
                page = dlg->findChild<QTabWidget *>(S("pgPreferences"))->currentIndex();
                dlg->reject();
            }
        });
        TMessageDlgRecorder boxes;
        c.Run();
        EXPECT_EQ(name, S("frmPreferences"));
        EXPECT_EQ(page, c.Page);
        EXPECT_TRUE(boxes.Calls().empty());
    }
}

TEST_F(TPreferencesTest, CallAlertListOpensWithOrWithoutADialog)
{
    std::vector<QWidget *> owners;
    TfrmPreferences::RunCallAlert = [&owners](QWidget *owner) { owners.push_back(owner); };
    // Called without any dialog, so the owner handed on is null; the button further down passes
    // the dialog itself.
    TfrmPreferences::btnAlertCallsignsClick();
    Open();
    Child<QPushButton>("btnAlertCallsigns")->click();
    EXPECT_EQ(owners, (std::vector<QWidget *>{nullptr, Dialog.get()}));

    // With no function set, the click must end in a message instead of a call.
    TfrmPreferences::RunCallAlert = nullptr;
    TMessageDlgRecorder boxes;
    TfrmPreferences::btnAlertCallsignsClick();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, S("List of callsigns is not available yet."));
}

TEST_F(TPreferencesTest, LogWindowAppliesTheNewColumnsAfterOk)
{
    frmMain->show();
    QApplication::processEvents();
    // Returns 1 for visible, 0 for hidden and -1 when the grid has no such column, so a missing
    // column cannot pass for a hidden one.
    auto timeOn = [] {
        for (const TLogListColumn &column : frmMain->GridLayout())
            if (column.FieldName == S("time_on"))
                return column.Visible ? 1 : 0;
        return -1;
    };
    ASSERT_EQ(timeOn(), 1);
    QTimer::singleShot(0, [this] {
        WaitFor([] { return qobject_cast<TfrmPreferences *>(QApplication::activeModalWidget()) != nullptr; });
        if (auto *dlg = qobject_cast<TfrmPreferences *>(QApplication::activeModalWidget())) {
            dlg->findChild<QCheckBox *>(S("chkTimeOn"))->setChecked(false);
            dlg->findChild<QPushButton *>(S("btnOK"))->click();
        }
    });
    // Blocks until the queued code has clicked OK, so the checks below see the state after the log
    // window has taken over the change.
    frmMain->findChild<QAction *>(S("acPreferences"))->trigger();
    // Read with the default true, so false can come just from a written value.
    EXPECT_FALSE(ConfigIni->ReadBool(S("Columns"), S("time_on"), true));
    EXPECT_EQ(timeOn(), 0);
}
