// The notes per callsign: the list's New, Edit, Delete and Search and the
// note dialog's checks, with the QSO window's menu opening the list.
#include "tests/logging/QsoWindowFixture.h"

#include "data/dmSqlUserData.h"
#include "logging/frmCommentToCall.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Type and Search only install a hook; the dialog is driven later, when the window's New, Edit or
// Search action calls it. So each must come before the action it serves, and Caption and
// CallEnabled are valid only after it.
class TCallsignNotesTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so without this check the
        // DELETE would still run on a half-built fixture.
        if (HasFatalFailure())
            return;
        Exec(S("DELETE FROM notes"));
    }
    void TearDown() override
    {
        // The hooks are static and outlive the test, and the one from Type captures this, so a
        // leftover would point to a destroyed fixture.
        TfrmCommentToCall::RunNoteDialog = nullptr;
        TfrmCommentToCall::RunFindDialog = nullptr;
        TQsoWindowTest::TearDown();
    }
    // The note dialog gets call (null: left as opened) and note, then OK.
    void Type(const QString &call, const QString &note)
    {
        // The strings are captured by value because the hook runs after Type has returned.
        TfrmCommentToCall::RunNoteDialog = [this, call, note](TfrmNewCommentToCall &dialog) {
            EXPECT_EQ(frmNewCommentToCall, &dialog);
            dialog.show();
            Caption = dialog.windowTitle();
            CallEnabled = dialog.edtCallsign()->isEnabled();
            // Only a null string skips this; an empty but non-null one would clear the field.
            if (!call.isNull())
                dialog.edtCallsign()->setText(call);
            dialog.mNote()->setPlainText(note);
            dialog.btnOK()->click();
            const int result = dialog.result();
            dialog.hide();
            return result;
        };
    }
    void Search(const QString &call)
    {
        TfrmCommentToCall::RunFindDialog = [call](TfrmFindCommentToCall &dialog) {
            EXPECT_EQ(frmFindCommentToCall, &dialog);
            dialog.show();
            dialog.edtCallsign()->setText(call);
            dialog.btnSearch()->click();
            return dialog.result();
        };
    }
    QString Current() const { return dmData->qComment->FieldByName(S("callsign"))->AsString(); }
    QString Caption;
    bool CallEnabled = true;
};

TEST_F(TCallsignNotesTest, EditOnEmptyListIsNewAndDuplicateIsRefused)
{
    TfrmCommentToCall window;
    window.show();
    Type(S("OK1AB"), S("Ondra"));
    window.acEditExecute();
    EXPECT_TRUE(CallEnabled);
    EXPECT_EQ(Rows(S("SELECT callsign, longremarks FROM notes")), QStringList{S("OK1AB|Ondra")});

    Type(S("OK1AB"), S("Other"));
    window.acNewExecute();
    EXPECT_EQ(Boxes.Last().Text, S("Note to this callsign already exists"));
    EXPECT_EQ(Boxes.Last().Caption, S("Error"));

    // Editing keeps the callsign fixed, so the same call passes.
    Type(QString(), S("Ondra, 100 W"));
    window.acEditExecute();
    EXPECT_FALSE(CallEnabled);
    EXPECT_EQ(Caption, S("Change note to OK1AB"));
    EXPECT_EQ(Rows(S("SELECT callsign, longremarks FROM notes")), QStringList{S("OK1AB|Ondra, 100 W")});

    // The null note leaves the text empty. The final count of 1 covers both refusals, the second
    // OK1AB and this OK2CD.
    Type(S("OK2CD"), QString());
    window.acNewExecute();
    EXPECT_EQ(Boxes.Last().Text, S("Please enter a note"));
    EXPECT_EQ(Rows(S("SELECT COUNT(*) FROM notes")), QStringList{S("1")});
}

TEST_F(TCallsignNotesTest, SearchFindsOnlyTheExactCall)
{
    // OK1ABC starts with OK1AB, so a search by prefix could stop at the wrong row.
    Exec(S("INSERT INTO notes (callsign, longremarks) VALUES ('OK1ABC', 'a'), ('OK1AB', 'b'), ('OK2ZZ', 'c')"));
    TfrmCommentToCall window;
    window.show();
    Search(S("OK1AB"));
    window.acSearchExecute();
    EXPECT_EQ(Current(), S("OK1AB"));
    EXPECT_TRUE(Boxes.Calls().empty());

    // OK1A is the start of two stored calls but equals none; after the miss the list stands on its
    // last row, OK2ZZ, not on the earlier hit.
    Search(S("OK1A"));
    window.acSearchExecute();
    EXPECT_EQ(Boxes.Last().Text, S("Callsign not found"));
    EXPECT_EQ(Boxes.Last().Caption, S("Info"));
    EXPECT_EQ(Current(), S("OK2ZZ"));
}

TEST_F(TCallsignNotesTest, DeleteAsksFirst)
{
    Exec(S("INSERT INTO notes (callsign, longremarks) VALUES ('OK1AB', 'b'), ('OK2ZZ', 'c')"));
    TfrmCommentToCall window;
    window.show();
    // The answers are used in order: the first delete gets No and keeps both rows, the second gets
    // Yes and removes the current row, OK1AB.
    Boxes.Answer({mrNo, mrYes});
    window.acDeleteExecute();
    EXPECT_EQ(Boxes.Last().Text, S("Do you really want to delete this note?"));
    EXPECT_EQ(Rows(S("SELECT COUNT(*) FROM notes")), QStringList{S("2")});
    window.acDeleteExecute();
    EXPECT_EQ(Rows(S("SELECT callsign FROM notes")), QStringList{S("OK2ZZ")});
}

TEST_F(TCallsignNotesTest, QsoWindowMenuOpensTheList)
{
    bool shown = false;
    // Queued before the list opens, this fires in the list's own event loop; rejecting there lets
    // the call below return.
    QTimer::singleShot(0, [&] {
        shown = frmCommentToCall && frmCommentToCall->isVisible();
        if (frmCommentToCall)
            frmCommentToCall->reject();
    });
    ASSERT_TRUE(TfrmNewQSO::RunCommentToCallsign);
    TfrmNewQSO::RunCommentToCallsign(frmNewQSO);
    EXPECT_TRUE(shown);
    EXPECT_EQ(frmCommentToCall, nullptr);
}

} // namespace
