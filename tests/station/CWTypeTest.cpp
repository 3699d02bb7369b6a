// The CW type window over the real QSO window: the three send modes with a
// recording keyer, the not-in-CW box, the key strip, and the speed box with
// a cwdaemon keyer on a loopback UDP recorder.
#include "tests/station/CWWindowsFixture.h"

#include "station/CWDaemon.h"
#include "station/frmTRXControl.h"
#include "tests/station/KeyerPeers.h"

#include "ui_frmCWType.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {

#define S QStringLiteral

class CWTypeTest : public TCWWindowsTest
{
protected:
    // The base class has to run first, since it prepares the windows and the recording keyer. The
    // memo then gets the focus, so a test can start typing at once.
    void SetUp() override
    {
        TCWWindowsTest::SetUp();
        ShowActive(frmCWType);
        Memo()->setFocus();
    }
    void TearDown() override
    {
        // The hook is static and a test may point it at a local list, so it is put back before
        // anything later can call it.
        TfrmNewQSO::SetContestCqLabels = SavedCqLabels;
        TCWWindowsTest::TearDown();
    }
    Ui::TfrmCWType *Form() const { return frmCWType->Form(); }
    QPlainTextEdit *Memo() const { return Form()->m; }
    // Values other than 0 and 1 select the third button.
    void SetMode(int mode)
    {
        (mode == 0 ? Form()->rbMode0 : mode == 1 ? Form()->rbMode1 : Form()->rbMode2)->setChecked(true);
    }
    // Steps: "+text" typed, "=text" pasted, "<" Backspace, "|" Enter.
    void Run(const QStringList &steps)
    {
        for (const QString &step : steps) {
            const QString text = step.mid(1);
            switch (step.at(0).toLatin1()) {
            case '+':
                QTest::keyClicks(Memo(), text);
                break;
            case '=':
                Memo()->insertPlainText(text);
                break;
            case '<':
                QTest::keyClick(Memo(), Qt::Key_Backspace);
                break;
            case '|':
                QTest::keyClick(Memo(), Qt::Key_Return);
                break;
            default:
                // A mistyped step fails the test instead of being skipped.
                ADD_FAILURE() << step.toStdString();
            }
        }
    }
    // The initializer runs when the fixture object is built, before a test body can replace the
    // hook.
    std::function<void(const QString &, const QString &)> SavedCqLabels = TfrmNewQSO::SetContestCqLabels;
};

TEST_F(CWTypeTest, TheThreeSendModes)
{
    struct TCase
    {
        const char *name;
        int mode;
        QStringList steps;
        QStringList sent;
    };
    // Mode 0 sends each letter, mode 2 sends a word once a blank ends it, and mode 1 sends the
    // first word by letters and later ones whole. So "cq de" in mode 2 sends "CQ " and holds back
    // "de" until Enter. After Enter the next text gets a leading blank: " K " in mode 2, " D" and
    // "E" in mode 1. A character with no CW code is dropped, and "a#bé " becomes "AB ". A paste
    // without a closing blank stays unsent in mode 2, and in mode 1 after the first word.
    const TCase cases[] = {
        {"letters", 0, {S("+cq")}, {S("C"), S("Q")}},
        {"words", 2, {S("+cq de")}, {S("CQ ")}},
        {"words, Enter sends the rest", 2, {S("+cq de"), S("|"), S("+k ")}, {S("CQ "), S("DE"), S(" K ")}},
        {"first word by letters", 1, {S("+cq test ")}, {S("C"), S("Q"), S(" "), S("TEST ")}},
        {"Enter starts a new first word", 1, {S("+cq"), S("|"), S("+de k ")}, {S("C"), S("Q"), S(" D"), S("E"), S(" "), S("K ")}},
        {"paste, letters", 0, {S("=tu 73")}, {S("TU 73")}},
        {"paste, first word", 1, {S("=tu 73")}, {S("TU 73")}},
        {"paste, words", 2, {S("=tu 73")}, {}},
        {"paste ending in a blank, words", 2, {S("=tu 73 ")}, {S("TU 73 ")}},
        {"paste after the first word", 1, {S("+r "), S("=tu 73")}, {S("R"), S(" ")}},
        {"no CW character", 0, {S("+#"), S("+a")}, {S("A")}},
        {"no CW characters in a block", 2, {S("=a#b\u00e9 ")}, {S("AB ")}},
        {"Backspace sends again", 0, {S("+ab"), S("<"), S("+b")}, {S("A"), S("B"), S("B")}},
        {"Backspace in a word", 2, {S("+cx"), S("<"), S("+q ")}, {S("CQ ")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetMode(c.mode);
        // Each case needs an empty memo, or text held back by the case before would join its first
        // word. The log is emptied after the clear, so it holds only what the steps send.
        Form()->btnClear->click();
        Keyer->Sent.clear();
        Run(c.steps);
        EXPECT_EQ(Keyer->Sent, c.sent);
    }
    EXPECT_TRUE(Boxes.Calls().empty());
    // The mode is kept when the window closes and comes back when it shows.
    SetMode(0);
    frmCWType->close();
    // The fallback of 1 differs from the expected 0, so a setting that was never written would
    // fail here.
    EXPECT_EQ(ConfigIni->ReadInteger(S("CW"), S("Mode"), 1), 0);
    // Another mode is chosen while the window is closed, so that mode 0 can come back only from
    // the stored setting.
    SetMode(2);
    ShowActive(frmCWType);
    EXPECT_TRUE(Form()->rbMode0->isChecked());
}

TEST_F(CWTypeTest, WithoutKeyerOrOutsideCwEverySendShowsTheBox)
{
    const QString box = S("Radio:   Not in CW mode!\r\nor\r\nCW interface:   No keyer defined! ");
    // The case with a keyer has to come first, because the second pass frees it and nothing
    // creates a new one.
    for (const bool keyer : {true, false}) {
        SCOPED_TRACE(keyer);
        if (keyer) {
            Mode()->setEditText(S("SSB"));
        } else {
            Mode()->setEditText(S("CW"));
            frmNewQSO->FreeCWKeyer();
        }
        const std::size_t before = Boxes.Calls().size();
        SetMode(0);
        Run({S("+ab"), S("=cd")});
        Form()->fraCWKeys1->Form()->btnF1->click();
        // Four sends are tried: the typed letters a and b, the paste as one, and the F1 button.
        // Each shows its own box.
        ASSERT_EQ(Boxes.Calls().size(), before + 4);
        for (std::size_t i = before; i < Boxes.Calls().size(); ++i)
            EXPECT_EQ(Boxes.Calls()[i].Text, box);
    }
    // The log belongs to the fixture too, so it can still be read after the keyer is gone.
    EXPECT_TRUE(Keyer->Sent.isEmpty());
}

TEST_F(CWTypeTest, TheStripSendsTheExpandedMessagesAndTheKeysReachTheQsoWindow)
{
    Cw("F1", S("cq de %mc"));
    Cw("F3", S("tu %c"));
    Call()->setText(S("DL1ABC"));
    QStringList cqLabels;
    // The hook writes mode and frequency into one string, which makes both arguments visible in a
    // single comparison.
    TfrmNewQSO::SetContestCqLabels = [&cqLabels](const QString &mode, const QString &freq) {
        cqLabels << mode + S("|") + freq;
    };
    TfraCWKeys *strip = frmCWType->Strip();
    strip->Form()->btnF3->click();
    EXPECT_EQ(Keyer->Sent, QStringList{S("tu DL1ABC")});
    // Pressing a strip button must not take the focus from the memo, or the operator could not go
    // on typing.
    EXPECT_TRUE(Memo()->hasFocus());
    EXPECT_EQ(frmNewQSO->FKeyDown, 0);
    strip->Form()->btnF1->click();
    EXPECT_TRUE(cqLabels.isEmpty()) << "no contest window";
    // Hints go to the window's own label.
    QLabel *hint = Form()->lblToShowMouseOverText;
    Hover(strip->Form()->btnF3, true);
    EXPECT_EQ(hint->text(), S("tu DL1ABC"));
    Hover(strip->Form()->btnF3, false);
    EXPECT_EQ(hint->text(), QString());
    Hover(strip->Form()->btnPgDn, true);
    EXPECT_EQ(hint->text(), S("cw keyspeed -2 wpm"));
    // The strip has a hint label of its own, which stays hidden in this window.
    EXPECT_FALSE(strip->HintLabel()->isVisible());

    QuietStdout([] { frmContest->show(); });
    strip->Form()->btnF1->click();
    EXPECT_EQ(cqLabels, QStringList{S("|0.00")}) << "no rig: no mode, 0 kHz";

    // Function keys typed in the memo send through the QSO window; Esc stops.
    frmContest->hide();
    // With the contest window hidden and S&P on, F3 reads the default set again.
    ConfigIni->WriteBool(S("CW"), S("S&P"), true);
    Keyer->Sent.clear();
    // The contest window was opened in the meantime, so the type window is made active again
    // before keys are sent to its memo.
    ShowActive(frmCWType);
    Memo()->setFocus();
    QTest::keyPress(Memo(), Qt::Key_F3);
    EXPECT_EQ(frmNewQSO->FKeyDown, int(Qt::Key_F3));
    QTest::keyRelease(Memo(), Qt::Key_F3);
    EXPECT_EQ(frmNewQSO->FKeyDown, 0);
    QTest::keyClick(Memo(), Qt::Key_Escape);
    EXPECT_EQ(Keyer->Sent, QStringList{S("tu DL1ABC")});
    EXPECT_EQ(Keyer->Stops, 1);
    // The function key and Esc are handled as commands and leave no text behind.
    EXPECT_EQ(Memo()->toPlainText(), QString());
}

TEST_F(CWTypeTest, TheSpeedBoxAndPgUpPgDnSetTheCwdaemonSpeedAndPanel4)
{
    TUdpRecorder daemon;
    ASSERT_TRUE(daemon.Listen());
    // The recording keyer is released before a real driver takes its place, since the pointer is
    // simply overwritten below.
    frmNewQSO->FreeCWKeyer();
    auto *keyer = new TCWDaemon;
    keyer->Device = S("127.0.0.1");
    keyer->Port = QString::number(daemon.Port());
    keyer->SetSpeed(18);
    keyer->Open();
    frmNewQSO->CWKeyer = keyer;
    // Opening the keyer already sends something to the daemon. It is awaited and dropped, so that
    // the list checked later starts with the first change made in the box.
    ASSERT_TRUE(daemon.WaitFor(1));
    daemon.Clear();
    // The literal is split because a hex escape takes in every hex digit that follows, so "\x1b2"
    // would be read as one character. A speed of 21 gives ESC followed by "221".
    auto speedCommand = [](int wpm) { return QByteArray("\x1b" "2") + QByteArray::number(wpm); };

    // The menu entry shows the keyer's speed without sending one.
    frmNewQSO->findChild<QAction *>(S("acCWType"))->trigger();
    EXPECT_EQ(Form()->edtSpeed->value(), 18);
    Form()->edtSpeed->setValue(21);
    EXPECT_EQ(frmNewQSO->StatusPanelText(4), S("21WPM"));
    QTest::keyClick(Memo(), Qt::Key_PageUp);
    EXPECT_EQ(Form()->edtSpeed->value(), 23);
    EXPECT_EQ(frmNewQSO->StatusPanelText(4), S("23WPM"));
    frmCWType->Strip()->Form()->btnPgDn->click();
    EXPECT_EQ(Form()->edtSpeed->value(), 21);
    EXPECT_EQ(frmNewQSO->StatusPanelText(4), S("21WPM"));
    // The list has no entry for 18, so opening the window sent nothing. Each later change sent one
    // command, although PgUp and PgDn also update the box, which could have sent the speed again.
    EXPECT_EQ(daemon.Settled(), (QList<QByteArray>{speedCommand(21), speedCommand(23), speedCommand(21)}));
    EXPECT_EQ(keyer->GetSpeed(), 21);

    // A rebuilt keyer sets the box of the shown window.
    ConfigIni->WriteInteger(S("CW1"), S("Type_win"), 2);
    ConfigIni->WriteString(S("CW1"), S("cw_address_win"), S("127.0.0.1"));
    ConfigIni->WriteString(S("CW1"), S("cw_port_win"), QString::number(daemon.Port()));
    ConfigIni->WriteInteger(S("CW1"), S("cw_speed_win"), 27);
    frmNewQSO->InitCWKeyer();
    EXPECT_EQ(Form()->edtSpeed->value(), 27);
    // The rebuilt keyer is reached through the QSO window; the local pointer belongs to the
    // earlier one.
    ASSERT_NE(frmNewQSO->CWKeyer, nullptr);
    EXPECT_EQ(frmNewQSO->CWKeyer->GetSpeed(), 27);

    // A WinKeyer on its pot: the box is off and panel 4 says so.
    ConfigIni->WriteInteger(S("CW1"), S("Type_win"), 1);
    ConfigIni->WriteBool(S("CW1"), S("PotSpeed_win"), true);
    frmCWType->close();
    // The panel is emptied first, so the text checked below must have been written when the window
    // was shown. No keyer is rebuilt here, which means the window goes by the stored settings.
    frmNewQSO->SetStatusPanelText(4, QString());
    ShowActive(frmCWType);
    EXPECT_FALSE(Form()->edtSpeed->isEnabled());
    EXPECT_EQ(frmNewQSO->StatusPanelText(4), S("Pot WPM"));
}

} // namespace
