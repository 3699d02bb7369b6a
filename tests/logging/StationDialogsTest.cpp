// The own-locator and operator dialogs, what the QSO window takes from them,
// and the country picker over the log's country table.
#include "tests/logging/QsoWindowFixture.h"

#include "core/MyIni.h"
#include "data/dmDXCC.h"
#include "logging/frmChangeLocator.h"
#include "logging/frmChangeOperator.h"
#include "logging/frmSelectDXCC.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Types into the locator, operator and country dialogs key by key and checks what they accept,
// what text they leave in their edit and what the QSO window then stores. Dialogs built by a test
// are driven directly, while those the QSO window opens itself are modal and are answered from a
// timer. The country tests share the global picker and the queries of dmDXCC, whose current record
// follows the typed prefix. Reopening the picker means deleting it and creating it anew, so
// whatever survives has come from storage.
QString S(const char *text) { return QString::fromUtf8(text); }

// Finds a child widget by its object name. A wrong name fails the test with that name in the
// message and gives null. ASSERT_NE cannot be used here, since it returns without a value.
template <typename T> T *Child(QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class TStationDialogsTest : public TQsoWindowTest
{
protected:
    // Runs work while a modal dialog of type D is answered: typed goes into
    // its edit, then the button is clicked.
    template <typename D> void Answer(const char *edit, const QString &typed, const char *button,
                                      const std::function<void()> &work)
    {
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before anything is typed, so the answer is given once even if the typing or
            // the click runs events. A second dialog opened by the same work would get no answer.
            answer.stop();
            auto *field = Child<QLineEdit>(dialog, edit);
            // The dialog may open with a text in its edit, and the typed one must replace it
            // rather than follow it.
            field->clear();
            // Real key presses are needed so that the field's own handling of input takes part,
            // such as turning letters into capitals.
            QTest::keyClicks(field, typed);
            Child<QPushButton>(dialog, button)->click();
        });
        answer.start();
        QuietStdout(work);
    }
};

// One row of the locator table. When Accepted is false, After is the text the dialog puts in place
// of the refused one.
struct TLocatorCase
{
    const char *Typed;
    const char *Stored; // [Station] LOC
    const char *Shown;  // after typing
    bool Accepted;
    const char *After; // after OK
};

TEST_F(TStationDialogsTest, TheLocatorDialogNormalisesAndAcceptsOnlyValidLocators)
{
    // Complete pairs are accepted, so lengths 2, 4 and 6 pass and the five characters of "jo70f"
    // do not. An empty edit falls back on the stored locator: JN79ab is taken, while an empty one
    // or ZZ99, whose letters lie beyond the R that ends the first pair's range, gives "ERROR!".
    // For "io91wmxx" the last two keys have no effect.
    const TLocatorCase cases[] = {
        {"io91wm", "", "IO91wm", true, "IO91wm"},
        {"jo70", "", "JO70", true, "JO70"},
        {"jo", "", "JO", true, "JO"},
        {"jo70f", "", "JO70f", false, "ERROR!"},
        {"", "JN79ab", "", true, "JN79ab"},
        {"", "", "", false, "ERROR!"},
        {"", "ZZ99", "", false, "ERROR!"},
        {"io91wmxx", "", "IO91wm", true, "IO91wm"}, // six characters at most
    };
    for (const TLocatorCase &c : cases) {
        SCOPED_TRACE(std::string("[") + c.Typed + "] stored [" + c.Stored + "]");
        // Stored before the dialog is built. The Shown column is empty for the rows with a stored
        // value, so the dialog does not offer that value until OK is pressed on an empty edit.
        ConfigIni->WriteString(S("Station"), S("LOC"), S(c.Stored));
        TfrmChangeLocator dialog(frmNewQSO);
        dialog.show();
        auto *edit = Child<QLineEdit>(&dialog, "edtLocator");
        QTest::keyClicks(edit, S(c.Typed));
        EXPECT_EQ(edit->text(), S(c.Shown));
        QTest::keyClick(edit, Qt::Key_Return);
        // A refused dialog is still open, and its result is then Rejected merely because that is
        // the starting value. Visibility is what tells a refusal from a cancelled dialog.
        EXPECT_EQ(dialog.isVisible(), !c.Accepted);
        EXPECT_EQ(dialog.result(), c.Accepted ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(edit->text(), S(c.After));
    }
    TfrmChangeLocator dialog(frmNewQSO);
    EXPECT_EQ(dialog.windowTitle(), S("Change locator"));
    dialog.show();
    Child<QPushButton>(&dialog, "btnStorno")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Unlike the locator dialog, this one changes and refuses nothing: small letters stay small and an
// empty text is accepted. The capitals come later, from the QSO window that takes the value.
TEST_F(TStationDialogsTest, TheOperatorDialogTakesAnyText)
{
    for (const char *typed : {"ok1abc/p", "", "? any text"}) {
        SCOPED_TRACE(typed);
        TfrmChangeOperator dialog(frmNewQSO);
        dialog.show();
        auto *edit = Child<QLineEdit>(&dialog, "edtOperator");
        QTest::keyClicks(edit, S(typed));
        QTest::keyClick(edit, Qt::Key_Enter);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(edit->text(), S(typed));
    }
}

TEST_F(TStationDialogsTest, TheQsoWindowTakesTheNewLocatorAndOperator)
{
    Answer<TfrmChangeLocator>("edtLocator", S("jn79ab"), "btnOK", [] { frmNewQSO->ChangeMyLocator(); });
    EXPECT_EQ(frmNewQSO->MyLocator, S("JN79ab"));
    EXPECT_EQ(frmNewQSO->StatusPanelText(0), S("My Loc (CTRL+L): JN79ab"));
    // A valid locator is typed but the dialog is cancelled, so JN79ab from the first answer must
    // still stand.
    Answer<TfrmChangeLocator>("edtLocator", S("jo70"), "btnStorno", [] { frmNewQSO->ChangeMyLocator(); });
    EXPECT_EQ(frmNewQSO->MyLocator, S("JN79ab"));

    Answer<TfrmChangeOperator>("edtOperator", S("ok1op"), "btnOK", [] { frmNewQSO->ChangeOperator(); });
    // The dialog returned "ok1op" as typed; the QSO window made the capitals and wrote the same
    // text to the ini file.
    EXPECT_EQ(frmNewQSO->OperatorCall, S("OK1OP"));
    EXPECT_EQ(ConfigIni->ReadString(S("TMPQSO"), S("OP"), QString()), S("OK1OP"));
    Answer<TfrmChangeOperator>("edtOperator", QString(), "btnOK", [] { frmNewQSO->ChangeOperator(); });
    EXPECT_EQ(frmNewQSO->OperatorCall, QString());
    // The default "unset" tells an empty stored operator from a key that is missing. Clearing the
    // operator must write the empty text, not leave OK1OP behind.
    EXPECT_EQ(ConfigIni->ReadString(S("TMPQSO"), S("OP"), S("unset")), QString());
}

class TCountryPickerTest : public TStationDialogsTest
{
protected:
    void TearDown() override
    {
        // The picker is a child of frmNewQSO, so it is deleted before the base class does its own
        // clean-up.
        delete frmSelectDXCC;
        TStationDialogsTest::TearDown();
    }
    // Created and shown as its callers do, preset with prefix.
    TfrmSelectDXCC *Open(const QString &prefix)
    {
        delete frmSelectDXCC;
        frmSelectDXCC = new TfrmSelectDXCC(frmNewQSO);
        // The prefix is set and the first page chosen before the window is shown, because the
        // picker works out its page and row from them on opening.
        Child<QLineEdit>(frmSelectDXCC, "edtPrefix")->setText(prefix);
        Child<QTabWidget>(frmSelectDXCC, "pgDXCC")->setCurrentIndex(0);
        frmSelectDXCC->show();
        return frmSelectDXCC;
    }
    // The prefixes of a page in the dialog's order.
    static QStringList Prefixes(TSQLQuery *query)
    {
        query->FetchMore(-1);
        // Rows are read by number, which leaves the query's current record where the dialog put
        // it. The tests rely on that when they call CurrentPrefix afterwards.
        const int column = query->FieldByName(S("pref"))->Index();
        QStringList list;
        for (qint64 r = 0; r < query->RecordCount(); ++r)
            list << query->RowValue(r, column).toString();
        return list;
    }
    static QString CurrentPrefix(TSQLQuery *query) { return query->FieldByName(S("pref"))->AsString(); }
};

TEST_F(TCountryPickerTest, APrefixWithAStarOpensOnTheDeletedCountriesAtItsFirstMatch)
{
    TfrmSelectDXCC *dialog = Open(S("*"));
    EXPECT_EQ(dialog->windowTitle(), S("Select country"));
    const QStringList deleted = Prefixes(dmDXCC->qDeleted);
    // The second prefix is used further down, so the table must hold at least two rows.
    ASSERT_GE(deleted.size(), 2);
    auto *pages = Child<QTabWidget>(dialog, "pgDXCC");
    EXPECT_EQ(pages->currentWidget()->objectName(), S("tabDeleted"));
    EXPECT_EQ(pages->tabText(pages->currentIndex()), S("Deleted countries"));
    EXPECT_TRUE(Child<QTableView>(dialog, "dbgrdDeleted")->isColumnHidden(0));
    // Finds the first prefix that begins with a star, which need not be row 0. The star is escaped
    // because it is an operator in a regular expression.
    const qsizetype starred = deleted.indexOf(QRegularExpression(QStringLiteral("^\\*")));
    ASSERT_GE(starred, 0);
    EXPECT_EQ(CurrentPrefix(dmDXCC->qDeleted), deleted.at(starred));
    // A longer start of the second deleted prefix finds that row first.
    const QString second = deleted.at(1);
    QString start = second.left(2);
    // The expected row is worked out, not assumed to be 1, because the first prefix may begin with
    // the same two characters. With "*AB" and "*AC", for example, the start is "*A" and the row is
    // 0. The second prefix matches its own start, so a row is always found.
    const qsizetype first = deleted.indexOf(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(start)));
    dialog = Open(start);
    EXPECT_EQ(CurrentPrefix(dmDXCC->qDeleted), deleted.at(first));
    // The grid's selected row must move along with the query's record, or the user would see one
    // country marked and get another.
    EXPECT_EQ(Child<QTableView>(dialog, "dbgrdDeleted")->currentIndex().row(), int(first));
    Child<QPushButton>(dialog, "btnApply")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Apply replaces the short start in the edit with the full prefix of the current row, and that
    // is what the caller reads.
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtPrefix")->text(), deleted.at(first));
}

TEST_F(TCountryPickerTest, NoMatchStandsOnTheLastRowAndCancelKeepsTheCallersValue)
{
    TfrmSelectDXCC *dialog = Open(S("DL"));
    const QStringList valid = Prefixes(dmDXCC->qValid);
    ASSERT_FALSE(valid.isEmpty());
    EXPECT_EQ(Child<QTabWidget>(dialog, "pgDXCC")->currentWidget()->objectName(), S("tabValid"));
    EXPECT_EQ(CurrentPrefix(dmDXCC->qValid), S("DL"));

    auto *prefix = Child<QLineEdit>(dialog, "edtPrefix");
    prefix->clear();
    QTest::keyClicks(prefix, S("qq9")); // typed as capitals
    EXPECT_EQ(prefix->text(), S("QQ9"));
    // No prefix begins with QQ9, so the search ends on the last row. Return accepts that row as it
    // would a match, and its prefix replaces the typed text.
    EXPECT_EQ(CurrentPrefix(dmDXCC->qValid), valid.last());
    QTest::keyClick(prefix, Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(prefix->text(), valid.last());

    dialog = Open(S("OK"));
    Child<QPushButton>(dialog, "btnCancel")->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // Cancel leaves the edit as the caller preset it, so a caller that reads it anyway gets its
    // own value back.
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtPrefix")->text(), S("OK"));
}

TEST_F(TCountryPickerTest, TheColumnLayoutIsKeptForTheNextTime)
{
    TfrmSelectDXCC *dialog = Open(QString());
    auto *header = Child<QTableView>(dialog, "dbgrdValid")->horizontalHeader();
    // The width is changed by code and the dialog then rejected, so the layout must be saved on
    // cancel too. Open deletes the old dialog, which means the 137 read afterwards was stored and
    // loaded again.
    header->resizeSection(1, 137);
    dialog->reject();
    dialog = Open(QString());
    EXPECT_EQ(Child<QTableView>(dialog, "dbgrdValid")->horizontalHeader()->sectionSize(1), 137);
}

} // namespace
