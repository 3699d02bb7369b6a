// The rig window's frequency memories on both engines: stepping with
// wrap-around, the mode groups, and the editing grid.
#include "platform/HavrikError.h"
#include "tests/data/EngineConnection.h"
#include "tests/data/OpenDataModule.h"

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Decodes the literals as UTF-8, so non-ASCII text such as the "Früh" label can be compared
// exactly after a trip through the database.
QString S(const char *text) { return QString::fromUtf8(text); }

// Filled by one memory step. The -1 defaults are values no test stores, so a field that the step
// left untouched stands out from one it set to 0.
struct TRecall
{
    double Freq = -1;
    QString Mode;
    int Bandwidth = -1;
    QString Info;
};

// The data module with log 1 open, the rig window's hooks answered here.
class FreqMemoriesTest : public TOpenDataModuleTest
{
protected:
    void SetUp() override
    {
        TOpenDataModuleTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The hooks belong to TdmData itself, not to the Dm instance, so the previous set is kept
        // for TearDown to put back. The lambdas below capture this fixture and must not outlive
        // it.
        SavedHooks = TdmData::FreqMemRigHooks;
        TdmData::FreqMemRigHooks.GetRawMode = [this] { return RigMode; };
        TdmData::FreqMemRigHooks.ShowMemNr = [this](const QString &text, bool red) {
            MemNr = text;
            MemNrRed = red;
        };
        TdmData::FreqMemRigHooks.SetMemDisplayCounter = [this](qint32 v) { DisplayCounter = v; };
    }
    void TearDown() override
    {
        TdmData::FreqMemRigHooks = SavedHooks;
        TOpenDataModuleTest::TearDown();
    }

    // Every memory as "freq|mode|bandwidth|info", by id.
    QStringList Stored()
    {
        // The read runs in its own transaction, apart from those of the data module, and is rolled
        // back because it changes nothing.
        TSQLTransaction t;
        t.SetDatabase(Dm->MainCon);
        TSQLQuery q;
        q.SetDatabase(Dm->MainCon);
        q.SetTransaction(&t);
        q.SetSQL(S("select freq, mode, bandwidth, info from freqmem order by id"));
        q.Open();
        QStringList r;
        // Three fixed decimals make the text independent of how the number was written: 3550 and
        // 3550.0 both give "3550.000".
        for (; !q.Eof(); q.Next())
            r << QString::number(q.Fields(0)->AsFloat(), 'f', 3) + QLatin1Char('|') + q.Fields(1)->AsString() +
                     QLatin1Char('|') + q.Fields(2)->AsString() + QLatin1Char('|') + q.Fields(3)->AsString();
        q.Close();
        t.Rollback();
        return r;
    }

    // The values go into the SQL text unescaped, so freq must be a plain number with a decimal
    // point and the strings must hold no apostrophe. A null info stores NULL, not an empty string.
    void AddMemory(int id, const char *freq, const char *mode, int bandwidth, const char *info = nullptr)
    {
        Exec(S("insert into freqmem (id, freq, mode, bandwidth, info) values (%1, %2, '%3', %4, %5)")
                .arg(id)
                .arg(S(freq), S(mode))
                .arg(bandwidth)
                .arg(info ? S("'") + S(info) + S("'") : S("NULL")));
    }

    // Up moves towards the lower ids: from 12 to 9 to 5, then round to 12. Down runs the other
    // way.
    TRecall Up()
    {
        TRecall r;
        Dm->NextFreqMemory(r.Freq, r.Mode, r.Bandwidth, r.Info);
        return r;
    }
    TRecall Down()
    {
        TRecall r;
        Dm->PreviousFreqMemory(r.Freq, r.Mode, r.Bandwidth, r.Info);
        return r;
    }
    int CurrentId() const { return Dm->qFreqMem->FieldByName(S("id"))->AsInteger(); }

    // The row must already exist in the grid, which takes ownership of the new items.
    static void SetRow(QTableWidget &grid, int row, const QStringList &cells)
    {
        for (int c = 0; c < cells.size(); ++c)
            grid.setItem(row, c, new QTableWidgetItem(cells[c]));
    }

    TdmData::TFreqMemRigHooks SavedHooks;
    QString RigMode;
    QString MemNr;
    bool MemNrRed = false;
    qint32 DisplayCounter = 0;
};

TEST_P(FreqMemoriesTest, StepsUpAndDownWithWrapAround)
{
    // The ids have gaps, so the expected "2 of 3" for id 9 can only come from the row's position,
    // not from its id.
    AddMemory(5, "3550.0", "CW", 500);
    AddMemory(9, "7074.0", "USB", 2400);
    AddMemory(12, "14025.5", "CW", 250, "Net");
    Dm->OpenFreqMemories(QString());
    ASSERT_EQ(Dm->FreqMemCount, 3);
    EXPECT_EQ(Dm->FreqMemFirstId, 5);
    EXPECT_EQ(Dm->FreqMemLastId, 12);
    EXPECT_EQ(CurrentId(), 12); // freshly opened: on the last row

    TRecall r = Up();
    EXPECT_EQ(CurrentId(), 9);
    EXPECT_DOUBLE_EQ(r.Freq, 7074.0);
    EXPECT_EQ(r.Mode, S("USB"));
    EXPECT_EQ(r.Bandwidth, 2400);
    EXPECT_EQ(MemNr, S("2 of 3"));
    EXPECT_FALSE(MemNrRed);
    EXPECT_EQ(DisplayCounter, 1);

    Up();
    EXPECT_EQ(CurrentId(), 5);
    EXPECT_EQ(MemNr, S("1 of 3"));
    r = Up(); // wraps from the first memory to the last
    EXPECT_EQ(CurrentId(), 12);
    EXPECT_DOUBLE_EQ(r.Freq, 14025.5);
    EXPECT_EQ(r.Info, S("Net"));
    EXPECT_EQ(MemNr, S("Net")); // the label instead of the position

    Down(); // wraps from the last memory to the first
    EXPECT_EQ(CurrentId(), 5);
    Down();
    EXPECT_EQ(CurrentId(), 9);
    Down();
    EXPECT_EQ(CurrentId(), 12);
}

TEST_P(FreqMemoriesTest, ClosedQueryIsOpenedForTheRigMode)
{
    // PKTUSB and DATA fall in one mode group. The memories outside it, 5 and 20, lie on either
    // side by id, so an unfiltered query would land on 20 or 5 instead of 12 or 9.
    AddMemory(5, "3550.0", "CW", 500);
    AddMemory(9, "7074.0", "PKTUSB", 3000);
    AddMemory(12, "14074.0", "DATA", 3000);
    AddMemory(20, "14200.0", "USB", 2400);
    ConfigIni->WriteBool(S("TRX"), S("MemModeRelated_win"), true);
    RigMode = S("PKTUSB");

    // With the query closed, the step has to open it itself and gets the mode from the GetRawMode
    // hook.
    Dm->qFreqMem->Close();
    Up(); // opens for the rig's data group, on its last row
    EXPECT_EQ(Dm->FreqMemCount, 2);
    EXPECT_EQ(CurrentId(), 12);
    Dm->qFreqMem->Close();
    Down(); // opens on the first row
    EXPECT_EQ(CurrentId(), 9);
    EXPECT_EQ(MemNr, S("1 of 2"));

    // With the setting off, the mode passed in no longer filters, so all four memories count.
    ConfigIni->WriteBool(S("TRX"), S("MemModeRelated_win"), false);
    Dm->OpenFreqMemories(RigMode);
    EXPECT_EQ(Dm->FreqMemCount, 4);
}

TEST_P(FreqMemoriesTest, EmptyTableShowsNoneInRed)
{
    Dm->OpenFreqMemories(QString());
    EXPECT_EQ(Dm->FreqMemCount, 0);
    // Repeated steps in both directions must give the same result, as there is no row to move to.
    for (bool up : {true, false, true}) {
        TRecall r;
        // Info is the one argument that keeps the caller's value; frequency and bandwidth go from
        // -1 to 0 and the mode becomes CW.
        r.Info = S("kept");
        if (up)
            Dm->NextFreqMemory(r.Freq, r.Mode, r.Bandwidth, r.Info);
        else
            Dm->PreviousFreqMemory(r.Freq, r.Mode, r.Bandwidth, r.Info);
        EXPECT_EQ(r.Freq, 0);
        EXPECT_EQ(r.Mode, S("CW"));
        EXPECT_EQ(r.Bandwidth, 0);
        EXPECT_EQ(r.Info, S("kept"));
        EXPECT_EQ(MemNr, S("None"));
        EXPECT_TRUE(MemNrRed);
        EXPECT_EQ(DisplayCounter, 1);
    }
}

TEST_P(FreqMemoriesTest, GridLoadsByFrequencyAndSavesAll)
{
    // The ids run against the frequencies, so finding 3550 in row 0 shows that the grid is sorted
    // by frequency, not by id.
    AddMemory(1, "14025.5", "CW", 250, "Net");
    AddMemory(2, "3550", "CW", 500);
    QTableWidget grid(0, 4);
    Dm->LoadFreqMemories(&grid);
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.item(0, 0)->text(), S("3550.000"));
    EXPECT_EQ(grid.item(0, 2)->text(), S("500"));
    EXPECT_EQ(grid.item(0, 3)->text(), QString());
    EXPECT_EQ(grid.item(1, 0)->text(), S("14025.500"));
    EXPECT_EQ(grid.item(1, 1)->text(), S("CW"));
    EXPECT_EQ(grid.item(1, 3)->text(), S("Net"));
    EXPECT_FALSE(Dm->trFreqMemGrid->Active());

    // The row is added before it is filled, since SetRow does not grow the grid.
    grid.setRowCount(3);
    SetRow(grid, 2, {S("7074.000"), S("USB"), S("2400"), S("Früh")});
    Dm->SaveFreqMemories(&grid);
    // Stored lists by id, so this order shows that the save numbers the memories from the top row
    // down: 7074 stays last although its frequency lies between the other two.
    EXPECT_EQ(Stored(), (QStringList{S("3550.000|CW|500|"), S("14025.500|CW|250|Net"), S("7074.000|USB|2400|Früh")}));
    EXPECT_EQ(Dm->FreqMemCount, 3); // the stepping query follows the save
}

TEST_P(FreqMemoriesTest, GridWithNoNumberKeepsTheStoredMemories)
{
    AddMemory(5, "3550.0", "CW", 500);
    AddMemory(9, "7074.0", "USB", 2400);
    const QStringList before = Stored();
    struct TCase
    {
        const char *Freq, *Bandwidth, *Message;
    };
    // Each case spoils one cell: an empty or non-numeric bandwidth, then a frequency with a comma
    // or with nothing in it.
    const TCase cases[] = {
        {"14025.000", "", "\"\" is an invalid integer"},
        {"14025.000", "2k4", "\"2k4\" is an invalid integer"},
        {"14,025", "500", "\"14,025\" is an invalid float"},
        {"", "500", "\"\" is an invalid float"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Message);
        QTableWidget grid(2, 4);
        // The good row comes before the bad one, so a save that kept the rows written up to the
        // error would leave 1840.000 in the table and fail the comparison with before.
        SetRow(grid, 0, {S("1840.000"), S("CW"), S("500"), QString()});
        SetRow(grid, 1, {S(c.Freq), S("CW"), S(c.Bandwidth), QString()});
        try {
            Dm->SaveFreqMemories(&grid);
            // Reached only if the save did not throw.
            ADD_FAILURE() << "saved";
        } catch (const EHavrikError &e) {
            EXPECT_EQ(e.Message(), S(c.Message));
        }
        EXPECT_EQ(Stored(), before);
        // The failed save must also end its transaction, or the next pass would start with it
        // still open.
        EXPECT_FALSE(Dm->trFreqMemGrid->Active());
        EXPECT_EQ(Dm->FreqMemCount, 2); // stepping query reopened on the old rows
    }
}

HAVRIK_BOTH_ENGINES(FreqMemoriesTest);

} // namespace
