// The station dialogs opened directly over the program's instances and an
// SQLite log: the band table editor, the default frequencies, the pick-list
// editor, the split offsets and the memory window with its files.
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/db/SQLTransaction.h"
#include "preferences/frmPreferences.h"
#include "station/frmChangeFreq.h"
#include "station/frmDefaultFreq.h"
#include "station/frmFreq.h"
#include "station/frmNewQSODefValues.h"
#include "station/frmRadioMemories.h"
#include "station/frmSplitSettings.h"
#include "tests/logging/QsoWindowFixture.h"
#include "tests/station/StationDialogAnswers.h"

#include "platform/db/DataSetModel.h"
#include "platform/ui/InputQuery.h"
#include "ui_frmAddRadioMemory.h"
#include "ui_frmDefaultFreq.h"
#include "ui_frmChangeFreq.h"
#include "ui_frmFreq.h"
#include "ui_frmNewQSODefValues.h"
#include "ui_frmRadioMemories.h"
#include "ui_frmSplitSettings.h"

#include <QFile>
#include <QFileDialog>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives modal dialogs from inside: a test first queues a lambda in Answers for each dialog it
// expects, then opens the outer one, and each lambda fills in the form and clicks its buttons. A
// dialog opened by a click within a lambda takes the next lambda in the queue, so the queue must
// be in opening order, outermost first. Once the dialogs have closed, the checks read the results
// back from the database, the ini file or the list of recorded message boxes. The memory window
// tests build on the same fixture and add a window of their own plus a temporary directory for its
// files.
class RigDialogsTest : public TQsoWindowTest
{
protected:
    // Reads one column of the 2M row straight from the table, so a check does not depend on what a
    // dialog or its grid shows. The column name is pasted into the SQL text because a column
    // cannot be passed as a bound value.
    QString Band2M(const char *column)
    {
        return Rows(QStringLiteral("SELECT %1 FROM bands WHERE band = '2M'").arg(QLatin1String(column))).value(0);
    }
    TStationDialogAnswers Answers;
};

TEST_F(RigDialogsTest, BandEditorStoresTheRowAndStaysOnIt)
{
    // This lambda is still running when btnChange opens the second dialog. click() returns only
    // after that dialog has been answered, so the lines after it already see the list as the edit
    // left it.
    Answers.Then([](QDialog &dialog) {
        // The cast is unchecked. It is right only while the queue order matches the order in which
        // the dialogs open.
        auto *list = static_cast<TfrmFreq *>(&dialog);
        QTableView *grid = list->Form()->dbgrdFreq;
        EXPECT_TRUE(grid->isColumnHidden(0));
        // Columns are looked up by field name, so the hidden first column and any change of column
        // order do not matter here.
        const int bandColumn = dmData->dsrFreqs->FieldColumn(QStringLiteral("band"));
        const int rxColumn = dmData->dsrFreqs->FieldColumn(QStringLiteral("rx_offset"));
        EXPECT_EQ(grid->model()->headerData(rxColumn, Qt::Horizontal).toString(), QStringLiteral("RX offset"));
        // -1 means no 2M row was found. The assertion below then leaves this lambda before an
        // invalid index is used.
        int row2m = -1;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, bandColumn).data().toString() == QLatin1String("2M"))
                row2m = row;
        ASSERT_GE(row2m, 0);
        grid->setCurrentIndex(grid->model()->index(row2m, bandColumn));
        list->Form()->btnChange->click();
        // The list has to come back to the edited row after the change; a refresh that put the
        // cursor on the first row would fail here.
        EXPECT_EQ(grid->currentIndex().row(), row2m);
        EXPECT_EQ(grid->currentIndex().data().toString(), QStringLiteral("2M"));
        list->Form()->btnCancel->click();
    });
    // The row's values arrive in the edits; RX offset becomes 116.
    Answers.Then([](QDialog &dialog) {
        auto *f = static_cast<TfrmChangeFreq &>(dialog).Form();
        EXPECT_EQ(f->edtBegin->text(), QStringLiteral("144"));
        EXPECT_EQ(f->edtRXOffset->text(), QStringLiteral("0"));
        // The field is emptied first because keyClicks types at the cursor and would otherwise add
        // to the "0". Real key events are used so that the text passes the field's typing filter,
        // which setText would bypass.
        f->edtRXOffset->clear();
        QTest::keyClicks(f->edtRXOffset, QStringLiteral("116"));
        f->btnOK->click();
    });
    TfrmFreq::Run();
    EXPECT_EQ(Answers.Shown, (QStringList{QStringLiteral("TfrmFreq"), QStringLiteral("TfrmChangeFreq")}));
    // Compared as numbers, so it does not matter whether the column holds 116 or 116.0. b_begin is
    // checked too, since OK must leave the fields that were not touched as they were.
    EXPECT_EQ(Band2M("rx_offset").toDouble(), 116.0);
    EXPECT_EQ(Band2M("b_begin").toDouble(), 144.0);
    EXPECT_FALSE(dmData->trFreqs->Active()); // closing gave the list's read back
}

// 13.95 lies just below the 20M band at first. After its lower limit is moved to 13.9 the same
// frequency must be found as 20M, which happens only if the lookup works with the new limits and
// not with those loaded earlier.
TEST_F(RigDialogsTest, PreferencesReloadTheBandLimitsAfterTheEditor)
{
    EXPECT_EQ(dmUtils->BandFromFreq(QStringLiteral("13.95")), QString());
    Answers.Then([](QDialog &dialog) {
        auto *list = static_cast<TfrmFreq *>(&dialog);
        QTableView *grid = list->Form()->dbgrdFreq;
        const int bandColumn = dmData->dsrFreqs->FieldColumn(QStringLiteral("band"));
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, bandColumn).data().toString() == QLatin1String("20M"))
                grid->setCurrentIndex(grid->model()->index(row, bandColumn));
        list->Form()->btnChange->click();
        list->Form()->btnCancel->click();
    });
    Answers.Then([](QDialog &dialog) {
        auto *f = static_cast<TfrmChangeFreq &>(dialog).Form();
        f->edtBegin->setText(QStringLiteral("13.9"));
        f->btnOK->click();
    });
    TfrmPreferences preferences;
    // The click handler is called directly on a preferences window that is not shown. Opening the
    // list through TfrmFreq::Run instead would leave the reload by the preferences untested.
    preferences.btnFrequenciesClick();
    EXPECT_EQ(Answers.Shown.size(), 2);
    EXPECT_EQ(dmUtils->BandFromFreq(QStringLiteral("13.95")), QStringLiteral("20M"));
}

// Works on the edit dialog alone, without the list around it: first the filter on typed keys, then
// the check made by OK on text set from code.
TEST_F(RigDialogsTest, BandEditorRefusesWhatIsNoFrequency)
{
    TfrmChangeFreq dialog;
    auto *f = dialog.Form();
    dialog.show();
    // Typing: digits, signs and one "." only.
    QTest::keyClicks(f->edtCW, QStringLiteral("1.2.3a"));
    // The second "." and the "a" are swallowed one key at a time while the digits around them
    // stay, so 1.2.3a becomes 1.23.
    EXPECT_EQ(f->edtCW->text(), QStringLiteral("1.23"));

    struct TCase
    {
        const char *ssb;
        bool accepted;
    };
    // The limits are a sign with no digit and a fifth decimal: 14.12345 is refused, while -14.1234
    // with four decimals and a minus passes. nan, hexadecimal and exponent forms are refused
    // although common number parsers take some of them.
    const TCase cases[] = {{"-", false}, {"14.12345", false}, {"nan", false}, {"0x10", false}, {"1e3", false},
                           {"-14.1234", true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.ssb);
        // All fields get a valid value again on each pass, so only the two set below can be the
        // reason for a refusal.
        for (QLineEdit *edit : {f->edtBegin, f->edtEnd, f->edtCW, f->edtData, f->edtSSB, f->edtRXOffset,
                                f->edtTXOffset})
            edit->setText(QStringLiteral("1"));
        f->edtSSB->setText(QString::fromLatin1(c.ssb));
        // With Data always wrong, OK fails in each case and the focus tells which field stopped
        // it. For "-" the focus is on SSB; for -14.1234 SSB passes and the focus moves on to Data.
        f->edtData->setText(QStringLiteral("-")); // checked after SSB
        const size_t boxes = Boxes.Calls().size();
        // Result and visibility are set afresh, so a case that closed the dialog by mistake cannot
        // upset the ones after it.
        dialog.setResult(0);
        dialog.show();
        dialog.btnOKClick();
        // Exactly one more box: the check has to stop at the first wrong field, though SSB and
        // Data are both wrong in most cases.
        ASSERT_EQ(Boxes.Calls().size(), boxes + 1);
        EXPECT_EQ(Boxes.Last().Caption, QStringLiteral("Error"));
        EXPECT_EQ(Boxes.Last().Text, QStringLiteral("You must enter correct frequency!"));
        EXPECT_EQ(Boxes.Last().DlgType, mtError);
        // focusWidget() gives the child that last asked for the focus, even if the window is not
        // the active one, so this does not depend on the desktop.
        EXPECT_EQ(dialog.focusWidget(), c.accepted ? f->edtData : f->edtSSB);
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST_F(RigDialogsTest, BandEditorCancelChangesNothing)
{
    // Both columns that the dialog is about to alter are joined into one string, so a change to
    // either shows up in the comparison at the end.
    const QString before = Band2M("rx_offset") + Band2M("b_end");
    Answers.Then([](QDialog &dialog) {
        auto *list = static_cast<TfrmFreq *>(&dialog);
        list->Form()->btnChange->click();
        list->Form()->btnCancel->click();
    });
    Answers.Then([](QDialog &dialog) {
        auto *f = static_cast<TfrmChangeFreq &>(dialog).Form();
        f->edtRXOffset->setText(QStringLiteral("50"));
        f->edtEnd->setText(QStringLiteral("999"));
        f->btnCancel->click();
    });
    TfrmFreq::Run();
    EXPECT_EQ(Answers.Shown.size(), 2);
    EXPECT_EQ(Band2M("rx_offset") + Band2M("b_end"), before);
    // The list's read must end on this path too, not only after a stored edit.
    EXPECT_FALSE(dmData->trFreqs->Active());
}

TEST_F(RigDialogsTest, DefaultFrequenciesConfirmedWriteEveryKeyCancelNone)
{
    const QString cDefFreq = QStringLiteral("DefFreq");
    // Cancel comes first, while the section has no such key yet. The fallback "none" below can
    // then be returned only if nothing was written.
    Answers.Then([](QDialog &dialog) { static_cast<TfrmDefaultFreq &>(dialog).Form()->btnCancel->click(); });
    TfrmDefaultFreq::Run();
    EXPECT_TRUE(ConfigIni->ReadString(cDefFreq, QStringLiteral("160cw"), QStringLiteral("none")) == QLatin1String("none"));

    Answers.Then([](QDialog &dialog) {
        auto &window = static_cast<TfrmDefaultFreq &>(dialog);
        // This one value differs from the defaults and shows that OK stores the contents of the
        // fields, not a fixed table. It is expected again in the "20" row below.
        window.Form()->edt20cw->setText(QStringLiteral("abc")); // stored as typed
        window.Form()->btnOK->click();
    });
    TfrmDefaultFreq::Run();
    // Each row holds the start of the key, then the values for the endings in columns, in that
    // order. "20" with "cw" gives the key 20cw and the value "abc"; "70" with "btn" gives 70btn
    // and "70cm".
    const char *const table[][7] = {
        {"160", "160m", "1830", "1845", "1845", "1845", "1845"},
        {"80", "80m", "3525", "3750", "3590", "3750", "3750"},
        {"40", "40m", "7015", "7080", "7040", "7080", "7080"},
        {"30", "30m", "10110", "10130", "10130", "10130", "10130"},
        {"20", "20m", "abc", "14195", "14090", "14195", "14195"},
        {"17", "17m", "18080", "18140", "18110", "18140", "18140"},
        {"15", "15m", "21025", "21255", "21090", "21255", "21255"},
        {"12", "12m", "24895", "24925", "24910", "24925", "24925"},
        {"10", "10m", "28025", "28550", "28090", "28550", "28550"},
        {"6", "6m", "50090", "51300", "51300", "51300", "51300"},
        {"2", "2m", "144050", "144300", "144300", "145300", "145300"},
        {"70", "70cm", "430000", "430000", "430000", "430000", "430000"},
    };
    const char *const columns[] = {"btn", "cw", "ssb", "rtty", "am", "fm"};
    for (const auto &row : table)
        for (int column = 0; column < 6; ++column) {
            // The value stands one place further right than its ending, because the first place of
            // the row is the key's start. The fallback "missing" tells an absent key from a stored
            // empty one.
            const QString key = QLatin1String(row[0]) + QLatin1String(columns[column]);
            EXPECT_EQ(ConfigIni->ReadString(cDefFreq, key, QStringLiteral("missing")), QLatin1String(row[column + 1]))
                << key.toStdString();
        }
}

TEST_F(RigDialogsTest, PickListEditorEditsAndReadsBack)
{
    TfrmNewQSODefValues editor;
    auto *f = editor.Form();
    editor.Desc = QStringLiteral("Frequency");
    // The bars at both ends and the doubled one make empty parts, which are not loaded: three
    // entries remain.
    editor.Values = QStringLiteral("|3.500||7.000|14.000|");
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Change new QSO window default values - Frequency"));
    EXPECT_EQ(f->lbValues->count(), 3);

    // Button1 inserts after the selected row, so the row chosen here decides where the new value
    // goes.
    auto add = [&](int select, const QString &value) {
        f->lbValues->setCurrentRow(select);
        f->edtValue->setText(value);
        f->Button1->click();
    };
    // The list is 3.500, 7.000, 14.000, so row 1 is 7.000 and the new entry becomes row 2. That
    // pushes 14.000 to row 3, which is the last row for the next call.
    add(1, QStringLiteral("10.100")); // after 7.000, not at the end
    add(3, QStringLiteral("21.000")); // after the last: appended
    // Each entry is written with a bar before it, so the text starts with one but does not end
    // with one, unlike the text that was loaded.
    EXPECT_EQ(editor.GetValues(), QStringLiteral("|3.500|7.000|10.100|14.000|21.000"));
    EXPECT_TRUE(f->edtValue->text().isEmpty());

    f->lbValues->setCurrentRow(0);
    f->edtValue->setText(QStringLiteral("1.800"));
    // Button2 replaces the selected entry: 3.500 becomes 1.800. Moving it down then swaps it with
    // 7.000, and the selection has to follow the entry to row 1.
    f->Button2->click();
    f->btnMoveDwn->click();
    EXPECT_EQ(f->lbValues->currentRow(), 1);
    f->lbValues->setCurrentRow(0);
    f->btnMoveUp->click(); // not for the first
    f->lbValues->setCurrentRow(4);
    f->btnMoveDwn->click(); // not for the last
    EXPECT_EQ(editor.GetValues(), QStringLiteral("|7.000|1.800|10.100|14.000|21.000"));
    f->lbValues->setCurrentRow(0);
    f->btnDelete->click();
    EXPECT_EQ(f->lbValues->currentRow(), 0); // the new first entry
    // After the delete the list is 1.800, 10.100, 14.000, 21.000, so row 2 is 14.000, and this is
    // the value missing from the result.
    f->lbValues->setCurrentRow(2);
    f->edtValue->clear();
    f->Button2->click(); // an empty entry is dropped on reading
    EXPECT_EQ(editor.GetValues(), QStringLiteral("|1.800|10.100|21.000"));

    // Button3 replaces the whole list with the defaults that belong to Desc: frequencies here,
    // modes further down where the editor is run with "Mode".
    f->Button3->click();
    EXPECT_EQ(editor.GetValues(), QStringLiteral(
        "|0.136|0.472|1.800|3.500|3.700|5.351|7.000|10.100|14.000|14.200|18.100|21.000|21.200|24.890|28.000|28.500"
        "|40.000|50.000|60.0000|70.0500|144.000|145.275|430.000|902.0|1250.0|2400.0|3450.0|5670.0|10250.0|24100.0"
        "|47100.0|78000.0|122252.0|134930.0|248000.0"));
    EXPECT_EQ(f->lbValues->count(), 35);
    // Row 0 is selected anew before each delete, and the loop ends only if each click really
    // removes an entry. An empty list must read back as empty text, not as a single bar.
    while (f->lbValues->count() > 0) {
        f->lbValues->setCurrentRow(0);
        f->btnDelete->click();
    }
    EXPECT_EQ(editor.GetValues(), QString());

    // Through the hook the preferences call: the modes after OK, nothing after Cancel.
    Answers.Then([](QDialog &dialog) {
        auto *form = static_cast<TfrmNewQSODefValues &>(dialog).Form();
        form->Button3->click();
        form->btnOK->click();
    });
    const std::optional<QString> modes = TfrmNewQSODefValues::Run(QStringLiteral("Mode"), QStringLiteral("|CW"));
    ASSERT_TRUE(modes.has_value());
    // The leading bar gives an empty first part, so 52 parts mean 51 modes.
    const QStringList parts = modes->split(QLatin1Char('|'));
    EXPECT_TRUE(parts.first().isEmpty());
    EXPECT_EQ(parts.size(), 52);
    EXPECT_EQ(parts.mid(1, 3), (QStringList{QStringLiteral("CW"), QStringLiteral("SSB"), QStringLiteral("AM")}));
    EXPECT_EQ(parts.last(), QStringLiteral("JTTY"));
    // No answer is queued for this call. The caller must get no value at all, which differs from
    // an empty list confirmed with OK.
    EXPECT_FALSE(TfrmNewQSODefValues::Run(QStringLiteral("Mode"), QStringLiteral("|CW")).has_value());
}

// The ini file keeps one signed number per split, while the form shows its size and its direction
// separately. -500 appears as 500 with DOWN and must be -500 again after OK.
TEST_F(RigDialogsTest, SplitOffsetsShowTheirSideAndAreStoredSigned)
{
    const QString cSplit = QStringLiteral("Split");
    // Written before the dialog is run, because its fields are filled from these keys.
    ConfigIni->WriteInteger(cSplit, QStringLiteral("1"), -500);
    ConfigIni->WriteInteger(cSplit, QStringLiteral("2"), 1500);
    Answers.Then([](QDialog &dialog) {
        auto *f = static_cast<TfrmSplitSettings &>(dialog).Form();
        EXPECT_EQ(f->edtSplit1->value(), 500);
        EXPECT_EQ(f->cmbSplit1->currentText(), QStringLiteral("DOWN"));
        EXPECT_EQ(f->edtSplit2->value(), 1500);
        EXPECT_EQ(f->cmbSplit2->currentText(), QStringLiteral("UP"));
        // Zero has no side, so it must be stored as plain "0" whichever direction is chosen. It is
        // read back as text below, since "-0" would pass a comparison of numbers.
        f->edtSplit3->setValue(0);
        f->cmbSplit3->setCurrentIndex(1);
        // The spin box cuts this down to its maximum, so 9999 is what gets stored.
        f->edtSplit4->setValue(12345); // above the limit
        f->btnOK->click();
    });
    TfrmSplitSettings::Run();
    EXPECT_EQ(ConfigIni->ReadInteger(cSplit, QStringLiteral("1"), 0), -500);
    EXPECT_EQ(ConfigIni->ReadInteger(cSplit, QStringLiteral("2"), 0), 1500);
    EXPECT_EQ(ConfigIni->ReadString(cSplit, QStringLiteral("3"), QString()), QStringLiteral("0"));
    EXPECT_EQ(ConfigIni->ReadInteger(cSplit, QStringLiteral("4"), 0), 9999);
    // This split was never touched. The fallback 7 shows that OK wrote the key with 0 and that the
    // 0 does not come from a missing key.
    EXPECT_EQ(ConfigIni->ReadInteger(cSplit, QStringLiteral("9"), 7), 0);
}

class RadioMemoriesTest : public RigDialogsTest
{
protected:
    // Reads what the grid shows in one column, top to bottom. Each cell must have an item, even an
    // empty one, because the pointer is used without a check.
    QStringList Column(int column) const
    {
        QStringList cells;
        for (int row = 0; row < Window.Grid()->rowCount(); ++row)
            cells << Window.Grid()->item(row, column)->text();
        return cells;
    }
    // Queues the answer first and then clicks Add, which opens the dialog and runs the lambda
    // before returning. The mode must be an item of the combo box, or findText gives -1 and
    // nothing is selected.
    void AddByDialog(const QString &freq, const QString &mode, const QString &width, const QString &info)
    {
        // Captured by value, since the lambda is stored in the queue before it runs.
        Answers.Then([=](QDialog &dialog) {
            auto *f = static_cast<TfrmAddRadioMemory &>(dialog).Form();
            f->edtFreq->setText(freq);
            f->cmbMode->setCurrentIndex(f->cmbMode->findText(mode));
            f->edtWidth->setText(width);
            f->edtInfo->setText(info);
            f->Button1->click();
        });
        Window.Form()->btnAdd->click();
    }
    // The same file is overwritten on each call, so the returned path stands for the latest
    // content only. The file is closed when the function returns, which puts the content on disk
    // before an import reads it.
    QString WriteFile(const QByteArray &content)
    {
        const QString name = Dir.filePath(QStringLiteral("memories.csv"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return name;
    }
    void TearDown() override
    {
        // The hook is static and outlives the test, while the import test's lambda refers to a
        // local variable. Left in place, it would refer to a variable that no longer exists.
        TfrmRadioMemories::FileDialogAnswerer = nullptr;
        RigDialogsTest::TearDown();
    }
    QTemporaryDir Dir;
    TfrmRadioMemories Window;
};

// Walks one list of memories through its whole life, each part relying on the rows left by the one
// before: three added, none by the refused dialog, one edited, then searched and deleted.
TEST_F(RadioMemoriesTest, AddEditDeleteAndSearch)
{
    Window.show();
    auto *f = Window.Form();
    // Delete on an empty list says so.
    for (QPushButton *button : {f->btnDelete, f->btnDelAll}) {
        button->click();
        ASSERT_FALSE(Boxes.Calls().empty());
        EXPECT_EQ(Boxes.Last().Text, QStringLiteral("There is nothing to delete"));
        EXPECT_EQ(Boxes.Last().Caption, QStringLiteral("Info..."));
    }
    AddByDialog(QStringLiteral("14074"), QStringLiteral("USB"), QStringLiteral("2400"), QStringLiteral("FT8"));
    AddByDialog(QStringLiteral("7030.5"), QStringLiteral("CW"), QStringLiteral("500"), QString());
    AddByDialog(QStringLiteral("10120"), QStringLiteral("CW"), QStringLiteral("300"), QStringLiteral("QRP CW"));
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("14074.000"), QStringLiteral("7030.500"), QStringLiteral("10120.000")}));
    EXPECT_EQ(f->lblLines->text(), QStringLiteral("3"));

    // The dialog refuses a mode that is no list item and a missing bandwidth.
    Answers.Then([](QDialog &dialog) {
        auto *d = static_cast<TfrmAddRadioMemory &>(dialog).Form();
        d->edtFreq->setText(QStringLiteral("3500"));
        // The first click fails on the mode. With a real mode chosen the second gets as far as the
        // bandwidth, which is still empty, so the two boxes appear in that order and no row is
        // added.
        d->cmbMode->setEditText(QStringLiteral("XYZ"));
        d->Button1->click();
        d->cmbMode->setCurrentIndex(d->cmbMode->findText(QStringLiteral("LSB")));
        d->Button1->click();
    });
    f->btnAdd->click();
    ASSERT_GE(Boxes.Calls().size(), 2u);
    EXPECT_EQ(Boxes.Calls()[Boxes.Calls().size() - 2].Text, QStringLiteral("Please enter correct mode"));
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("Please enter correct bandwidth"));
    EXPECT_EQ(Window.Grid()->rowCount(), 3);

    // Edit writes six decimals.
    Window.Grid()->setCurrentCell(1, 0);
    Answers.Then([](QDialog &dialog) {
        auto *d = static_cast<TfrmAddRadioMemory &>(dialog).Form();
        EXPECT_EQ(d->edtFreq->text(), QStringLiteral("7030.500"));
        EXPECT_EQ(d->cmbMode->currentText(), QStringLiteral("CW"));
        d->edtFreq->setText(QStringLiteral("7031.25"));
        d->Button1->click();
    });
    f->btnEdit->click();
    EXPECT_EQ(Column(0).at(1), QStringLiteral("7031.250000"));

    // Search in the mode column: "+" starts again at row 1.
    QStringList prompts;
    // Swaps in an answerer for the search prompt, clicks the column header and puts the former
    // answerer back, so that later prompts do not reach this local lambda. It returns the row the
    // search stopped on.
    auto search = [this, &prompts](int column, const QString &text) {
        const TInputQueryAnswerer previous =
            SetInputQueryAnswerer([&prompts, text](const TInputQueryCall &call, QString &value) {
                prompts << call.Caption + QLatin1Char('|') + call.Value;
                value = text;
                return true;
            });
        Window.sgrdMemHeaderClick(column);
        SetInputQueryAnswerer(previous);
        return Window.Grid()->currentRow();
    };
    // The modes are USB, CW, CW, so the first match is grid row 1.
    EXPECT_EQ(search(1, QStringLiteral("+CW")), 1);
    // SearchRow counts from 1: the hit on grid row 1 is its row 2, and the next search starts at
    // 3. That is grid row 2, where the plain "CW" below finds the second match.
    EXPECT_EQ(Window.SearchRow, 3);
    EXPECT_EQ(search(1, QStringLiteral("CW")), 2);
    EXPECT_EQ(search(1, QStringLiteral("+CW")), 1);
    EXPECT_EQ(prompts.last(), QStringLiteral("Search from mode|CW")); // the last search text
    const size_t boxes = Boxes.Calls().size();
    // The only candidate is "QRP CW" in the last memory, which differs in case and so must not
    // match.
    search(3, QStringLiteral("+qrp")); // case-sensitive
    ASSERT_EQ(Boxes.Calls().size(), boxes + 1);
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("None found!"));

    Window.Grid()->setCurrentCell(0, 0);
    f->btnDelete->click();
    EXPECT_EQ(Column(1), (QStringList{QStringLiteral("CW"), QStringLiteral("CW")}));
    f->btnDelAll->click();
    EXPECT_EQ(Window.Grid()->rowCount(), 0);
    EXPECT_EQ(f->lblLines->text(), QStringLiteral("0"));
}

TEST_F(RadioMemoriesTest, ImportChecksEveryLineAndExportComesBack)
{
    Window.show();
    QString answer;
    // The answerer holds a reference to answer, so assigning a new path is enough to steer the
    // next import or export.
    TfrmRadioMemories::FileDialogAnswerer = [&answer](QFileDialog &) { return answer; };
    // The third line has a comma as its decimal sign. The two good lines before it must not stay
    // in the grid either: a file is taken whole or not at all.
    answer = WriteFile("14074.0;USB;2400;FT8\n7030;CW;500;\n10120,5;CW;300;comma\n");
    Window.acImport->trigger();
    ASSERT_FALSE(Boxes.Calls().empty());
    EXPECT_EQ(Boxes.Last().Caption, QStringLiteral("Error..."));
    EXPECT_EQ(Boxes.Last().Text,
              QStringLiteral("File has wrong format at line 3\r\n\r\nRight format is freq(in kHz);mode;bandwidth,info"
                             "\r\n\r\ne.g.\r\n\r\n10120.0;CW;300.text"));
    EXPECT_EQ(Window.Grid()->rowCount(), 0);

    // One fault per file: a frequency that is no number, an empty mode, a bandwidth with a
    // fraction, and only three fields. An empty info is allowed, but its semicolon is required, so
    // "7030;CW;500;" passes and "7030;CW;500" does not.
    for (const QByteArray &bad : {QByteArray("nan;CW;500;x\n"), QByteArray("7030;;500;x\n"), QByteArray("7030;CW;5.5;x\n"),
                                 QByteArray("7030;CW;500\n")}) {
        answer = WriteFile(bad);
        Window.acImport->trigger();
        EXPECT_TRUE(Boxes.Last().Text.startsWith(QLatin1String("File has wrong format at line 1"))) << bad.constData();
    }
    answer = Dir.filePath(QStringLiteral("missing.csv"));
    Window.acImport->trigger();
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("File not found!"));

    answer = WriteFile("14074.0;USB;2400;FT8\n7030;CW;500;\n");
    Window.acImport->trigger();
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("File has been imported"));
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("14074.000"), QStringLiteral("7030.000")}));
    EXPECT_EQ(Column(3), (QStringList{QStringLiteral("FT8"), QString()}));
    // An edited memory shows six decimals, and comes back with three.
    Window.Grid()->item(1, 0)->setText(QStringLiteral("7030.123456"));

    answer = Dir.filePath(QStringLiteral("out.csv"));
    Window.acExport->trigger();
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("File saved to ") + answer);
    QFile written(answer);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The cells are written as they stand, with six decimals where the grid has six, and an empty
    // info still gets its semicolon. Without it the import below would refuse the line.
    EXPECT_EQ(written.readAll(), QByteArray("14074.000;USB;2400;FT8\n7030.123456;CW;500;\n"));
    // The grid is emptied first, so the rows checked afterwards can only come from the file.
    // answer still names the exported file, which makes it the one imported.
    Window.Form()->btnDelAll->click();
    Window.acImport->trigger();
    EXPECT_EQ(Column(0), (QStringList{QStringLiteral("14074.000"), QStringLiteral("7030.123")}));
}

} // namespace
