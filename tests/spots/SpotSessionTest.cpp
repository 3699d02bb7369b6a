// The spot filter inside a telnet session with a local node: skimmer status
// queries answered on the wire, and a callsign alert that fails without
// costing the spot stream.
#include "core/DebugLog.h"
#include "spots/frmDXCluster.h"
#include "tests/spots/ClusterTestSupport.h"
#include "platform/net/TelnetClient.h"
#include "tests/support/LocalTelnetServer.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

// Runs the cluster window against a local telnet node and checks what goes back over the wire and
// what reaches the log. The window is pointed at the node in SetUp, and Connect has to come before
// SendAndSettle, which sends spot lines and uses a mark to tell when they are done with. Tests
// then read the node's received lines through Answers, the window's memo and the debug log. Logged
// contacts and alerts are put in place before Connect.
class SpotSessionTest : public TSpotJudgeModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        DebugLogStart();
        if (!StartJudgeModules())
            return;
        Window = std::make_unique<TfrmDXCluster>();
        Window->Watchdog.stop();
        Window->SetNode(QStringLiteral("Test node"), QStringLiteral("127.0.0.1"), QString::number(Node.Port()),
                        QStringLiteral("OK1XX"), QString());
    }
    void TearDown() override
    {
        // The window goes first, while the modules it works with still exist.
        Window.reset();
        StopJudgeModules();
        DebugLogEnd();
    }
    void Connect()
    {
        Window->btnTelConnectClick(false);
        // Both ends have to see the connection, or the first lines could be sent too early.
        ASSERT_TRUE(PumpUntil([&] { return Node.ClientConnected() && Window->TelnetClient->Connected(); }));
    }
    // Sends the lines, then waits until the window has handled them and
    // everything it sent in answer has reached the node.
    void SendAndSettle(const QByteArray &lines)
    {
        // Static, so that marks stay distinct between calls; a repeated mark could be found among
        // older lines and end the wait early.
        static int n = 0;
        const QString mark = QStringLiteral("SYNC%1").arg(++n);
        ASSERT_TRUE(Node.Send(lines + "\r\n" + mark.toLatin1() + "\r\n"));
        ASSERT_TRUE(PumpUntil([&] { return Window->TelnetMemo->FindLine(mark, 0, true, true) >= 0; }));
        // The mark goes out after the window's answers on the same connection, so once the node
        // has it, it has them too.
        Window->SendCommand(mark);
        ASSERT_TRUE(PumpUntil([&] { return NodeLines().contains(mark.toLatin1()); }));
    }
    QList<QByteArray> NodeLines() const
    {
        QList<QByteArray> r;
        for (const auto &l : Node.Lines())
            r << l.Text;
        return r;
    }
    QList<QByteArray> Answers() const
    {
        QList<QByteArray> r;
        for (const QByteArray &l : NodeLines())
            if (l.startsWith("SKIMMER/"))
                r << l;
        return r;
    }
    // A spot line of a skimmer in the fixed columns its node writes.
    static QByteArray SkimmerSpot(const char *freq, const char *call)
    {
        // The frequency is right-aligned in 7 columns and the call left-aligned in 16, so "7012.5"
        // gets a leading blank. That blank comes back in the status answer for QQ1QQQ.
        return QStringLiteral("DX de OK1XX-#:   %1  %2CW 22 dB 25 WPM CQ 1234Z")
            .arg(QString::fromLatin1(freq), 7)
            .arg(QString::fromLatin1(call), -16)
            .toLatin1();
    }

    TLocalTelnetServer Node;
    std::unique_ptr<TfrmDXCluster> Window;
};

TEST_F(SpotSessionTest, SkimmerSpotsGetTheirStatusAnsweredOnTheWire)
{
    AddQso("DL1ABC", 230, "20M", "14.025", "CW", "Q"); // confirmed
    AddQso("F1ABC", 227, "40M", "7.025", "CW");        // another band
    AddQso("I1ABC", 248, "20M", "14.200", "SSB");      // another mode
    AddQso("K1XYZ", 291, "20M", "14.025", "CW");       // not confirmed
    Connect();
    Window->mnuSkimQSLCheck->setChecked(true);
    // The country decides, not the call: DL2ABC is DUPE through DL1ABC. Seven spots give five
    // answers, as I2ABC, new only in mode, and the frequency "abc" get none.
    SendAndSettle(SkimmerSpot("14025.0", "DL2ABC") + "\r\n" + SkimmerSpot("14025.0", "OK1ABC") + "\r\n"
                  + SkimmerSpot("14025.0", "F2ABC") + "\r\n" + SkimmerSpot("14025.0", "I2ABC") + "\r\n"
                  + SkimmerSpot("14025.0", "K1ABC") + "\r\n" + SkimmerSpot("7012.5", "QQ1QQQ") + "\r\n"
                  + SkimmerSpot("abc", "OK1ABC"));
    EXPECT_EQ(Answers(), (QList<QByteArray>{"SKIMMER/STATUS DL2ABC 14025.0 DUPE", "SKIMMER/STATUS OK1ABC 14025.0 NEWCTY",
                                            "SKIMMER/STATUS F2ABC 14025.0 BNDCTY", "SKIMMER/STATUS K1ABC 14025.0 NOTCFM",
                                            "SKIMMER/STATUS QQ1QQQ  7012.5 DUPE"}));
    // The spots themselves go on as any other.
    EXPECT_TRUE(PumpUntil([&] { return Window->TelnetMemo->FindLine(QStringLiteral("I2ABC"), 0, true, false) >= 0; }));

    Window->mnuSkimQSLCheck->setChecked(false);
    // Answers from the first part would otherwise still be counted.
    Node.ClearReceived();
    SendAndSettle(SkimmerSpot("14025.0", "OK1ABC"));
    EXPECT_TRUE(Answers().isEmpty());
}

TEST_F(SpotSessionTest, ARejectedAlertPatternKeepsTheSpotsComingWithoutAReconnect)
{
    // The open bracket is never closed, so the pattern is invalid as a regular expression.
    UserData.AddCallAlert(QStringLiteral("(Q2"), QString(), QString());
    ConfigIni->WriteBool(QStringLiteral("DxCluster"), QStringLiteral("AlertRegExp"), true);
    Window->mnuCallalert->setChecked(true);
    Window->LoadSettings();
    Connect();
    SendAndSettle("DX de XX9XX: 14025.0 K1ABC first 1234Z\r\nDX de XX9XX: 14026.0 OK1ABC second 1234Z\r\n"
                  "DX de XX9XX: 14027.0 DL1ABC third 1234Z");
    for (const char *call : {"K1ABC", "OK1ABC", "DL1ABC"})
        EXPECT_TRUE(PumpUntil([&] { return Window->TelnetMemo->FindLine(QString::fromLatin1(call), 0, true, false) >= 0; }))
            << call;
    // Each of the three spots logs its own alert failure; one that escaped the alert step would
    // show up under the spot itself.
    int alerts = 0, spotErrors = 0;
    for (const QString &l : DebugLogLines(QStringLiteral("DXC"))) {
        alerts += l.contains(QLatin1String(" | while: call alert "));
        spotErrors += l.contains(QLatin1String(" | while: telnet spot="));
    }
    EXPECT_EQ(alerts, 3);
    EXPECT_EQ(spotErrors, 0);
    EXPECT_FALSE(DebugLogLines(QStringLiteral("DB")).join(QLatin1Char('\n')).contains(QLatin1String("dbDXC: reconnected")));
}

} // namespace
