// The callsign alert list and its entry dialog offscreen on a SQLite log:
// new, edit and delete with their questions, "ALL" for any band or mode,
// the pattern switch kept in the settings, a pattern the engine refuses,
// and the list opened from the cluster window's menu.
#include "platform/ui/MessageDlgRecorder.h"
#include "spots/frmCallAlert.h"
#include "spots/frmDXCluster.h"
#include "tests/spots/ClusterTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Looks a widget up by type and object name. A function that returns a value cannot use ASSERT, so
// a miss is reported by name and null is still returned.
template <class T>
T *W(QWidget *window, const char *name)
{
    T *w = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class CallAlertWindowTest : public TClusterModules, public ::testing::Test
{
protected:
    void SetUp() override { StartClusterModules(); }
    void TearDown() override { StopClusterModules(); }

    // Reads the table itself, not the list on screen. Ordering by id gives the order of entry, and
    // a column without a value leaves its place blank, as in "K1ABC|20M|".
    QStringList Alerts() { return Rows(QStringLiteral("SELECT callsign, band, mode FROM call_alert ORDER BY id")); }
    // Runs `fill` in the entry dialog the action opens, then presses its OK.
    bool Enter(QPushButton *button, const std::function<void(TfrmNewCallAlert *)> &fill)
    {
        int answered = 0;
        // The handler has to be in place before the click, because the click does not return until
        // the modal dialog has closed.
        WhenModal<TfrmNewCallAlert>(
            [&](TfrmNewCallAlert *entry) {
                fill(entry);
                // The fill step may have closed the dialog itself, so OK is pressed only while it
                // is still showing.
                if (entry->isVisible())
                    W<QPushButton>(entry, "Button1")->click();
                // If OK was refused the dialog is still up. Closing it with the other button ends
                // the modal loop, so the test fails on its checks rather than hanging.
                if (entry->isVisible())
                    W<QPushButton>(entry, "Button2")->click();
            },
            &answered);
        button->click();
        return answered == 1;
    }
};

TEST_F(CallAlertWindowTest, NewEditAndDeleteThroughTheList)
{
    // Set before the list is built, because the check box takes its first state from this setting.
    ConfigIni->WriteBool(QStringLiteral("DxCluster"), QStringLiteral("AlertRegExp"), true);
    // The answers are used up in order: OK for the missing callsign, No for the first delete
    // question and Yes for the second.
    TMessageDlgRecorder boxes{mrOK, mrNo, mrYes};
    TfrmCallAlert list;
    list.show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Callsign alert"));
    EXPECT_TRUE(W<QCheckBox>(&list, "chkAllowRegExp")->isChecked());
    EXPECT_EQ(W<QPushButton>(&list, "Button1")->text() + W<QPushButton>(&list, "Button2")->text() + W<QPushButton>(&list, "Button3")->text() + W<QPushButton>(&list, "Button4")->text(),
              QStringLiteral("&New&Edit&Delete&Close"));

    bool stayedOpen = false;
    ASSERT_TRUE(Enter(W<QPushButton>(&list, "Button1"), [&](TfrmNewCallAlert *entry) {
        EXPECT_EQ(entry->windowTitle(), QStringLiteral("New callsign alert"));
        EXPECT_EQ(W<QComboBox>(entry, "cmbBand")->currentText(), QStringLiteral("ALL"));
        EXPECT_EQ(W<QComboBox>(entry, "cmbMode")->currentText(), QStringLiteral("ALL"));
        W<QPushButton>(entry, "Button1")->click(); // no callsign yet
        // Noted inside the dialog and checked after it has closed. It starts as false, so a dialog
        // that never opened would fail the check as well.
        stayedOpen = entry->isVisible();
        W<QLineEdit>(entry, "edtCall")->setText(QStringLiteral("K1ABC"));
        W<QComboBox>(entry, "cmbBand")->setCurrentText(QStringLiteral("20M"));
    }));
    EXPECT_TRUE(stayedOpen);
    ASSERT_GE(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].Caption, QStringLiteral("Error ..."));
    EXPECT_EQ(boxes.Calls()[0].Text, QStringLiteral("You have to insert a callsign, here!"));
    EXPECT_EQ(boxes.Calls()[0].DlgType, mtError);
    // "ALL" is not stored as a word: the mode left at ALL ends up as a blank column.
    EXPECT_EQ(Alerts(), QStringList{QStringLiteral("K1ABC|20M|")});

    // Editing takes the way back: the blank mode from the row has to appear as ALL again.
    ASSERT_TRUE(Enter(W<QPushButton>(&list, "Button2"), [&](TfrmNewCallAlert *entry) {
        EXPECT_EQ(entry->windowTitle(), QStringLiteral("Edit callsign alert"));
        EXPECT_EQ(W<QLineEdit>(entry, "edtCall")->text(), QStringLiteral("K1ABC"));
        EXPECT_EQ(W<QComboBox>(entry, "cmbBand")->currentText(), QStringLiteral("20M"));
        EXPECT_EQ(W<QComboBox>(entry, "cmbMode")->currentText(), QStringLiteral("ALL"));
        // Index 0 is the ALL entry, so the band column becomes blank while the mode is now filled.
        W<QComboBox>(entry, "cmbBand")->setCurrentIndex(0);
        W<QComboBox>(entry, "cmbMode")->setCurrentText(QStringLiteral("CW"));
    }));
    EXPECT_EQ(Alerts(), QStringList{QStringLiteral("K1ABC||CW")});

    W<QPushButton>(&list, "Button3")->click(); // No
    EXPECT_EQ(Alerts().size(), 1);
    W<QPushButton>(&list, "Button3")->click(); // Yes
    EXPECT_TRUE(Alerts().isEmpty());
    // One error and two delete questions; the edit in between asked nothing.
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[1].Caption, QStringLiteral("Question"));
    EXPECT_EQ(boxes.Calls()[1].Text, QStringLiteral("Do you really want to delete this callsign?"));
    EXPECT_EQ(boxes.Calls()[1].Buttons, mbYesNo);

    W<QCheckBox>(&list, "chkAllowRegExp")->setChecked(false);
    W<QPushButton>(&list, "Button4")->click();
    EXPECT_FALSE(list.isVisible());
    // The default passed here is true, so false can only be the value the list saved.
    EXPECT_FALSE(ConfigIni->ReadBool(QStringLiteral("DxCluster"), QStringLiteral("AlertRegExp"), true));
    // The query belongs to the shared data module and outlives the window, so the list must not
    // leave it open.
    EXPECT_FALSE(Dm->Q2->Active());
}

TEST_F(CallAlertWindowTest, APatternTheEngineRefusesKeepsTheEntryDialogOpen)
{
    TMessageDlgRecorder boxes;
    TfrmCallAlert list;
    list.show();
    W<QCheckBox>(&list, "chkAllowRegExp")->setChecked(true);
    bool stayedOpen = false;
    ASSERT_TRUE(Enter(W<QPushButton>(&list, "Button1"), [&](TfrmNewCallAlert *entry) {
        // The open bracket is never closed, so the text is no valid pattern. The dialog must
        // refuse it and stay up for the corrected one.
        W<QLineEdit>(entry, "edtCall")->setText(QStringLiteral("(Q2"));
        W<QPushButton>(entry, "Button1")->click();
        stayedOpen = entry->isVisible();
        W<QLineEdit>(entry, "edtCall")->setText(QStringLiteral("^Q2"));
    }));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Error ..."));
    EXPECT_TRUE(boxes.Last().Text.startsWith(QStringLiteral("This is not a valid regular expression:\r\n")));
    // The fixed sentence and its line break take 41 characters, so a length above 42 shows that
    // the engine's own explanation follows.
    EXPECT_GT(boxes.Last().Text.size(), 42);
    EXPECT_EQ(Alerts(), QStringList{QStringLiteral("^Q2||")});

    // Matched as plain callsigns, any text is taken.
    W<QCheckBox>(&list, "chkAllowRegExp")->setChecked(false);
    // The same text that was refused above is now accepted, and the number of message boxes must
    // still be one afterwards.
    ASSERT_TRUE(Enter(W<QPushButton>(&list, "Button1"), [&](TfrmNewCallAlert *entry) { W<QLineEdit>(entry, "edtCall")->setText(QStringLiteral("(Q2")); }));
    EXPECT_EQ(Alerts(), (QStringList{QStringLiteral("^Q2||"), QStringLiteral("(Q2||")}));
    EXPECT_EQ(boxes.Calls().size(), 1u);
}

TEST_F(CallAlertWindowTest, TheClusterWindowsMenuOpensTheList)
{
    TfrmDXCluster cluster;
    // The action is found by its object name and triggered directly, so the cluster window need
    // not be shown.
    auto *action = cluster.findChild<QAction *>(QStringLiteral("acCallAlert"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("List of alerted callsigns"));
    int opened = 0;
    QString title;
    WhenModal<TfrmCallAlert>(
        [&](TfrmCallAlert *list) {
            // The title is copied while the list is up, since it is checked only after the action
            // has returned and the list is closed.
            title = list->windowTitle();
            W<QPushButton>(list, "Button4")->click();
        },
        &opened);
    // Returns only once the handler has pressed Close, so the counter and the title are final on
    // the next line.
    action->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(title, QStringLiteral("Callsign alert"));
}

} // namespace
