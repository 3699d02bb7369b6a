// The data module's log-table utilities on both engines: the QSO table's
// indexes, band rows, RBN sources, record search, counts and distances.
#include "core/Fixed4.h"
#include "core/GreatCircle.h"
#include "platform/db/MemDataset.h"
#include "spots/RbnSource.h"
#include "tests/data/EngineConnection.h"
#include "tests/data/OpenDataModule.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }
// The text must be a valid number, since value() is taken without a check.
TFixed4 F(const char *text) { return TFixed4::Parse(QLatin1String(text)).value(); }

// The data module with log 1 open on the engine of the parameter.
class TablesTest : public TOpenDataModuleTest
{
protected:
    // The index names of havrik_main as the engine lists them, sorted.
    std::string MainIndexes()
    {
        // SQLite keeps index names unique across the whole database while MySQL keeps them per
        // table, so the SQLite names carry the table name in front. An index called X is looked
        // for as havrik_main_X there and as X on MySQL.
        QStringList ten;
        for (const TIndexDefinition &index : MainIndexDefinitions)
            ten << (IsSqlite() ? S("havrik_main_") : QString()) + QString(index.Name);
        // Indexes that the engine makes for its own keys are left out: sqlite_autoindex names on
        // SQLite, PRIMARY on MySQL. The MySQL view has one row per indexed column, hence the
        // distinct.
        QStringList r = Rows(IsSqlite() ? S("select name from sqlite_master where type = 'index' and "
                                              "tbl_name = 'havrik_main' and name not like 'sqlite_autoindex%'")
                                          : S("select distinct index_name from information_schema.statistics where "
                                              "table_schema = database() and table_name = 'havrik_main' and "
                                              "index_name <> 'PRIMARY'"));
        // Neither query asks for an order, so sorting is what makes the joined text comparable
        // with a sorted list of expected names.
        r.sort();
        r.removeIf([&](const QString &name) { return !ten.contains(name); }); // others stay as they are
        return r.join(QLatin1Char(',')).toStdString();
    }

    // The texts go between the quotes as they are, so they must not contain an apostrophe. Date,
    // times and frequency are the same for each row, even when the band is 40M. Without a contest
    // the column gets an empty string, not NULL.
    void AddQso(const char *call, const char *band, const char *myLoc, const char *loc, const char *contest = "")
    {
        Exec(S("insert into havrik_main (qsodate, time_on, time_off, callsign, freq, mode, band, my_loc, loc, "
               "contestname) values ('2026-12-01', '10:00', '10:01', '%1', 14.025, 'CW', '%2', '%3', '%4', '%5')")
                .arg(S(call), S(band), S(myLoc), S(loc), S(contest)));
    }

    QList<TRbnSource> RbnSources()
    {
        QList<TRbnSource> r;
        dmSqlRef->LoadRbnSources(r);
        return r;
    }
};

TEST_P(TablesTest, MainIndexesDropAndComeBack)
{
    QStringList expected;
    // The engine's own selection of indexes is expected here, while MainIndexes() filters by the
    // full definition list. An index the engine should not have would therefore show up as a
    // difference.
    for (const TIndexDefinition &index : MainIndexesOf(IsSqlite()))
        expected << (IsSqlite() ? S("havrik_main_") : QString()) + QString(index.Name);
    expected.sort();
    ASSERT_EQ(MainIndexes(), expected.join(QLatin1Char(',')).toStdString()) << "a new log has every index of its engine";

    Dm->DropMainIndexes();
    // Only indexes from the definition list count, so the text is empty even if the table keeps
    // others.
    EXPECT_EQ(MainIndexes(), "");
    if (IsSqlite()) {
        EXPECT_NO_THROW(Dm->DropMainIndexes()); // tolerated there
    } else {
        EXPECT_ANY_THROW(Dm->DropMainIndexes()); // a missing index is an error on MySQL
    }

    Dm->CreateMainIndexes();
    EXPECT_EQ(MainIndexes(), expected.join(QLatin1Char(',')).toStdString());
    AddQso("DL1ABC", "20M", "JO70", "JN58");
    EXPECT_EQ(Dm->GetQSOCount(), 1); // the table still works with them
}

TEST_P(TablesTest, BandRowAndOffsets)
{
    // The last two values are the offsets read back below, first the receive and then the transmit
    // one. 14.2 lies between the edges 14.0 and 14.35, so it selects this row.
    Dm->UpdateBand(S("20M"), F("14.0"), F("14.35"), F("14.07"), F("14.07"), F("14.1"), F("-0.0015"), F("0.25"));
    // Starting from 9 shows that the call writes both results. The second call starts from the
    // offsets of the first, so zeros there prove that a miss resets them instead of leaving old
    // values.
    TFixed4 rx = F("9"), tx = F("9");
    Dm->GetBandOffsets(F("14.2"), rx, tx);
    EXPECT_EQ(rx, F("-0.0015"));
    EXPECT_EQ(tx, F("0.25"));
    Dm->GetBandOffsets(F("14.5"), rx, tx); // outside every band
    EXPECT_EQ(rx, TFixed4());
    EXPECT_EQ(tx, TFixed4());
}

TEST_P(TablesTest, MakeRbnSourceReadsHostPortAndCall)
{
    // Each case gives the text as a user may enter it and the server and port it must yield.
    // Blanks around both parts are dropped. A port that is missing, not a number or above 65535
    // becomes 7000, while the host in front of it is still used.
    struct Case
    {
        const char *text, *server;
        int port;
    } cases[] = {
        {"telnet.example.net", "telnet.example.net", 7000},
        {" rbn.example.net : 7300 ", "rbn.example.net", 7300},
        {"rbn.example.net:abc", "rbn.example.net", 7000},
        {"rbn.example.net:", "rbn.example.net", 7000},
        {"rbn.example.net:99999", "rbn.example.net", 7000}, // no TCP port
        {"rbn.example.net:7000:extra", "rbn.example.net", 7000},
        {"", "", 7000},
    };
    for (const Case &c : cases) {
        // The same untidy call goes with each server text: it must come out trimmed and in upper
        // case, whatever the server part looks like.
        const TRbnSource s = Dm->MakeRbnSource(S("RBN"), S(c.text), S("  dl1abc/p "));
        EXPECT_EQ(s.Name, S("RBN")) << c.text;
        EXPECT_EQ(s.Server, S(c.server)) << c.text;
        EXPECT_EQ(s.Port, c.port) << c.text;
        EXPECT_EQ(s.Call, S("DL1ABC/P")) << c.text;
    }
}

TEST_P(TablesTest, RbnSourcesMigrateOnceFromTheOldSettings)
{
    // Opening the log has migrated already, from the defaults.
    QList<TRbnSource> sources = RbnSources();
    // The size is asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].Server, S("telnet.reversebeacon.net"));
    EXPECT_EQ(sources[0].Port, 7000);
    // The migration also stores the id of the new row as the main source, as no id was set before.
    EXPECT_EQ(ConfigIni->ReadInteger(S("RBN"), S("MainSourceId"), 0), sources[0].Id);
    EXPECT_TRUE(ConfigIni->ReadBool(S("RBN"), S("ConnectOnStartMigrated"), false));
    EXPECT_FALSE(ConfigIni->ReadBool(S("RBN"), S("ConnectOnStart"), false));

    // Emptying the table and taking back the flag lets the migration run again, this time on the
    // settings written below.
    Exec(S("delete from ") + CommonTableName(S("rbn_sources")));
    ConfigIni->WriteBool(S("RBN"), S("ConnectOnStartMigrated"), false);
    ConfigIni->WriteBool(S("RBN"), S("AutoConnectM"), true);
    // A main source id that exists before the migration must survive it, unlike the first run,
    // where the id came from the new row.
    ConfigIni->WriteInteger(S("RBN"), S("MainSourceId"), 42);
    ConfigIni->WriteString(S("Station"), S("Call"), S("ok1xyz"));
    // Blanks only count as no server name, so the first source gets the default host and port. Its
    // call comes from the station settings, the second one's from its own login.
    ConfigIni->WriteString(S("RBNMonitor"), S("ServerName"), S("  "));
    ConfigIni->WriteString(S("RBN"), S("Server"), S("skimmer.example.net:7300"));
    ConfigIni->WriteString(S("RBN"), S("login"), S("dl2xx"));
    Dm->MigrateRbnSources();
    Dm->MigrateRbnSources(); // the second run adds nothing
    sources = RbnSources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].Name, S("RBN"));
    EXPECT_EQ(sources[0].Server, S("telnet.reversebeacon.net")); // an empty server falls back
    EXPECT_EQ(sources[0].Call, S("OK1XYZ"));
    EXPECT_EQ(sources[1].Name, S("RBN (Grayline)"));
    EXPECT_EQ(sources[1].Server, S("skimmer.example.net"));
    EXPECT_EQ(sources[1].Port, 7300);
    EXPECT_EQ(sources[1].Call, S("DL2XX"));
    EXPECT_EQ(ConfigIni->ReadInteger(S("RBN"), S("MainSourceId"), 0), 42); // already set: kept
    // ConnectOnStart was false after the first migration; the old AutoConnectM setting has now
    // been carried over.
    EXPECT_TRUE(ConfigIni->ReadBool(S("RBN"), S("ConnectOnStart"), false));

    // A second source on the first one's server and port is not added.
    Exec(S("delete from ") + CommonTableName(S("rbn_sources")));
    ConfigIni->WriteString(S("RBNMonitor"), S("ServerName"), S("skimmer.example.net:7300"));
    // Only the table was emptied this time and no flag was reset, so an empty table is enough for
    // the sources to be migrated again.
    Dm->MigrateRbnSources();
    sources = RbnSources();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].Server, S("skimmer.example.net"));
}

TEST_P(TablesTest, CountsAndDistancesFollowTheFilter)
{
    // Five QSOs, of which three have a usable distance: two over the short path and one over the
    // long one.
    AddQso("DL1ABC", "20M", "JO70", "JN58TD");
    AddQso("DL1ABC", "40M", "JO70LL", "JN58TD"); // the same pair once 4-character locator is completed
    AddQso("K1XYZ", "20M", "JO70", "FN42");
    AddQso("OK2QQ", "20M", "JO70", "");   // contributes nothing
    AddQso("JA1AA", "20M", "JO70", "XX"); // invalid
    QString near, far, azimuth;
    // The expected distances come from the same locator function, with JO70 and FN42 written out
    // as JO70LL and FN42LL, the form that four characters are completed to.
    LocatorAzimuthDistance(S("JO70LL"), S("JN58TD"), azimuth, near);
    LocatorAzimuthDistance(S("JO70LL"), S("FN42LL"), azimuth, far);
    // The short and the long path must differ and be above zero, or a wrong sum or maximum could
    // pass unnoticed.
    ASSERT_GT(far.toInt(), near.toInt());
    ASSERT_GT(near.toInt(), 0);

    qint64 total = -1;
    qint32 longest = -1, squares = -1;
    Dm->GetDistanceStatistics(total, longest, squares);
    // DL1ABC counts twice and K1XYZ once. The empty locator and XX add nothing to the sum, though
    // XX still counts as a square below.
    EXPECT_EQ(total, 2 * near.toLongLong() + far.toLongLong());
    EXPECT_EQ(longest, far.toInt());
    EXPECT_EQ(squares, 3); // JN58, FN42, XX (first four characters of every non-empty locator)
    EXPECT_EQ(Dm->GetQSOCount(), 5);

    // With IsFilter set, the count and the statistics follow this statement instead of the whole
    // table, which leaves the one 40M QSO and its square JN58.
    Dm->qHAVRIK->SetSQL(S("select * from havrik_main where band = '40M'"));
    Dm->IsFilter = true;
    EXPECT_EQ(Dm->GetQSOCount(), 1);
    Dm->GetDistanceStatistics(total, longest, squares);
    EXPECT_EQ(total, near.toLongLong());
    EXPECT_EQ(longest, near.toInt());
    EXPECT_EQ(squares, 1);
    // The statement stays in qHAVRIK, yet all five QSOs count again: the flag decides, not the
    // query text.
    Dm->IsFilter = false;
    EXPECT_EQ(Dm->GetQSOCount(), 5);
}

TEST_P(TablesTest, LoggedContestNamesAreDistinctAndSorted)
{
    AddQso("DL1ABC", "20M", "", "", "IARU-HF");
    AddQso("K1XYZ", "20M", "", "", "CQ-WW-CW");
    AddQso("OK2QQ", "20M", "", "", "IARU-HF");
    AddQso("JA1AA", "20M", "", "", "");
    // AddQso can only write an empty contest name, so the NULL case needs its own statement.
    // Neither may appear in the list.
    Exec(S("insert into havrik_main (qsodate, time_on, callsign, freq, mode, band, contestname) "
           "values ('2026-12-01', '11:00', 'G4AAA', 14.025, 'CW', '20M', NULL)"));
    EXPECT_EQ(Dm->LoggedContestNames(), (QStringList{S("CQ-WW-CW"), S("IARU-HF")}));
    // The query must be closed again once the names have been read.
    EXPECT_FALSE(Dm->qWorkedContests->Active());
}

TEST_P(TablesTest, LocateRecordByPrefixOrExactWithoutRegardToCase)
{
    TMemDataset data;
    data.AddFieldDef(S("callsign"), TFieldType::ftString, 20);
    data.Open();
    // The rows are not in alphabetical order, so the record numbers below tell that the search
    // takes the first match in row order.
    for (const char *call : {"OK2QQ", "DL1ABC", "DL1ABD"}) {
        data.Append();
        data.FieldByName(S("callsign"))->SetAsString(S(call));
        data.Post();
    }
    // The last argument asks for an exact match, the one before it holds the controls back. As a
    // prefix, dl1 fits rows 2 and 3, and the first of them wins.
    EXPECT_TRUE(Dm->LocateRecord(&data, S("callsign"), S("dl1"), false, false));
    EXPECT_EQ(data.FieldByName(S("callsign"))->AsString(), S("DL1ABC"));
    // No row equals dl1 as a whole, so the search runs through and leaves the dataset at its end.
    EXPECT_FALSE(Dm->LocateRecord(&data, S("callsign"), S("dl1"), false, true));
    EXPECT_TRUE(data.Eof());
    EXPECT_TRUE(Dm->LocateRecord(&data, S("callsign"), S("dl1abd"), false, true));
    EXPECT_EQ(data.RecNo(), 3);

    // With controls held back they see one scroll notice, at the end.
    int scrolls = 0;
    QObject::connect(&data, &TDataSet::AfterScroll, [&] { ++scrolls; });
    // The cursor goes from record 3 back to record 1, and listeners must hear of the final
    // position only.
    EXPECT_TRUE(Dm->LocateRecord(&data, S("callsign"), S("ok"), true, false));
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(data.RecNo(), 1);

    // A query fetched packet-wise: a grid model still sees every row arrive.
    AddQso("DL1ABC", "20M", "", "");
    AddQso("K1XYZ", "20M", "", "");
    AddQso("OK2QQ", "20M", "", "");
    TSQLQuery *q = Dm->Q1;
    // One row per packet, and OK2QQ sorts last of the three, so the search has to fetch the
    // remaining rows to reach it.
    q->SetPacketRecords(1);
    q->SetSQL(S("select callsign from havrik_main order by callsign"));
    q->Open();
    const bool partial = !q->AllFetched(); // the SQLite engine may fetch at once
    int appended = 0;
    // Connected after opening, so only rows fetched by the search are counted.
    QObject::connect(q, &TDataSet::RowsAppended, [&] { ++appended; });
    EXPECT_TRUE(Dm->LocateRecord(q, S("callsign"), S("OK2QQ"), true, true));
    EXPECT_EQ(q->RecordCount(), 3);
    if (partial) {
        EXPECT_GE(appended, 1);
    }
    q->Close();
    // Q1 belongs to the data module, so the packet size of 1 is not left on it.
    q->SetPacketRecords(-1);

    data.Clear();
    // The prefix fitted two rows before Clear(); with no rows left the search must return false.
    EXPECT_FALSE(Dm->LocateRecord(&data, S("callsign"), S("DL"), true, false));
}

HAVRIK_BOTH_ENGINES(TablesTest);

} // namespace
