/*
 * Checks TdmSqlRef from its smallest part outward: the TFixed4 decimals it writes into SQL, the
 * exact text of its builders, and what its methods do to real tables. The text tests switch the
 * global DatabaseBackend and compare strings, so they need no connection. The engine tests share a
 * fixture that builds the log tables and hands its connection to one TdmSqlRef; they write rows
 * through it or through Run and read them back. Three cursors with separate roles show in the
 * checks: lists stay open until CloseList, single statements must leave StatementCursor without a
 * transaction, and a club reload keeps CommandCursor's transaction open until it is committed or
 * reset.
 */
#include "data/dmSqlRef.h"

#include "data/LogSchema.h"
#include "data/ScriptLines.h"
#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLScript.h"
#include "platform/security/Protect.h"
#include "tests/data/EngineConnection.h"
#include "tests/data/TestLog.h"

#include <cmath>
#include <functional>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }
// value() throws when Parse refuses the text, so a mistyped literal ends the test instead of
// passing as zero.
TFixed4 F(const char *text) { return TFixed4::Parse(QLatin1String(text)).value(); }

// ------------------------------------------------------------ fixed point

TEST(SqlRefFixed4, ParsesAndFormatsWithFourPlaces)
{
    // Units count ten-thousandths, so 14.07 is 140700 and -0.0015 is -15. A refused row carries 0
    // in Units only as a filler; the loop never compares it.
    const struct
    {
        const char *Text;
        qint64 Units;
        const char *Formatted; // nullptr: refused
    } cases[] = {
        {"14.07", 140700, "14.0700"},
        {" 7,035 ", 70350, "7.0350"}, // the band lookup's decimal comma
        {"144", 1440000, "144.0000"},
        {".5", 5000, "0.5000"},
        {"-0.0015", -15, "-0.0015"},
        {"14.07005", 140701, "14.0701"}, // a fifth place rounds half away from zero
        {"14.07004", 140700, "14.0700"},
        {"-1.00005", -10001, "-1.0001"},
        {"", 0, nullptr},
        {".", 0, nullptr},
        {"1e3", 0, nullptr},
        {"1,000.5", 0, nullptr},
        {"14.07; drop table bands", 0, nullptr},
        {"123456789012345", 0, nullptr}, // 15 integer digits
    };
    for (const auto &c : cases) {
        const std::optional<TFixed4> v = TFixed4::Parse(QLatin1String(c.Text));
        if (!c.Formatted) {
            EXPECT_FALSE(v.has_value()) << c.Text;
            // Skips the checks below, since reading through an empty optional is undefined.
            continue;
        }
        // ASSERT rather than EXPECT: when a good text is refused, the test has to stop before v is
        // dereferenced.
        ASSERT_TRUE(v.has_value()) << c.Text;
        EXPECT_EQ(v->Units(), c.Units) << c.Text;
        EXPECT_EQ(v->ToString(), S(c.Formatted)) << c.Text;
    }
    // 14.35 has no exact binary form, so the scaled product may fall just beside 143500. Rounding
    // gives the right unit where truncation could lose one; the next line checks the same below
    // zero.
    EXPECT_EQ(TFixed4::FromDouble(14.35).Units(), 143500);
    EXPECT_EQ(TFixed4::FromDouble(-0.0015).Units(), -15);
    // 1e30 is far outside qint64, and converting such a double or a NaN to an integer is undefined
    // in C++. Both must therefore be caught before the conversion, and they give zero.
    EXPECT_EQ(TFixed4::FromDouble(1e30).Units(), 0);
    EXPECT_EQ(TFixed4::FromDouble(std::nan("")).Units(), 0);
}

// ------------------------------------------------------------ texts

struct TTextCase
{
    const char *Name;
    // Called once for each engine after DatabaseBackend has been set, so the builder has to look
    // at the backend on every call and may not keep an earlier choice.
    std::function<QString(const TdmSqlRef &)> Make;
    const char *MySql;
    const char *Sqlite; // nullptr: the same as MySql
};

// Whole strings are compared, so letter case, spacing and blanks count. Shared tables carry the
// havrik_common prefix on MySQL and stand bare on SQLite. A single quote in a value is doubled,
// while a backslash passes unchanged, which MySQL reads literally only with NO_BACKSLASH_ESCAPES
// in its SQL mode.
TEST(SqlRefText, BuildersGiveTheirTextOnBothEngines)
{
    // No connection is given: the builders work from their arguments and DatabaseBackend alone.
    TdmSqlRef ref;
    using T = const TdmSqlRef &;
    // Captured by reference in the insert and update cases. Its Id shows up only in the update's
    // where clause; the insert text names no id column and leaves the number to the database.
    TRbnSource rbn;
    rbn.Id = 12;
    rbn.Name = S("O'Hare \\ skimmer");
    rbn.Server = S("telnet.example.net");
    rbn.Port = 7000;
    rbn.Call = S("N0C'L");
    // Frequencies enter unquoted through TFixed4, with a point and four places: F("14,07") appears
    // as 14.0700. A decimal comma left in the text would split one value into two inside a VALUES
    // list.
    const TTextCase cases[] = {
        {"DxccRefRowSql", [](T r) { return r.DxccRefRowSql(230); }, "SELECT * FROM havrik_common.dxcc_ref WHERE adif = 230",
         "SELECT * FROM dxcc_ref WHERE adif = 230"},
        {"DxccLatLongSql", [](T r) { return r.DxccLatLongSql(S("DL'")); },
         "SELECT * FROM havrik_common.dxcc_ref WHERE pref='DL'''", "SELECT * FROM dxcc_ref WHERE pref='DL'''"},
        {"DxccUtcOffsetSql", [](T r) { return r.DxccUtcOffsetSql(S("DL")); },
         "SELECT utc FROM havrik_common.dxcc_ref WHERE pref = 'DL'", "SELECT utc FROM dxcc_ref WHERE pref = 'DL'"},
        {"OpenDxccRefByAdifSql", [](T r) { return r.OpenDxccRefByAdifSql(); },
         "SELECT * FROM havrik_common.dxcc_ref ORDER BY ADIF", "SELECT * FROM dxcc_ref ORDER BY ADIF"},
        {"DxccRefByAdifSql", [](T r) { return r.DxccRefByAdifSql(); }, "SELECT * FROM havrik_common.dxcc_ref ORDER BY adif",
         "SELECT * FROM dxcc_ref ORDER BY adif"},
        {"ActiveDxccRefSql", [](T r) { return r.ActiveDxccRefSql(); },
         "SELECT * FROM havrik_common.dxcc_ref WHERE deleted = 0 ORDER BY pref",
         "SELECT * FROM dxcc_ref WHERE deleted = 0 ORDER BY pref"},
        {"DeletedDxccRefSql", [](T r) { return r.DeletedDxccRefSql(); },
         "SELECT * FROM havrik_common.dxcc_ref WHERE deleted = 1 ORDER BY pref",
         "SELECT * FROM dxcc_ref WHERE deleted = 1 ORDER BY pref"},
        {"DeleteDxccIdSql", [](T r) { return r.DeleteDxccIdSql(); }, "delete from dxcc_id", nullptr},
        {"CopyDxccIdSql", [](T r) { return r.CopyDxccIdSql(S("havrik001")); },
         "insert into havrik001.dxcc_id select id_dxcc_ref,adif,pref,name from havrik_common.dxcc_ref",
         "insert into havrik001.dxcc_id select id_dxcc_ref,adif,pref,name from dxcc_ref"},
        {"InsertUnknownDxccSql", [](T r) { return r.InsertUnknownDxccSql(S("main")); },
         "insert into main.dxcc_id (adif,dxcc_ref,country) values (0,'!','Unknown country')", nullptr},
        // Natural order, with the trailing blank.
        {"AllBandsSql", [](T r) { return r.AllBandsSql(); }, "SELECT * FROM havrik_common.bands ", "SELECT * FROM bands "},
        {"BandSql", [](T r) { return r.BandSql(S("20M")); }, "SELECT * FROM havrik_common.bands WHERE band = '20M'",
         "SELECT * FROM bands WHERE band = '20M'"},
        {"BandLimitsSql", [](T r) { return r.BandLimitsSql(S("20M")); },
         "select band,b_begin,b_end from havrik_common.bands where band='20M'",
         "select band,b_begin,b_end from bands where band='20M'"},
        {"BandColumnSql", [](T r) { return r.BandColumnSql(S("rx_offset"), S("2M")); },
         "SELECT rx_offset FROM havrik_common.bands WHERE band = '2M'", "SELECT rx_offset FROM bands WHERE band = '2M'"},
        {"BandsAtFreqSql", [](T r) { return r.BandsAtFreqSql(F("14,07")); },
         "SELECT * FROM havrik_common.bands where (b_begin <=14.0700 AND b_end >=14.0700) ORDER BY b_begin",
         "SELECT * FROM bands where (b_begin <=14.0700 AND b_end >=14.0700) ORDER BY b_begin"},
        {"UpdateBandSql", [](T r) { return r.UpdateBandSql(); },
         "update havrik_common.bands set b_begin = :b_begin, b_end = :b_end, cw = :cw, rtty = :rtty, ssb = :ssb, "
         "rx_offset = :rx_offset, tx_offset = :tx_offset where band = :band",
         "update bands set b_begin = :b_begin, b_end = :b_end, cw = :cw, rtty = :rtty, ssb = :ssb, "
         "rx_offset = :rx_offset, tx_offset = :tx_offset where band = :band"},
        {"BandOffsetsSql", [](T r) { return r.BandOffsetsSql(); },
         "select rx_offset, tx_offset from havrik_common.bands where b_begin <= :b_begin and b_end >= :b_end",
         "select rx_offset, tx_offset from bands where b_begin <= :b_begin and b_end >= :b_end"},
        {"BandsSql", [](T r) { return r.BandsSql(); }, "SELECT * FROM havrik_common.bands ORDER BY b_begin",
         "SELECT * FROM bands ORDER BY b_begin"},
        {"BandsUnqualifiedSql", [](T r) { return r.BandsUnqualifiedSql(); }, "SELECT * FROM bands ORDER BY b_begin", nullptr},
        {"InsertBandSql", [](T r) { return r.InsertBandSql(S("2M"), F("144"), F("146"), F("144.11"), F("144.11"), F("144.15")); },
         "INSERT INTO havrik_common.bands (band,b_begin,b_end,cw,rtty,ssb) VALUES "
         "('2M',144.0000,146.0000,144.1100,144.1100,144.1500)",
         "INSERT INTO bands (band,b_begin,b_end,cw,rtty,ssb) VALUES ('2M',144.0000,146.0000,144.1100,144.1100,144.1500)"},
        {"IotaIslandNameSql", [](T r) { return r.IotaIslandNameSql(S("EU-005")); },
         "SELECT island_name FROM havrik_common.iota_list WHERE iota_nr = 'EU-005'",
         "SELECT island_name FROM iota_list WHERE iota_nr = 'EU-005'"},
        {"IotaByDxccSql", [](T r) { return r.IotaByDxccSql(S("G")); },
         "SELECT iota_nr,pref FROM havrik_common.iota_list WHERE dxcc_ref = 'G' ORDER BY iota_nr",
         "SELECT iota_nr,pref FROM iota_list WHERE dxcc_ref = 'G' ORDER BY iota_nr"},
        {"CountySql rule 1", [](T r) { return r.CountySql(1, S("12'3")); }, "SELECT county from zipcode1 where zip = '12''3'",
         nullptr},
        {"CountySql rule 2", [](T r) { return r.CountySql(2, S("9")); }, "SELECT county from zipcode2 where zip = '9'", nullptr},
        {"CountySql rule 7", [](T r) { return r.CountySql(7, S("9")); }, "SELECT county from zipcode3 where zip = '9'", nullptr},
        {"RbnSourcesSql", [](T r) { return r.RbnSourcesSql(); },
         "select id_rbn_sources, description, address, port, username from havrik_common.rbn_sources order by description",
         "select id_rbn_sources, description, address, port, username from rbn_sources order by description"},
        {"InsertRbnSourceSql", [&](T r) { return r.InsertRbnSourceSql(rbn); },
         "insert into havrik_common.rbn_sources (description, address, port, username) values "
         "('O''Hare \\ skimmer','telnet.example.net',7000,'N0C''L')",
         "insert into rbn_sources (description, address, port, username) values "
         "('O''Hare \\ skimmer','telnet.example.net',7000,'N0C''L')"},
        {"UpdateRbnSourceSql", [&](T r) { return r.UpdateRbnSourceSql(rbn); },
         "update havrik_common.rbn_sources set description='O''Hare \\ skimmer', address='telnet.example.net', "
         "port=7000, username='N0C''L' where id_rbn_sources = 12",
         "update rbn_sources set description='O''Hare \\ skimmer', address='telnet.example.net', "
         "port=7000, username='N0C''L' where id_rbn_sources = 12"},
        {"DeleteRbnSourceSql", [](T r) { return r.DeleteRbnSourceSql(3); },
         "delete from havrik_common.rbn_sources where id_rbn_sources = 3", "delete from rbn_sources where id_rbn_sources = 3"},
        {"ClearClubTableSql", [](T r) { return r.ClearClubTableSql(S("4")); }, "DELETE FROM club4", nullptr},
        {"ClubMemberSql", [](T r) { return r.ClubMemberSql(S("club2"), S("clubcall"), S("O'K1AB"), S("2024-05-01")); },
         "select * from club2 where clubcall = 'O''K1AB' and fromdate <= '2024-05-01' and todate >= '2024-05-01'", nullptr},
        {"DxClustersSql", [](T r) { return r.DxClustersSql(); }, "select * from havrik_common.dxclusters order by description",
         "select * from dxclusters order by description"},
        // An empty password stays empty in its protected form.
        {"InsertDxClusterSql", [](T r) { return r.InsertDxClusterSql(S("Bob's"), S("dx.example.net"), S("7300"), S("N0CALL"), QString()); },
         "INSERT INTO havrik_common.dxclusters (description,address,port,dxcuser,dxcpass) "
         "values ('Bob''s','dx.example.net','7300','N0CALL','')",
         "INSERT INTO dxclusters (description,address,port,dxcuser,dxcpass) "
         "values ('Bob''s','dx.example.net','7300','N0CALL','')"},
        {"UpdateDxClusterSql", [](T r) { return r.UpdateDxClusterSql(S("a"), S("b"), S("23"), S("u"), QString(), 9); },
         "UPDATE havrik_common.dxclusters SET description='a',address='b',port='23',dxcuser='u',dxcpass='' "
         "WHERE id_dxclusters = 9",
         "UPDATE dxclusters SET description='a',address='b',port='23',dxcuser='u',dxcpass='' WHERE id_dxclusters = 9"},
        {"DeleteDxClusterSql", [](T r) { return r.DeleteDxClusterSql(5); },
         "delete from havrik_common.dxclusters where id_dxclusters = 5", "delete from dxclusters where id_dxclusters = 5"},
        {"InsertDefaultDxClusterSql", [](T r) { return r.InsertDefaultDxClusterSql(S("OK0DXI"), S("dx.example.cz"), S("41112")); },
         "INSERT INTO dxclusters (description,address,port) VALUES ('OK0DXI','dx.example.cz','41112')", nullptr},
    };
    for (const TTextCase &c : cases) {
        // The backend is a global, so it is set before each call. After the loop it stays on
        // SQLite, and a later test that depends on it has to set it again.
        DatabaseBackend = cBackendMySql;
        EXPECT_EQ(c.Make(ref), S(c.MySql)) << c.Name << " on MySQL";
        DatabaseBackend = cBackendSqlite;
        EXPECT_EQ(c.Make(ref), S(c.Sqlite ? c.Sqlite : c.MySql)) << c.Name << " on SQLite";
    }
}

// Table, column and database names cannot be written as quoted values, so they are checked before
// they enter the text. The match is exact: "1 " with a blank is refused as a club number. It is
// also narrower than a test for a well-formed name, since dxcc_ref is a proper identifier and
// still no club table.
TEST(SqlRefText, NamesThatWouldEnterUnquotedAreRefused)
{
    TdmSqlRef ref;
    DatabaseBackend = cBackendSqlite;
    const struct
    {
        const char *Name;
        // Returns nothing because the built text is of no interest here; only the exception
        // counts, and an exception of another type fails the case too.
        std::function<void()> Make;
    } cases[] = {
        {"club number 6", [&] { ref.ClearClubTableSql(S("6")); }},
        {"club number 0", [&] { ref.ClearClubTableSql(S("0")); }},
        {"empty club number", [&] { ref.ClearClubTableSql(QString()); }},
        {"club number with SQL", [&] { ref.ClearClubTableSql(S("1; DELETE FROM club2")); }},
        {"AddClubMember checks too", [&] { ref.AddClubMember(S("1 "), S("1"), S("K1AB"), S("2000-01-01"), S("2099-01-01")); }},
        {"not a club table", [&] { ref.ClubMemberSql(S("dxcc_ref"), S("pref"), S("x"), S("2024-01-01")); }},
        {"club table with SQL", [&] { ref.ClubMemberSql(S("club1 union select * from club2"), S("clubcall"), S("x"), S("d")); }},
        {"column with SQL", [&] { ref.ClubMemberSql(S("club1"), S("clubcall='' or 1=1 or clubcall"), S("x"), S("d")); }},
        {"not a band column", [&] { ref.BandColumnSql(S("band,(select dxcpass from dxclusters)"), S("20M")); }},
        {"database with SQL", [&] { ref.CopyDxccIdSql(S("main.dxcc_id; drop table bands; --")); }},
        {"empty database", [&] { ref.InsertUnknownDxccSql(QString()); }},
    };
    for (const auto &c : cases)
        EXPECT_THROW(c.Make(), EHavrikError) << c.Name;
    // AddClubMember has to check the club number before it queues the tuple. Otherwise the refused
    // member would wait in the batch and go out with the next flush.
    EXPECT_EQ(ref.PendingCount(), 0) << "a refused member is not queued";
}

// ------------------------------------------------------------ on both engines

class SqlRefEngineTest : public TEngineTest
{
protected:
    // The base runs first because Con, Dir and DbName are inherited from it. A skip or a fatal
    // failure in googletest only leaves the function it happens in, so the state is asked after
    // each step that may end that way; without this the code below would go on with a connection
    // that may not exist.
    void SetUp() override
    {
        TEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // This setting is not part of the fixture and would outlive it, which is why TearDown
        // replaces it.
        SetProtectKeyFolder(Dir.path());
        // The log's own layout; CommonTableName names the fixed havrik_common,
        // which each test makes anew.
        BuildLogTables(Con.get(), DbName, false);
        if (HasFatalFailure())
            return;
        // Comes last, so that Ref is connected only once the tables are there.
        Ref.SetConnection(Con.get());
    }

    // googletest calls this after a skipped or failed SetUp as well, so it must not touch Con or
    // the tables.
    void TearDown() override { SetProtectKeyFolder(QString()); }

    // One column of every row of a list, then CloseList.
    QStringList ListColumn(TSQLQuery *list, const char *field)
    {
        QStringList r;
        for (list->First(); !list->Eof(); list->Next())
            r << list->FieldByName(S(field))->AsString();
        // The query belongs to Ref and is only borrowed here. The values are already copied into
        // strings, so closing it cannot take them away.
        Ref.CloseList();
        return r;
    }

    // The name goes into the text as it is, so a qualified one from CommonTableName works as well
    // as a plain one.
    int Count(const QString &table) { return Scalar(S("select count(*) from ") + table).toInt(); }

    // googletest makes a new fixture object for each test, so queued club members and cursor state
    // do not pass from one test to the next.
    TdmSqlRef Ref;
};

TEST_P(SqlRefEngineTest, DxccRowsAndTheRebuiltLogList)
{
    const QString ref = CommonTableName(S("dxcc_ref"));
    // The rows are deliberately out of adif order (230, 503, 229, 217), so the ordered list below
    // cannot come out right by chance. One entity is marked deleted and one name holds an
    // apostrophe.
    Run(S("INSERT INTO %1 (pref,name,cont,utc,lat,longit,itu,waz,adif,deleted) VALUES "
          "('DL','Fed. Rep. of Germany','EU','-1','51.00','-10.00','28','14',230,0),"
          "('OK','Czech Republic','EU','-1','50.00','-15.00','28','15',503,0),"
          "('DDR','German Dem. Rep.','EU','-1','52.00','-12.00','28','14',229,1),"
          "('CE0X','San Felix & St. Ambrosio''s','SA','5','-26.28','80.07','14','12',217,0)")
            .arg(ref));

    TDxccRefRow row;
    ASSERT_TRUE(Ref.GetDxccRefRow(217, row));
    EXPECT_EQ(row.pref, S("CE0X"));
    EXPECT_EQ(row.name, S("San Felix & St. Ambrosio's"));
    EXPECT_EQ(row.cont, S("SA"));
    EXPECT_EQ(row.lat + S("|") + row.longit + S("|") + row.waz + S("|") + row.itu + S("|") + row.utc,
              S("-26.28|80.07|12|14|5"));
    // row still holds entity 217 at this point. A miss that left it untouched would hand the
    // previous entity's data to a caller who ignores the result.
    EXPECT_FALSE(Ref.GetDxccRefRow(999, row));
    EXPECT_EQ(row.pref + row.name + row.lat + row.utc, QString()) << "a miss leaves the record empty";

    // Filled with marks so that a value the call fails to write is noticed.
    QString lat = S("x"), longit = S("y"), utc = S("z");
    Ref.GetDxccLatLong(S("OK"), lat, longit);
    EXPECT_EQ(lat + S(" ") + longit, S("50.00 -15.00"));
    // The apostrophe must be doubled on its way into the text. Undoubled, it would leave an open
    // literal and cause a syntax error instead of an empty result.
    Ref.GetDxccLatLong(S("XX'"), lat, longit);
    EXPECT_TRUE(lat.isEmpty() && longit.isEmpty());
    EXPECT_TRUE(Ref.GetDxccUtcOffset(S("CE0X"), utc));
    EXPECT_EQ(utc, S("5"));
    EXPECT_FALSE(Ref.GetDxccUtcOffset(S("ZZ"), utc));
    EXPECT_EQ(utc, QString());
    EXPECT_FALSE(Ref.StatementCursor()->Transaction()->Active()) << "reads close their cursor";

    EXPECT_EQ(ListColumn(Ref.OpenDxccRefByAdif(), "adif"), (QStringList{S("217"), S("229"), S("230"), S("503")}));

    // SQLite calls the database a connection was opened on "main", whatever its file is named; on
    // MySQL the log's real name is needed.
    const QString db = IsSqlite() ? S("main") : DbName;
    const QString rows = S("select adif, dxcc_ref, country from dxcc_id order by adif");
    // Uses a query and transaction of its own, so the cursors of Ref, whose state the test
    // inspects, are not disturbed.
    const auto dump = [&] {
        QStringList r;
        TSQLTransaction t;
        t.SetDatabase(Con.get());
        TSQLQuery q;
        q.SetDatabase(Con.get());
        q.SetTransaction(&t);
        q.SetSQL(rows);
        q.Open();
        for (; !q.Eof(); q.Next())
            r << q.Fields(0)->AsString() + S("/") + q.Fields(1)->AsString() + S("/") + q.Fields(2)->AsString();
        q.Close();
        // Ends the read before returning, so the next rebuild does not meet a transaction still
        // open on the shared connection. Nothing was written, so nothing is lost.
        t.Rollback();
        return r;
    };
    // The copy fills dxcc_id by position: pref lands in dxcc_ref and name in country, so entity
    // 230 reads back as 230/DL/Fed. Rep. of Germany. Row 0 has no source in the reference table;
    // it comes from the separate insert for the unknown country.
    const QStringList expected = {S("0/!/Unknown country"), S("217/CE0X/San Felix & St. Ambrosio's"),
                                  S("229/DDR/German Dem. Rep."), S("230/DL/Fed. Rep. of Germany"),
                                  S("503/OK/Czech Republic")};
    Ref.RebuildDxccId(db);
    EXPECT_EQ(dump(), expected) << "every entity, deleted ones too, plus row 0";
    // Works only because the rebuild empties the table first; otherwise the rows would pile up or
    // collide with the ones already there.
    Ref.RebuildDxccId(db);
    EXPECT_EQ(dump(), expected) << "a second run gives the same rows";

    // A failing step rolls the whole rebuild back: the delete does not stay.
    Run(S("DROP TABLE ") + ref);
    // Emptying dxcc_id does not need the dropped table and can succeed; the copy after it cannot.
    // The log list survives only if both steps share one transaction.
    EXPECT_ANY_THROW(Ref.RebuildDxccId(db));
    EXPECT_FALSE(Ref.StatementCursor()->Transaction()->Active());
    EXPECT_EQ(dump(), expected);
}

TEST_P(SqlRefEngineTest, BandRowsLimitsAndOffsets)
{
    // InsertBandSql only returns text, so the test runs it through the module's own statement
    // cursor and commits it at once.
    const auto exec = [&](const QString &sql) {
        Ref.StatementCursor()->StartSql(sql);
        Ref.StatementCursor()->ExecAndCommit();
    };
    exec(Ref.InsertBandSql(S("40M"), F("7.0"), F("7.2"), F("7.035"), F("7.035"), F("7.043")));
    exec(Ref.InsertBandSql(S("20M"), F("14"), F("14.35"), F("14.07"), F("14.07"), F("14.112")));
    // The range 1000 to 2000 overlaps no other band, so 1500 has exactly one match, and the
    // apostrophe in the name tests quoting in every call that looks the band up.
    exec(Ref.InsertBandSql(S("O'Band"), F("1000"), F("2000"), F("1000"), F("1000"), F("1000")));

    // Changes rtty from 14.07 to 14.08 and leaves cw alone, so two parameters bound in the wrong
    // order would show. The two offsets differ in sign and size for the same reason.
    Ref.UpdateBand(S("20M"), F("14.0000"), F("14.3500"), F("14.0700"), F("14.0800"), F("14.1125"), F("-0.0015"),
                   F("0.0025"));
    Ref.UpdateBand(S("O'Band"), F("1000"), F("2000"), F("1000"), F("1000"), F("1000"), F("0.5"), F("0"));
    // UpdateBandSql carries :name parameters, while InsertBandSql has its values in the text. Both
    // may pass through the same query object, so the parsing mode must be back off once the update
    // is done.
    EXPECT_FALSE(Ref.StatementCursor()->Query()->ParseSQL()) << "other texts are sent as built again";

    const auto column = [&](const char *name, const char *band) {
        TSQLQuery *q = Ref.OpenBandColumn(S(name), S(band));
        // The field arrives as a double. Bringing it back to four places makes it comparable as
        // text, and it has to be read before CloseList ends the query.
        const TFixed4 v = TFixed4::FromDouble(q->Fields(0)->AsFloat());
        Ref.CloseList();
        return v.ToString();
    };
    EXPECT_EQ(column("rtty", "20M"), S("14.0800"));
    EXPECT_EQ(column("ssb", "20M"), S("14.1125"));
    EXPECT_EQ(column("rx_offset", "O'Band"), S("0.5000"));

    // A frequency matches when b_begin <= f and b_end >= f, so 14.35 belongs to 20M and 14.3501,
    // one unit higher, does not. Zeros come back both for no match and for a band with default
    // offsets; the caller cannot tell these apart.
    const struct
    {
        const char *Freq;
        const char *Rx;
        const char *Tx;
    } offsets[] = {
        {"14.0000", "-0.0015", "0.0025"}, // edges belong to the band
        {"14.2", "-0.0015", "0.0025"},
        {"14.35", "-0.0015", "0.0025"},
        {"14.3501", "0.0000", "0.0000"}, // outside every band
        {"13.9999", "0.0000", "0.0000"},
        {"7.1", "0.0000", "0.0000"}, // a band whose offsets are the defaults
        {"1500", "0.5000", "0.0000"},
    };
    for (const auto &c : offsets) {
        // Starts from 9, which no case expects, so the zeros must have been written by the call
        // and are not left over.
        TFixed4 rx = F("9"), tx = F("9");
        Ref.GetBandOffsets(F(c.Freq), rx, tx);
        EXPECT_EQ(rx.ToString() + S(" ") + tx.ToString(), S(c.Rx) + S(" ") + S(c.Tx)) << c.Freq;
    }
    EXPECT_FALSE(Ref.StatementCursor()->Transaction()->Active());

    EXPECT_EQ(ListColumn(Ref.OpenBandsAtFreq(F("14.35")), "band"), QStringList{S("20M")});
    EXPECT_TRUE(ListColumn(Ref.OpenBandsAtFreq(F("3.6")), "band").isEmpty());
    EXPECT_EQ(ListColumn(Ref.OpenBand(S("O'Band")), "band"), QStringList{S("O'Band")});
    // Unlike ListColumn, this reads the open query directly, so CloseList has to follow once the
    // fields have been used.
    TSQLQuery *limits = Ref.OpenBandLimits(S("40M"));
    EXPECT_EQ(limits->FieldNames(), (QStringList{S("band"), S("b_begin"), S("b_end")}));
    EXPECT_EQ(TFixed4::FromDouble(limits->FieldByName(S("b_end"))->AsFloat()), F("7.2"));
    Ref.CloseList();
    QStringList all = ListColumn(Ref.OpenBands(), "band");
    // Sorted here so that the check is on which bands are listed and does not depend on the order
    // they arrive in.
    all.sort();
    EXPECT_EQ(all, (QStringList{S("20M"), S("40M"), S("O'Band")}));
    EXPECT_FALSE(Ref.ListCursor()->Transaction()->Active()) << "CloseList rolls back";
}

TEST_P(SqlRefEngineTest, IotaNamesAndCounties)
{
    // EU-011 is inserted before EU-005, so the list for G shows that the ordering is done by the
    // query.
    Run(S("INSERT INTO %1 (iota_nr,island_name,dxcc_ref,pref) VALUES ('EU-011','Isle of Wight','G','G'),"
          "('EU-005','Great Britain','G','G'),('EU-120','O''Brien''s Rock','EI','EI')")
            .arg(CommonTableName(S("iota_list"))));
    EXPECT_EQ(Ref.GetIotaIslandName(S("EU-120")), S("O'Brien's Rock"));
    EXPECT_EQ(Ref.GetIotaIslandName(S("XX-999")), QString());
    EXPECT_EQ(ListColumn(Ref.OpenIotaByDxcc(S("G")), "iota_nr"), (QStringList{S("EU-005"), S("EU-011")}));

    // The same zip has a different county in each of the three tables, so the answer tells which
    // table a rule reads.
    Run(S("INSERT INTO zipcode1 (zip,county) VALUES ('10001',' New York ')"));
    Run(S("INSERT INTO zipcode2 (zip,county) VALUES ('10001','Two')"));
    Run(S("INSERT INTO zipcode3 (zip,county) VALUES ('10001','Three'),('O''1','Quoted')"));
    EXPECT_EQ(Ref.GetCounty(1, S("10001")), S("New York")) << "trimmed";
    EXPECT_EQ(Ref.GetCounty(2, S("10001")), S("Two"));
    EXPECT_EQ(Ref.GetCounty(7, S("10001")), S("Three")) << "any other rule reads zipcode3";
    // Rule 3 has no branch of its own name to rely on: like 7 it ends in zipcode3, here with an
    // apostrophe in the zip.
    EXPECT_EQ(Ref.GetCounty(3, S("O'1")), S("Quoted"));
    EXPECT_EQ(Ref.GetCounty(1, S("99999")), QString());

    // A worker's own connection and query; the module's cursors stay idle.
    std::unique_ptr<TSQLConnection> own = NewConnection();
    own->Open();
    // Declared after own, so the query and the transaction are destroyed before the connection
    // they point to.
    TSQLTransaction t;
    t.SetDatabase(own.get());
    TSQLQuery q;
    q.SetDatabase(own.get());
    q.SetTransaction(&t);
    EXPECT_EQ(Ref.GetCountyWith(&q, 2, S("10001")), S("Two"));
    // GetCountyWith closes the query it was lent. The transaction stays with the caller, who ends
    // it on the next line.
    EXPECT_FALSE(q.Active());
    t.Rollback();
}

TEST_P(SqlRefEngineTest, RbnSourcesRoundTripQuotesAndBackslashes)
{
    TRbnSource a;
    // The last backslash is the hard case: if the server took it as an escape, it would swallow
    // the closing quote and break the rest of the statement.
    a.Name = S("Zulu 'Z' \\ mirror\\");
    a.Server = S("rbn.example.org");
    a.Port = 7001;
    a.Call = S("N0C'\\");
    TRbnSource b;
    b.Name = S("Alpha");
    b.Server = S("telnet.example.net");
    b.Port = 7000;
    b.Call = S("OK1XYZ");
    // Zulu is stored before Alpha, so order by id and order by description differ, and the load
    // below shows which one is used.
    a.Id = Ref.AddRbnSource(a);
    b.Id = Ref.AddRbnSource(b);
    EXPECT_GT(a.Id, 0);
    EXPECT_EQ(b.Id, a.Id + 1);
    EXPECT_EQ(Scalar(S("select id_rbn_sources from %1 where description = 'Alpha'").arg(CommonTableName(S("rbn_sources")))),
              QString::number(b.Id))
        << "the returned id is the new row's";

    // Starts with one dummy entry; a load that only appended would end with three.
    QList<TRbnSource> list{TRbnSource()};
    Ref.LoadRbnSources(list);
    // Must be fatal, because the lines below index the list.
    ASSERT_EQ(list.size(), 2) << "the array is emptied first";
    EXPECT_EQ(list[0].Name, S("Alpha")) << "ordered by description";
    EXPECT_EQ(list[1].Id, a.Id);
    EXPECT_EQ(list[1].Name, a.Name);
    EXPECT_EQ(list[1].Server, a.Server);
    EXPECT_EQ(list[1].Port, 7001);
    EXPECT_EQ(list[1].Call, a.Call);

    b.Name = S("Bravo's");
    b.Port = 7300;
    Ref.UpdateRbnSource(b);
    // Deletes a by the id that AddRbnSource returned, so a wrong id would leave two rows or remove
    // the other one.
    Ref.DeleteRbnSource(a.Id);
    Ref.LoadRbnSources(list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Id, b.Id);
    EXPECT_EQ(list[0].Name, S("Bravo's"));
    EXPECT_EQ(list[0].Port, 7300);
    EXPECT_FALSE(Ref.StatementCursor()->Transaction()->Active());
}

TEST_P(SqlRefEngineTest, ClubListsLoadInBatchesOfFiveHundred)
{
    // This old member must disappear with the reload; if it stayed, the count below would be 1235.
    Run(S("INSERT INTO club1 (club_nr,clubcall,fromdate,todate) VALUES ('1','OLD1','2000-01-01','2099-12-31')"));

    Ref.ClearClubTable(S("1"));
    EXPECT_TRUE(Ref.CommandCursor()->Transaction()->Active()) << "the reload is one open transaction";
    std::vector<int> pendingAfter;
    // 1234 members make two full batches of 500 and a rest of 234.
    for (int i = 1; i <= 1234; ++i) {
        Ref.AddClubMember(S("1"), QString::number(i), S("K%1'X").arg(i), S("2000-01-01"), S("2030-12-31"));
        // Samples the queue around the limit: 499 are still waiting, the 500th empties it, the
        // 1000th empties it again, and the 1001st starts the third batch.
        if (i == 499 || i == 500 || i == 1000 || i == 1001)
            pendingAfter.push_back(Ref.PendingCount());
    }
    EXPECT_EQ(pendingAfter, (std::vector<int>{499, 0, 0, 1})) << "500 tuples go out at once";
    EXPECT_EQ(Ref.PendingCount(), 234);
    // The queue is kept as finished SQL tuples joined by commas, with quotes already doubled. It
    // begins at 1001 because the first thousand have been sent.
    EXPECT_TRUE(Ref.PendingRows().startsWith(S("('1001','K1001''X','2000-01-01','2030-12-31'),('1002',")));
    // Has to come before the commit. Full batches go out by themselves, but the last 234 would
    // stay in memory and be missing from the table.
    Ref.FlushClubMembers(S("1"));
    EXPECT_EQ(Ref.PendingCount(), 0);
    EXPECT_TRUE(Ref.PendingRows().isEmpty());
    Ref.CommitCommand();
    EXPECT_FALSE(Ref.CommandCursor()->Transaction()->Active());
    EXPECT_EQ(Count(S("club1")), 1234) << "the old list is gone, the new one whole";
    EXPECT_EQ(Scalar(S("select count(*) from club1 where clubcall = 'K1234''X'")), S("1"));

    // A flush with nothing pending sends nothing, so no transaction starts.
    Ref.FlushClubMembers(S("1"));
    EXPECT_FALSE(Ref.CommandCursor()->Transaction()->Active());

    // After a failure the loader drops the whole reload, flushed tuples too.
    Ref.ClearClubTable(S("1"));
    // The 500th call sends a batch into the open transaction, and 100 tuples stay queued. The
    // reset therefore has two places to clear.
    for (int i = 0; i < 600; ++i)
        Ref.AddClubMember(S("1"), S("n"), S("C%1").arg(i), S("2000-01-01"), S("2000-01-02"));
    Ref.ResetClubBatch();
    EXPECT_EQ(Ref.PendingCount(), 0);
    EXPECT_FALSE(Ref.CommandCursor()->Transaction()->Active());
    // The list from the first reload is back in full, so the reset has undone the clearing delete
    // along with the new rows.
    EXPECT_EQ(Count(S("club1")), 1234);

    if (IsSqlite()) {
        // The character cap: very long lines make smaller statements (MySQL
        // would refuse values this wide for the columns anyway).
        Ref.ClearClubTable(S("2"));
        // Two such tuples need a little over 400,000 characters; a third would bring the text to
        // about 600,000, above the limit of 524,288 (0x80000). SQLite does not enforce declared
        // column widths, so it stores them.
        const QString wide(200000, QLatin1Char('W'));
        Ref.AddClubMember(S("2"), S("1"), wide, S("2000-01-01"), S("2000-01-02"));
        Ref.AddClubMember(S("2"), S("2"), wide, S("2000-01-01"), S("2000-01-02"));
        EXPECT_EQ(Ref.PendingCount(), 2);
        // The size is checked before the new tuple is added: the two waiting ones are sent first,
        // and this one begins a fresh batch.
        Ref.AddClubMember(S("2"), S("3"), wide, S("2000-01-01"), S("2000-01-02"));
        EXPECT_EQ(Ref.PendingCount(), 1) << "the first two went out before the text passed 0x80000";
        Ref.FlushClubMembers(S("2"));
        Ref.CommitCommand();
        EXPECT_EQ(Count(S("club2")), 3);
    }
}

TEST_P(SqlRefEngineTest, ClubMemberOnADate)
{
    // The first number has blanks around it to show the trimming; the second row has no number at
    // all.
    Run(S("INSERT INTO club3 (club_nr,clubcall,fromdate,todate) VALUES "
          "(' 0815 ','O''K1AB','2010-01-01','2020-12-31'),('','EMPTY','2010-01-01','2020-12-31')"));
    TClubMember m;
    ASSERT_TRUE(Ref.GetClubMember(S("club3"), S("clubcall"), S("O'K1AB"), S("2015-06-01"), m));
    EXPECT_EQ(m.club_nr, S("0815")) << "trimmed";
    EXPECT_EQ(m.clubcall, S("O'K1AB"));
    // Only the first ten characters, yyyy-mm-dd, are compared, so a time part after the date would
    // make no difference.
    EXPECT_EQ(m.fromdate.left(10), S("2010-01-01"));
    EXPECT_EQ(m.todate.left(10), S("2020-12-31"));
    EXPECT_TRUE(Ref.GetClubMember(S("club3"), S("clubcall"), S("O'K1AB"), S("2020-12-31"), m)) << "the last day counts";
    // One day past todate. m is still filled from the call before, so the next line also proves
    // that a miss clears it.
    EXPECT_FALSE(Ref.GetClubMember(S("club3"), S("clubcall"), S("O'K1AB"), S("2021-01-01"), m));
    EXPECT_EQ(m.club_nr + m.clubcall, QString());
    EXPECT_TRUE(Ref.GetClubMember(S("club3"), S("clubcall"), S("EMPTY"), S("2015-06-01"), m))
        << "a call alone is enough";
    EXPECT_FALSE(Ref.StatementCursor()->Transaction()->Active());
}

TEST_P(SqlRefEngineTest, ClusterPasswordsAreStoredProtected)
{
    const QString table = CommonTableName(S("dxclusters"));
    // Holds a quote and a backslash, so the password must survive both the protection and the SQL
    // literal.
    const QString password = S("s3cr'et\\pw");
    Run(Ref.InsertDxClusterSql(S("Home 'DX'"), S("dx.example.net"), S("7300"), S("N0CALL"), password));
    const QString stored = Scalar(S("select dxcpass from %1").arg(table));
    EXPECT_TRUE(IsProtectedText(stored)) << stored.toStdString();
    // The marker alone would not prove much; this makes sure that the readable start of the
    // password is not in the column.
    EXPECT_FALSE(stored.contains(S("s3cr")));
    bool ok = false;
    EXPECT_EQ(Ref.DxClusterPasswordOf(stored, &ok), password);
    EXPECT_TRUE(ok);

    const QString id = Scalar(S("select id_dxclusters from %1").arg(table));
    // The update takes the plain password and protects it itself, as the insert does; a caller
    // must not pass an already protected value.
    Run(Ref.UpdateDxClusterSql(S("Home"), S("dx.example.net"), S("7373"), S("N0CALL"), S("new"), id.toInt()));
    EXPECT_EQ(Ref.DxClusterPasswordOf(Scalar(S("select dxcpass from %1").arg(table)), &ok), S("new"));
    EXPECT_EQ(Scalar(S("select description from %1").arg(table)) + S(":") + Scalar(S("select port from %1").arg(table)),
              S("Home:7373"));

    // Values stored before protection are read as they are; a damaged one fails.
    Run(S("UPDATE %1 SET dxcpass = 'plainold'").arg(table));
    EXPECT_EQ(Ref.DxClusterPasswordOf(Scalar(S("select dxcpass from %1").arg(table)), &ok), S("plainold"));
    EXPECT_TRUE(ok);
    // The text has the form of a protected value but cannot be opened. The result is empty, and
    // only ok tells this failure from a password that really is empty.
    EXPECT_EQ(Ref.DxClusterPasswordOf(S("HVKP1:AAAA"), &ok), QString());
    EXPECT_FALSE(ok);

    Run(Ref.DeleteDxClusterSql(id.toInt()));
    EXPECT_EQ(Count(table), 0);
    if (IsSqlite()) { // the unprefixed text runs inside the common database only
        Run(Ref.InsertDefaultDxClusterSql(S("OK0DXI"), S("dx.example.cz"), S("41112")));
        // The default insert names no password column, and the missing value reads back as an
        // empty string.
        EXPECT_EQ(Scalar(S("select dxcpass from dxclusters")), QString());
    }
}

// TEST_P bodies run only when their suite is instantiated; this line supplies the engines as
// parameters.
HAVRIK_BOTH_ENGINES(SqlRefEngineTest);

} // namespace
