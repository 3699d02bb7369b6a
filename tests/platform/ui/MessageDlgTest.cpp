/*
 * Tests message boxes first through a recorder that answers in place of the window, then through
 * the real QMessageBox. A recorder takes over when constructed and hands back to its predecessor
 * when destroyed, so its scope decides who answers, and the window tests run with none alive.
 * Between the two, guarded calls are shown to turn exceptions into error boxes. The real box
 * blocks its caller, so each window test first arms a timer that inspects and closes the box from
 * inside its event loop.
 */
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/MessageDlgRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

// ---- the test answerer ---------------------------------------------------

TEST(MessageDlgRecorder, RecordsEachBoxAndAnswersFromTheScriptThenWithTheDefault)
{
    // Answers are used up in order, one for each box. The second is returned for a box that offers
    // only OK, so scripted answers are not matched against the buttons.
    TMessageDlgRecorder recorder{mrNo, mrYes};
    EXPECT_EQ(MessageDlg("Question ...", "Delete?", mtConfirmation, mbYesNo), mrNo);
    EXPECT_EQ(MessageDlg("Error ...", "Broken\r\nline", mtError, mbOK), mrYes);
    // Script used up: the default button, here the destructive question's No.
    EXPECT_EQ(MessageDlg("Question ...", "Sure?", mtConfirmation, mbYesNo, mbNo), mrNo);
    // Answers can be added after the script has run out; the next box takes this one instead of
    // its default.
    recorder.Answer({mrCancel});
    EXPECT_EQ(MessageDlg("Exit & backup", "Backup?", mtConfirmation, mbYesNoCancel), mrCancel);

    ASSERT_EQ(recorder.Calls().size(), 4u);
    const TMessageDlgCall &first = recorder.Calls()[0];
    EXPECT_EQ(first.Caption, "Question ...");
    EXPECT_EQ(first.Text, "Delete?");
    EXPECT_EQ(first.DlgType, mtConfirmation);
    EXPECT_EQ(first.Buttons, mbYesNo);
    // The caller named no default here, so the recorder holds the one worked out from the buttons.
    EXPECT_EQ(first.DefaultButton, mbYes);
    // The text is recorded as given, line breaks included.
    EXPECT_EQ(recorder.Calls()[1].Text, "Broken\r\nline");
    EXPECT_EQ(recorder.Calls()[2].DefaultButton, mbNo);
    EXPECT_EQ(recorder.Last().Buttons, mbYesNoCancel);
    // Three answers were scripted for four boxes; the third box took its default and used none.
    EXPECT_EQ(recorder.PendingAnswers(), 0u);
}

TEST(MessageDlgRecorder, DefaultButtonFollowsTheCallerOrTheButtonOrder)
{
    // The first two fields are what the caller passes, the last two what the recorder must see
    // after missing or unsuitable values have been replaced.
    struct Case {
        TMsgDlgButtons buttons;
        std::optional<TMsgDlgBtn> given;
        TMsgDlgButtons shown;
        TMsgDlgBtn expected;
    };
    // Without a usable default, OK or Yes goes before No and Cancel. For example, Yes/No with OK
    // as the given default ends up with Yes.
    const Case cases[] = {
        {mbOK, std::nullopt, mbOK, mbOK},
        {mbOKCancel, std::nullopt, mbOKCancel, mbOK},
        {mbYesNo, std::nullopt, mbYesNo, mbYes},
        {mbYesNoCancel, std::nullopt, mbYesNoCancel, mbYes},
        {mbCancel, std::nullopt, mbCancel, mbCancel},
        {mbYesNo, mbNo, mbYesNo, mbNo},
        {mbYesNoCancel, mbCancel, mbYesNoCancel, mbCancel},
        // A default that is not offered falls back to the order.
        {mbYesNo, mbOK, mbYesNo, mbYes},
        // No buttons at all shows OK.
        {TMsgDlgButtons(), std::nullopt, mbOK, mbOK},
    };
    for (const Case &c : cases) {
        // A new recorder without a script for each case makes the result depend on the default
        // button alone and keeps the call count at one.
        TMessageDlgRecorder recorder;
        // The default is left out of the call when none is given, so the function's own choice is
        // tested and not a value passed by the test.
        const TModalResult result = c.given ? MessageDlg("C", "T", mtCustom, c.buttons, *c.given)
                                            : MessageDlg("C", "T", mtCustom, c.buttons);
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons.toInt());
        ASSERT_EQ(recorder.Calls().size(), 1u);
        EXPECT_EQ(recorder.Last().Buttons, c.shown);
        EXPECT_EQ(recorder.Last().DefaultButton, c.expected);
        EXPECT_EQ(result, ModalResultOf(c.expected));
    }
}

TEST(MessageDlgRecorder, EmptyCaptionTakesTheWordOfTheTypeAndPlainMessagesTheAppName)
{
    // The last caption is asked from the application at run time, so the test holds whatever name
    // the test program has.
    const std::pair<TMsgDlgType, QString> cases[] = {
        {mtWarning, "Warning"},
        {mtError, "Error"},
        {mtInformation, "Information"},
        {mtConfirmation, "Confirmation"},
        {mtCustom, QGuiApplication::applicationDisplayName()},
    };
    TMessageDlgRecorder recorder;
    for (const auto &[type, caption] : cases) {
        // Leaving the caption out and passing an empty one must lead to the same title, so each
        // type goes through both overloads.
        MessageDlg("text", type, mbOK);
        EXPECT_EQ(recorder.Last().Caption, caption);
        MessageDlg(QString(), "text", type, mbOK);
        EXPECT_EQ(recorder.Last().Caption, caption);
    }

    ShowMessage("File not found!");
    EXPECT_EQ(recorder.Last().Caption, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(recorder.Last().Text, "File not found!");
    EXPECT_EQ(recorder.Last().DlgType, mtCustom);
    EXPECT_EQ(recorder.Last().Buttons, mbOK);
}

TEST(MessageDlgRecorder, NestedRecordersRestoreTheirPredecessor)
{
    {
        TMessageDlgRecorder outer{mrYes};
        {
            // While the inner recorder lives, it alone answers and records. The outer one keeps
            // its mrYes for the next box and ends with a single call, the one made after the inner
            // scope closed.
            TMessageDlgRecorder inner{mrNo};
            EXPECT_EQ(MessageDlg("Q", "inner", mtConfirmation, mbYesNo), mrNo);
        }
        EXPECT_EQ(MessageDlg("Q", "outer", mtConfirmation, mbYesNo), mrYes);
        ASSERT_EQ(outer.Calls().size(), 1u);
        EXPECT_EQ(outer.Last().Text, "outer");
    }
    // After the last recorder the real window answers again.
    const TMessageDlgAnswerer left = SetMessageDlgAnswerer({});
    // Setting an answerer returns the previous one. An empty one here means that both recorders
    // have undone their installation; a leftover would answer in place of the window in later
    // tests.
    EXPECT_FALSE(left);
}

TEST(MessageDlgGuard, ExceptionsBecomeAnErrorBoxWithTheirText)
{
    TMessageDlgRecorder recorder;
    bool ran = false;
    RunGuarded(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
    // A function that ends normally must not open a box.
    EXPECT_TRUE(recorder.Calls().empty());

    // Three kinds of exception are covered: the program's own with Unicode text, a standard one
    // whose what() text is shown, and a plain int, which carries no text and so gets the fixed
    // wording. None may leave RunGuarded, or the test would end here.
    RunGuarded(nullptr, [] { throw EHavrikError(QString::fromUtf8("Größe überschritten")); });
    RunGuarded(nullptr, [] { throw std::runtime_error("disk full"); });
    RunGuarded(nullptr, [] { throw 42; });

    ASSERT_EQ(recorder.Calls().size(), 3u);
    for (const TMessageDlgCall &call : recorder.Calls()) {
        EXPECT_EQ(call.Caption, "Error ...");
        EXPECT_EQ(call.DlgType, mtError);
        EXPECT_EQ(call.Buttons, mbOK);
    }
    EXPECT_EQ(recorder.Calls()[0].Text, QString::fromUtf8("Größe überschritten"));
    EXPECT_EQ(recorder.Calls()[1].Text, "disk full");
    EXPECT_EQ(recorder.Calls()[2].Text, "Unknown error");
}

// ---- the real window -----------------------------------------------------

namespace {

// Waits (inside the box's own event loop) for the modal box to appear, hands
// it to inspect, and fails the test when no box comes in time.
void WhenBoxShows(const std::function<void(QMessageBox *)> &inspect)
{
    // The timer has no parent and outlives this function, so it deletes itself in both final
    // branches. The lambda copies what it needs for the same reason, but variables that inspect
    // holds by reference must live until the box has closed.
    auto *timer = new QTimer;
    const QDeadlineTimer deadline(5000);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, inspect] {
        // The cast gives null when no modal widget is active or when it is no message box; polling
        // then goes on until the deadline.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Stopped before inspect runs, so that no second tick can handle the same box.
            // Deletion is deferred because this code runs inside the timer's own signal, and
            // deleting it at once would destroy the lambda with its captures.
            timer->stop();
            timer->deleteLater();
            inspect(box);
        } else if (deadline.hasExpired()) {
            // Only records the failure; it closes nothing, so a different modal window would stay
            // open.
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no message box was shown";
        }
    });
    timer->start(10);
}

} // namespace

TEST(MessageDlgWindow, ShowsCaptionIconButtonsAndDefaultAndReturnsTheClickedButton)
{
    // The first three fields go into the call, the next three are what the box must show, and the
    // click decides the result.
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        std::optional<TMsgDlgBtn> defaultButton;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons standard;
        QMessageBox::StandardButton expectedDefault;
        QMessageBox::StandardButton click;
        TModalResult result;
    };
    // In all rows but the first, the clicked button differs from the default. Yes/No with default
    // No and a click on Yes must give mrYes, so returning the default by mistake would be noticed.
    const Case cases[] = {
        {mtError, mbOK, std::nullopt, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
         QMessageBox::Ok, mrOK},
        {mtConfirmation, mbYesNo, mbNo, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes, mrYes},
        {mtConfirmation, mbYesNoCancel, std::nullopt, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
         QMessageBox::Cancel, mrCancel},
        {mtInformation, mbOKCancel, std::nullopt, QMessageBox::Information,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel, mrCancel},
        {mtWarning, mbYesNo, std::nullopt, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No, mrNo},
        {mtCustom, mbYesNo, std::nullopt, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Yes, QMessageBox::No, mrNo},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " buttons " << c.buttons.toInt());
        // Copied out while the box is open and checked only after the call has returned, when the
        // box may no longer exist.
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons standard;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Has to come before MessageDlg, which does not return until the box is closed.
        WhenBoxShows([&](QMessageBox *box) {
            title = box->windowTitle();
            icon = box->icon();
            standard = box->standardButtons();
            // Turns the button object into its enum value, which can be compared with the table.
            defaultButton = box->standardButton(box->defaultButton());
            // Comes last, because the click ends the box.
            box->button(c.click)->click();
        });
        const TModalResult result =
            c.defaultButton ? MessageDlg("Question ...", "text", c.type, c.buttons, *c.defaultButton)
                            : MessageDlg("Question ...", "text", c.type, c.buttons);
        EXPECT_EQ(title, "Question ...");
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(standard, c.standard);
        EXPECT_EQ(defaultButton, c.expectedDefault);
        EXPECT_EQ(result, c.result);
    }
}

TEST(MessageDlgWindow, ShowsTextPlainWithLineBreaksForCrLfAndCr)
{
    QString text;
    // Starts with Qt's automatic mode, in which the <b> tag would be taken as markup. The box must
    // therefore set plain text itself for the tag to appear literally.
    Qt::TextFormat format = Qt::AutoText;
    WhenBoxShows([&](QMessageBox *box) {
        text = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    // The pair CR LF must become one line break, not two, and a lone CR also becomes one, so the
    // three parts end up on three lines.
    MessageDlg("Info ...", "<b>DL1ABC</b>\r\nline 2\rline 3", mtInformation, mbOK);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(text, "<b>DL1ABC</b>\nline 2\nline 3");
}

TEST(MessageDlgWindow, EscapeGivesCancelOrNoWhereThereIsNoCancel)
{
    // Yes/No opens with Yes as its default, so mrNo shows that Escape does not simply take the
    // default. With OK alone, Escape gives the only answer there is.
    const std::pair<TMsgDlgButtons, TModalResult> cases[] = {
        {mbYesNoCancel, mrCancel},
        {mbOKCancel, mrCancel},
        {mbYesNo, mrNo},
        {mbOK, mrOK},
    };
    for (const auto &[buttons, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << buttons.toInt());
        // The key goes straight to the box, so the test does not depend on which widget has the
        // focus.
        WhenBoxShows([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
        EXPECT_EQ(MessageDlg("Question ...", "text", mtConfirmation, buttons), expected);
    }
}
