// The QSO window's main menu: every entry where it belongs with its caption
// and shortcut, and what it opens or runs.
#include "tests/logging/QsoWindowFixture.h"

#include "core/dmUtils.h"
#include "logging/frmMain.h"
#include "platform/ui/InputQuery.h"
#include "tests/logging/RecordingKeyer.h"
#include "tests/support/ModalWindows.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QMenuBar>
#include <QTest>

namespace {

// Latin-1 is enough here: the captions, object names, settings keys and values passed in are plain
// ASCII.
QString S(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

// Looks entries up by menu path and caption, so a test fails when an entry moves or is renamed
// even though its action still exists. Entry finds the action, Trigger runs it while modal windows
// are being closed, and the test then looks at the windows, the recorded message boxes or the
// hooks it has replaced. The tune test takes its actions by object name instead.
class MainMenuTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        // The base has to run first because the settings are written to ConfigIni right after it.
        // A fatal assertion in the base returns only from the base, so the null check below keeps
        // such a failure from ending in a null dereference.
        TQsoWindowTest::SetUp();
        if (!ConfigIni)
            return;
        // The propagation windows fetch when shown: a closed loopback port, never the outside hosts.
        ConfigIni->WriteString(S("prop"), S("Url"), S("http://127.0.0.1:9/p.png"));
        ConfigIni->WriteString(S("prop"), S("UrlTxt"), S("http://127.0.0.1:9/p.xml"));
        // This key takes host and port without a scheme, unlike the two URLs above.
        ConfigIni->WriteString(S("prop"), S("DK0WCYHost"), S("127.0.0.1:9"));
    }
    // Compares the whole title, so an ampersand for a mnemonic would have to be given too, and
    // passes over bar actions that have no menu. Visibility plays no part: hidden menus are found
    // as well, which the end of the first test relies on.
    QMenu *TopMenu(const QString &title)
    {
        for (QAction *action : frmNewQSO->menuBar()->actions())
            if (action->menu() && action->text() == title)
                return action->menu();
        return nullptr;
    }
    // The entry of that caption under a menu path such as "Online log/Zorvan".
    QAction *Entry(const QString &path, const QString &caption)
    {
        // "Online log/Zorvan" gives two parts: the first is sought in the menu bar, the second
        // among the submenus of that menu. A path without a slash gives one part and the loop
        // below does not run.
        const QStringList parts = path.split(QLatin1Char('/'));
        QMenu *menu = TopMenu(parts.first());
        for (int i = 1; menu && i < parts.size(); ++i) {
            // Starts as null on each level, so a part that is not found ends the walk with null
            // instead of going on in the menu above.
            QMenu *sub = nullptr;
            for (QAction *action : menu->actions())
                if (action->menu() && action->text() == parts[i])
                    sub = action->menu();
            menu = sub;
        }
        if (!menu)
            return nullptr;
        // The caption alone would not do: "Upload all changes" stands in four submenus, and only
        // the path tells them apart.
        for (QAction *action : menu->actions())
            if (action->text() == caption)
                return action;
        return nullptr;
    }
    // Triggers the entry; the modal windows that it shows are closed and
    // their object names returned.
    QStringList Trigger(QAction *action)
    {
        // The lambda below dereferences the action unchecked. The first test therefore triggers
        // its later entries only after the table loop has asserted that they exist.
        QStringList closed;
        ::testing::internal::CaptureStdout();
        // GoogleTest allows one stdout capture at a time, so nothing that the action runs may
        // start another. The captured text is fetched only to end the capture and is dropped.
        RunClosingModals([action] { action->trigger(); }, closed);
        ::testing::internal::GetCapturedStdout();
        return closed;
    }
    // The fixture's own reference keeps the record alive for the assertions, whoever ends up
    // owning the keyer that writes to it.
    std::shared_ptr<TKeyerLog> Keyer = std::make_shared<TKeyerLog>();
};

// The loop checks name, shortcut and visibility of each row and, except for Check rows, triggers
// the entry and looks for its target. Several of the Check rows are triggered further down, with
// expectations of their own.
TEST_F(MainMenuTest, EveryEntryStandsWithItsCaptionAndShortcutAndReachesItsWork)
{
    // What an entry must lead to: a tool window shown, a modal window, a
    // "not available yet" notice, or its own check.
    enum TWhat { Window, Modal, NotYet, Check };
    struct TRow
    {
        // Menu is the path that Entry splits, Name the action's object name. An empty Shortcut
        // demands that the action has none, since a key sequence made from an empty string equals
        // an empty one.
        const char *Menu, *Caption, *Shortcut, *Name;
        TWhat What;
        const char *Target; // window or modal object name, or notice caption
    };
    // An action that stands in two menus has a row for each place, as acDetails does, and several
    // rows may share a target: WAZ, ITU, WAC and WAS all lead to frmWAZITUStat.
    const TRow rows[] = {
        {"File", "Open or create new log", "", "acOpenLog", Check, ""},
        {"File", "New QSO", "Ctrl+F2", "acNewQSO", Check, ""},
        {"File", "Show QSO list", "Ctrl+O", "mnuQSOList", Window, "frmMain"},
        {"File", "Remote mode for fldigi", "Ctrl+M", "acRemoteMode", Check, ""},
        {"File", "Remote mode for wsjt", "Ctrl+J", "acRemoteWsjt", Check, ""},
        {"File", "Remote mode for ADIF", "Ctrl+K", "acRemoteModeADIF", Check, ""},
        {"File", "Show/edit long note", "Ctrl+N", "acLongNote", Modal, "frmLongNote"},
        {"File", "Send spot (~ or CTRL+W)", "Ctrl+W", "acSendSpot", Check, ""},
        {"File", "Add to band map (+,Ctrl+A)", "", "acAddToBandMap", Check, ""},
        {"File", "CW Messages", "", "acCWMessages", Modal, "frmKeyTexts"},
        {"File", "Reload CW interface", "", "acReloadCW", Check, ""},
        {"File", "Send hex bytes to keyer (W or K)", "", "MenuItem45", Check, ""},
        {"File", "Comment to callsigns", "", "acCommentToCallsign", Modal, "frmCommentToCall"},
        {"File", "Refresh TRX/ROT control", "", "acRefreshTRX", Check, ""},
        {"File", "Tune", "Ctrl+T", "acTune", Check, ""},
        {"File", "Preferences", "Ctrl+P", "acPreferences", Modal, "frmPreferences"},
        {"File", "Close", "Ctrl+Q", "acClose", Check, ""},
        {"View", "Show statusbar", "", "acShowStatBar", Check, ""},
        {"Window", "Contest", "", "acContest", Window, "frmContest"},
        {"Window", "Band map", "", "acShowBandMap", Window, "frmBandMap"},
        {"Window", "CW type", "F12", "acCWType", Window, "frmCWType"},
        {"Window", "Memory keys", "", "acCWFKey", Window, "frmCWKeys"},
        {"Window", "RBN monitor", "", "acRBNMonitor", Window, "frmRbnMonitor"},
        {"Window", "RBN control", "", "acRbnControl", Window, "frmRbnControl"},
        {"Window", "DXCluster", "", "acDXCluster", Window, "frmDXCluster"},
        {"Window", "Propagation", "", "acProp", Window, "frmPropagation"},
        {"Window", "Propagation DK0WCY", "", "acpDK0WCY", Window, "frmPropDK0WCY"},
        {"Window", "TRX control", "", "acTRXControl", Window, "frmTRXControl"},
        {"Window", "Rotor Control", "", "acRotControl", Window, "frmRotControl"},
        {"Window", "Detail info", "Ctrl+I", "acDetails", Window, "frmQSODetails"},
        {"Window", "Grayline", "", "acGrayline", Window, "frmGrayline"},
        {"Window", "Online log upload status", "", "acLogUploadStatus", Window, "frmLogUploadStatus"},
        {"Window", "Reminder", "", "acReminder", Window, "frmReminder"},
        {"Window", "Super Check Partial", "", "acSCP", Window, "frmSCP"},
        {"Window", "Grid map", "", "acLocatorMap", Window, "frmWorkedGrids"},
        {"Window", "xplanet", "", "acXplanet", Check, ""},
        {"Window", "QSO list", "", "acQSOList", Window, "frmMain"},
        {"Statistics", "Detail info", "Ctrl+I", "acDetails", Window, "frmQSODetails"},
        {"Statistics", "DXCC", "", "acDXCCCfm", Modal, "frmDXCCStat"},
        {"Statistics", "WAZ", "", "acWAZCfm", Modal, "frmWAZITUStat"},
        {"Statistics", "ITU", "", "acITUCfm", Modal, "frmWAZITUStat"},
        {"Statistics", "IOTA", "", "mnuIOTA", Modal, "frmIOTAStat"},
        {"Statistics", "WAC", "", "acWACCfm", Modal, "frmWAZITUStat"},
        {"Statistics", "WAS", "", "acWASCfm", Modal, "frmWAZITUStat"},
        {"Statistics", "DOK", "", "acDOKCfm", Check, ""},
        {"Statistics", "Big squares", "", "acBigSquare", Modal, "frmBigSquareStat"},
        {"Statistics", "County", "", "acCounty", Modal, "frmCountyStat"},
        {"Statistics/Graphical statistics", "QSO per mode", "", "acQSOperMode", Modal, "frmGraphStat"},
        {"Online log/Zorvan", "Upload all changes", "", "acUploadToZorvan", Check, ""},
        {"Online log/Clublog", "Upload all changes", "", "acUploadToClubLog", Check, ""},
        {"Online log/HRDLog.net", "Upload all changes", "", "acUploadToHrdLog", Check, ""},
        {"Online log/UDP Log", "Upload all changes", "", "acUploadToUDPLog", Check, ""},
        {"Online log", "Upload changes to all logs", "", "acUploadToAll", Check, ""},
        {"Help", "Help index", "Alt+H", "MenuItem17", Check, ""},
        {"Help", "Keys and shortcuts", "", "acHotkeys", Check, ""},
        {"Help", "Check for new version...", "", "mnuCheckNewVersion", Check, ""},
        {"Help", "About", "", "acAbout", Check, ""},
    };
    std::vector<QString> opened;
    dmUtils->UrlOpener = [&opened](const QUrl &url) { opened.push_back(url.toLocalFile()); };
    // Records the arguments and does not start the process. Both hooks fill the same list, so the
    // help checks hold whether a page goes out as a URL or as the last argument of a program.
    dmUtils->ProgramLauncher = [&opened](QProcess &process, bool) {
        opened.push_back(process.arguments().join(QLatin1Char(' ')));
    };
    std::vector<std::pair<int, bool>> uploads;
    TfrmNewQSO::StartOnlineLogUpload = [&uploads](int service, bool silent) { uploads.push_back({service, silent}); };

    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Name);
        QAction *action = Entry(S(row.Menu), S(row.Caption));
        // Fatal, because the lines below use the action without a check.
        ASSERT_NE(action, nullptr) << row.Menu << " / " << row.Caption;
        EXPECT_EQ(action->objectName(), S(row.Name));
        EXPECT_EQ(action->shortcut(), QKeySequence(S(row.Shortcut)));
        EXPECT_TRUE(action->isVisible());
        if (row.What == Check)
            continue;
        const std::size_t boxes = Boxes.Calls().size();
        const QStringList modals = Trigger(action);
        if (row.What == Window) {
            QWidget *window = nullptr;
            // The window is sought by object name among the top-level widgets, so the table needs
            // no knowledge of the variable that holds it.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == S(row.Target))
                    window = w;
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            // Hidden again so that a later row with the same target has to show it itself: frmMain
            // and frmQSODetails each come up twice.
            window->hide();
        } else if (row.What == Modal) {
            // Asks only that the target is among the closed windows, as an entry may show more
            // than one.
            EXPECT_TRUE(modals.contains(S(row.Target))) << modals.join(S(", ")).toStdString();
        } else {
            ASSERT_GT(Boxes.Calls().size(), boxes);
            EXPECT_EQ(Boxes.Last().Text, S(row.Target) + S(" is not available yet."));
        }
    }

    // The entries checked one by one.
    Trigger(Entry(S("Help"), S("Help index")));
    Trigger(Entry(S("Help"), S("Keys and shortcuts")));
    // One page for each help entry, in the order triggered. The size must be certain before the
    // elements are read.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].endsWith(S("help/index.html"))) << opened[0].toStdString();
    EXPECT_TRUE(opened[1].endsWith(S("help/h20.html"))) << opened[1].toStdString();
    // The hooks open nothing, so this confirms separately that both pages lie in the help folder.
    for (const QString &page : {S("index.html"), S("h20.html")})
        EXPECT_TRUE(QFileInfo::exists(dmData->ShareDir + S("help/") + page));

    for (const char *menu : {"Online log/Zorvan", "Online log/Clublog", "Online log/HRDLog.net", "Online log/UDP Log"})
        Trigger(Entry(S(menu), S("Upload all changes")));
    // The order of the submenus above gives the services 0 to 3, and an upload asked for from the
    // menu is not silent.
    EXPECT_EQ(uploads, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, false}, {3, false}}));

    // "Upload changes to all logs" starts the cycle only when it is not running.
    frmNewQSO->tmrUploadAll->stop();
    // Begins with the timer stopped and the flag clear, so the first trigger has to change both.
    // The flag is then cleared by hand while the timer runs, and would show it if the second
    // trigger set it again.
    frmNewQSO->UploadForced = false;
    Trigger(Entry(S("Online log"), S("Upload changes to all logs")));
    EXPECT_TRUE(frmNewQSO->tmrUploadAll->isActive());
    EXPECT_TRUE(frmNewQSO->UploadForced);
    frmNewQSO->UploadForced = false;
    Trigger(Entry(S("Online log"), S("Upload changes to all logs")));
    EXPECT_FALSE(frmNewQSO->UploadForced);
    frmNewQSO->tmrUploadAll->stop();

    // The status bar entry and the bar go together.
    QAction *statBar = Entry(S("View"), S("Show statusbar"));
    const bool shown = statBar->isChecked();
    Trigger(statBar);
    EXPECT_NE(statBar->isChecked(), shown);
    // isVisibleTo tells whether the bar would show if the window did, so the result does not
    // depend on the window being on screen.
    EXPECT_EQ(frmNewQSO->statusBar()->isVisibleTo(frmNewQSO), !shown);

    // The hidden menus exist but are not shown.
    for (const char *title : {"Grayline", "TRX control", "DXCluster", "Band map", "CW", "Propagation"}) {
        QMenu *menu = TopMenu(S(title));
        ASSERT_NE(menu, nullptr) << title;
        // The menu's own action decides whether its title stands in the bar. The visibility of the
        // QMenu itself would only tell whether it is popped up.
        EXPECT_FALSE(menu->menuAction()->isVisible());
    }
    // Both hooks refer to the local list, which ends with this test body.
    dmUtils->UrlOpener = nullptr;
    dmUtils->ProgramLauncher = nullptr;
}

TEST_F(MainMenuTest, TuneAndHexBytesNeedAKeyer)
{
    QAction *tune = frmNewQSO->Action(S("acTune"));
    QAction *hex = frmNewQSO->Action(S("MenuItem45"));
    Trigger(tune);
    EXPECT_TRUE(Boxes.Calls().empty()); // without a keyer: nothing

    // Releases whatever keyer the window still holds before its pointer is overwritten.
    frmNewQSO->FreeCWKeyer();
    frmNewQSO->CWKeyer = new TRecordingKeyer(Keyer);
    std::shared_ptr<TKeyerLog> log = Keyer;
    bool downAtTheBox = false;
    const TMessageDlgAnswerer previous = SetMessageDlgAnswerer([log, &downAtTheBox](const TMessageDlgCall &call) {
        // Evaluated while the box is open, the only moment at which the key is down and not yet up
        // again. After the trigger returns, TuneOff is already 1.
        downAtTheBox = log->TuneOn == 1 && log->TuneOff == 0;
        EXPECT_EQ(call.Text, S("Tuning started .... \r\n\r\nOK to abort"));
        return mrOK;
    });
    Trigger(tune);
    // The answerer refers to a local flag, so the previous one comes back before anything else can
    // ask.
    SetMessageDlgAnswerer(previous);
    EXPECT_TRUE(downAtTheBox);
    EXPECT_EQ(Keyer->TuneOff, 1);

    std::vector<TInputQueryCall> prompts;
    SetInputQueryAnswerer([&prompts](const TInputQueryCall &call, QString &value) {
        prompts.push_back(call);
        value = S("0x0a,ff");
        return true;
    });
    // QAction::trigger does nothing on a disabled action, so the prompt would never come.
    hex->setEnabled(true);
    Trigger(hex);
    SetInputQueryAnswerer(nullptr);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].Caption, S("Send hex commands to Win/K3NG keyer"));
    EXPECT_EQ(prompts[0].Prompt, S("Type in comma separated hex bytes 00-ff (can be: 0xff, xff or ff)"));
    EXPECT_EQ(prompts[0].Value, QString());
    // The typed "0x0a,ff" arrives as one string in capitals, with its comma and prefix kept.
    EXPECT_EQ(Keyer->Hex, QStringList{S("0X0A,FF")});
}

TEST_F(MainMenuTest, OperatorAndLocatorDialogsUpdateTheWindow)
{
    QString homeLocator;
    TfrmNewQSO::UpdateGraylineMap = [&homeLocator](const QString &loc) { homeLocator = loc; };
    // The key handler below runs the dialog modally and returns only when it is closed. The timer
    // is therefore set beforehand and fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit *>(S("edtOperator"))->setText(S("ok2abc"));
        dialog->accept();
    });
    int key = Qt::Key_O;
    frmNewQSO->FormKeyDown(frmNewQSO, key, Qt::AltModifier);
    EXPECT_EQ(frmNewQSO->OperatorCall, S("OK2ABC"));
    // The typed "ok2abc" is put in capitals in all three places: the member, the stored setting
    // and the status panel.
    EXPECT_EQ(ConfigIni->ReadString(S("TMPQSO"), S("OP"), QString()), S("OK2ABC"));
    EXPECT_EQ(frmNewQSO->StatusPanelText(2), S("Operator (ALT+O): OK2ABC"));

    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit *>(S("edtLocator"))->setText(S("JN89AA"));
        dialog->accept();
    });
    // Ctrl+L arrives as control character 12, L being the twelfth letter. The handler sets the
    // variable to null to mark the key as used.
    QChar ctrlL(12);
    frmNewQSO->FormKeyPress(ctrlL);
    EXPECT_TRUE(ctrlL.isNull());
    EXPECT_EQ(frmNewQSO->StatusPanelText(0), S("My Loc (CTRL+L): JN89aa"));
    EXPECT_EQ(homeLocator, S("JN89aa")); // the dialog writes the subsquare small
    // The hook is static and refers to a local string, so it must not outlast the test.
    TfrmNewQSO::UpdateGraylineMap = nullptr;
}
