// The QTH profile list and its edit dialog on both engines: numbering,
// renumbering with the QSOs, deleting, hiding, the dialog's checks and the
// selection mode.
#include "tests/logging/QsoWindowFixture.h"

#include "data/dmSqlUserData.h"
#include "logging/frmQTHProfiles.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Drives the profile list and its edit dialog through their handlers and buttons. The outcome is
// checked in the profiles and havrik_main tables, in the message boxes kept in Boxes and in the
// current row of dmData->qProfiles, which the list window shares with the tests. Type() puts a
// scripted run in place of the dialog's modal one, so it has to come before the btnNewClick or
// btnEditClick that opens the dialog. Rows are seeded by plain SQL, and the whole suite runs once
// for each engine.
QString S(const char *text) { return QString::fromUtf8(text); }

// What the edit dialog gets typed before Save is clicked; an empty field
// keeps what the dialog was opened with.
struct TProfileInput
{
    // Only a null QString counts as not given; a string that is empty but not null is still
    // written to the field.
    QString Nr;
    QString Locator;
    QString Qth;
};

class TQthProfilesTest : public TQsoWindowTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // The base SetUp reads Backend to choose the engine, so it has to be set first.
        Backend = GetParam();
        TQsoWindowTest::SetUp();
        // A failed ASSERT or a skip in the base SetUp leaves only that method; without this check
        // the DELETE would run with no log open.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Whatever a new log starts with, the tests count on an empty table, for instance when the
        // first proposed number has to be 1.
        Exec(S("DELETE FROM profiles"));
    }
    void TearDown() override
    {
        // The hook is static and its lambda holds this fixture's pointer, so it must not outlive
        // the test.
        TfrmQTHProfiles::RunEditDialog = nullptr;
        TQsoWindowTest::TearDown();
    }
    void AddProfile(int nr, const char *locator, int visible = 1)
    {
        // The first arg() fills both places of %1, so profile 7 gets the qth Q7. The values are
        // pasted in as they are: a locator must contain no quote and no % followed by a digit.
        Exec(S("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) VALUES (%1, '%2', 'Q%1', 'R', '', %3)")
                 .arg(nr)
                 .arg(S(locator))
                 .arg(visible));
    }
    void AddQso(int profile)
    {
        Exec(S("INSERT INTO havrik_main (callsign,qsodate,time_on,band,mode,freq,profile) "
               "VALUES ('OK2AB','2024-01-01','10:00','20M','CW',14.025,%1)")
                 .arg(profile));
    }
    // Answers the edit dialog once: the proposed number is kept in Proposed.
    void Type(const TProfileInput &input)
    {
        // The input is captured by copy because the lambda runs later, when the temporary given to
        // Type() is gone. The script stays in force until the next Type() or TearDown.
        TfrmQTHProfiles::RunEditDialog = [this, input](TfrmNewQTHProfile &dialog) {
            dialog.show();
            // Taken before anything is typed, so these are the number and title the dialog opened
            // with.
            Proposed = dialog.edtProfNr()->text();
            Caption = dialog.windowTitle();
            // setText goes past key handling and any validator, so even a lone "-" gets as far as
            // the check on Save.
            if (!input.Nr.isNull())
                dialog.edtProfNr()->setText(input.Nr);
            if (!input.Locator.isNull()) {
                // Typed key by key, since setText would not emit textEdited; the field is cleared
                // first so that the keys do not add to the old locator.
                dialog.edtLocator()->clear();
                QTest::keyClicks(dialog.edtLocator(), input.Locator);
            }
            if (!input.Qth.isNull())
                dialog.mQTH()->setPlainText(input.Qth);
            dialog.btnSave()->click();
            // If Save refuses and leaves the dialog open, result() is still 0, which is
            // QDialog::Rejected, and the list sees a cancelled edit. hide() then takes the open
            // dialog off the screen.
            const int result = dialog.result();
            dialog.hide();
            return result;
        };
    }
    QString Proposed, Caption;
};

TEST_P(TQthProfilesTest, NewProposesNextNumberAndStoresOneLine)
{
    TfrmQTHProfiles window;
    window.show();
    EXPECT_FALSE(window.btnEdit()->isEnabled());
    Type({QString(), S("jo70fd"), S("Prague\nDejvice\r\n")});
    window.btnNewClick();
    EXPECT_EQ(Proposed, S("1"));
    EXPECT_EQ(Caption, S("New QTH profile"));
    // The typed jo70fd is stored as JO70fd. In the qth the inner line break becomes one space and
    // the trailing one disappears.
    EXPECT_EQ(Rows(S("SELECT nr, locator, qth, visible FROM profiles")), QStringList{S("1|JO70fd|Prague Dejvice|1")});
    EXPECT_TRUE(window.btnEdit()->isEnabled());

    // Inserted behind the window's back: with 1 and 7 in the table the proposal is 8, the highest
    // plus one, and not the free 2.
    AddProfile(7, "JN79AA");
    Type({QString(), S("JN79AA"), QString()});
    window.btnNewClick();
    EXPECT_EQ(Proposed, S("8"));
    EXPECT_EQ(dmData->qProfiles->FieldByName(S("nr"))->AsInteger(), 8);
}

TEST_P(TQthProfilesTest, RenumberMovesQsosAndRefusesExistingNumber)
{
    AddProfile(2, "JO70FD");
    AddProfile(3, "JO70FE");
    AddQso(2);
    AddQso(2);
    AddQso(3);
    TfrmQTHProfiles window;
    window.show();
    // The window opens on the lowest number here, and the edits below act on this current row.
    ASSERT_EQ(dmData->qProfiles->FieldByName(S("nr"))->AsInteger(), 2);

    // 3 belongs to the other profile, so this edit has to be refused and profile 2 stays as it was
    // for the next step.
    Type({S("3"), QString(), QString()});
    window.btnEditClick();
    EXPECT_EQ(Caption, S("Edit current QTH profile"));
    ASSERT_FALSE(Boxes.Calls().empty());
    EXPECT_EQ(Boxes.Last().Text, S("Profile already exists!"));
    EXPECT_EQ(Boxes.Last().Caption, S("Warning ..."));

    // The unchanged number of the edited profile passes.
    Type({QString(), QString(), S("Home")});
    window.btnEditClick();
    EXPECT_EQ(Rows(S("SELECT qth FROM profiles WHERE nr = 2")), QStringList{S("Home")});

    Type({S("5"), QString(), QString()});
    window.btnEditClick();
    // Profile 2 becomes 5 and takes its two QSOs along, while profile 3 keeps its one: 3|1 and
    // 5|2.
    EXPECT_EQ(Rows(S("SELECT nr FROM profiles ORDER BY nr")), (QStringList{S("3"), S("5")}));
    EXPECT_EQ(Rows(S("SELECT profile, COUNT(*) FROM havrik_main GROUP BY profile ORDER BY profile")),
              (QStringList{S("3|1"), S("5|2")}));
    // The renumbered profile is still the current row after the edit.
    EXPECT_EQ(dmData->qProfiles->FieldByName(S("nr"))->AsInteger(), 5);
}

TEST_P(TQthProfilesTest, DialogRefusesBadNumbersAndLocators)
{
    // Each case spoils one field and keeps the other good. 0 and -1 are whole numbers but are
    // refused too; JO70F has five characters where the accepted locators here have six.
    struct TCase
    {
        const char *Nr, *Locator, *Text;
    } cases[] = {
        {"", "JO70FD", "You must enter correct profile number"},
        {"-", "JO70FD", "You must enter correct profile number"},
        {"'", "JO70FD", "You must enter correct profile number"},
        {"0", "JO70FD", "You must enter correct profile number"},
        {"-1", "JO70FD", "You must enter correct profile number"},
        {"4", "JO70F", "You must enter correct locator"},
    };
    TfrmQTHProfiles window;
    window.show();
    for (const TCase &c : cases) {
        Type({S(c.Nr), S(c.Locator), QString()});
        // Boxes collects over the whole test, so the count before the click is needed to show that
        // each refusal brings exactly one box.
        const std::size_t before = Boxes.Calls().size();
        window.btnNewClick();
        ASSERT_EQ(Boxes.Calls().size(), before + 1) << c.Nr;
        EXPECT_EQ(Boxes.Last().Text, S(c.Text)) << c.Nr;
        EXPECT_EQ(Boxes.Last().Caption, S("Error!"));
        EXPECT_EQ(Boxes.Last().DlgType, mtError);
    }
    EXPECT_TRUE(Rows(S("SELECT nr FROM profiles")).isEmpty());
}

TEST_P(TQthProfilesTest, DeleteOnlyUnusedAfterQuestion)
{
    AddProfile(1, "JO70FD");
    AddProfile(2, "JO70FE");
    AddQso(1);
    TfrmQTHProfiles window;
    window.show();
    // The current row is profile 1, which has a QSO, so it is refused without the question being
    // asked.
    window.btnDeleteClick();
    EXPECT_EQ(Boxes.Last().Text, S("This profile is used by QSOs and can not be deleted."));
    EXPECT_EQ(Boxes.Last().Caption, S("Information ..."));

    // Rows count from 0, so this is profile 2; selecting it in the grid also moves qProfiles,
    // which the delete works on.
    window.dbgrdProfiles()->selectRow(1);
    ASSERT_EQ(dmData->qProfiles->FieldByName(S("nr"))->AsInteger(), 2);
    window.btnDeleteClick(); // unanswered: the default button
    EXPECT_EQ(Boxes.Last().Text, S("Do you really want to delete this profile?"));
    EXPECT_EQ(Boxes.Last().DefaultButton, mbNo);
    EXPECT_EQ(Rows(S("SELECT COUNT(*) FROM profiles")), QStringList{S("2")});

    // The answer has to be ready before the click, because the box is already over when
    // btnDeleteClick returns.
    Boxes.Answer({mrYes});
    window.btnDeleteClick();
    EXPECT_EQ(Rows(S("SELECT nr FROM profiles")), QStringList{S("1")});
}

TEST_P(TQthProfilesTest, HideShowTogglesTheQsoWindowChoice)
{
    AddProfile(1, "JO70FD");
    AddProfile(2, "JO70FE");
    TfrmQTHProfiles window;
    window.show();
    window.dbgrdProfiles()->selectRow(1);
    // Loads a fresh list at each call, so it reflects the toggle made just before.
    auto visibleProfiles = [] {
        QStringList list;
        dmSqlUserData->LoadProfiles(list, false, true, false, false);
        return list.join(S(";"));
    };
    window.btnHideShowProfileClick();
    EXPECT_EQ(Rows(S("SELECT nr, visible FROM profiles ORDER BY nr")), (QStringList{S("1|1"), S("2|0")}));
    // The hidden profile stays in this list and stays current, which is why the second click below
    // acts on it again and shows it.
    EXPECT_EQ(dmData->qProfiles->RecordCount(), 2);
    EXPECT_EQ(dmData->qProfiles->FieldByName(S("nr"))->AsInteger(), 2);
    EXPECT_FALSE(visibleProfiles().contains(S("JO70FE")));
    window.btnHideShowProfileClick();
    EXPECT_EQ(Rows(S("SELECT visible FROM profiles WHERE nr = 2")), QStringList{S("1")});
    EXPECT_TRUE(visibleProfiles().contains(S("JO70FE")));
}

TEST_P(TQthProfilesTest, SelectionModeReturnsChosenRow)
{
    AddProfile(1, "JO70FD");
    AddProfile(4, "JO70FE");
    TfrmQTHProfiles window;
    window.PrepareForSelection();
    window.show();
    EXPECT_FALSE(window.btnNew()->isVisible());
    EXPECT_FALSE(window.btnEdit()->isVisible());
    EXPECT_FALSE(window.btnDelete()->isVisible());
    EXPECT_TRUE(window.btnApply()->isVisible());
    EXPECT_EQ(window.btnClose()->text(), S("Cancel"));
    window.dbgrdProfiles()->selectRow(1);
    window.btnApply()->click();
    // The window returns only Accepted; the choice itself is read from the current row of
    // qProfiles.
    EXPECT_EQ(window.result(), int(QDialog::Accepted));
    EXPECT_EQ(dmData->qProfiles->FieldByName(S("nr"))->AsInteger(), 4);
}

TEST_P(TQthProfilesTest, RunSelectionGivesTheChosenNumberOnlyAfterOk)
{
    AddProfile(1, "JO70FD");
    AddProfile(4, "JO70FE");
    // Answers the modal list once it is up: pick the second row and OK, or Cancel.
    const auto answer = [](bool ok) {
        // RunSelection blocks in its own event loop, so the answer is queued beforehand. The timer
        // fires once that loop runs, when the list is the active modal widget.
        QTimer::singleShot(0, [ok] {
            auto *w = qobject_cast<TfrmQTHProfiles *>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            EXPECT_FALSE(w->btnNew()->isVisible());
            if (ok) {
                w->dbgrdProfiles()->selectRow(1);
                w->btnApply()->click();
            } else {
                w->btnClose()->click();
            }
        });
    };
    int profile = -1;
    answer(true);
    EXPECT_TRUE(TfrmQTHProfiles::RunSelection(nullptr, profile));
    EXPECT_EQ(profile, 4);
    // Set back to -1, a number no profile here has, so that a cancelled selection can be seen to
    // leave the variable untouched.
    profile = -1;
    answer(false);
    EXPECT_FALSE(TfrmQTHProfiles::RunSelection(nullptr, profile));
    EXPECT_EQ(profile, -1);
}

// The returned name ends each test's full name, as in
// Engines/TQthProfilesTest.SelectionModeReturnsChosenRow/Sqlite; it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Engines, TQthProfilesTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

} // namespace
