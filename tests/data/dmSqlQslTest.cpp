/*
 * Checks the SQL texts built by TdmSqlQsl and what they do to a log of 1200 QSOs. The plain tests
 * compare texts and id lists without a database; the SqlQslTest cases run the same methods on a
 * real connection, once per engine. The methods work through three cursors whose transactions the
 * cases watch: the command cursor holds marks and label inserts until CommitCommand or
 * RollbackCommand, the statement cursor serves look-ups and marks that commit at once, and the
 * list cursor stays open until CloseList. Most cases prepare rows with plain SQL, call Qsl, then
 * read the table back to see which rows changed and whether a transaction was left open.
 */
#include "data/dmSqlQsl.h"

#include "data/HvkSqliteConnection.h"
#include "data/LogSchema.h"
#include "data/ScriptLines.h"
#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/Param.h"
#include "tests/data/TestLog.h"

#include <functional>
#include <sqlite3.h>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Both ends are included, so Numbers(1, 3) gives "1", "2", "3"; a from above to gives an empty
// list.
QStringList Numbers(int from, int to)
{
    QStringList r;
    for (int i = from; i <= to; ++i)
        r << QString::number(i);
    return r;
}

// ------------------------------------------------------------ texts

struct TTextCase
{
    const char *Name;
    // A callable rather than a ready text, because the same call is made twice, each time under a
    // different backend setting.
    std::function<QString(const TdmSqlQsl &)> Make;
    const char *MySql;
    const char *Sqlite; // nullptr: the same as MySql
};

// Each case fixes the exact text, spaces included, so any change to a builder's wording has to be
// repeated here. Most texts are shared by both engines; the two QSL manager queries differ, as
// MySQL needs the havrik_common prefix before the table name.
TEST(SqlQslText, BuildersGiveTheirTextOnBothEngines)
{
    TdmSqlQsl qsl;
    using T = const TdmSqlQsl &;
    // The builder wraps this condition in "not (...)", so the look-up searches the QSOs that the
    // condition leaves out.
    const QString cond = S("id_havrik_main = 1");
    // The apostrophe shows the quoting: inside a text literal the call has to come out as
    // 'O''K1Q'.
    const QString call = S("O'K1Q");
    // The kind decides how much must match. Kind 0, and likewise 7, compares just the callsign or
    // the DXCC number, kind 1 adds the band, and kind 2 adds band and mode. Kind 3 also asks for
    // qsl_r='Q' and compares the DXCC number even when the callsign flag is set. The unused
    // arguments are still passed, and must leave no trace in the text.
    const TTextCase cases[] = {
        {"QsoExistsSql kind 3 by callsign compares the DXCC number",
         [&](T x) { return x.QsoExistsSql(3, true, cond, call, 230, S("20M"), S("CW")); },
         "select id_havrik_main from  havrik_main where (not (id_havrik_main = 1)  and adif=230 and mode = 'CW' "
         "and band='20M' and qsl_r='Q') limit 1",
         nullptr},
        {"QsoExistsSql kind 3 by DXCC", [&](T x) { return x.QsoExistsSql(3, false, cond, call, 291, S("40M"), S("SSB")); },
         "select id_havrik_main from  havrik_main where (not (id_havrik_main = 1)  and adif=291 and mode = 'SSB' "
         "and band='40M' and qsl_r='Q') limit 1",
         nullptr},
        {"QsoExistsSql kind 2 by callsign", [&](T x) { return x.QsoExistsSql(2, true, cond, call, 230, S("20M"), S("CW")); },
         "select id_havrik_main from  havrik_main where (not (id_havrik_main = 1)  and callsign='O''K1Q' and mode = 'CW' "
         "and band='20M') limit 1",
         nullptr},
        {"QsoExistsSql kind 2 by DXCC", [&](T x) { return x.QsoExistsSql(2, false, cond, call, 230, S("20M"), S("CW")); },
         "select id_havrik_main from  havrik_main where (not (id_havrik_main = 1)  and adif=230 and mode = 'CW' "
         "and band='20M') limit 1",
         nullptr},
        {"QsoExistsSql kind 1 by callsign", [&](T x) { return x.QsoExistsSql(1, true, cond, call, 230, S("20M"), S("CW")); },
         "select id_havrik_main from  havrik_main where (not (id_havrik_main = 1)  and callsign='O''K1Q' and band='20M') "
         "limit 1",
         nullptr},
        {"QsoExistsSql kind 1 by DXCC", [&](T x) { return x.QsoExistsSql(1, false, cond, call, 230, S("20M"), S("CW")); },
         "select id_havrik_main from  havrik_main where (not (id_havrik_main = 1)  and adif=230 and band='20M') limit 1",
         nullptr},
        {"QsoExistsSql kind 0 by callsign", [&](T x) { return x.QsoExistsSql(0, true, cond, call, 230, S("20M"), S("CW")); },
         "select id_havrik_main from  havrik_main where (not (id_havrik_main = 1)  and callsign='O''K1Q') limit 1", nullptr},
        {"QsoExistsSql kind 7 by DXCC", [&](T x) { return x.QsoExistsSql(7, false, cond, call, -5, S("20M"), S("CW")); },
         "select id_havrik_main from  havrik_main where (not (id_havrik_main = 1)  and adif=-5) limit 1", nullptr},
        {"SetQslSentSql", [](T x) { return x.SetQslSentSql(S("B'"), 12); },
         "update havrik_main set qsl_s='B''' where id_havrik_main = 12", nullptr},
        {"MarkQslSentSql", [](T x) { return x.MarkQslSentSql(S("SB"), S("2024-05-01"), 7); },
         "UPDATE havrik_main SET qsl_s = 'SB', qsls_date = '2024-05-01' WHERE id_havrik_main = 7", nullptr},
        {"MarkQslReceivedSql", [](T x) { return x.MarkQslReceivedSql(S("2024-05-01"), 7); },
         "UPDATE havrik_main SET qsl_r = 'Q', qslr_date = '2024-05-01' WHERE id_havrik_main = 7", nullptr},
        {"MarkLabelQslSentSql", [](T x) { return x.MarkLabelQslSentSql(S("Y"), S("2024-05-01"), 7); },
         "update havrik_main set qsl_s ='Y', qsls_date = '2024-05-01' where id_havrik_main=7", nullptr},
        {"LoTWUploadListSql unsent", [](T x) { return x.LoTWUploadListSql(false, QString()); },
         "select * from havrik_main where lotw_qslsdate is null", nullptr},
        {"LoTWUploadListSql all", [](T x) { return x.LoTWUploadListSql(true, QString()); }, "select * from havrik_main",
         nullptr},
        {"LoTWUploadListSql filter wins over all", [](T x) { return x.LoTWUploadListSql(true, S("select * from v where a=1")); },
         "select * from v where a=1", nullptr},
        {"LoTWMarkSql", [](T x) { return x.LoTWMarkSql(S("2024-05-01"), S("1,2,30")); },
         "update havrik_main set lotw_qsls = 'Y',lotw_qslsdate = '2024-05-01' where id_havrik_main in (1,2,30) "
         "and (lotw_qsls <> 'Y' or lotw_qslsdate is null)",
         nullptr},
        {"MarkAllLoTWSentSql", [](T x) { return x.MarkAllLoTWSentSql(S("2024-05-01")); },
         "update havrik_main set lotw_qsls = 'Y', lotw_qslsdate = '2024-05-01' where (lotw_qsls='' and "
         "lotw_qslsdate is NULL)",
         nullptr},
        // A "%" in a value is not a place holder of the format.
        {"MarkAllLoTWSentSql with %1", [](T x) { return x.MarkAllLoTWSentSql(S("%2'%1")); },
         "update havrik_main set lotw_qsls = 'Y', lotw_qslsdate = '%2''%1' where (lotw_qsls='' and lotw_qslsdate is NULL)",
         nullptr},
        {"EqslUploadListSql unsent ignores the filter", [](T x) { return x.EqslUploadListSql(true, S("select 1")); },
         "select id_havrik_main,qsodate,time_on,callsign,mode,band,freq,rst_s,rst_r,remarks, satellite, prop_mode, rxfreq "
         "from havrik_main where eqsl_qslsdate is null",
         nullptr},
        {"EqslUploadListSql filter", [](T x) { return x.EqslUploadListSql(false, S("select 1")); }, "select 1", nullptr},
        {"EqslUploadListSql all", [](T x) { return x.EqslUploadListSql(false, QString()); },
         "select id_havrik_main,qsodate,time_on,callsign,mode,band,freq,rst_s,rst_r,remarks, satellite, prop_mode, rxfreq "
         "from havrik_main",
         nullptr},
        {"EqslMarkSql", [](T x) { return x.EqslMarkSql(S("2024-05-01"), S("5")); },
         "update havrik_main set eqsl_qsl_sent = 'Y',eqsl_qslsdate = '2024-05-01' where id_havrik_main in (5) "
         "and (eqsl_qsl_sent <> 'Y' or eqsl_qslsdate is null)",
         nullptr},
        {"MarkAllEqslSentSql", [](T x) { return x.MarkAllEqslSentSql(S("2024-05-01")); },
         "update havrik_main set eqsl_qsl_sent = 'Y',eqsl_qslsdate='2024-05-01' where (eqsl_qsl_sent='' and "
         "eqsl_qslsdate is NULL)",
         nullptr},
        {"InsertQslExportSql", [](T x) { return x.InsertQslExportSql(); },
         "insert into qslexport (idcall,id_havrik_main,dxcc,qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r, "
         "name,qth,qsl_s,qsl_r,qsl_via,iota,pwr,loc,my_loc,award,remarks,band,qslmsg,prop_mode,satellite,contestname,"
         "stx,stx_string,srx,srx_string) values(:idcall,:id_havrik_main,:dxcc,:qsodate,:time_on,:time_off,:callsign,"
         ":freq,:mode,:rst_s,:rst_r,:name,:qth,:qsl_s,:qsl_r,:qsl_via,:iota,:pwr,:loc,:my_loc,:award,:remarks,:band,"
         ":qslmsg,:prop_mode,:satellite,:contestname,:stx,:stx_string,:srx,:srx_string)",
         nullptr},
        {"OpenQslExportSql", [](T x) { return x.OpenQslExportSql(); }, "select * from qslexport order by dxcc,idcall",
         nullptr},
        {"DropQslExportSql", [](T x) { return x.DropQslExportSql(); }, "DROP TABLE qslexport", nullptr},
        // An empty text, not NULL, beside a NULL date.
        {"ClearLoTWSentSql", [](T x) { return x.ClearLoTWSentSql(42); },
         "update havrik_main set lotw_qsls='',lotw_qslsdate=NULL where id_havrik_main=42", nullptr},
        {"ClearEqslSentSql", [](T x) { return x.ClearEqslSentSql(42); },
         "update havrik_main set eqsl_qsl_sent='',eqsl_qslsdate=NULL where id_havrik_main=42", nullptr},
        {"GetQslManager", [&](T x) { return x.GetQslManager(call, S("2024-05-01")); },
         "select * from havrik_common.qslmgr where (callsign = 'O''K1Q') and (fromDate <= '2024-05-01') order by fromDate",
         "select * from qslmgr where (callsign = 'O''K1Q') and (fromDate <= '2024-05-01') order by fromDate"},
        {"LoadQslManagers", [](T x) { return x.LoadQslManagers(); },
         "select callsign,qsl_via,fromdate from havrik_common.qslmgr order by callsign,fromDate",
         "select callsign,qsl_via,fromdate from qslmgr order by callsign,fromDate"},
    };
    for (const TTextCase &c : cases) {
        // The backend is a global that the builders consult while they make the text, so it has to
        // be set before Make is called and set again for the second engine.
        DatabaseBackend = cBackendMySql;
        EXPECT_EQ(c.Make(qsl), S(c.MySql)) << c.Name << " on MySQL";
        DatabaseBackend = cBackendSqlite;
        // A null Sqlite text falls back to the MySQL one, which makes the case demand identical
        // output from both engines.
        EXPECT_EQ(c.Make(qsl), S(c.Sqlite ? c.Sqlite : c.MySql)) << c.Name << " on SQLite";
    }
}

// SplitIdList turns loose id texts into comma-joined chunks of at most 500 numbers, ready to stand
// inside "in (...)". An id that is not a non-negative decimal integer is dropped without an error.
TEST(SqlQslText, IdListsSplitIntoCheckedChunksOfFiveHundred)
{
    // Numbers are parsed and written out again instead of copied: "007" becomes 7, "+5" becomes 5
    // and "-0" becomes 0, while "-3" is dropped as negative. The twenty-digit entry is dropped
    // because it overflows. When nothing valid remains the result has no chunks at all, not one
    // empty chunk.
    const struct
    {
        const char *Name;
        QStringList Ids;
        QStringList Chunks;
    } cases[] = {
        {"only the valid id stays", {S(" 17"), S("x"), S("-3"), S("")}, {S("17")}},
        {"control characters trimmed, numbers re-formatted",
         {S("\t42\r\n"), S("+5"), S("007"), S("-0")},
         {S("42,5,7,0")}},
        {"not decimal integers",
         {S("1e3"), S("12 3"), S("0x10"), S("$10"), S("4.0"), S("1;delete from havrik_main"), S("+"), S("99999999999999999999")},
         {}},
        {"nothing", {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TdmSqlQsl::SplitIdList(c.Ids), c.Chunks) << c.Name;

    // 1200 ids make two full chunks and a rest of 200, and the order of the ids is kept across the
    // borders.
    const QStringList chunks = TdmSqlQsl::SplitIdList(Numbers(1, 1200));
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].split(QLatin1Char(',')), Numbers(1, 500));
    EXPECT_EQ(chunks[1].split(QLatin1Char(',')), Numbers(501, 1000));
    EXPECT_EQ(chunks[2].split(QLatin1Char(',')), Numbers(1001, 1200));
    // The border itself: exactly 500 ids must not produce a second, empty chunk, and the 501st id
    // opens a new one.
    EXPECT_EQ(TdmSqlQsl::SplitIdList(Numbers(1, 500)).size(), 1);
    EXPECT_EQ(TdmSqlQsl::SplitIdList(Numbers(1, 501)), (QStringList{Numbers(1, 500).join(QLatin1Char(',')), S("501")}));
    // Skipped ids do not count towards a chunk.
    QStringList mixed = Numbers(1, 500);
    // The list now has 501 entries but 500 valid ids, so counting entries instead of accepted ids
    // would wrongly give two chunks.
    mixed.insert(250, S("x"));
    EXPECT_EQ(TdmSqlQsl::SplitIdList(mixed).size(), 1);

    // The mark builders take only that form, since it enters unquoted.
    TdmSqlQsl qsl;
    // The builders are stricter than SplitIdList: "1 ,2" is refused here, although the splitter
    // would trim such a blank. The empty text is refused too, so a caller whose ids were all
    // dropped must skip the builder rather than pass it nothing.
    for (const char *bad : {"", "1,2) or (1=1", "1,,2", ",1", "1,", "1 ,2", "-1", "1;2"}) {
        EXPECT_THROW(qsl.LoTWMarkSql(S("2024-05-01"), S(bad)), EHavrikError) << bad;
        EXPECT_THROW(qsl.EqslMarkSql(S("2024-05-01"), S(bad)), EHavrikError) << bad;
    }
}

// ------------------------------------------------------------ on both engines

class SqlQslTest : public TLogTest
{
protected:
    // The order matters: the connection is replaced first, then the log is filled, and Qsl is
    // given the connection last. Handing it over earlier would leave Qsl with a pointer to the
    // connection that the SQLite branch destroys.
    void SetUp() override
    {
        TLogTest::SetUp();
        // A skip or fatal failure inside the base SetUp leaves just that function, so it has to be
        // checked here before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (IsSqlite()) {
            // The program's own SQLite connection, which maps the cursors'
            // transaction objects onto the file's one transaction.
            Con.reset();
            auto c = std::make_unique<THvkSqliteConnection>();
            c->SetDatabaseName(Dir.filePath(S("test.havrik")));
            c->Open();
            // The hook needs the open handle, hence after Open. SQLite calls Trace as each
            // statement starts to run and passes it the address of Updates.
            sqlite3_trace_v2(c->Handle(), SQLITE_TRACE_STMT, &SqlQslTest::Trace, &Updates);
            Con = std::move(c);
        }
        // 1200 QSOs are enough for two full chunks of 500 and a partial one of 200.
        FillQsos(1200);
        Qsl.SetConnection(Con.get());
    }

    void TearDown() override
    {
        // The hook holds a raw pointer to Updates, so it is removed while both the connection and
        // the list still exist. Con is tested as well because SetUp may have stopped before a
        // connection was open.
        if (IsSqlite() && Con && Con->Connected())
            sqlite3_trace_v2(static_cast<TSQLite3Connection *>(Con.get())->Handle(), 0, nullptr, nullptr);
        TLogTest::TearDown();
    }

    // Has to be static, since SQLite takes a plain C callback; the fixture's list arrives through
    // the context pointer. For a statement event the last argument is the SQL text. It is lowered
    // before the comparison because some builders write "UPDATE" and others "update", but the text
    // is stored as it was.
    static int Trace(unsigned, void *counter, void *, void *sql)
    {
        if (QByteArray(static_cast<const char *>(sql)).toLower().startsWith("update havrik_main"))
            static_cast<QStringList *>(counter)->append(QString::fromUtf8(static_cast<const char *>(sql)));
        return 0;
    }

    // UPDATE statements the engine has run so far on this connection.
    int UpdateCount()
    {
        // On SQLite the count is the number of texts gathered by Trace, so clearing Updates sets
        // it back to zero.
        if (IsSqlite())
            return static_cast<int>(Updates.size());
        // MySQL counts UPDATE statements per session, whether or not they change a row, and the
        // SELECT that reads the counter does not raise it. The counter also includes statements
        // run by earlier set-up, so just the difference between two calls means anything.
        return Scalar(S("SELECT variable_value FROM information_schema.session_status "
                        "WHERE variable_name = 'COM_UPDATE'"))
            .toInt();
    }

    // Gives one QSO's columns joined by "|", with "~" for NULL and nothing for an empty text. So
    // "|~" is an empty mark beside a missing date, a difference that the mark-all conditions
    // depend on. An id without a row gives an empty string.
    QString Qso(int id, const char *columns)
    {
        return Rows(S("select %1 from havrik_main where id_havrik_main = %2").arg(S(columns)).arg(id)).value(0);
    }
    int Count(const char *where) { return Scalar(S("select count(*) from havrik_main where ") + S(where)).toInt(); }

    // Rewinds the list before reading, so it works wherever the cursor stands, and leaves the list
    // open for the caller to close.
    QStringList Column(TSQLQuery *list, const char *field)
    {
        QStringList r;
        for (list->First(); !list->Eof(); list->Next())
            r << list->FieldByName(S(field))->AsString();
        return r;
    }

    // True while marks or label inserts made through the command cursor still wait for
    // CommitCommand or RollbackCommand.
    bool Pending() const { return Qsl.CommandCursor()->Transaction()->Active(); }

    QStringList Updates; // SQLite: texts of the UPDATE statements run
    TdmSqlQsl Qsl;
};

// QsoExists answers whether a matching QSO lies outside the given condition. The cases vary the
// condition and the kind, then check that the statement cursor is released after a result and
// after an error.
TEST_P(SqlQslTest, QsoExistsLooksOutsideTheFilter)
{
    // QSO id i+1: calls DL1ABC(230), K1XYZ(291), OK2QQ(503), JA1AA(339) by i % 4;
    // 20M/CW, 40M/SSB, 15M/FT8 by i % 3.
    Run(S("update havrik_main set callsign = 'O''K1Q' where id_havrik_main = 5"));
    // By the pattern above, DXCC 291 on 20M needs i % 4 = 1 and i % 3 = 0, first met at i = 9,
    // which is QSO 10. A band with the wrong mode finds nothing because 20M occurs just with CW.
    const struct
    {
        const char *Name;
        int Kind;
        bool ByCall;
        const char *Condition;
        const char *Call;
        int Dxcc;
        const char *Band;
        const char *Mode;
        bool Found;
    } cases[] = {
        {"same call elsewhere", 0, true, "id_havrik_main = 1", "DL1ABC", 0, "", "", true},
        {"only QSO of the call is inside", 0, true, "id_havrik_main = 5", "O'K1Q", 0, "", "", false},
        {"quoted call outside", 0, true, "id_havrik_main = 1", "O'K1Q", 0, "", "", true},
        {"the whole log is inside", 0, true, "1=1", "DL1ABC", 0, "", "", false},
        {"call and band", 1, true, "id_havrik_main = 1", "DL1ABC", 0, "20M", "", true},
        {"call on a band never worked", 1, true, "id_havrik_main = 1", "DL1ABC", 0, "80M", "", false},
        {"DXCC and band", 1, false, "id_havrik_main = 1", "", 291, "20M", "", true},
        {"call, band, mode", 2, true, "qsodate > '2026-01-01'", "DL1ABC", 0, "20M", "CW", true},
        {"band with another mode", 2, true, "id_havrik_main = 1", "DL1ABC", 0, "20M", "SSB", false},
        {"DXCC, band, mode", 2, false, "id_havrik_main = 1", "", 503, "15M", "FT8", true},
        {"no paper QSL received yet", 3, false, "id_havrik_main = 1", "", 230, "20M", "CW", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Qsl.QsoExists(c.Kind, c.ByCall, S(c.Condition), S(c.Call), c.Dxcc, S(c.Band), S(c.Mode)), c.Found)
            << c.Name;

    // QSO 13 has i = 12, and 12 is divisible by both 4 and 3, hence DL1ABC on 20M in CW. It is now
    // the one QSO in the log with a received card, so the kind 3 answers below depend on it alone.
    Run(S("update havrik_main set qsl_r = 'Q' where id_havrik_main = 13")); // DL1ABC 20M CW
    EXPECT_TRUE(Qsl.QsoExists(3, false, S("id_havrik_main = 1"), QString(), 230, S("20M"), S("CW")));
    EXPECT_TRUE(Qsl.QsoExists(3, true, S("id_havrik_main = 1"), S("NOBODY"), 230, S("20M"), S("CW")))
        << "kind 3 compares the DXCC number, not the callsign";
    EXPECT_FALSE(Qsl.QsoExists(3, true, S("id_havrik_main = 1"), S("DL1ABC"), 291, S("20M"), S("CW")));
    // The condition now covers QSO 13 as well, and with the only received card inside it there is
    // nothing left to find.
    EXPECT_FALSE(Qsl.QsoExists(3, false, S("id_havrik_main in (1,13)"), QString(), 230, S("20M"), S("CW")));
    EXPECT_FALSE(Qsl.StatementCursor()->Transaction()->Active()) << "the read closes its cursor";

    // The unknown column makes the engine refuse the statement. The error must reach the caller,
    // yet the transaction opened for the read has to be closed on the way out, or the next look-up
    // would start from a broken state.
    EXPECT_ANY_THROW(Qsl.QsoExists(0, true, S("no_such_column = 1"), S("X"), 0, QString(), QString()));
    EXPECT_FALSE(Qsl.StatementCursor()->Transaction()->Active());
    EXPECT_TRUE(Qsl.QsoExists(0, true, S("id_havrik_main = 1"), S("DL1ABC"), 0, QString(), QString()))
        << "the cursor works after a failure";
}

// MarkQslSent and MarkQslReceived leave their changes open, so a whole selection is either
// committed or rolled back together. SetQslSent, used outside a marking pass, commits by itself.
TEST_P(SqlQslTest, PaperMarksOfASelectionAreOneTransaction)
{
    Qsl.MarkQslSent(S("SB"), S("2026-12-20"), 1);
    Qsl.MarkQslReceived(S("2026-12-21"), 2);
    EXPECT_TRUE(Pending());
    Qsl.RollbackCommand();
    EXPECT_FALSE(Pending());
    // Both marks are empty texts again; a NULL would show up as "~" and fail the comparison.
    EXPECT_EQ(Qso(1, "qsl_s") + Qso(2, "qsl_r"), QString()) << "rolled back together";

    Qsl.MarkQslSent(S("SB"), S("2026-12-20"), 1);
    // A list read between the marks (its rows are all fetched) must not take
    // the later marks with it when it is closed.
    TSQLQuery *list = Qsl.OpenLoTWUploadList(false, S("select id_havrik_main from havrik_main where id_havrik_main < 4"));
    Qsl.MarkQslReceived(S("2026-12-21"), 2);
    EXPECT_EQ(Column(list, "id_havrik_main"), (QStringList{S("1"), S("2"), S("3")}));
    Qsl.MarkQslReceived(S("2026-12-22"), 3);
    Qsl.CloseList();
    Qsl.CommitCommand();
    EXPECT_FALSE(Pending());
    EXPECT_EQ(Qso(1, "qsl_s, qsls_date"), S("SB|2026-12-20"));
    EXPECT_EQ(Qso(2, "qsl_r, qslr_date"), S("Q|2026-12-21"));
    EXPECT_EQ(Qso(3, "qsl_r, qslr_date"), S("Q|2026-12-22"));

    // Just the mark is written, so the date stays NULL and shows as "~". The apostrophe must come
    // back single from the table.
    Qsl.SetQslSent(S("N'"), 4);
    EXPECT_FALSE(Qsl.StatementCursor()->Transaction()->Active()) << "committed at once";
    EXPECT_EQ(Qso(4, "qsl_s, qsls_date"), S("N'|~"));
    // The four are QSO 1 with SB, QSOs 2 and 3 with received cards, and QSO 4 with the quoted
    // mark.
    EXPECT_EQ(Count("qsl_s <> '' or qsl_r <> ''"), 4);
}

// The auto-mark pass writes its marks without a commit each; its end must
// commit them, or only this connection ever sees them (and the next
// statement's rollback takes them). Another connection reads them here.
TEST_P(SqlQslTest, AutoMarkPassIsCommittedForOtherConnections)
{
    // A separate connection sees committed rows only, whereas a read through Con would also show
    // the open marks and prove nothing.
    std::unique_ptr<TSQLConnection> other = NewConnection();
    other->Open();
    Qsl.BeginQslMarks();
    Qsl.SetQslSent(S("SB"), 1);
    // The pass looks the log up between its marks, as the dialog does.
    EXPECT_TRUE(Qsl.QsoExists(0, true, S("id_havrik_main = 1"), S("DL1ABC"), 0, QString(), QString()));
    // The look-up between the two marks must not undo the first one; the result below has to list
    // QSO 1 as well as QSO 3.
    Qsl.SetQslSent(S("SB"), 3);
    Qsl.EndQslMarks();
    EXPECT_EQ(QueryRows(other.get(), S("select id_havrik_main from havrik_main where qsl_s = 'SB' "
                                       "order by id_havrik_main")),
              (QStringList{S("1"), S("3")}));
    // Nothing is left open on the pass's connection that could undo them.
    EXPECT_FALSE(Qsl.StatementCursor()->Transaction()->Active());
    // After EndQslMarks a single SetQslSent commits by itself again, so the other connection sees
    // QSO 5 without a further call.
    Qsl.SetQslSent(S("N"), 5);
    EXPECT_EQ(QueryRows(other.get(), S("select id_havrik_main, qsl_s from havrik_main where qsl_s <> '' "
                                       "order by id_havrik_main")),
              (QStringList{S("1|SB"), S("3|SB"), S("5|N")}));
}

// A batch is sent as one UPDATE per chunk of 500. Each UPDATE skips QSOs that already have both
// the mark and a date, which is why uploading again does not move the first date.
TEST_P(SqlQslTest, LoTWMarksGoFiveHundredAStatementAndKeepFirstDates)
{
    Run(S("update havrik_main set lotw_qsls = 'Y', lotw_qslsdate = '2020-01-01' where id_havrik_main = 10"));
    Run(S("update havrik_main set lotw_qsls = 'Y' where id_havrik_main = 11")); // marked, no date
    // The two set-up updates were traced as well; without this, the indexes 0 to 2 below would not
    // refer to the batch's own statements.
    Updates.clear();

    int before = UpdateCount();
    Qsl.MarkLoTWSentBatch(S("2026-12-24"), Numbers(1, 1200));
    EXPECT_EQ(UpdateCount() - before, 3);
    if (IsSqlite()) {
        ASSERT_EQ(Updates.size(), 3);
        const QList<int> ids = {static_cast<int>(Updates[0].count(QLatin1Char(','))),
                                static_cast<int>(Updates[1].count(QLatin1Char(','))),
                                static_cast<int>(Updates[2].count(QLatin1Char(',')))};
        // One comma per id after the first, plus the one before "lotw_qslsdate".
        EXPECT_EQ(ids, (QList<int>{500, 500, 200}));
    }
    EXPECT_TRUE(Pending()) << "left for the caller's commit";
    Qsl.CommitCommand();
    // All 1200 but QSO 10, which had mark and date before. QSO 11 is included, since its mark had
    // no date yet.
    EXPECT_EQ(Count("lotw_qsls = 'Y' and lotw_qslsdate = '2026-12-24'"), 1199);
    EXPECT_EQ(Qso(10, "lotw_qslsdate"), S("2020-01-01")) << "an uploaded QSO keeps its first date";
    EXPECT_EQ(Qso(11, "lotw_qsls, lotw_qslsdate"), S("Y|2026-12-24"));

    // Only well-formed ids count; with none, nothing runs.
    Run(S("update havrik_main set lotw_qsls = '', lotw_qslsdate = NULL"));
    before = UpdateCount();
    // No id survives the check, so there are no chunks, no UPDATE is run and no transaction is
    // opened.
    Qsl.MarkLoTWSentBatch(S("2026-12-25"), {S("x"), S("-3"), S(""), S("1) or (1=1")});
    EXPECT_EQ(UpdateCount() - before, 0);
    EXPECT_FALSE(Pending());
    Qsl.MarkLoTWSentBatch(S("2026-12-25"), {S(" 17"), S("x"), S("-3"), S("")});
    // The text is split at the commas and each part is checked: "18" and " 19" stay, "x" and "1)
    // or (1=1" are dropped. QSO 1 staying unmarked shows that the last part was not cut down to a
    // 1.
    Qsl.MarkLoTWSent(S("2026-12-26"), S("18, 19,x,1) or (1=1"));
    Qsl.CommitCommand();
    EXPECT_EQ(Rows(S("select id_havrik_main, lotw_qslsdate from havrik_main where lotw_qsls = 'Y' order by 1")),
              (QStringList{S("17|2026-12-25"), S("18|2026-12-26"), S("19|2026-12-26")}));

    // The list form is split the same way.
    before = UpdateCount();
    Qsl.MarkLoTWSent(S("2026-12-27"), Numbers(1, 1001).join(QLatin1Char(',')));
    Qsl.CommitCommand();
    EXPECT_EQ(UpdateCount() - before, 3);
    // 1001 ids make chunks of 500, 500 and 1, hence three statements. QSOs 17, 18 and 19 already
    // have mark and date and keep them, which leaves 998.
    EXPECT_EQ(Count("lotw_qslsdate = '2026-12-27'"), 998);
}

// The eQSL batch follows the same chunk and first-date rules as LoTW. Mark-all is narrower: it
// takes a QSO only if its mark is an empty text and its date is NULL.
TEST_P(SqlQslTest, EqslMarksAndMarkAllTouchOnlyUnsentQsos)
{
    Qsl.MarkEqslSentBatch(S("2026-12-24"), {S(" 17"), S("x"), S("-3"), S("")});
    Qsl.CommitCommand();
    EXPECT_EQ(Rows(S("select id_havrik_main, eqsl_qsl_sent, eqsl_qslsdate from havrik_main where eqsl_qsl_sent <> ''")),
              QStringList{S("17|Y|2026-12-24")});
    const int before = UpdateCount();
    Qsl.MarkEqslSentBatch(S("2026-12-24"), Numbers(1, 1200));
    Qsl.CommitCommand();
    EXPECT_EQ(UpdateCount() - before, 3);
    // QSO 17 was skipped by this batch, but its earlier mark has the same date, so all 1200 are
    // counted.
    EXPECT_EQ(Count("eqsl_qsl_sent = 'Y' and eqsl_qslsdate = '2026-12-24'"), 1200);

    // Mark-all leaves a mark without a date and a date without a mark alone.
    for (const char *sql : {"update havrik_main set eqsl_qsl_sent = '', eqsl_qslsdate = NULL, lotw_qsls = '', "
                            "lotw_qslsdate = NULL",
                            "update havrik_main set eqsl_qsl_sent = 'N', lotw_qsls = 'N' where id_havrik_main = 1",
                            "update havrik_main set eqsl_qslsdate = '2020-01-01', lotw_qslsdate = '2020-01-01' "
                            "where id_havrik_main = 2"})
        Run(S(sql));
    Qsl.MarkAllEqslSent(S("2026-12-30"));
    Qsl.MarkAllLoTWSent(S("2026-12-31"));
    EXPECT_FALSE(Qsl.StatementCursor()->Transaction()->Active()) << "committed at once";
    EXPECT_EQ(Qso(1, "eqsl_qsl_sent, eqsl_qslsdate, lotw_qsls, lotw_qslsdate"), S("N|~|N|~"));
    EXPECT_EQ(Qso(2, "eqsl_qsl_sent, eqsl_qslsdate, lotw_qsls, lotw_qslsdate"), S("|2020-01-01||2020-01-01"));
    // 1200 less QSO 1, which has a mark but no date, and QSO 2, which has a date but no mark.
    EXPECT_EQ(Count("eqsl_qsl_sent = 'Y' and eqsl_qslsdate = '2026-12-30'"), 1198);
    EXPECT_EQ(Count("lotw_qsls = 'Y' and lotw_qslsdate = '2026-12-31'"), 1198);

    // The QSO window's reset texts make a QSO unsent again, as mark-all sees it.
    Run(Qsl.ClearLoTWSentSql(3));
    Run(Qsl.ClearEqslSentSql(3));
    // The marks must be empty texts and not NULL: mark-all compares them with '', which a NULL
    // does not match, so a NULL mark would keep the QSO out of the next pass.
    EXPECT_EQ(Qso(3, "lotw_qsls, lotw_qslsdate, eqsl_qsl_sent, eqsl_qslsdate"), S("|~||~"));
    Qsl.MarkAllLoTWSent(S("2027-01-01"));
    Qsl.MarkAllEqslSent(S("2027-01-02"));
    EXPECT_EQ(Qso(3, "lotw_qsls, lotw_qslsdate, eqsl_qsl_sent, eqsl_qslsdate"), S("Y|2027-01-01|Y|2027-01-02"));
}

TEST_P(SqlQslTest, UploadListsPickTheirQuery)
{
    // Leaves QSOs 1 to 3 without a date for either service, so these are what an unsent list must
    // return.
    Run(S("update havrik_main set lotw_qslsdate = '2026-01-01', eqsl_qslsdate = '2026-01-01' where id_havrik_main > 3"));
    const QString filter = S("select * from havrik_main where id_havrik_main between 1000 and 1001");
    // The leading flags have opposite meanings: true asks OpenLoTWUploadList for all QSOs but
    // OpenEqslUploadList for the unsent ones. The filter differs too: for LoTW a filter wins over
    // the flag, while for eQSL the unsent flag wins over the filter.
    const struct
    {
        const char *Name;
        std::function<TSQLQuery *()> Open;
        QStringList Ids;
    } cases[] = {
        {"LoTW unsent", [&] { return Qsl.OpenLoTWUploadList(false, QString()); }, Numbers(1, 3)},
        {"LoTW filter ignores all", [&] { return Qsl.OpenLoTWUploadList(true, filter); }, Numbers(1000, 1001)},
        {"LoTW filter", [&] { return Qsl.OpenLoTWUploadList(false, filter); }, Numbers(1000, 1001)},
        {"eQSL unsent ignores the filter", [&] { return Qsl.OpenEqslUploadList(true, filter); }, Numbers(1, 3)},
        {"eQSL filter", [&] { return Qsl.OpenEqslUploadList(false, filter); }, Numbers(1000, 1001)},
    };
    for (const auto &c : cases) {
        TSQLQuery *list = c.Open();
        QStringList ids = Column(list, "id_havrik_main");
        // The upload queries have no "order by", so row order is not part of the promise. Both
        // sides are sorted as texts, which is enough to compare them as sets.
        ids.sort();
        QStringList expected = c.Ids;
        expected.sort();
        EXPECT_EQ(ids, expected) << c.Name;
        // The lists share one cursor, so each is closed before the next case opens its own;
        // closing must also end the list's transaction.
        Qsl.CloseList();
        EXPECT_FALSE(Qsl.ListCursor()->Transaction()->Active()) << c.Name;
    }
    EXPECT_EQ(Qsl.OpenLoTWUploadList(true, QString())->RecordCount(), 1200);
    Qsl.CloseList();
    TSQLQuery *all = Qsl.OpenEqslUploadList(false, QString());
    EXPECT_EQ(all->RecordCount(), 1200);
    // The eQSL list names its columns, and their order is checked together with the names.
    EXPECT_EQ(all->FieldNames(), (QStringList{S("id_havrik_main"), S("qsodate"), S("time_on"), S("callsign"), S("mode"),
                                              S("band"), S("freq"), S("rst_s"), S("rst_r"), S("remarks"), S("satellite"),
                                              S("prop_mode"), S("rxfreq")}));
    Qsl.CloseList();
}

// Follows a label print from start to end: create the table, fill it through one prepared insert,
// commit, read it while marking the QSOs, commit the marks and drop the table.
TEST_P(SqlQslTest, LabelExportKeepsItsMarks)
{
    EXPECT_THROW(Qsl.ExecQslExport(), EHavrikError) << "nothing prepared yet";

    // The data module makes the temporary table on the same connection.
    TSQLTransaction t;
    t.SetDatabase(Con.get());
    // The engines create the table in different ways: SQLite gets a list of statements to run one
    // by one, MySQL a script that is executed and committed through the local transaction.
    if (IsSqlite()) {
        QStringList list;
        CreateQslExportTable(list);
        for (const QString &sql : list)
            Run(sql);
    } else {
        ExecuteScriptLines(Con.get(), &t, ScQslExportScript());
        t.Commit();
    }

    Run(S("update havrik_main set callsign = 'O''K1Q' where id_havrik_main = 5"));
    // Prepares the insert on the command cursor and hands out its parameters, one for each of the
    // 31 columns. The reference is filled again for each label, and ExecQslExport then runs the
    // same prepared statement.
    TParams &p = Qsl.InsertQslExport();
    ASSERT_EQ(p.Count(), 31);
    // Inserted in the reverse of the expected order: sorted by dxcc, DL comes before K and K
    // before OK. Reading them back in that order therefore shows the sorting and not the order of
    // insertion.
    const struct
    {
        int Id;
        const char *Call;
        const char *Dxcc;
    } rows[] = {{5, "O'K1Q", "OK"}, {2, "K1XYZ", "K"}, {1, "DL1ABC", "DL"}};
    for (const auto &r : rows) {
        // Nine parameters are set below; blanking all 31 first gives the other 22 an empty text
        // instead of leaving them unset.
        for (int i = 0; i < p.Count(); ++i)
            p.Items(i)->SetAsString(S(""));
        p.ParamByName(S("idcall"))->SetAsString(S(r.Call));
        p.ParamByName(S("id_havrik_main"))->SetAsInteger(r.Id);
        p.ParamByName(S("dxcc"))->SetAsString(S(r.Dxcc));
        p.ParamByName(S("qsodate"))->SetAsDate(QDate(2026, 12, 1));
        p.ParamByName(S("time_on"))->SetAsString(S("10:00"));
        p.ParamByName(S("callsign"))->SetAsString(S(r.Call));
        p.ParamByName(S("freq"))->SetAsFloat(14.025);
        p.ParamByName(S("mode"))->SetAsString(S("CW"));
        // ":name" is also the name of a parameter of this insert, and the quotes would end a
        // literal. Both must arrive in the table unchanged.
        p.ParamByName(S("remarks"))->SetAsString(S("tnx :name 'QSO'"));
        Qsl.ExecQslExport();
    }
    // Commits the labels before the marks start, because the first mark takes over the command
    // cursor that held the insert.
    Qsl.CommitCommand();

    // Read the table and mark each label's QSO, in the callers' order: the
    // marks come after the list was opened and before it is closed.
    TSQLQuery *list = Qsl.OpenQslExport();
    QStringList read;
    for (list->First(); !list->Eof(); list->Next()) {
        read << list->FieldByName(S("callsign"))->AsString() + S("/") + list->FieldByName(S("remarks"))->AsString();
        Qsl.MarkLabelQslSent(S("Y"), S("2026-12-24"), list->FieldByName(S("id_havrik_main"))->AsInteger());
    }
    EXPECT_EQ(read, (QStringList{S("DL1ABC/tnx :name 'QSO'"), S("K1XYZ/tnx :name 'QSO'"), S("O'K1Q/tnx :name 'QSO'")}))
        << "ordered by dxcc, then idcall; parameter values stay values";
    EXPECT_THROW(Qsl.ExecQslExport(), EHavrikError) << "a mark replaced the prepared insert";
    // The list is closed before the marks are committed, and the table is dropped last, when no
    // cursor reads it any more. The marks must survive both steps.
    Qsl.CloseList();
    Qsl.CommitCommand();
    Qsl.DropQslExport();

    EXPECT_EQ(Rows(S("select id_havrik_main, qsl_s, qsls_date from havrik_main where qsl_s <> '' order by 1")),
              (QStringList{S("1|Y|2026-12-24"), S("2|Y|2026-12-24"), S("5|Y|2026-12-24")}));
    EXPECT_ANY_THROW(Rows(S("select count(*) from qslexport"))) << "dropped";
    EXPECT_FALSE(Pending());
}

TEST_P(SqlQslTest, QslManagerTextsRun)
{
    // The managers of one call differ by their starting date, and the table name is qualified as
    // the engine needs it.
    Run(S("INSERT INTO %1 (callsign, qsl_via, fromdate) VALUES ('O''K1Q','OK1MGR','2020-01-01'),"
          "('O''K1Q','OK2MGR','2024-01-01'),('O''K1Q','OK3MGR','2025-01-01'),('A1A','W1MGR','2000-01-01')")
            .arg(CommonTableName(S("qslmgr"))));
    // On 2024-06-30 the entries from 2020 and 2024 have begun and the one from 2025 has not, so
    // two rows are expected.
    const QStringList valid = Rows(Qsl.GetQslManager(S("O'K1Q"), S("2024-06-30")));
    ASSERT_EQ(valid.size(), 2);
    // The query selects all columns, so the check looks for the manager and date inside the row
    // rather than comparing the whole row.
    EXPECT_TRUE(valid[0].contains(S("|OK1MGR|2020-01-01"))) << valid[0].toStdString();
    EXPECT_TRUE(valid[1].contains(S("|OK2MGR|2024-01-01"))) << "oldest first, so the last row counts";
    // One day before the first entry starts there is no manager, and the result is empty rather
    // than an error.
    EXPECT_TRUE(Rows(Qsl.GetQslManager(S("O'K1Q"), S("2019-12-31"))).isEmpty());
    EXPECT_EQ(Rows(Qsl.LoadQslManagers()), (QStringList{S("A1A|W1MGR|2000-01-01"), S("O'K1Q|OK1MGR|2020-01-01"),
                                                        S("O'K1Q|OK2MGR|2024-01-01"), S("O'K1Q|OK3MGR|2025-01-01")}));
}

// The TEST_P cases take their engine as a parameter and do not run until the suite is
// instantiated, which has to follow the fixture's definition.
HAVRIK_BOTH_ENGINES(SqlQslTest);

} // namespace
