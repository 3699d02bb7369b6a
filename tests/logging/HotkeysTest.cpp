// The QSO window's key map, driven through its key handlers and, where the
// path matters, through real key events at the focused field.
#include "tests/logging/QsoWindowFixture.h"

#include "tests/logging/RecordingKeyer.h"
#include "tests/logging/QsoWindowRig.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTcpSocket>
#include <QTest>

namespace {

QString S(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

class HotkeysTest : public TQsoWindowTest
{
protected:
    std::shared_ptr<TKeyerLog> Keyer = std::make_shared<TKeyerLog>();

    void UseRecordingKeyer()
    {
        frmNewQSO->FreeCWKeyer();
        frmNewQSO->CWKeyer = new TRecordingKeyer(Keyer);
    }
    // The key code after FormKeyDown: 0 when the window consumed it.
    int Down(int key, Qt::KeyboardModifiers shift = Qt::NoModifier, QObject *sender = frmNewQSO)
    {
        frmNewQSO->FormKeyDown(sender, key, shift);
        return key;
    }
    void Up(int key)
    {
        frmNewQSO->FormKeyUp(key, Qt::NoModifier);
    }
    QChar Press(QChar key)
    {
        frmNewQSO->FormKeyPress(key);
        return key;
    }
    QLineEdit *Call() { return Widget<QLineEdit>("edtCall"); }
    QComboBox *Mode() { return Widget<QComboBox>("cmbMode"); }
};

TEST_F(HotkeysTest, EscStopsTheTransmissionAndOnlyADoubleEscClearsTheCall)
{
    UseRecordingKeyer();
    Mode()->setEditText(S("CW"));
    Call()->setText(S("DL1ABC"));
    frmNewQSO->LastSpotCall = S("DL1ABC");

    EXPECT_EQ(Down(Qt::Key_Escape), 0);
    EXPECT_EQ(Keyer->Stops, 1);
    EXPECT_TRUE(frmNewQSO->tmrESC->isActive());
    EXPECT_EQ(Call()->text(), S("DL1ABC"));
    EXPECT_EQ(Down(Qt::Key_Escape), 0);
    EXPECT_EQ(Call()->text(), QString());
    EXPECT_EQ(frmNewQSO->LastSpotCall, QString());
    EXPECT_EQ(Keyer->Stops, 1); // the second press only clears

    // Esc, another key, Esc: two single presses.
    Call()->setText(S("DL1ABC"));
    Down(Qt::Key_Escape);
    EXPECT_NE(Down(Qt::Key_A), 0); // the other key reaches the field
    Down(Qt::Key_Escape);
    EXPECT_EQ(Call()->text(), S("DL1ABC"));
    EXPECT_EQ(Keyer->Stops, 3);

    // The timer ends the armed state: the next Esc is a single one again.
    frmNewQSO->tmrESC->setInterval(30);
    Down(Qt::Key_A);
    Down(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !frmNewQSO->EscPressedOnce; }, 5000));
    EXPECT_FALSE(frmNewQSO->tmrESC->isActive());
    Down(Qt::Key_Escape);
    EXPECT_EQ(Call()->text(), S("DL1ABC"));

    // In SSB the keyer is left alone (the rig's voice memory is stopped).
    Down(Qt::Key_A);
    Mode()->setEditText(S("SSB"));
    const int stops = Keyer->Stops;
    Down(Qt::Key_Escape);
    EXPECT_EQ(Keyer->Stops, stops);
}

TEST_F(HotkeysTest, DoubleEscThroughTheKeyEventsOfTheCallField)
{
    Call()->setFocus();
    Call()->setText(S("OK2ABC"));
    QTest::keyClick(Call(), Qt::Key_Escape);
    QTest::keyClick(Call(), Qt::Key_Escape);
    EXPECT_EQ(Call()->text(), QString());
    // Shift+F1 is no message key: it reaches the field.
    int key = Qt::Key_F1;
    frmNewQSO->FormKeyDown(frmNewQSO, key, Qt::ShiftModifier);
    EXPECT_EQ(key, Qt::Key_F1);
}

TEST_F(HotkeysTest, FunctionKeysSendOncePerPressAndFollowTheMode)
{
    UseRecordingKeyer();
    Mode()->setEditText(S("CW"));
    ConfigIni->WriteString(S("CW"), S("F2"), S("test"));

    // Held F2: the auto-repeat sends nothing more until the key is released.
    EXPECT_EQ(Down(Qt::Key_F2), 0);
    EXPECT_EQ(Down(Qt::Key_F2), 0);
    EXPECT_EQ(Down(Qt::Key_F2), 0);
    EXPECT_EQ(Keyer->Sent.size(), 1);
    // A key-strip button while F2 is held is ignored too.
    Down(Qt::Key_F3, Qt::NoModifier, nullptr);
    EXPECT_EQ(Keyer->Sent.size(), 1);
    Up(Qt::Key_F2);
    Down(Qt::Key_F2);
    EXPECT_EQ(Keyer->Sent.size(), 2);
    Up(Qt::Key_F2);

    // Key-strip calls come without sender and set no latch.
    Down(Qt::Key_F3, Qt::NoModifier, nullptr);
    Down(Qt::Key_F3, Qt::NoModifier, nullptr);
    EXPECT_EQ(Keyer->Sent.size(), 4);
    EXPECT_EQ(frmNewQSO->FKeyDown, 0);

    // RTTY: nothing is sent and nothing is said.
    Mode()->setEditText(S("RTTY"));
    EXPECT_EQ(Down(Qt::Key_F1), 0);
    Up(Qt::Key_F1);
    EXPECT_EQ(Keyer->Sent.size(), 4);
    EXPECT_TRUE(Boxes.Calls().empty());

    // CW without keyer: the information box.
    frmNewQSO->FreeCWKeyer();
    Mode()->setEditText(S("CW"));
    Down(Qt::Key_F1);
    Up(Qt::Key_F1);
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text, S("CW interface:  No keyer defined for current radio!"));
    EXPECT_EQ(Boxes.Last().DlgType, mtInformation);
    EXPECT_EQ(Boxes.Last().Buttons, TMsgDlgButtons(mbOK));
}

TEST_F(HotkeysTest, PageKeysChangeTheSpeedByTwoAndShowItInPanelFour)
{
    // Without a keyer the keys are the control's.
    EXPECT_EQ(Down(Qt::Key_PageUp), Qt::Key_PageUp);
    UseRecordingKeyer();
    EXPECT_EQ(Down(Qt::Key_PageUp), 0);
    EXPECT_EQ(Keyer->Speed, 32);
    EXPECT_EQ(frmNewQSO->StatusPanelText(4), S("32WPM"));
    Down(Qt::Key_PageDown, Qt::ControlModifier); // any modifiers
    Down(Qt::Key_PageDown);
    EXPECT_EQ(Keyer->Speed, 28);
    EXPECT_EQ(frmNewQSO->StatusPanelText(4), S("28WPM"));
    // A WinKeyer on its potentiometer shows that instead.
    ConfigIni->WriteInteger(S("CW1"), S("Type_win"), 1);
    ConfigIni->WriteBool(S("CW1"), S("PotSpeed_win"), true);
    Down(Qt::Key_PageUp);
    EXPECT_EQ(frmNewQSO->StatusPanelText(4), S("Pot WPM"));
}

TEST_F(HotkeysTest, AltKeysSetTheQslSentCodeAndCtrlQClosesTheWindow)
{
    QComboBox *qsl = Widget<QComboBox>("cmbQSL_S");
    EXPECT_EQ(Down(Qt::Key_W, Qt::AltModifier), 0);
    EXPECT_EQ(qsl->currentText(), S("SB"));
    EXPECT_EQ(Down(Qt::Key_N, Qt::AltModifier), 0);
    EXPECT_EQ(qsl->currentText(), S("N"));
    // Shift states are exact: Ctrl+Alt+W is not Alt+W.
    qsl->setCurrentIndex(0);
    const QString before = qsl->currentText();
    EXPECT_EQ(Down(Qt::Key_W, Qt::AltModifier | Qt::ControlModifier), Qt::Key_W);
    EXPECT_EQ(qsl->currentText(), before);

    EXPECT_EQ(Down(Qt::Key_Q, Qt::ControlModifier), 0);
    EXPECT_FALSE(frmNewQSO->isVisible());
}

TEST_F(HotkeysTest, PlusEnterAndTheSpotKey)
{
    // "+" is typed into the call field unless it goes to the band map.
    Call()->setFocus();
    QTest::keyClicks(Call(), S("DL1+"));
    EXPECT_EQ(Call()->text(), S("DL1+"));
    EXPECT_EQ(Press(QLatin1Char('+')), QLatin1Char('+'));
    ConfigIni->WriteBool(S("BandMap"), S("PlusToBandMap"), true);
    Widget<QComboBox>("cmbFreq")->setEditText(S("14.025"));
    EXPECT_TRUE(Press(QLatin1Char('+')).isNull());

    // Enter saves, except while a remote mode runs.
    auto count = [this] { return Rows(S("select count(*) from havrik_main")).value(0).toInt(); };
    Call()->setText(S("DL1ABC"));
    Widget<QLineEdit>("edtDate")->setText(S("2026-12-24"));
    Widget<QLineEdit>("edtStartTime")->setText(S("10:00"));
    Widget<QLineEdit>("edtEndTime")->setText(S("10:05"));
    Mode()->setEditText(S("CW"));
    Widget<QLineEdit>("edtHisRST")->setText(S("599"));
    Widget<QLineEdit>("edtMyRST")->setText(S("579"));
    Widget<QLineEdit>("edtITU")->setText(S("28"));
    Widget<QLineEdit>("edtWAZ")->setText(S("14"));
    Widget<QLineEdit>("edtRemQSO")->setFocus();
    frmNewQSO->RemoteModeActive = true;
    EXPECT_TRUE(Press(QChar(13)).isNull());
    EXPECT_EQ(count(), 0);
    frmNewQSO->RemoteModeActive = false;
    QuietStdout([this] { QTest::keyClick(Widget<QLineEdit>("edtRemQSO"), Qt::Key_Return); });
    EXPECT_EQ(count(), 1);
}

// In the phone modes a single Esc stops the rig's voice memory; the dummy
// rig daemon logs each command it takes.
TEST_F(HotkeysTest, EscStopsTheVoiceMemoryInThePhoneModes)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig, 1, {S("-vvvvv")});
    HAVRIK_REQUIRE(daemon.Start());
    ASSERT_NO_FATAL_FAILURE(ConnectQsoWindowRig(daemon));
    auto stops = [&daemon] {
        QFile log(daemon.LogFile());
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("cmd=stop_voice_mem")) : -1;
    };
    int expected = 0;
    for (const char *mode : {"SSB", "FM", "AM", "RTTY"}) {
        Mode()->setEditText(S(mode));
        frmNewQSO->EscPressedOnce = false;
        EXPECT_EQ(Down(Qt::Key_Escape), 0) << mode;
        if (QLatin1String(mode) != QLatin1String("RTTY"))
            ++expected;
        EXPECT_TRUE(QTest::qWaitFor([&] { return stops() >= expected; }, 5000)) << mode << " " << stops();
    }
    // RTTY sent nothing: one more stop in SSB makes the count one higher.
    Mode()->setEditText(S("SSB"));
    frmNewQSO->EscPressedOnce = false;
    Down(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops() >= expected + 1; }, 5000));
    EXPECT_EQ(stops(), expected + 1);
    frmTRXControl->CloseRigs();
}

TEST_F(HotkeysTest, CtrlDigitsSetTheSplitOnTheRig)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    ASSERT_NO_FATAL_FAILURE(ConnectQsoWindowRig(daemon));
    ConfigIni->WriteInteger(S("Split"), S("3"), 1500);
    EXPECT_EQ(Down(Qt::Key_3, Qt::ControlModifier), 0);
    // Asked of the daemon itself, on a connection of our own.
    auto xit = [&daemon] {
        QTcpSocket socket;
        socket.connectToHost(daemon.Host(), daemon.Port());
        if (!socket.waitForConnected(5000))
            return QString();
        socket.write("+\\get_xit\n");
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        while (!answer.contains("RPRT") && clock.elapsed() < 5000 && socket.waitForReadyRead(100))
            answer += socket.readAll();
        const qsizetype at = answer.indexOf("XIT: ");
        return at < 0 ? QString() : QString::fromLatin1(answer.mid(at + 5)).section(QLatin1Char('\n'), 0, 0);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return xit() == S("1500"); }, 5000)) << xit().toStdString();
    frmTRXControl->CloseRigs();
}
