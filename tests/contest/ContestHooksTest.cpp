// The QSO window's hooks into the contest, SCP and worked-grid windows, and
// the log window's contest filter, with the program started as usual.
#include "tests/logging/QsoWindowFixture.h"

#include "contest/ScpIndex.h"
#include "contest/frmContest.h"
#include "contest/frmContestFilter.h"
#include "contest/frmSCP.h"
#include "contest/frmWorkedGrids.h"
#include "core/dmUtils.h"
#include "data/dmSqlQso.h"
#include "logging/frmMain.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/PlaceholderWindow.h"
#include "station/frmTRXControl.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace with QString, outside the unnamed one below. Failed comparisons then show the text in
// quotes.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// BeforeStart() lays down the settings and the call list that the first test expects to find in
// the running windows, and Qso() seeds the log without going through the QSO window.
class TContestHooksTest : public TQsoWindowTest
{
protected:
    void BeforeStart() override
    {
        ConfigIni->WriteBool(S("Window"), S("SCP"), true);
        ConfigIni->WriteBool(S("Window"), S("WorkedGrids"), true);
        QFile scp(dmData->HomeDir + S("MASTER.SCP"));
        ASSERT_TRUE(scp.open(QIODevice::WriteOnly));
        // The list holds four calls among a comment line, a blank line and a line starting with
        // "!". The order matters: OK1ABC stands before ABC1A, and the matches are expected in that
        // order.
        scp.write("# calls\nOK1ABC\nDL1ABD\n\n!old\nOK2XYZ\nABC1A\n");
        scp.close();
        QuietStdout([] { dmData->LoadSCPCalls(); });
    }
    void TearDown() override
    {
        // The pointer is checked because teardown also runs when the start failed. The window is
        // hidden and not closed, as closing it writes the S&P setting.
        if (frmContest)
            frmContest->hide();
        TQsoWindowTest::TearDown();
    }
    QString ScpText() const { return frmSCP->findChild<QPlainTextEdit *>(S("mSCP"))->toPlainText(); }
    QLineEdit *ContestCall() const { return frmContest->findChild<QLineEdit *>(S("edtCall")); }
    // Every row is a 20M CW QSO, so rows differ in call, contest and locator alone. Quotes are
    // doubled in the contest name only; a call or locator with an apostrophe would break the
    // statement.
    void Qso(const char *call, const char *contest, const char *loc = "")
    {
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, contestname, loc) "
               "VALUES ('2026-12-01', '10:00', '10:01', '%1', 14.025, '20M', 'CW', '%2', '%3')")
                 .arg(S(call), S(contest).replace(S("'"), S("''")), S(loc)));
    }
};

TEST_F(TContestHooksTest, StartShowsTheRealWindowsAndTheCallFieldsFillTheScpList)
{
    ASSERT_TRUE(frmSCP->isVisible());
    ASSERT_TRUE(frmWorkedGrids->isVisible());
    for (QWidget *w : {static_cast<QWidget *>(frmSCP), static_cast<QWidget *>(frmWorkedGrids),
                       static_cast<QWidget *>(frmContest)}) {
        // Looks at every label of the three windows, since a placeholder window would give itself
        // away by this one text.
        for (const QLabel *label : w->findChildren<QLabel *>())
            EXPECT_NE(label->text(), S("This window is not available yet.")) << w->objectName().toStdString();
    }

    auto *call = Widget<QLineEdit>("edtCall");
    // Two characters give no matches and the third starts the search. "ABC" is found anywhere in a
    // call, so both OK1ABC and ABC1A match, while DL1ABD does not; each match is written with a
    // leading space.
    call->setText(S("AB"));
    EXPECT_TRUE(ScpText().isEmpty());
    call->setText(S("ABC"));
    EXPECT_EQ(ScpText(), S(" OK1ABC ABC1A"));
    call->setText(S("AB"));
    EXPECT_TRUE(ScpText().isEmpty());

    QuietStdout([] { frmContest->show(); });
    ContestCall()->setText(S("ABD"));
    EXPECT_EQ(ScpText(), S(" DL1ABD"));
    ContestCall()->setText(S("AB"));
    EXPECT_TRUE(ScpText().isEmpty());
    ContestCall()->setText(S("XYZ"));
    EXPECT_EQ(ScpText(), S(" OK2XYZ"));
    // The list still shows OK2XYZ from the step before, and "ABC" would match two calls, so an
    // empty text proves both that the old matches went and that no new ones came.
    frmSCP->hide();
    ContestCall()->setText(S("ABC"));
    EXPECT_TRUE(ScpText().isEmpty()) << "a hidden SCP window gets no matches";
}

TEST_F(TContestHooksTest, SaveRedrawsTheMapAndThePlacementStoreWritesTheContestSettings)
{
    // The colour is taken before the save, so that the later comparison shows the save itself
    // repainted this spot and that it was not dark red from the start.
    const QColor before = frmWorkedGrids->MainPicture.pixelColor(362, 70);
    Widget<QLineEdit>("edtCall")->setText(S("OK1AA"));
    Widget<QLineEdit>("edtDate")->setText(S("2026-12-24"));
    Widget<QLineEdit>("edtStartTime")->setText(S("10:00"));
    Widget<QLineEdit>("edtEndTime")->setText(S("10:05"));
    Widget<QComboBox>("cmbFreq")->setEditText(S("14.025"));
    Widget<QComboBox>("cmbMode")->setEditText(S("CW"));
    Widget<QLineEdit>("edtITU")->setText(S("28"));
    Widget<QLineEdit>("edtWAZ")->setText(S("14"));
    Widget<QLineEdit>("edtGrid")->setText(S("JO71AA"));
    Widget<QLineEdit>("edtRemQSO")->setFocus();
    QuietStdout([] { frmNewQSO->btnSaveClick(); });
    // A refused save ends the test here, instead of showing up as a puzzling colour mismatch on
    // the map.
    ASSERT_TRUE(frmNewQSO->LastSaveStored);
    EXPECT_NE(frmWorkedGrids->MainPicture.pixelColor(362, 70), before);
    EXPECT_EQ(frmWorkedGrids->MainPicture.pixelColor(362, 70), QColor(128, 0, 0));

    QuietStdout([] { frmContest->show(); });
    frmContest->findChild<QComboBox *>(S("cmbContestName"))->setCurrentText(S("MY-TEST"));
    QuietStdout([] { frmNewQSO->StorePlacementAndStatusBar(); });
    EXPECT_EQ(ConfigIni->ReadString(S("frmContest"), S("ContestName"), QString()), S("MY-TEST"));
}

// With the contest window hidden, F2 reads the key F2 even though S&P is off. With the window
// shown and S&P off, the same F2 reads F12, ten keys further on.
TEST_F(TContestHooksTest, RunModeMacrosComeFromTheContestKeys)
{
    ConfigIni->WriteString(S("CW"), S("F2"), S("s&p text"));
    ConfigIni->WriteString(S("CW"), S("F12"), S("run text"));
    ConfigIni->WriteBool(S("CW"), S("S&P"), false);
    EXPECT_EQ(dmUtils->ExpandCWMacro(S("F2"), TCWMacroQso{}), S("s&p text"));
    QuietStdout([] { frmContest->show(); });
    // Written again after the window is shown, so the result does not depend on what showing it
    // did to the setting.
    ConfigIni->WriteBool(S("CW"), S("S&P"), false);
    EXPECT_EQ(dmUtils->ExpandCWMacro(S("F2"), TCWMacroQso{}), S("run text"));
    frmContest->close();
    // The key was last written as false and the default passed here is false too, so a true can
    // come only from the close.
    EXPECT_TRUE(ConfigIni->ReadBool(S("CW"), S("S&P"), false)) << "closing leaves S&P on";
}

// F1 in the QSO window notes the rig's mode and frequency as the last CQ of
// the shown contest window; with the window hidden the labels stay.
TEST_F(TContestHooksTest, F1InTheQsoWindowRecordsTheLastCq)
{
    auto *mode = frmContest->findChild<QLabel *>(S("lblCqMode"));
    auto *freq = frmContest->findChild<QLabel *>(S("lblCqFreq"));
    ASSERT_TRUE(mode && freq);
    // A marker text in both labels shows whether the key press wrote to them, whatever they held
    // after the start.
    mode->setText(S("old"));
    freq->setText(S("old"));
    int key = Qt::Key_F1;
    frmNewQSO->FormKeyDown(nullptr, key, Qt::NoModifier);
    EXPECT_EQ(freq->text(), S("old"));
    QuietStdout([] { frmContest->show(); });
    // The variable is set afresh, so the second press is F1 again whatever the first call left in
    // it.
    key = Qt::Key_F1;
    frmNewQSO->FormKeyDown(nullptr, key, Qt::NoModifier);
    EXPECT_EQ(freq->text(), QString::number(frmTRXControl->GetFreqKHz(), 'f', 2));
    EXPECT_EQ(mode->text(), frmTRXControl->GetRawMode());
}

TEST_F(TContestHooksTest, ContestFilterKeepsOneContestAndCancelChangesNothing)
{
    Qso("OK1AA", "O'NEIL CUP");
    Qso("OK1BB", "O'NEIL CUP");
    Qso("OK1CC", "CQ-WW-CW");
    Qso("OK1DD", "");
    frmMain->show();
    RunEvents(50);
    // The dialog lives inside this lambda and is gone before the filter is opened for real. The
    // list begins with an empty entry and then has each name once, in order, although one contest
    // has two QSOs.
    const QStringList names = [] {
        TfrmContestFilter d;
        auto *combo = d.findChild<QComboBox *>(S("cmbContestName"));
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }();
    EXPECT_EQ(names, (QStringList{QString(), S("CQ-WW-CW"), S("O'NEIL CUP")}));

    auto run = [this](const QString &name, bool ok) {
        Modals.clear();
        // The trigger below does not return until the modal dialog closes, so the answer is queued
        // first and runs inside the dialog's own event loop. The ASSERT leaves just this inner
        // lambda, not the test.
        QTimer::singleShot(0, [name, ok] {
            auto *d = qobject_cast<TfrmContestFilter *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            d->findChild<QComboBox *>(S("cmbContestName"))->setCurrentText(name);
            d->findChild<QPushButton *>(ok ? S("btnOK") : S("btnCancel"))->click();
        });
        QuietStdout([] { frmMain->findChild<QAction *>(S("acCreateContestFilter"))->trigger(); });
    };
    auto listed = [] {
        QStringList calls;
        // Walks the log list's own query, moving its cursor to the end. The calls are sorted, so
        // the order of the list does not matter to the comparisons.
        TSQLQuery *q = dmData->qHAVRIK;
        for (q->First(); !q->Eof(); q->Next())
            calls << q->FieldByName(S("callsign"))->AsString();
        calls.sort();
        return calls;
    };
    run(S("O'NEIL CUP"), true);
    EXPECT_EQ(listed(), (QStringList{S("OK1AA"), S("OK1BB")}));
    EXPECT_TRUE(dmData->IsFilter);
    EXPECT_EQ(frmMain->StatusPanelText(2), S("Filter is ACTIVE!"));

    // Another contest is picked before Cancel: had the choice been applied, the list would hold
    // OK1CC.
    run(S("CQ-WW-CW"), false);
    EXPECT_EQ(listed(), (QStringList{S("OK1AA"), S("OK1BB")})) << "Cancel keeps the list";
    EXPECT_TRUE(dmData->IsFilter);

    // The empty name is a filter of its own. Switching the filter off would list all four calls,
    // not OK1DD alone.
    run(QString(), true);
    EXPECT_EQ(listed(), QStringList{S("OK1DD")}) << "the empty entry: QSOs without a contest";

    // The contest window's name is offered first.
    QuietStdout([] { frmContest->show(); });
    frmContest->findChild<QComboBox *>(S("cmbContestName"))->setCurrentText(S("CQ-WW-CW"));
    TfrmContestFilter d;
    d.show();
    EXPECT_EQ(d.ContestName(), S("CQ-WW-CW"));
    d.hide();
}

TEST_F(TContestHooksTest, ContestNamesComeFromTheShippedListUnlessTheUserKeepsOne)
{
    auto items = [](QComboBox *combo) {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    };
    // The window built at program start has filled its list already, so these are the names in use
    // before the user's own file exists.
    const QStringList shipped = items(frmContest->findChild<QComboBox *>(S("cmbContestName")));
    ASSERT_GT(shipped.size(), 200);
    EXPECT_EQ(shipped.value(0), QString());
    EXPECT_EQ(shipped.value(1), S("070-160M-SPRINT"));
    EXPECT_TRUE(shipped.contains(S("CQ-WW-CW")));
    // Joining the names lets one search cover them all; a "#" would mean that a comment line of
    // the list got in as a contest.
    EXPECT_FALSE(shipped.join(QString()).contains(QLatin1Char('#')));

    QFile own(TdmUtils::ContestNameFile());
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("MY-CUP|the club cup\nA-TEST\n");
    own.close();
    // A second window is built because the first was filled before the file was written. The
    // user's file replaces the shipped names, its two lines come out sorted behind the empty
    // entry, and the description after "|" stays in the item.
    TfrmContest window;
    EXPECT_EQ(items(window.findChild<QComboBox *>(S("cmbContestName"))),
              (QStringList{QString(), S("A-TEST"), S("MY-CUP|the club cup")}));
}

} // namespace
