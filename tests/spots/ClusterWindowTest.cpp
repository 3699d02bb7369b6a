// The cluster window's own controls, offscreen and against a local node:
// layout and menu, settings at show and close, the command line with its
// history, the start commands, the Shift+F-keys, the chat size, the font
// style and the double-click on a panel line.
#include "core/MyIni.h"
#include "logging/frmNewQSO.h"
#include "spots/dmDXCluster.h"
#include "platform/net/TelnetClient.h"
#include "platform/security/Protect.h"
#include "spots/frmDXCluster.h"
#include "tests/data/OpenDataModule.h"
#include "tests/data/TestQueries.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/LocalTelnetServer.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives a real cluster window against a Telnet server running inside the test. A test writes
// settings to ConfigIni, shows the window or clicks and types into its controls, and then reads
// the outcome from the widgets, the memo panels, the settings or the lines the node received. The
// fixture starts the data modules and the cluster module before it builds the window, and destroys
// the window before it stops them. Connecting is asynchronous, so those tests pump events until
// the node and the client both report the connection. What was sent is read back behind a marker
// line, which lets a test prove that nothing was sent as well.
const QString Dxc = QStringLiteral("DXCluster");

class ClusterWindowTest : public TClusterModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside the helper leaves just the helper, so its result has to be
        // checked here. gtest then skips the test body but still runs TearDown, which therefore
        // has to cope with a Window that was never made.
        if (!StartClusterModules())
            return;
        NewWindow();
        // Replaces the opening of a QSO from a spot by a record of its arguments, for example
        // "YY1YY|14025.0|CW|false". The hook is static and captures this fixture, so it must not
        // outlive the test.
        TfrmNewQSO::NewQSOFromSpotLink = [this](const QString &call, const QString &freq, const QString &mode, bool keep) {
            Spotted << call + "|" + freq + "|" + mode + "|" + (keep ? "true" : "false");
        };
    }
    void TearDown() override
    {
        // The window goes while the modules it was built on still exist. The global pointer and
        // the static hook are cleared too, because both would otherwise point into a finished
        // fixture.
        Window.reset();
        frmDXCluster = nullptr;
        TfrmNewQSO::NewQSOFromSpotLink = nullptr;
        StopClusterModules();
    }
    void NewWindow()
    {
        // On a second call in the same test the new window is constructed before the assignment
        // destroys the old one, so the global pointer is set after the swap.
        Window = std::make_unique<TfrmDXCluster>();
        frmDXCluster = Window.get();
        // The tests run the event loop, and a running watchdog could act in the middle of one.
        Window->Watchdog.stop();
    }
    // Call it before the window is shown, as ShowAndConnect does. The port is asked from the
    // running node, so no fixed port has to be free on the machine.
    void StoreNode(const QString &password = QStringLiteral("pw"))
    {
        ConfigIni->WriteString(Dxc, QStringLiteral("Desc"), QStringLiteral("Local node"));
        ConfigIni->WriteString(Dxc, QStringLiteral("Addr"), QStringLiteral("127.0.0.1"));
        ConfigIni->WriteString(Dxc, QStringLiteral("Port"), QString::number(Node.Port()));
        ConfigIni->WriteString(Dxc, QStringLiteral("User"), QStringLiteral("OK1XX"));
        ConfigIni->WriteString(Dxc, QStringLiteral("Pass"), password);
    }
    // Shows the window with the stored node and connects as a click does.
    void ShowAndConnect()
    {
        StoreNode();
        Window->show();
        // Counted before the click, so that a connection made earlier in the test cannot satisfy
        // the wait below.
        const int before = Node.Connections();
        C<QPushButton>("btnTelConnect")->click();
        // Either side can learn of the connection first, so both are awaited. A failure here
        // returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(PumpUntil([&] { return Node.Connections() > before && Window->TelnetClient->Connected(); }));
    }
    // What the node received so far, after a marker proves the rest came.
    QList<QByteArray> NodeReceived()
    {
        // The number keeps growing across calls and tests, so a marker left in the node's list by
        // an earlier call cannot be taken for the new one. The connection keeps the order of what
        // is sent: once the marker has arrived, everything sent before it has arrived too.
        static int n = 0;
        const QByteArray mark = "MARK" + QByteArray::number(++n);
        Window->SendCommand(QString::fromLatin1(mark));
        // A fatal assertion needs a function returning void, hence EXPECT: after a timeout the
        // lines received so far are still returned.
        EXPECT_TRUE(PumpUntil([&] {
            for (const auto &l : Node.Lines())
                if (l.Text == mark)
                    return true;
            return false;
        }));
        // The list covers everything since the node started, not just what came since the last
        // call. Markers are dropped by their prefix, so a test command must not begin with MARK.
        QList<QByteArray> r;
        for (const auto &l : Node.Lines())
            if (!l.Text.startsWith("MARK"))
                r << l.Text;
        return r;
    }
    // Sends press and release directly to the command line, which also works before the window is
    // shown. The Shift+F-keys and the Ctrl shortcuts are tested through the same control.
    void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(C<QLineEdit>("edtCommand"), Qt::Key(key), modifiers);
    }
    // The text replaces whatever the line held, such as a recalled command, before Return is
    // pressed.
    void Enter(const QString &text)
    {
        C<QLineEdit>("edtCommand")->setText(text);
        Type(Qt::Key_Return);
    }

    // Declared before Window, so that it is destroyed after it and a connected client does not
    // lose its server first.
    TLocalTelnetServer Node;
    std::unique_ptr<TfrmDXCluster> Window;
    // Finds a control by object name and type. A name that does not match is reported with its
    // text before null is returned.
    template <class T = QWidget>
    T *C(const char *name) const
    {
        T *w = Window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QStringList Spotted;
};

TEST_F(ClusterWindowTest, TabsPanelsAndTheMenuAreInPlace)
{
    QTabWidget *pages = C<QTabWidget>("pgDXCluster");
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Web"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Telnet"));
    EXPECT_EQ(pages->tabText(2), QStringLiteral("F-keys"));
    // The page appears with a connection; the Shift+F-key test checks the other state.
    EXPECT_FALSE(pages->isTabVisible(2));
    EXPECT_EQ(Window->WebMemo->parentWidget(), C<QWidget>("pnlWeb"));
    EXPECT_EQ(Window->TelnetMemo->parentWidget(), C<QWidget>("pnlTelnet"));
    EXPECT_EQ(Window->ChatMemo->parentWidget(), C<QWidget>("pnlChat"));

    QStringList items;
    // Separators become "-", so the grouping of the menu is compared along with its captions.
    for (QAction *a : Window->popPreferences->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Enable callsign alert", "List of alerted callsigns", "-", "Chat Size", "Font", "-",
                                  "CW Skimmer", "-", "Preferences"}));
    QStringList skimmer;
    // Index 6 counts the separators: two alert items, a separator, Chat Size, Font, a separator,
    // then CW Skimmer.
    for (QAction *a : Window->popPreferences->actions().at(6)->menu()->actions())
        skimmer << a->text();
    EXPECT_EQ(skimmer, (QStringList{"Allow Set Frequency", "Send QSL State to Skimmer"}));

    // The alert item follows its setting, also when the menu is opened.
    ConfigIni->WriteBool(Dxc, QStringLiteral("AlertEnabled"), true);
    // The setting was changed without telling the window, so the new caption shows that opening
    // the menu reads it again.
    C<QPushButton>("btnPreferences")->click();
    EXPECT_EQ(Window->mnuCallalert->text(), QStringLiteral("Callsign alert enabled"));
    Window->popPreferences->hide();
    Window->mnuCallalert->trigger();
    // The default is true, so a missing value would fail: the trigger must really have written
    // false.
    EXPECT_FALSE(ConfigIni->ReadBool(Dxc, QStringLiteral("AlertEnabled"), true));
    EXPECT_EQ(Window->mnuCallalert->text(), QStringLiteral("Enable callsign alert"));
}

TEST_F(ClusterWindowTest, TabAndFontStyleComeBackAndTheFontDialogWritesCapitals)
{
    ConfigIni->WriteInteger(Dxc, QStringLiteral("Tab"), 0);
    // Small letters are accepted when reading; the dialog test below expects capitals when the
    // style is written back.
    ConfigIni->WriteString(Dxc, QStringLiteral("FontStyle"), QStringLiteral("bi"));
    Window->show();
    EXPECT_EQ(C<QTabWidget>("pgDXCluster")->currentIndex(), 0);
    for (TcolorMemo *memo : {Window->WebMemo, Window->TelnetMemo, Window->ChatMemo}) {
        EXPECT_TRUE(memo->PaintBox()->font().bold());
        EXPECT_TRUE(memo->PaintBox()->font().italic());
        EXPECT_FALSE(memo->PaintBox()->font().underline());
    }

    // The dialog confirmed with the font it was given, and once with
    // underline and strike-out added.
    QFont offered;
    // Takes the place of the modal dialog. The font is passed by reference to be edited, and the
    // result tells whether it was confirmed.
    Window->RunFontDialog = [&](QFont &font) {
        offered = font;
        return true;
    };
    Window->acFontExecute();
    EXPECT_TRUE(offered.bold() && offered.italic());
    EXPECT_EQ(ConfigIni->ReadString(Dxc, QStringLiteral("FontStyle"), QString()), QStringLiteral("BI"));
    // Bold is still set from "BI", italic is removed, and underline and strike-out are added,
    // which gives "BUS".
    Window->RunFontDialog = [](QFont &font) {
        font.setUnderline(true);
        font.setStrikeOut(true);
        font.setItalic(false);
        return true;
    };
    Window->acFontExecute();
    EXPECT_EQ(ConfigIni->ReadString(Dxc, QStringLiteral("FontStyle"), QString()), QStringLiteral("BUS"));
    EXPECT_TRUE(Window->TelnetMemo->PaintBox()->font().underline());
    // The font is changed and then the dialog is cancelled: the edited copy must be thrown away,
    // not stored without its B.
    Window->RunFontDialog = [](QFont &font) {
        font.setBold(false);
        return false;
    };
    Window->acFontExecute();
    EXPECT_EQ(ConfigIni->ReadString(Dxc, QStringLiteral("FontStyle"), QString()), QStringLiteral("BUS"))
        << "cancelled";

    // The window opened on tab 0, so a stored 1 can come only from this change being saved at the
    // close.
    C<QTabWidget>("pgDXCluster")->setCurrentIndex(1);
    Window->close();
    EXPECT_EQ(ConfigIni->ReadInteger(Dxc, QStringLiteral("Tab"), -1), 1);
}

TEST_F(ClusterWindowTest, TheChatSizeTrackBarSizesThePanelAndIsStoredWhenClicked)
{
    ConfigIni->WriteInteger(Dxc, QStringLiteral("ChatSize"), 30);
    Window->resize(600, 500);
    Window->show();
    EXPECT_EQ(C<QWidget>("pnlChat")->height(), 30);
    // The slider takes the place of the command line, and the label changes its text with it.
    Window->acChatSizeExecute();
    EXPECT_FALSE(C<QSlider>("trChatSize")->isHidden());
    EXPECT_TRUE(C<QLineEdit>("edtCommand")->isHidden());
    EXPECT_EQ(C<QLabel>("Label1")->text(), QStringLiteral("ChatSize"));
    EXPECT_EQ(C<QSlider>("trChatSize")->value(), 30);
    // Moving the slider resizes the panel at once; the setting is checked after the click that
    // ends the adjustment.
    C<QSlider>("trChatSize")->setValue(55);
    EXPECT_EQ(C<QWidget>("pnlChat")->height(), 55);
    Window->trChatSizeClick();
    EXPECT_TRUE(C<QSlider>("trChatSize")->isHidden());
    EXPECT_FALSE(C<QLineEdit>("edtCommand")->isHidden());
    EXPECT_EQ(C<QLabel>("Label1")->text(), QStringLiteral("Command:"));
    EXPECT_EQ(ConfigIni->ReadInteger(Dxc, QStringLiteral("ChatSize"), 0), 55);
}

TEST_F(ClusterWindowTest, CtrlZRecallsTheHistoryNewestFirst)
{
    struct TCase
    {
        QStringList entered;
        QStringList recalled; // by consecutive Ctrl+Z
    };
    // The history holds five commands and recall wraps round to the newest. With a, b, c the
    // fourth Ctrl+Z gives c again; with x1 to x6 the sixth entry pushes out x1, so x2 is followed
    // by x6.
    const TCase cases[] = {
        {{"c1", "c2", "c3", "c4", "c5"}, {"c5", "c4", "c3", "c2", "c1", "c5"}},
        {{"a", "b", "c"}, {"c", "b", "a", "c"}},
        {{"x1", "x2", "x3", "x4", "x5", "x6"}, {"x6", "x5", "x4", "x3", "x2", "x6"}}, // the oldest is gone
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.entered.join(QLatin1Char(' ')).toStdString());
        // A fresh window starts with an empty history, so commands of the case before cannot turn
        // up in the recall.
        NewWindow();
        for (const QString &text : c.entered)
            Enter(text);
        QStringList recalled;
        for (qsizetype i = 0; i < c.recalled.size(); ++i) {
            Type(Qt::Key_Z, Qt::ControlModifier);
            recalled << C<QLineEdit>("edtCommand")->text();
            // The cursor stands behind the recalled text, ready for typing on.
            EXPECT_EQ(C<QLineEdit>("edtCommand")->cursorPosition(), C<QLineEdit>("edtCommand")->text().size());
        }
        EXPECT_EQ(recalled, c.recalled);
    }
}

TEST_F(ClusterWindowTest, EnterSendsAndEchoesOnlyWhileConnected)
{
    // Without a connection the line is still cleared, but the command is not kept for later: the
    // node's list below holds just "sh/dx 5".
    Enter(QStringLiteral("sh/dx"));
    EXPECT_TRUE(C<QLineEdit>("edtCommand")->text().isEmpty());
    EXPECT_TRUE(MemoLines(Window->TelnetMemo).isEmpty()) << "not connected: not shown either";

    ShowAndConnect();
    Enter(QStringLiteral("sh/dx 5"));
    EXPECT_TRUE(C<QLineEdit>("edtCommand")->text().isEmpty());
    // Checks the raw bytes, because the line list would not show that the command ends with CR LF.
    ASSERT_TRUE(Node.WaitForRaw("sh/dx 5\r\n", 5000));
    EXPECT_EQ(NodeReceived(), QList<QByteArray>{"sh/dx 5"});
    EXPECT_TRUE(MemoLines(Window->TelnetMemo).contains(QStringLiteral("sh/dx 5")));
}

TEST_F(ClusterWindowTest, CtrlSStoresTheStartCommandsAndSendsNothing)
{
    ShowAndConnect();
    // The semicolon separates two commands, yet the text is stored whole and unsplit.
    C<QLineEdit>("edtCommand")->setText(QStringLiteral("set/name Jan;sh/dx"));
    Type(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ConfigIni->ReadString(Dxc, QStringLiteral("StartCmd_win"), QString()),
              QStringLiteral("set/name Jan;sh/dx"));
    EXPECT_TRUE(C<QLineEdit>("edtCommand")->text().isEmpty());
    EXPECT_TRUE(NodeReceived().isEmpty());
}

TEST_F(ClusterWindowTest, ShiftFKeysSendTheirTextOnlyWithShiftAndWhileConnected)
{
    ConfigIni->WriteString(Dxc, QStringLiteral("F3key"), QStringLiteral("sh/wwv"));
    ConfigIni->WriteString(Dxc, QStringLiteral("F4key"), QString());
    // This press, the plain F3 and the F4 with an empty text must all send nothing. The single
    // "sh/wwv" in the result belongs to the last press.
    Type(Qt::Key_F3, Qt::ShiftModifier); // not connected yet
    ShowAndConnect();
    EXPECT_TRUE(C<QTabWidget>("pgDXCluster")->isTabVisible(2));
    EXPECT_EQ(C<QLineEdit>("edtF3")->text(), QStringLiteral("sh/wwv"));
    Type(Qt::Key_F3);
    Type(Qt::Key_F4, Qt::ShiftModifier);
    Type(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(NodeReceived(), QList<QByteArray>{"sh/wwv"});

    // An F-key edit left writes all ten back.
    C<QLineEdit>("edtF7")->setText(QStringLiteral("sh/sun"));
    // Called directly, since setting the text from code moves no focus and so causes no exit.
    Window->edtFExit();
    EXPECT_EQ(ConfigIni->ReadString(Dxc, QStringLiteral("F7key"), QString()), QStringLiteral("sh/sun"));
}

TEST_F(ClusterWindowTest, ClosingDisconnectsAndOnlyConAfterRunReconnectsAtTheNextShow)
{
    ShowAndConnect(); // the stored password is still the plain "pw" of an earlier version
    EXPECT_EQ(Window->NodePasswordText(), QStringLiteral("pw"));
    Window->close();
    // The stored text must be recognised as protected and must also turn back into "pw"; one check
    // without the other would pass for a damaged password.
    const QString pass = ConfigIni->ReadString(Dxc, QStringLiteral("Pass"), QString());
    EXPECT_TRUE(IsProtectedText(pass)) << "replaced by the protected form at the save";
    EXPECT_EQ(UnprotectText(pass), QStringLiteral("pw"));
    ASSERT_TRUE(Node.WaitForDisconnect(5000));
    EXPECT_FALSE(Window->TelnetConnected);
    EXPECT_EQ(C<QPushButton>("btnTelConnect")->text(), QStringLiteral("Connect"));
    EXPECT_FALSE(C<QTabWidget>("pgDXCluster")->isTabVisible(2));

    // Shortened so that the automatic connection further down comes without a long wait.
    Window->tmrAutoConnect.setInterval(20);
    Window->show();
    // ConAfterRun is not set yet, so showing the window again does not arm the timer and the node
    // still counts the one connection from the click.
    EXPECT_FALSE(Window->tmrAutoConnect.isActive());
    QTest::qWait(0);
    EXPECT_EQ(Node.Connections(), 1);
    Window->close();

    ConfigIni->WriteBool(Dxc, QStringLiteral("ConAfterRun"), true);
    Window->show();
    EXPECT_TRUE(Window->tmrAutoConnect.isActive());
    // The second connection is the timer's: nothing is clicked after the window is shown again.
    ASSERT_TRUE(PumpUntil([&] { return Node.Connections() == 2 && Window->TelnetClient->Connected(); }));
    EXPECT_FALSE(Window->tmrAutoConnect.isActive()) << "one shot";
    EXPECT_EQ(C<QPushButton>("btnTelConnect")->text(), QStringLiteral("Disconnect"));
}

TEST_F(ClusterWindowTest, DoubleClickCopiesTheCommentAndOpensAQsoOnlyForASpotInABand)
{
    auto dblClick = [](TcolorMemo *memo, int line) {
        const int row = line - memo->VerticalBar()->value();
        memo->DblClick(Qt::LeftButton, Qt::NoModifier, 10, 2 + row * memo->GetLineHeight() + 3);
    };
    Window->resize(600, 500);
    Window->show();
    Window->TelnetConnected = true; // the panels show lines only while connected
    Window->SynTelnet(QStringLiteral("DX de XX9XX: 14025.0 YY1YY  up 2 tnx 1234Z"), clWindowText, clWindow);
    Window->SynTelnet(QStringLiteral("DX de XX9XX: 99999.0 YY2YY  nowhere 1234Z"), clWindowText, clWindow);
    Window->SynChat(QStringLiteral("12:00_DL1ABC: DX de XX9XX: 14025.0 YY3YY cq 1234Z"));
    QApplication::clipboard()->clear();
    dblClick(Window->TelnetMemo, 0);
    // The blanks before the comment and the time after it are not copied.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("up 2 tnx"));
    dblClick(Window->TelnetMemo, 1);
    dblClick(Window->ChatMemo, 0);
    // The mode CW is worked out from 14025.0, as the line does not name one. The spot on 99999.0
    // lies in no band and the chat line merely quotes a spot, so neither adds an entry.
    EXPECT_EQ(Spotted, QStringList{"YY1YY|14025.0|CW|false"});
}

} // namespace

// Nobody runs a Zorvan node for this program: the new log's row has no
// address, connecting to it names the setting and stays off, and the filled
// setting is taken at the next click.
TEST_F(ClusterWindowTest, TheZorvanRowWaitsForItsAddressSetting)
{
    // The columns of a row are joined by "|", so two bars side by side mean an empty address.
    const QStringList rows = QueryRows(Dm->MainCon, QStringLiteral("select description, address, port from ")
                                                        + CommonTableNameFor(cBackendSqlite, QStringLiteral("dxclusters"))
                                                        + QStringLiteral(" order by description"));
    EXPECT_TRUE(rows.contains(QStringLiteral("Zorvan||7300"))) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(rows.join(QLatin1Char('\n')).contains(QStringLiteral("zorvan."), Qt::CaseInsensitive));

    Window->show();
    // The port is a working one, so the empty address is all that keeps the window from
    // connecting.
    Window->SetNode(QStringLiteral("Zorvan"), QString(), QString::number(Node.Port()), QString(), QString());
    C<QPushButton>("btnTelConnect")->click();
    const QString text = QStringLiteral("The Zorvan cluster address is not set: fill in the setting [DXCluster] "
                                        "ZorvanClusterHost.");
    EXPECT_TRUE(MemoLines(Window->TelnetMemo).contains(text)) << MemoLines(Window->TelnetMemo).join('\n').toStdString();
    EXPECT_FALSE(Window->TelnetConnected);
    EXPECT_EQ(C<QPushButton>("btnTelConnect")->text(), QStringLiteral("Connect"));
    QTest::qWait(0);
    // The node was not even tried, which the unchanged button text alone would not prove.
    EXPECT_EQ(Node.Connections(), 0);

    // Neither SetNode nor a new show follows, so the click itself must look up the setting.
    ConfigIni->WriteString(Dxc, QStringLiteral("ZorvanClusterHost"), QStringLiteral("127.0.0.1"));
    C<QPushButton>("btnTelConnect")->click();
    ASSERT_TRUE(PumpUntil([&] { return Node.Connections() == 1 && Window->TelnetClient->Connected(); }));
}
