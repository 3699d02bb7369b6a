// The CW key strip and the "Memory keys" window over the real QSO window:
// captions, clicks, hints, keys and the strip's layout.
#include "tests/station/CWWindowsFixture.h"

#include "station/frmKeyTexts.h"

#include "ui_frmCWKeys.h"
#include "ui_frmKeyTexts.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {

#define S QStringLiteral

class CWKeysTest : public TCWWindowsTest
{
protected:
    // The window is taken from the program's own instance, so the tests press the same strip that
    // the QSO window refreshes.
    TfraCWKeys *Strip() const { return frmCWKeys->Strip(); }
    QPushButton *Button(const char *name) const
    {
        return Strip()->findChild<QPushButton *>(QString::fromLatin1(name));
    }
};

// Three states decide the captions: no contest window, a contest window with S&P on, and one with
// S&P off. Only the last one reads the run set; the other two show the default set.
TEST_F(CWKeysTest, CaptionsComeFromTheDefaultSetOrTheRunSet)
{
    Cw("CapF1", S("CQ TEST"));
    Cw("CapF5", S("TU"));
    Cw("CapF12", S("RUN 2"));
    // The list is in strip order, not key order: PgUp closes the first row at index 5 and PgDn the
    // second at index 11, so F6 is at index 6.
    const QStringList defaults = {S("CQ"), S("F2"), S("F3"), S("F4"), S("F5"), S("PgUp"),
                                  S("F6"), S("F7"), S("F8"), S("F9"), S("F10"), S("PgDn")};
    struct TCase
    {
        const char *name;
        bool contest;
        bool searchAndPounce;
        QStringList expected;
    };
    QStringList own = defaults;
    own[0] = S("CQ TEST");
    own[4] = S("TU");
    QStringList run = defaults; // CapF11 is missing: "CQ"
    // The run set starts at CapF11 for the first button, so CapF12 lands on index 1, the F2
    // button. The other captions keep their defaults.
    run[1] = S("RUN 2");
    const TCase cases[] = {
        {"no contest window", false, false, own},
        {"contest window, S&P", true, true, own},
        {"contest window, run", true, false, run},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.contest)
            QuietStdout([] { frmContest->show(); });
        else
            frmContest->hide();
        // The first case stores S&P as false and still expects the default set, which shows that
        // the setting counts only while the contest window is visible.
        ConfigIni->WriteBool(S("CW"), S("S&P"), c.searchAndPounce);
        frmNewQSO->UpdateFKeyLabels();
        EXPECT_EQ(Captions(frmCWKeys->Strip()), c.expected);
        EXPECT_EQ(Captions(frmCWType->Strip()), c.expected);
    }
    // Run mode: the first button still presses F1, which sends the run text.
    Cw("F11", S("cq run"));
    // The last case left the contest window open with S&P off, so run mode still holds here. The
    // message stored under F11 is therefore the one expected from the F1 button.
    Button("btnF1")->click();
    EXPECT_EQ(Keyer->Sent, QStringList{S("cq run")});
}

TEST_F(CWKeysTest, AClickPressesTheKeyWithoutTheLatchAndEnterFollowsEnterFunction)
{
    Cw("F3", S("tu %c 5nn"));
    Call()->setText(S("DL1ABC"));
    ShowActive(frmCWKeys);
    Button("btnF3")->click();
    // %c is replaced by the text of the call field at the moment of the click; the rest of the
    // message keeps its case.
    EXPECT_EQ(Keyer->Sent, QStringList{S("tu DL1ABC 5nn")});
    EXPECT_EQ(frmNewQSO->FKeyDown, 0);
    // While a function key is held down a click sends nothing.
    frmNewQSO->FKeyDown = Qt::Key_F2;
    Button("btnF3")->click();
    EXPECT_EQ(Keyer->Sent.size(), 1);
    // The latch was set by hand above, so no key release will come to clear it.
    frmNewQSO->FKeyDown = 0;
    // PgUp and PgDn step the keyer's speed.
    Keyer->Speed = 24;
    Button("btnPgUp")->click();
    EXPECT_EQ(Keyer->Speed, 26);
    Button("btnPgDn")->click();
    Button("btnPgDn")->click();
    // Each click is a step of 2: one PgUp takes 24 to 26, then two PgDn clicks go through 24 to
    // 22.
    EXPECT_EQ(Keyer->Speed, 22);

    auto *save = Widget<QPushButton>("btnSave");
    int saves = 0;
    QObject::connect(save, &QPushButton::clicked, frmCWKeys, [&saves] { ++saves; });
    struct TCase
    {
        int enterFunction;
        bool buttonKeepsFocus;
        int sentByEnter;
        int savesByEnter;
    };
    // With 0 the clicked button keeps the focus, so Enter presses it again and two messages are
    // sent in all. With 1 the strip takes the focus and Enter does nothing. With 2 the strip takes
    // it too, but Enter presses the save button once.
    const TCase cases[] = {{0, true, 1, 0}, {1, false, 0, 0}, {2, false, 0, 1}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.enterFunction);
        ConfigIni->WriteInteger(S("CW"), S("EnterFunction"), c.enterFunction);
        ShowActive(frmCWKeys);
        Keyer->Sent.clear();
        saves = 0;
        // A real mouse event is needed here, because click() would press the button without giving
        // it the focus, and the focus is what this loop checks.
        QTest::mouseClick(Button("btnF3"), Qt::LeftButton);
        // The count after Enter is measured from this one message, so the case stops if the click
        // itself did not send exactly one.
        ASSERT_EQ(Keyer->Sent.size(), 1);
        QWidget *focus = QApplication::focusWidget();
        EXPECT_EQ(focus == Button("btnF3"), c.buttonKeepsFocus);
        EXPECT_EQ(focus == Strip(), !c.buttonKeepsFocus);
        // Enter goes to whichever widget the click left focused, so the result follows the focus
        // as it would for a user.
        QuietStdout([&] { QTest::keyClick(focus, Qt::Key_Return); });
        EXPECT_EQ(Keyer->Sent.size(), 1 + c.sentByEnter);
        EXPECT_EQ(saves, c.savesByEnter);
    }
}

TEST_F(CWKeysTest, TheMouseOverAButtonShowsWhatItWouldSend)
{
    Cw("F3", S("%c de %mc"));
    Call()->setText(S("DL1ABC"));
    ShowActive(frmCWKeys);
    QLabel *hint = Strip()->HintLabel();
    const struct
    {
        const char *button;
        QString hint;
    } cases[] = {
        {"btnF3", S("DL1ABC de OK1XYZ")},
        {"btnF4", QString()}, // an empty message
        {"btnPgUp", S("cw keyspeed +2 wpm")},
        {"btnPgDn", S("cw keyspeed -2 wpm")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // A marker text is set first. Without it the empty hint of btnF4 would look the same
        // whether the hover wrote it or did nothing.
        hint->setText(S("before"));
        Hover(Button(c.button), true);
        EXPECT_EQ(hint->text(), c.hint);
        Hover(Button(c.button), false);
        EXPECT_EQ(hint->text(), QString());
    }
    // The call is read when the mouse arrives, not when the window opened.
    Call()->setText(S("G4XYZ"));
    Hover(Button("btnF3"), true);
    EXPECT_EQ(hint->text(), S("G4XYZ de OK1XYZ"));
    // Expanding a message for the hint must never key it.
    EXPECT_TRUE(Keyer->Sent.isEmpty());
}

TEST_F(CWKeysTest, KeysOfTheWindowActAsInTheQsoWindow)
{
    Cw("F2", S("agn"));
    ShowActive(frmCWKeys);
    QWidget *focus = QApplication::focusWidget();
    // The keys below are sent straight to this widget, so a null focus or one in another window
    // would make the rest of the test meaningless.
    ASSERT_NE(focus, nullptr);
    ASSERT_EQ(focus->window(), frmCWKeys);

    // A held function key sets the latch until it is released.
    QTest::keyPress(focus, Qt::Key_F2);
    EXPECT_EQ(Keyer->Sent, QStringList{S("agn")});
    EXPECT_EQ(frmNewQSO->FKeyDown, int(Qt::Key_F2));
    QTest::keyRelease(focus, Qt::Key_F2);
    EXPECT_EQ(frmNewQSO->FKeyDown, 0);

    Keyer->Speed = 20;
    QTest::keyClick(focus, Qt::Key_PageUp);
    EXPECT_EQ(Keyer->Speed, 22);
    // Panel 4 of the QSO window follows the speed although the key was pressed in another window.
    EXPECT_EQ(frmNewQSO->StatusPanelText(4), S("22WPM"));

    // Esc: the keyer stops on the press, the call field gets the focus on
    // the release.
    QTest::keyPress(focus, Qt::Key_Escape);
    EXPECT_EQ(Keyer->Stops, 1);
    EXPECT_EQ(QApplication::focusWidget(), focus);
    QTest::keyRelease(focus, Qt::Key_Escape);
    // The focus moves to another window, which the window system may confirm later, so the test
    // waits up to five seconds instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == Call(); }, 5000));
    // The release moves the focus but must not stop the keyer a second time.
    EXPECT_EQ(Keyer->Stops, 1);
}

TEST_F(CWKeysTest, TheStripLaysOutTwoRowsOfSix)
{
    ShowActive(frmCWKeys);
    // 615 / 6 is 102.5, rounded to even: 102.
    Strip()->resize(615, 108);
    // The step of 102 less a gap of 2 gives a width of 100. Buttons start at 5 and follow one
    // another by their width, so the sixth is at 5 + 5 * 100 = 505. The second row starts at 38 +
    // 2 = 40.
    const std::array<QRect, 12> expected = {
        QRect(5, 0, 100, 38),   QRect(105, 0, 100, 38),  QRect(205, 0, 100, 38),  QRect(305, 0, 100, 38),
        QRect(405, 0, 100, 38), QRect(505, 0, 100, 38),  QRect(5, 40, 100, 38),   QRect(105, 40, 100, 38),
        QRect(205, 40, 100, 38), QRect(305, 40, 100, 38), QRect(405, 40, 100, 38), QRect(505, 40, 100, 38),
    };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Strip()->Buttons()[i]->geometry(), expected[i]) << Strip()->Buttons()[i]->objectName().toStdString();
    EXPECT_EQ(Strip()->HintLabel()->size(), QSize(500, 38));

    // On the CW type window each row takes half the strip.
    ShowActive(frmCWType);
    TfraCWKeys *typeStrip = frmCWType->Strip();
    const QSize label = typeStrip->HintLabel()->size();
    typeStrip->resize(600, 90);
    // Here 600 / 6 = 100 gives a width of 98, and 90 / 2 = 45 gives a height of 43. The last
    // button is at 5 + 5 * 98 = 495, in the row that starts at 45.
    EXPECT_EQ(typeStrip->Form()->btnF1->geometry(), QRect(5, 0, 98, 43));
    EXPECT_EQ(typeStrip->Form()->btnPgDn->geometry(), QRect(495, 45, 98, 43));
    // The strip's own hint label has no place in this layout, so resizing leaves its size as it
    // was.
    EXPECT_EQ(typeStrip->HintLabel()->size(), label);
}

TEST_F(CWKeysTest, OkOfTheMessagesDialogRefreshesBothStrips)
{
    ShowActive(frmCWKeys);
    // The dialog is modal and blocks the call below, so its input has to be queued first. The
    // timer fires inside the dialog's own event loop, fills in two captions and presses OK.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TfrmKeyTexts *>(QApplication::activeModalWidget());
        // Without the dialog nothing is changed, and the caption checks at the end then fail.
        if (!dialog)
            return;
        dialog->Form()->edtCapF1->setText(S("CQ TEST"));
        dialog->Form()->edtCapF10->setText(S("73"));
        dialog->Form()->btnOK->click();
    });
    frmNewQSO->acCWMessagesExecute();
    // Only the key window was shown in this test, yet the strip of the type window must carry the
    // new captions as well.
    for (const TfraCWKeys *strip : {frmCWKeys->Strip(), frmCWType->Strip()}) {
        EXPECT_EQ(strip->Form()->btnF1->text(), S("CQ TEST"));
        EXPECT_EQ(strip->Form()->btnF10->text(), S("73"));
    }
}

} // namespace
