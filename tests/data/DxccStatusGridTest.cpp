// The QSO window's DXCC status grid filled from the log on both engines:
// band and mode labels, confirmation marks, " X " for worked, the dots
// mode, the per-station form and the skipped rebuild for the same entity.
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DxccStatusGrid.h"
#include "data/dmSqlStat.h"
#include "tests/data/TestLog.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QTableWidget>
#include <memory>
#include <sqlite3.h>

namespace {

// Runs FillDXCCStatusGrid on a small log and compares the cell texts of a real QTableWidget with
// literal rows. The fixture publishes its own settings and statistics objects through the globals
// ConfigIni and dmSqlStat, which steer the fill, and clears them before its members are destroyed.
// QSOs go in through Qso, the grid is filled by Fill and read back by Texts. Direct calls to the
// filler serve where the remembered entity must carry over from one call to the next.
// StatusGridModeRow is tested without a database.
QString S(const char *text) { return QString::fromUtf8(text); }

class StatusGridTest : public TLogTest
{
protected:
    void SetUp() override
    {
        TLogTest::SetUp();
        // A skip or fatal failure inside the base leaves only the base's SetUp, so it has to be
        // asked for here, before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir().mkpath(Config.ConfigDir());
        Ini = std::make_unique<TMyIni>(Config.ConfigDir() + S("havrik.cfg"), Config.ConfigDir() + S("local.cfg"));
        ConfigIni = Ini.get();
        Stat.SetConnection(Con.get());
        dmSqlStat = &Stat;
        Utils.EnabledBands.fill(TEnabledBand());
        Utils.EnabledBands[0] = {S("40M"), S("7")};
        Utils.EnabledBands[1] = {S("20M"), S("14")};
        Utils.EnabledBands[2] = {S("2M"), S("144")};
        Utils.EnabledBands[4] = {S("10M"), S("28")}; // after the first gap: not shown
        if (IsSqlite())
            sqlite3_trace_v2(static_cast<TSQLite3Connection *>(Con.get())->Handle(), SQLITE_TRACE_STMT,
                             &StatusGridTest::CountLists, &SqliteLists);
    }
    void TearDown() override
    {
        dmSqlStat = nullptr;
        ConfigIni = nullptr;
        TLogTest::TearDown();
    }

    // For SQLITE_TRACE_STMT, SQLite passes the registered pointer, here &SqliteLists, second and
    // the statement text last. The prefix keeps inserts and other queries out of the count.
    static int CountLists(unsigned, void *counter, void *, void *sql)
    {
        if (QByteArray(static_cast<const char *>(sql)).startsWith("select band,mode"))
            ++*static_cast<int *>(counter);
        return 0;
    }

    // A QSO of the entity; the confirmation columns as given.
    void Qso(const char *call, int adif, const char *band, const char *mode, const char *qsl = "",
             const char *lotw = "", const char *eqsl = "")
    {
        // The first arg call fills %1 to %3 in one pass, then adif takes %4 and the last call %5
        // to %7. The frequency is 14.025 for any band, so the expected columns can only come from
        // the band field.
        Run(S("insert into havrik_main (qsodate, time_on, callsign, freq, mode, band, adif, qsl_r, lotw_qslr, "
              "eqsl_qsl_rcvd) values ('2026-12-01', '10:00', '%1', 14.025, '%2', '%3', %4, '%5', '%6', '%7')")
                .arg(S(call).replace(QLatin1Char('\''), S("''")), S(mode), S(band))
                .arg(adif)
                .arg(S(qsl), S(lotw), S(eqsl)));
    }

    // Rows of the grid, cells joined by "|".
    QStringList Texts()
    {
        QStringList rows;
        for (int r = 0; r < Grid.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < Grid.columnCount(); ++c)
                cells << (Grid.item(r, c) ? Grid.item(r, c)->text() : S("<none>"));
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Starting from 0 forces a rebuild on each call. Without a callsign the filler stores the
    // entity in last; with one it leaves the 0.
    void Fill(int adif, const QString &call = QString())
    {
        quint16 last = 0;
        FillDXCCStatusGrid(adif, last, &Grid, call, Utils);
        EXPECT_EQ(last, call.isEmpty() ? adif : 0);
    }

    void SetLotw(bool on) { ConfigIni->WriteBool(S("LoTW"), S("NewQSOLoTW"), on); }
    void SetDots(bool on) { ConfigIni->WriteBool(S("Fonts"), S("GridDotsInsteadSpaces"), on); }

    TTempConfigDir Config;
    std::unique_ptr<TMyIni> Ini;
    TdmSqlStat Stat;
    TdmUtils Utils;
    QTableWidget Grid;
    int SqliteLists = 0;
};

TEST_P(StatusGridTest, AnEntityWithoutQsosShowsLabelsAndBlanks)
{
    Qso("DL1ABC", 230, "20M", "CW", "Q"); // another entity
    Fill(291);
    // One label column plus the three bands before the empty entry at index 3.
    EXPECT_EQ(Grid.columnCount(), 4);
    EXPECT_EQ(Texts(), (QStringList{S("   |7|14|144"), S("SSB|   |   |   "), S("CW|   |   |   "),
                                    S("DIGI|   |   |   ")}));
    SetDots(true);
    Fill(291);
    EXPECT_EQ(Texts(), (QStringList{S("   |7|14|144"), S("SSB|...|...|..."), S("CW|...|...|..."),
                                    S("DIGI|...|...|...")}));
}

TEST_P(StatusGridTest, MarksByModeGroupAndSource)
{
    Qso("K1XYZ", 291, "2M", "FM", "", "L");        // LoTW only
    Qso("K1XYZ", 291, "40M", "CW", "Q");           // paper
    Qso("W1AW", 291, "40M", "CWQ", "", "L");       // LoTW, same group
    Qso("K1XYZ", 291, "20M", "RTTY");              // worked only
    Qso("K1XYZ", 291, "20M", "FT8", "", "", "E");  // eQSL
    Qso("K1XYZ", 291, "20M", "AM", "Q", "L", "E"); // every source
    Qso("K1XYZ", 291, "10M", "SSB", "Q");          // band not shown
    Qso("K1XYZ", 291, "6M", "SSB", "Q");           // band not enabled

    SetLotw(true);
    Fill(291);
    // 40M CW joins two QSOs: Q from the paper one, L from the CWQ one. On 20M the merely worked
    // RTTY QSO adds nothing to the E of FT8.
    EXPECT_EQ(Texts(), (QStringList{S("   |7|14|144"), S("SSB|   |QLE| L "), S("CW|QL |   |   "),
                                    S("DIGI|   |  E|   ")}));
    SetDots(true);
    Fill(291);
    EXPECT_EQ(Texts(), (QStringList{S("   |7|14|144"), S("SSB|...|QLE|.L."), S("CW|QL.|...|..."),
                                    S("DIGI|...|..E|...")}));

    // Only paper QSLs confirm; their other marks still show.
    SetDots(false);
    SetLotw(false);
    Fill(291);
    // The 40M cell loses its L because the CWQ QSO has no paper QSL. The AM QSO has one and keeps
    // all three marks, while FM and FT8 drop to worked.
    EXPECT_EQ(Texts(), (QStringList{S("   |7|14|144"), S("SSB|   |QLE| X "), S("CW|Q  |   |   "),
                                    S("DIGI|   | X |   ")}));
}

TEST_P(StatusGridTest, OneStationOnlyWithItsCallsign)
{
    Qso("K1XYZ", 291, "40M", "CW", "Q");
    Qso("W1AW", 291, "20M", "SSB");
    Qso("O'NEIL", 291, "2M", "FT8");
    Fill(291, S("W1AW"));
    EXPECT_EQ(Texts(), (QStringList{S("   |7|14|144"), S("SSB|   | X |   "), S("CW|   |   |   "),
                                    S("DIGI|   |   |   ")}));
    Fill(291, S("O'NEIL")); // quoted, not cut short
    EXPECT_EQ(Texts().value(3), S("DIGI|   |   | X "));
    // As a plain callsign this matches no QSO. If its quotes ended the literal, the condition
    // would hold for all rows and 40M CW would show a Q.
    Fill(291, S("X' OR '1'='1"));
    EXPECT_EQ(Texts().value(2), S("CW|   |   |   "));
}

TEST_P(StatusGridTest, TheSameEntityIsNotQueriedAgain)
{
    Qso("K1XYZ", 291, "40M", "CW", "Q");
    quint16 last = 0;
    FillDXCCStatusGrid(291, last, &Grid, QString(), Utils);
    EXPECT_EQ(last, 291);
    const QStringList first = Texts();
    if (IsSqlite()) {
        // One rebuild runs two statements with the counted prefix.
        EXPECT_EQ(SqliteLists, 2);
    }

    Qso("K1XYZ", 291, "20M", "SSB"); // a rebuild would show it
    FillDXCCStatusGrid(291, last, &Grid, QString(), Utils);
    EXPECT_EQ(Texts(), first);
    if (IsSqlite()) {
        EXPECT_EQ(SqliteLists, 2);
    }

    // A callsign rebuilds every time and leaves the last entity alone.
    FillDXCCStatusGrid(291, last, &Grid, S("K1XYZ"), Utils);
    EXPECT_EQ(Texts().value(1), S("SSB|   | X |   "));
    EXPECT_EQ(last, 291);
    if (IsSqlite()) {
        EXPECT_EQ(SqliteLists, 4);
    }

    // Another entity rebuilds; a failed rebuild is not remembered.
    dmSqlStat = nullptr;
    TdmSqlStat broken;
    dmSqlStat = &broken; // no connection: the first list fails
    EXPECT_ANY_THROW(FillDXCCStatusGrid(230, last, &Grid, QString(), Utils));
    // The entity is remembered only after a successful fill, so the next call for 230 rebuilds
    // instead of returning early.
    EXPECT_EQ(last, 291);
    dmSqlStat = &Stat;
    FillDXCCStatusGrid(230, last, &Grid, QString(), Utils);
    EXPECT_EQ(last, 230);
}

TEST(StatusGridModeRowTest, ModeGroups)
{
    for (const char *m : {"SSB", "FM", "AM"})
        EXPECT_EQ(StatusGridModeRow(S(m)), 1) << m;
    for (const char *m : {"CW", "CWQ", "CWR"})
        EXPECT_EQ(StatusGridModeRow(S(m)), 2) << m;
    // The comparison is case-sensitive: ssb lands in the digital row, as do USB and an empty mode.
    for (const char *m : {"RTTY", "FT8", "ssb", "USB", ""})
        EXPECT_EQ(StatusGridModeRow(S(m)), 3) << m;
}

HAVRIK_BOTH_ENGINES(StatusGridTest);

} // namespace
