// A new user's first QSOs: the mode a new QSO starts with and the refusal of
// a QSO without a known mode on every way to the save, where the keyboard
// is after a save, the Tab order of the form, and where the details window
// opens at start.
#include "tests/logging/QsoWindowFixture.h"

#include "contest/frmContest.h"
#include "logging/QsoModeCheck.h"
#include "logging/ToolWindowPlacement.h"
#include "logging/frmMain.h"
#include "logging/frmQSODetails.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

const QString cModeRefused = S("You must enter correct mode!");

class TNewQsoEntryTest : public TQsoWindowTest
{
protected:
    void TearDown() override
    {
        if (frmMain)
            frmMain->hide();
        if (frmContest)
            frmContest->hide();
        TQsoWindowTest::TearDown();
    }
    QLineEdit *Edit(const char *name) { return Widget<QLineEdit>(name); }
    QComboBox *Combo(const char *name) { return Widget<QComboBox>(name); }
    // A key as the keyboard delivers it: to the focused control.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != frmNewQSO)
            target = frmNewQSO;
        QuietStdout([&] { QTest::keyClick(target, Qt::Key(key), modifiers); });
    }
    // The call typed into the call field and Enter, as a user logs a QSO.
    void TypeCallAndEnter(const char *call)
    {
        Edit("edtCall")->setFocus();
        QuietStdout([&] {
            QTest::keyClicks(Edit("edtCall"), S(call));
            QTest::keyClick(Edit("edtCall"), Qt::Key_Return);
        });
    }
    QString StoredMode(const char *call)
    {
        return Rows(S("select mode from havrik_main where callsign = '%1'").arg(S(call))).join(S(";"));
    }
    int QsoCount() { return Rows(S("select count(*) from havrik_main")).value(0).toInt(); }
    // Checks that pass whatever the mode: date, times, zones, frequency.
    void FillValidQso(const char *call)
    {
        Edit("edtCall")->setText(S(call));
        Edit("edtDate")->setText(S("2026-12-24"));
        Edit("edtStartTime")->setText(S("10:00"));
        Edit("edtEndTime")->setText(S("10:05"));
        Combo("cmbFreq")->setEditText(S("14.025"));
        Edit("edtITU")->setText(S("28"));
        Edit("edtWAZ")->setText(S("14"));
        Edit("edtRemQSO")->setFocus();
    }
    // A refusal is a box in the window, or the remote link's own report in
    // the status bar (nobody may be at the window then).
    bool Reported(const QString &text, std::size_t boxesBefore)
    {
        for (std::size_t i = boxesBefore; i < Boxes.Calls().size(); ++i)
            if (Boxes.Calls()[i].Text.contains(text))
                return true;
        for (const QLabel *label : frmNewQSO->statusBar()->findChildren<QLabel *>())
            if (label->text().contains(text))
                return true;
        return false;
    }
};

} // namespace

TEST_F(TNewQsoEntryTest, EveryNewQsoCommandStartsWithTheDefaultModeAfterARemoteModeStopped)
{
    // Stopping a remote mode empties the kept mode; the next QSO must not
    // take that emptiness as its mode.
    const struct
    {
        const char *Name;
        std::function<void()> NewQso;
        const char *Call;
    } commands[] = {
        {"Ctrl+F2", [this] { Press(Qt::Key_F2, Qt::ControlModifier); }, "DL1AA"},
        {"Alt+F2", [this] { Press(Qt::Key_F2, Qt::AltModifier); }, "DL2BB"},
        {"File / New QSO", [] { frmNewQSO->findChild<QAction *>(S("acNewQSO"))->trigger(); }, "DL3CC"},
    };
    for (const auto &c : commands) {
        QuietStdout([] { frmNewQSO->DisableRemoteMode(); });
        ASSERT_EQ(ConfigIni->ReadString(S("TMPQSO"), S("Mode"), S("unset")), QString());
        c.NewQso();
        EXPECT_EQ(Combo("cmbMode")->currentText(), S("CW")) << c.Name;
        TypeCallAndEnter(c.Call);
        EXPECT_EQ(StoredMode(c.Call), S("CW")) << c.Name;
    }
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();

    // The user's own default mode comes before the built-in one.
    ConfigIni->WriteString(S("NewQSO"), S("Mode"), S("SSB"));
    QuietStdout([] { frmNewQSO->DisableRemoteMode(); });
    Press(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(Combo("cmbMode")->currentText(), S("SSB"));
}

TEST_F(TNewQsoEntryTest, AnEmptyOrUnknownModeIsRefusedOnEveryWayToTheSave)
{
    ConfigIni->WriteString(S("Modes"), S("Digi"), S("VARA,OLIVIA 8/250"));
    const struct
    {
        const char *Name;
        std::function<void()> Save;
    } paths[] = {
        {"window", [] { frmNewQSO->findChild<QPushButton *>(S("btnSave"))->click(); }},
        {"remote link", [] { frmNewQSO->SaveRemoteQSO(); }},
        {"contest window",
         [] {
             frmContest->findChild<QLineEdit *>(S("edtCall"))->setText(S("DL1ABC"));
             frmContest->btSaveClick();
         }},
    };
    // Blank, a tail of a listed digital mode, the wrong case.
    const char *modes[] = {"", " ", "ARA", "cw"};
    for (const auto &path : paths) {
        if (QString::fromLatin1(path.Name) == QLatin1String("contest window"))
            QuietStdout([] { frmContest->show(); });
        for (const char *mode : modes) {
            const std::size_t before = Boxes.Calls().size();
            FillValidQso("DL1ABC");
            Combo("cmbMode")->setEditText(S(mode));
            QuietStdout([&] { path.Save(); });
            EXPECT_EQ(QsoCount(), 0) << path.Name << " '" << mode << "'";
            EXPECT_TRUE(Reported(cModeRefused, before)) << path.Name << " '" << mode << "'";
        }
    }
    // In the window the box names the field and the focus goes there.
    const std::size_t before = Boxes.Calls().size();
    FillValidQso("DL1ABC");
    Combo("cmbMode")->setEditText(QString());
    QuietStdout([] { frmNewQSO->btnSaveClick(); });
    ASSERT_EQ(Boxes.Calls().size(), before + 1);
    EXPECT_EQ(Boxes.Last().Caption, S("Error"));
    EXPECT_EQ(Boxes.Last().Text, cModeRefused);
    EXPECT_TRUE(Combo("cmbMode")->hasFocus() || Combo("cmbMode")->lineEdit()->hasFocus());
}

TEST_F(TNewQsoEntryTest, ListedModesAreLoggedWholeAndAnEditKeepsAStoredUnknownMode)
{
    ConfigIni->WriteString(S("Modes"), S("Digi"), S("VARA,OLIVIA 8/250"));
    ConfigIni->WriteString(S("NewQSO"), S("Modes"), S("CW|SSB|C4FM"));
    const struct
    {
        const char *Mode;
        bool Loggable;
    } cases[] = {
        {"CW", true},    {"FT8", true},          {"C4FM", true},    {"VARA", true},  {"OLIVIA 8/250", true},
        {"", false},     {"  ", false},          {"ARA", false},    {"VAR", false},  {"cw", false},
        {"C4F", false},  {"VARA,OLIVIA 8/250", false}, {"CW|SSB", false},
        // Submodes the export knows, as WSJT-X hands them over.
        {"Q65", true},   {"FST4W", true},        {"q65", false},    {"submode", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsLoggableMode(S(c.Mode)), c.Loggable) << c.Mode;

    // A QSO imported with a mode the lists do not hold is still editable.
    Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, band, itu, "
           "waz) VALUES ('2026-11-02', '08:15', '08:20', 'DL1ABC', 14.0255, 'DSTAR', '59', '59', '20M', 28, 14)"));
    dmData->qHAVRIK->Close();
    if (dmData->trHAVRIK->Active())
        dmData->trHAVRIK->Rollback();
    dmData->qHAVRIK->SetSQL(S("SELECT * FROM view_havrik_main_by_qsodate"));
    dmData->trHAVRIK->StartTransaction();
    dmData->qHAVRIK->Open();
    frmNewQSO->ClearForm();
    frmNewQSO->EditMode = true;
    frmNewQSO->SetEditMode();
    QuietStdout([] { frmNewQSO->LoadQSOForEdit(); });
    ASSERT_EQ(Combo("cmbMode")->currentText(), S("DSTAR"));
    Edit("edtName")->setText(S("Hans"));
    Edit("edtRemQSO")->setFocus();
    QuietStdout([] { frmNewQSO->btnSaveClick(); });
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    EXPECT_EQ(Rows(S("select mode, name from havrik_main")), QStringList{S("DSTAR|Hans")});
}

TEST_F(TNewQsoEntryTest, ASaveByEnterKeepsTheKeyboardInTheCallFieldWithTheLogWindowOpen)
{
    QuietStdout([] { frmMain->show(); });
    frmNewQSO->activateWindow();
    ASSERT_TRUE(RunEventsWhile([] { return !frmNewQSO->isActiveWindow(); }, 5000));
    for (const char *call : {"DL1AA", "DL2BB"}) {
        TypeCallAndEnter(call);
        EXPECT_EQ(StoredMode(call), S("CW"));
        // The refresh of the log window runs a modal working window over it.
        RunEventsWhile([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
        EXPECT_EQ(QApplication::activeWindow(), frmNewQSO) << call;
        EXPECT_EQ(QApplication::focusWidget(), Edit("edtCall")) << call;
    }
    // The next call typed goes into the QSO window.
    QuietStdout([] { QTest::keyClicks(QApplication::focusWidget(), S("OK2CC")); });
    EXPECT_EQ(Edit("edtCall")->text(), S("OK2CC"));
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
}

TEST_F(TNewQsoEntryTest, TabWalksTheFieldsInTheOrderAUserFillsThem)
{
    frmNewQSO->activateWindow();
    ASSERT_TRUE(RunEventsWhile([] { return !frmNewQSO->isActiveWindow(); }, 5000));
    // Up to the comment, whose Tab leads back to the call field.
    auto walk = [this] {
        Edit("edtCall")->setFocus();
        QStringList order;
        for (int i = 0; i < 30; ++i) {
            QWidget *focus = QApplication::focusWidget();
            // An editable combo box hands the keyboard to its own edit.
            if (focus && qobject_cast<QComboBox *>(focus->parentWidget()))
                focus = focus->parentWidget();
            order << (focus ? focus->objectName() : S("-"));
            if (i > 0 && focus == Edit("edtCall"))
                break;
            Press(Qt::Key_Tab);
        }
        return order.join(S(" "));
    };
    const QString afterReports = S("edtName edtQTH edtGrid edtPWR cmbQSL_S cmbQSL_R edtITU edtWAZ cmbIOTA edtState "
                                   "edtCounty edtAward edtDXCCRef btnDXCCRef edtRemQSO edtQSL_VIA edtDate "
                                   "edtStartTime edtEndTime mComment edtCall");
    // As Down does, Tab from the call skips frequency and mode by default.
    EXPECT_EQ(walk(), S("edtCall edtHisRST edtMyRST ") + afterReports);

    ConfigIni->WriteBool(S("NewQSO"), S("SkipModeFreq"), false);
    EXPECT_EQ(walk(), S("edtCall cmbFreq cmbMode edtHisRST edtMyRST ") + afterReports);

    // A DL station shows the DOK field in the state's place.
    frmNewQSO->ShowDOKField(true);
    EXPECT_EQ(walk(), S("edtCall cmbFreq cmbMode edtHisRST edtMyRST ") + QString(afterReports).replace(S("edtState"), S("edtDOK")));

    // Shift+Tab from the call reaches the rest of the window.
    Edit("edtCall")->setFocus();
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), Edit("edtCall"));
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

TEST(ToolWindowPlacementTest, AToolWindowUnderTheQsoWindowGoesBesideIt)
{
    const QRect screen(0, 0, 1366, 768);
    const QSize details(266, 210);
    const struct
    {
        const char *Name;
        QRect Main;
        QPoint Tool, Expected;
    } cases[] = {
        {"room on the right", {20, 20, 800, 600}, {20, 20}, {830, 20}},
        {"only room on the left", {400, 30, 900, 600}, {420, 40}, {124, 30}},
        {"only room below", {20, 20, 1300, 400}, {20, 20}, {20, 430}},
        {"only room above", {40, 300, 1300, 460}, {50, 310}, {40, 80}},
        {"no room: the lower right corner", {20, 20, 1163, 603}, {20, 20}, {1100, 558}},
        {"already clear of it", {20, 20, 800, 600}, {900, 100}, {900, 100}},
        {"beside, inside the screen's height", {20, 600, 800, 150}, {30, 610}, {830, 558}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BesideFrame(c.Main, QRect(c.Tool, details), screen), QRect(c.Expected, details)) << c.Name;
}

namespace {

class TDetailsOffAtStartTest : public TNewQsoEntryTest
{
protected:
    void BeforeStart() override { ConfigIni->WriteBool(S("Window"), S("Details"), false); }
};

} // namespace

TEST_F(TNewQsoEntryTest, TheDetailsWindowOpensWhereTheUserSeesIt)
{
    // Both windows' stored places default to the same corner. The test
    // screen is narrower than the QSO window, so the details window takes
    // the screen's lower right corner, on top.
    ASSERT_NE(frmQSODetails, nullptr);
    ASSERT_TRUE(frmQSODetails->isVisible());
    // It moves once the start-up has run and the QSO window has its size.
    RunEventsWhile([] { return frmQSODetails->frameGeometry().topLeft() == frmNewQSO->frameGeometry().topLeft(); },
                   5000);
    const QRect area = frmNewQSO->screen()->availableGeometry();
    const QRect frame = frmQSODetails->frameGeometry();
    EXPECT_EQ(frame, BesideFrame(frmNewQSO->frameGeometry(), frame, area));
    EXPECT_TRUE(area.contains(frame));
    EXPECT_NE(frame.topLeft(), frmNewQSO->frameGeometry().topLeft());
    EXPECT_EQ(QApplication::activeWindow(), frmNewQSO);
}

TEST_F(TDetailsOffAtStartTest, SwitchedOffItOpensOnlyFromItsMenuEntry)
{
    ASSERT_NE(frmQSODetails, nullptr);
    EXPECT_FALSE(frmQSODetails->isVisible());
    frmNewQSO->findChild<QAction *>(S("acDetails"))->trigger();
    EXPECT_TRUE(frmQSODetails->isVisible());
}
