#include "core/DefaultBands.h"
#include "data/LogSchema.h"
#include "data/ScriptLines.h"
#include "data/SqlCursor.h"
#include "platform/db/SQLScript.h"
#include "tests/data/EngineConnection.h"

#include <map>
#include <ostream>
#include <vector>

// Stands outside the unnamed namespace because GoogleTest finds PrintTo through the namespace of
// the argument type, and QString lives in the global one. Inside, the overload would not be found
// and failures would print in a far less readable form.
inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}
inline void PrintTo(const QStringList &L, std::ostream *Os)
{
    *Os << '{' << L.join("|").toStdString() << '}';
}

namespace {

// ---------------------------------------------------------------------------
// The expected layout, written down from the storage format. Types as the
// format writes them; "identity" is the integer key column; Default is the
// SQL text of the default (nullptr: none).

constexpr bool NN = true;

// Filled by position, so the order of the members is part of the notation: {"port", "INT", "7000"}
// is a nullable column with a default, and a column that is NOT NULL without a default has to
// write nullptr in between.
struct TCol
{
    // A QString and not a literal, because the club and zipcode tables put their key names
    // together at run time.
    QString Name;
    const char *Type;
    // A null pointer means no default at all, while "''" is the SQL text of an empty string as
    // default. The two must stay apart, since ColumnLine writes a default for the second and none
    // for the first.
    const char *Default = nullptr;
    bool NotNull = false;
};

// MySql marks an index that ExpectedLines leaves out on SQLite. An unmarked index is expected on
// both engines.
enum class TOn { Both, MySql };

// {"band"} alone stands for an index band over the column band. The name is the short one;
// ExpectedLines passes it through QualifiedIndexNameFor, as SQLite index names carry the table
// name, such as club4_club_nr.
struct TIdx
{
    const char *Name;
    const char *Columns = nullptr; // the column of the name when not given
    TOn On = TOn::Both;
};

struct TTable
{
    QString Name;
    // On the server this decides between havrik_common and havrik001. SQLite keeps both groups in
    // one file, where the flag affects just the name of the table.
    bool Common;
    std::vector<TCol> Columns;
    std::vector<TIdx> Indexes;
};

// db_version appears twice on purpose, once for the common database and once for the log. In the
// single SQLite file the common one is called common_db_version, so the two do not collide. The
// order of the columns counts in the comparison; the order of tables and indexes does not, as
// those are sorted before they are compared.
std::vector<TTable> ExpectedTables()
{
    const char *E = "''";
    std::vector<TTable> t = {
        {"bands", true,
         {{"id_bands", "identity"}, {"band", "VARCHAR(10)", E}, {"b_begin", "NUMERIC(10,4)"},
          {"b_end", "NUMERIC(10,4)"}, {"cw", "NUMERIC(10,4)"}, {"rtty", "NUMERIC(10,4)"}, {"ssb", "NUMERIC(10,4)"},
          {"rx_offset", "numeric(10,4)", "0"}, {"tx_offset", "numeric(10,4)", "0"}},
         {{"band"}}},
        // dxcpass is 255 wide so the protected form of the password fits.
        {"dxclusters", true,
         {{"id_dxclusters", "identity"}, {"description", "VARCHAR(100)", E}, {"address", "VARCHAR(100)", E},
          {"port", "VARCHAR(10)", E}, {"dxcuser", "VARCHAR(12)", E}, {"dxcpass", "VARCHAR(255)", E}},
         {{"description"}}},
        {"rbn_sources", true,
         {{"id_rbn_sources", "identity"}, {"description", "VARCHAR(100)", E}, {"address", "VARCHAR(100)", E},
          {"port", "INT", "7000"}, {"username", "VARCHAR(20)", E}},
         {}},
        {"iota_list", true,
         {{"id_iota_list", "identity"}, {"iota_nr", "VARCHAR(6)", E}, {"island_name", "VARCHAR(250)", E},
          {"dxcc_ref", "VARCHAR(15)", E}, {"pref", "VARCHAR(15)", E}},
         {{"iota_nr"}, {"pref"}}},
        {"dxcc_ref", true,
         {{"id_dxcc_ref", "identity"}, {"pref", "VARCHAR(20)", nullptr, NN}, {"name", "VARCHAR(100)", nullptr, NN},
          {"cont", "VARCHAR(6)", nullptr, NN}, {"utc", "VARCHAR(12)", nullptr, NN},
          {"lat", "VARCHAR(10)", nullptr, NN}, {"longit", "VARCHAR(10)", nullptr, NN},
          {"itu", "VARCHAR(20)", nullptr, NN}, {"waz", "VARCHAR(20)", nullptr, NN}, {"adif", "SMALLINT", "0", NN},
          {"deleted", "SMALLINT", "0", NN}},
         {{"pref"}, {"adif"}}},
        {"qslmgr", true,
         {{"id_qslmgr", "identity"}, {"callsign", "VARCHAR(20)"}, {"qsl_via", "VARCHAR(20)"}, {"fromdate", "DATE"}},
         {{"callsign"}, {"fromdate"}}},
        {"log_list", true,
         {{"id_log_list", "identity"}, {"log_nr", "SMALLINT", nullptr, NN}, {"log_name", "VARCHAR(50)", E},
          {"auto_open", "SMALLINT", "0", NN}},
         {{"log_nr"}}},
        {"db_version", true, {{"nr", "SMALLINT", nullptr, NN}}, {}},

        {"havrik_main", false,
         {{"id_havrik_main", "identity"}, {"qsodate", "DATE", nullptr, NN}, {"time_on", "VARCHAR(5)", nullptr, NN},
          {"time_off", "VARCHAR(5)", E}, {"callsign", "VARCHAR(20)", nullptr, NN},
          {"freq", "NUMERIC(10,4)", nullptr, NN}, {"mode", "VARCHAR(12)", nullptr, NN}, {"rst_s", "VARCHAR(20)", E},
          {"rst_r", "VARCHAR(20)", E}, {"name", "VARCHAR(40)", E}, {"qth", "VARCHAR(60)", E},
          {"qsl_s", "VARCHAR(4)", E}, {"qsl_r", "VARCHAR(3)", E}, {"qsl_via", "VARCHAR(30)", E},
          {"iota", "VARCHAR(6)", E}, {"pwr", "VARCHAR(10)", E}, {"itu", "INT", "0"}, {"waz", "INT", "0"},
          {"loc", "VARCHAR(10)", E}, {"my_loc", "VARCHAR(10)", E}, {"county", "VARCHAR(30)", E},
          {"award", "VARCHAR(50)", E}, {"remarks", "VARCHAR(200)", E}, {"adif", "INTEGER", "0"},
          {"band", "VARCHAR(6)", E}, {"qso_dxcc", "INT", "0"}, {"profile", "INT", "0"}, {"idcall", "VARCHAR(20)", E},
          {"state", "VARCHAR(4)", E}, {"lotw_qslsdate", "DATE"}, {"lotw_qslrdate", "DATE"},
          {"lotw_qsls", "VARCHAR(3)", E, NN}, {"lotw_qslr", "VARCHAR(3)", E, NN}, {"cont", "VARCHAR(3)", E},
          {"qsls_date", "VARCHAR(10)"}, {"qslr_date", "VARCHAR(10)"}, {"club_nr1", "VARCHAR(100)", E},
          {"club_nr2", "VARCHAR(100)", E}, {"club_nr3", "VARCHAR(100)", E}, {"club_nr4", "VARCHAR(100)", E},
          {"club_nr5", "VARCHAR(100)", E}, {"eqsl_qsl_sent", "varchar(1)", E, NN}, {"eqsl_qslsdate", "date"},
          {"eqsl_qsl_rcvd", "varchar(1)", E, NN}, {"eqsl_qslrdate", "date"}, {"rxfreq", "NUMERIC(10,4)"},
          {"satellite", "VARCHAR(30)", E}, {"prop_mode", "VARCHAR(30)", E}, {"contestname", "VARCHAR(40)"},
          {"stx", "VARCHAR(6)"}, {"srx", "VARCHAR(6)"}, {"stx_string", "VARCHAR(50)"}, {"srx_string", "VARCHAR(50)"},
          {"dok", "VARCHAR(12)"}, {"operator", "varchar(20)"}},
         {{"main_index", "qsodate DESC,time_on DESC"},
          {"callsign"},
          {"name"},
          {"qth"},
          {"adif"},
          {"idcall"},
          {"band"},
          {"club_nr1"},
          {"club_nr2"},
          {"club_nr3"},
          {"club_nr4"},
          {"club_nr5"},
          {"callsign_qsodate_band", "callsign,qsodate,band"},
          {"adif_band_mode", "adif,band,mode"},
          {"contestname"},
          {"adif_qsl_r", "adif,qsl_r"},
          {"adif_lotw_qslr", "adif,lotw_qslr"},
          {"adif_eqsl_qsl_rcvd", "adif,eqsl_qsl_rcvd"}}},
        {"notes", false,
         {{"id_notes", "identity"}, {"callsign", "VARCHAR(20)", E}, {"longremarks", "VARCHAR(256)", E}},
         {{"callsign"}}},
        {"profiles", false,
         {{"id_profiles", "identity"}, {"nr", "INT", nullptr, NN}, {"locator", "VARCHAR(6)", E},
          {"qth", "VARCHAR(250)", E}, {"rig", "VARCHAR(250)", E}, {"remarks", "VARCHAR(250)", E},
          {"visible", "INT", "1"}},
         {{"nr"}}},
        {"long_note", false, {{"id_long_note", "identity"}, {"note", "LONGTEXT"}}, {}},
        {"version", false, {{"major", "INTEGER", "0"}, {"minor", "INTEGER", "9"}, {"releas", "INTEGER", "4"}}, {}},
        {"havrik_config", false, {{"id_havrik__config", "identity"}, {"config_file", "LONGTEXT"}}, {}},
        {"dxcc_id", false,
         {{"id_dxcc", "identity"}, {"adif", "INT", "0"}, {"dxcc_ref", "VARCHAR(16)", nullptr, NN},
          {"country", "VARCHAR(100)", nullptr, NN}},
         {{"adif"}}},
        {"db_version", false, {{"nr", "SMALLINT", nullptr, NN}}, {}},
        {"log_changes", false,
         {{"id", "identity"}, {"id_havrik_main", "int(11)"}, {"cmd", "varchar(20)", nullptr, NN},
          {"qsodate", "date"}, {"time_on", "varchar(5)"}, {"callsign", "varchar(20)"}, {"mode", "varchar(12)"},
          {"band", "varchar(6)"}, {"freq", "numeric(10,4)"}, {"old_qsodate", "date"}, {"old_time_on", "varchar(5)"},
          {"old_callsign", "varchar(20)"}, {"old_mode", "varchar(12)"}, {"old_band", "varchar(6)"},
          {"old_freq", "numeric(10,4)"}, {"upddeleted", "int(1)", "1"}},
         {{"id_havrik_main"}}},
        // InnoDB keeps an index for the foreign key by itself.
        {"upload_status", false,
         {{"id", "identity"}, {"logname", "varchar(30)", nullptr, NN}, {"id_log_changes", "int(11)"}},
         {{"id_log_changes", nullptr, TOn::MySql}}},
        {"call_alert", false,
         {{"id", "identity"}, {"callsign", "varchar(20)", nullptr, NN}, {"band", "varchar(6)"},
          {"mode", "varchar(12)"}},
         {{"id", nullptr, TOn::MySql}, {"callsign"}}},
        {"freqmem", false,
         {{"id", "identity"}, {"freq", "numeric(10,4)", nullptr, NN}, {"mode", "varchar(12)", nullptr, NN},
          {"bandwidth", "int", nullptr, NN}, {"info", "varchar(25)"}},
         {}},
    };
    // Five tables of one shape that differ in their number: the first is club1 with the key
    // id_club1. Index names repeat between them and become distinct on SQLite through the table
    // name.
    for (int i = 1; i <= 5; ++i) {
        const QString n = QStringLiteral("club%1").arg(i);
        t.push_back({n, false,
                     {{"id_" + n, "identity"}, {"club_nr", "VARCHAR(100)", E},
                      {"clubcall", "VARCHAR(100)", E}, {"fromdate", "DATE"}, {"todate", "DATE"}},
                     {{"club_nr"}, {"fromdate"}, {"todate"}, {"clubcall"}}});
    }
    // Adds zipcode1 to zipcode3 in the same way, with an index on zip but none on county.
    for (int i = 1; i <= 3; ++i) {
        const QString n = QStringLiteral("zipcode%1").arg(i);
        t.push_back({n, false,
                     {{"id_" + n, "identity"}, {"zip", "VARCHAR(20)", E},
                      {"county", "VARCHAR(100)", E}},
                     {{"zip"}}});
    }
    return t;
}

// Kept apart from ExpectedTables because a new log must not contain this table; it is temporary
// and made on demand. The object is static, so the returned reference stays valid after the call.
const TTable &ExpectedQslExport()
{
    const char *E = "''";
    static const TTable t = {
        "qslexport", false,
        {{"id_qslexport", "identity"}, {"idcall", "VARCHAR(20)", E}, {"id_havrik_main", "INT", nullptr, NN},
         {"dxcc", "VARCHAR(20)", E}, {"qsodate", "DATE", nullptr, NN}, {"time_on", "VARCHAR(5)", nullptr, NN},
         {"time_off", "VARCHAR(5)", E}, {"callsign", "VARCHAR(20)", nullptr, NN},
         {"freq", "NUMERIC(10,4)", nullptr, NN}, {"mode", "VARCHAR(12)", nullptr, NN}, {"rst_s", "VARCHAR(20)", E},
         {"rst_r", "VARCHAR(20)", E}, {"name", "VARCHAR(40)", E}, {"qth", "VARCHAR(60)", E},
         {"qsl_s", "VARCHAR(4)", E}, {"qsl_r", "VARCHAR(3)", E}, {"qsl_via", "VARCHAR(30)", E},
         {"iota", "VARCHAR(6)", E}, {"pwr", "VARCHAR(10)", E}, {"loc", "VARCHAR(10)", E},
         {"my_loc", "VARCHAR(10)", E}, {"award", "VARCHAR(50)", E}, {"remarks", "VARCHAR(200)", E},
         {"band", "VARCHAR(6)", E}, {"qslmsg", "VARCHAR(20)", E}, {"prop_mode", "VARCHAR(30)", E},
         {"satellite", "VARCHAR(30)", E}, {"contestname", "VARCHAR(40)", E}, {"stx", "VARCHAR(6)", E},
         {"stx_string", "VARCHAR(50)", E}, {"srx", "VARCHAR(6)", E}, {"srx_string", "VARCHAR(50)", E}},
        {{"idcall"}, {"dxcc"}}};
    return t;
}

const char *const cViewNames[] = {"view_havrik_main_by_qsodate", "view_havrik_main_by_qsodate_asc",
                                  "view_havrik_main_by_callsign"};

// Compared as one string with the column names joined in view order, so a moved column fails just
// like a missing one.
const char *const cViewColumns =
    "id_havrik_main,qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r,name,qth,qsl_s,qsl_r,qsl_via,iota,"
    "pwr,itu,waz,loc,my_loc,county,award,remarks,band,dxcc_ref,qso_dxcc,profile,idcall,state,lotw_qslsdate,"
    "lotw_qslrdate,lotw_qsls,lotw_qslr,cont,qsls_date,qslr_date,club_nr1,club_nr2,club_nr3,club_nr4,club_nr5,"
    "eqsl_qsl_sent,eqsl_qslsdate,eqsl_qsl_rcvd,eqsl_qslrdate,qslr,country,rxfreq,satellite,prop_mode,srx,stx,"
    "srx_string,stx_string,contestname,dok,operator";

// ---------------------------------------------------------------------------
// Both sides are rendered into the same lines: "column type [default X]
// [NOT NULL]" (identity columns "column identity") and "index name(columns)".

QString ExpectedType(int engine, const QString &type)
{
    // The layout mixes VARCHAR and varchar. Lower case makes the spelling irrelevant and matches
    // what ActualLines reads, which asks SQLite for lower(type).
    const QString t = type.toLower();
    // SQLite keeps the declared type as it was written, so the layout's own text is expected back.
    // The exception is LONGTEXT, which the SQLite schema declares as TEXT.
    if (engine == cBackendSqlite)
        return t == QLatin1String("longtext") ? QStringLiteral("text") : t;
    // The server reports one name for INT and INTEGER and adds a display width, so both are
    // expected as int(11).
    if (t == QLatin1String("int") || t == QLatin1String("integer"))
        return QStringLiteral("int(11)");
    if (t == QLatin1String("smallint"))
        return QStringLiteral("smallint(6)");
    // The server calls this type decimal. Dropping the seven letters of "numeric" keeps the
    // bracket: numeric(10,4) becomes decimal(10,4).
    if (t.startsWith(QLatin1String("numeric(")))
        return QStringLiteral("decimal") + t.mid(7);
    return t;
}

QString ExpectedDefault(int engine, const QString &type, const QString &def)
{
    // MariaDB writes a decimal default with the column's scale.
    if (engine == cBackendMySql && type.startsWith(QLatin1String("numeric("), Qt::CaseInsensitive))
        return QString::number(def.toDouble(), 'f', 4);
    // SQLite gives the default back as written, so rx_offset is expected with 0 there and with
    // 0.0000 on the server. The fixed four decimals fit because the numeric columns of the layout
    // are declared (10,4).
    return def;
}

// Both sides go through this function, so the wording cannot differ between them. For example, the
// name port with type int(11) and default 7000 gives "port int(11) default 7000". An empty def
// means no default; an empty-string default arrives as two quotes and is therefore written out.
QString ColumnLine(const QString &name, const QString &type, const QString &def, bool notNull)
{
    QString r = name + QLatin1Char(' ') + type;
    // Key columns stop here. The engines report nullability and defaults of an automatic key
    // differently, and those details are not part of the layout.
    if (type == QLatin1String("identity"))
        return r;
    if (!def.isEmpty())
        r += QStringLiteral(" default ") + def;
    if (notNull)
        r += QStringLiteral(" NOT NULL");
    return r;
}

// Columns keep their order, since the storage format fixes it, and the index lines follow as a
// sorted block. The type is passed to ExpectedDefault in the layout's spelling, because that
// function looks for "numeric(" and would not recognise the translated "decimal(".
QStringList ExpectedLines(int engine, const TTable &t)
{
    QStringList r;
    for (const TCol &c : t.Columns) {
        const QString type = QLatin1String(c.Type);
        if (type == QLatin1String("identity"))
            r << ColumnLine(c.Name, type, QString(), false);
        else
            r << ColumnLine(c.Name, ExpectedType(engine, type),
                            c.Default ? ExpectedDefault(engine, type, QLatin1String(c.Default)) : QString(), c.NotNull);
    }
    QStringList idx;
    for (const TIdx &i : t.Indexes)
        if (i.On == TOn::Both || engine == cBackendMySql)
            idx << QStringLiteral("index ") + QualifiedIndexNameFor(engine, t.Name, QLatin1String(i.Name)) +
                       QLatin1Char('(') + QLatin1String(i.Columns ? i.Columns : i.Name) + QLatin1Char(')');
    // The engines list indexes in an order of their own. Sorting here and in ActualLines takes
    // that order out of the comparison.
    idx.sort();
    return r + idx;
}

// Runs once per engine, with the engine number as the test parameter and Con as the connection
// under test. The helpers hide the difference between the SQLite file and the two server
// databases. Rows are handled as text with the fields joined by '|' and NULL shown as '~', which
// is why the code below splits on '|' and tests for '~'.
class LogSchemaTest : public TEngineTest
{
protected:
    // Runs statements without parameter parsing, in one transaction.
    void Exec(const QStringList &statements) { ExecStatements(Con.get(), statements); }
    void Exec(const QString &statement) { Exec(QStringList{statement}); }

    // A new log: the SQLite base schema in the test file, or havrik_common
    // and havrik001 from the scripts, with havrik001 the default database.
    void BuildLog()
    {
        if (IsSqlite()) {
            // The entry proves that the builder empties the list before filling it. Were it kept,
            // Exec would send "left over" as SQL and the test would fail.
            QStringList list{QStringLiteral("left over")};
            CreateSqliteBaseSchema(list);
            Exec(list);
            return;
        }
        // Server databases outlive a test, so whatever an earlier run left is dropped first. IF
        // EXISTS covers the very first run.
        Con->ExecuteDirect(QStringLiteral("DROP DATABASE IF EXISTS havrik_common"));
        Con->ExecuteDirect(QStringLiteral("DROP DATABASE IF EXISTS havrik001"));
        TSQLTransaction t;
        t.SetDatabase(Con.get());
        TSQLScript script;
        script.SetDatabase(Con.get());
        script.SetTransaction(&t);
        script.SetScript(ScCommonScript());
        script.Execute();
        t.Commit();
        Con->ExecuteDirect(QStringLiteral(
            "CREATE DATABASE havrik001 DEFAULT CHARACTER SET = utf8mb4 DEFAULT COLLATE = utf8mb4_bin"));
        // The tests name the log's tables without a database, so the connection must have
        // havrik001 as its default from here on.
        Con->ExecuteDirect(QStringLiteral("use havrik001"));
        ExecuteScriptLines(Con.get(), &t, ScLogScript());
        t.Commit();
        // The views come last because the server refuses to create a view on tables that do not
        // exist yet.
        ExecuteScriptLines(Con.get(), &t, ScViewsScript());
        t.Commit();
    }

    QString Schema(bool common) const
    {
        return common ? QStringLiteral("havrik_common") : QStringLiteral("havrik001");
    }

    // Table and view names of one database (SQLite: the file).
    QStringList TableNames(const QString &type, bool common)
    {
        // The type is a word of sqlite_master: table, view or trigger. For the server, view
        // becomes VIEW and any other word BASE TABLE, so triggers are asked for this way on SQLite
        // alone. Names starting with sqlite_ are left out, as SQLite itself adds sqlite_sequence
        // once a table uses AUTOINCREMENT. On SQLite the common flag has no effect.
        QStringList r = IsSqlite()
                            ? Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = '%1' AND name NOT LIKE "
                                                  "'sqlite_%'")
                                       .arg(type))
                            : Rows(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                                  "table_schema = '%1' AND table_type = '%2'")
                                       .arg(Schema(common), type == QLatin1String("view") ? QStringLiteral("VIEW")
                                                                                   : QStringLiteral("BASE TABLE")));
        r.sort();
        return r;
    }

    // Reads one table back in the form that ExpectedLines writes: columns in table order, then
    // sorted index lines. With temporary set, the table is looked up where the connection keeps
    // its temporary tables. A table that SQLite does not know gives an empty list, which then
    // differs from the expected lines.
    QStringList ActualLines(const QString &table, bool common, bool temporary = false)
    {
        QStringList r;
        if (IsSqlite()) {
            const QString schema = temporary ? QStringLiteral("temp") : QStringLiteral("main");
            const bool autoinc = Rows(QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE name = '%2'")
                                          .arg(schema, table))
                                     .value(0)
                                     .contains(QLatin1String("AUTOINCREMENT"));
            // coalesce turns a missing default into an empty field, while a default of empty text
            // arrives as two quotes, so ColumnLine can tell them apart. The column notnull needs
            // its quotes because NOTNULL is a keyword in SQLite.
            for (const QString &row : Rows(QStringLiteral("SELECT name, lower(type), coalesce(dflt_value, ''), "
                                                          "\"notnull\", pk FROM pragma_table_info('%1', '%2') "
                                                          "ORDER BY cid")
                                               .arg(table, schema))) {
                const QStringList f = row.split(QLatin1Char('|'));
                // The key counts as identity when it is the first primary key column, is declared
                // INTEGER and the table has AUTOINCREMENT. If one of these is missing, the plain
                // type is written and the comparison fails.
                const bool identity = f[4] == QLatin1String("1") && f[1] == QLatin1String("integer") && autoinc;
                r << ColumnLine(f[0], identity ? QStringLiteral("identity") : f[1], f[2], f[3] == QLatin1String("1"));
            }
            QStringList idx;
            // An INTEGER PRIMARY KEY is the rowid itself and has no index of its own, so no
            // primary key entry has to be filtered out as on the server.
            for (const QString &name : Rows(QStringLiteral("SELECT name FROM pragma_index_list('%1', '%2')")
                                                .arg(table, schema))) {
                QStringList cols;
                for (const QString &c : Rows(QStringLiteral("SELECT name, \"desc\" FROM pragma_index_xinfo('%1', '%2') "
                                                            "WHERE key = 1 ORDER BY seqno")
                                                 .arg(name, schema))) {
                    const QStringList f = c.split(QLatin1Char('|'));
                    cols << f[0] + (f[1] == QLatin1String("1") ? QStringLiteral(" DESC") : QString());
                }
                idx << QStringLiteral("index ") + name + QLatin1Char('(') + cols.join(QLatin1Char(',')) +
                           QLatin1Char(')');
            }
            idx.sort();
            return r + idx;
        }
        // information_schema does not list temporary tables; SHOW does.
        const QString columnsSql =
            temporary ? QStringLiteral("SHOW COLUMNS FROM %1").arg(table)
                      : QStringLiteral("SELECT column_name, column_type, is_nullable, column_key, column_default, extra "
                                       "FROM information_schema.columns WHERE table_schema = '%1' AND table_name = "
                                       "'%2' ORDER BY ordinal_position")
                            .arg(Schema(common), table);
        // The SELECT above lists its fields in the order of SHOW COLUMNS: name, type, null, key,
        // default, extra. The positions used here therefore hold for both queries and must be kept
        // in step if either changes.
        for (const QString &row : Rows(columnsSql)) {
            const QStringList f = row.split(QLatin1Char('|'));
            const bool identity = f[3] == QLatin1String("PRI") && f[5].contains(QLatin1String("auto_increment"));
            // A missing default can arrive as a real NULL, shown as '~', or as the word NULL,
            // which MariaDB writes for nullable columns. Both count as no default.
            QString def = f[4] == QLatin1String("~") || f[4] == QLatin1String("NULL") ? QString() : f[4];
            if (temporary && f[4] == QLatin1String(""))
                def = QStringLiteral("''"); // SHOW writes text defaults unquoted
            r << ColumnLine(f[0], identity ? QStringLiteral("identity") : f[1], def, f[2] == QLatin1String("NO"));
        }
        const QString indexSql =
            temporary ? QStringLiteral("SHOW INDEX FROM %1").arg(table)
                      : QStringLiteral("SELECT table_name, non_unique, index_name, seq_in_index, column_name, collation "
                                       "FROM information_schema.statistics WHERE table_schema = '%1' AND table_name = "
                                       "'%2' ORDER BY index_name, seq_in_index")
                            .arg(Schema(common), table);
        // The server returns one row per indexed column. Collecting by index name joins them
        // again: three rows for adif_band_mode become "adif,band,mode", in the order given by
        // seq_in_index.
        std::map<QString, QStringList> idx;
        for (const QString &row : Rows(indexSql)) {
            const QStringList f = row.split(QLatin1Char('|'));
            // The primary key is skipped because the identity column already stands for it. The
            // positions again follow SHOW INDEX, where the collation letter D marks a descending
            // column.
            if (f[2] != QLatin1String("PRIMARY"))
                idx[f[2]] << f[4] + (f[5] == QLatin1String("D") ? QStringLiteral(" DESC") : QString());
        }
        QStringList lines;
        for (const auto &[name, cols] : idx)
            lines << QStringLiteral("index ") + name + QLatin1Char('(') + cols.join(QLatin1Char(',')) + QLatin1Char(')');
        lines.sort();
        return r + lines;
    }

    QStringList Triggers()
    {
        QStringList r = IsSqlite() ? TableNames(QStringLiteral("trigger"), false)
                                   : Rows(QStringLiteral("SELECT trigger_name FROM information_schema.triggers WHERE "
                                                         "trigger_schema = 'havrik001'"));
        r.sort();
        return r;
    }

    QStringList ViewColumns(const QString &view)
    {
        return IsSqlite() ? Rows(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(view))
                          : Rows(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                "table_schema = 'havrik001' AND table_name = '%1' ORDER BY "
                                                "ordinal_position")
                                     .arg(view));
    }

    // The argument is raw SQL for the ten columns in the order listed, so texts bring their own
    // quotes and NULL can be passed as a word. The last three values are the paper, LoTW and eQSL
    // flags that the view test relies on.
    void InsertQso(const char *values)
    {
        Exec(QStringLiteral("INSERT INTO havrik_main (callsign,qsodate,time_on,freq,mode,band,adif,qsl_r,lotw_qslr,"
                            "eqsl_qsl_rcvd) VALUES (%1)")
                 .arg(QLatin1String(values)));
    }
};

// ---------------------------------------------------------------------------

TEST_P(LogSchemaTest, NewLogHasExactlyTheLayout)
{
    BuildLog();
    const int engine = GetParam();
    // The key tells whether the names belong to the common database.
    std::map<bool, QStringList> expectedNames;
    for (const TTable &t : ExpectedTables()) {
        // CommonTableNameFor may put the database in front. Taking the part after the last dot
        // turns havrik_common.bands into bands and leaves a name without a dot as it is.
        const QString name = t.Common ? CommonTableNameFor(engine, t.Name).section(QLatin1Char('.'), -1) : t.Name;
        // On SQLite each name goes under the key true, so the loop below runs once and compares
        // the whole file with the whole list. On the server it runs once per database.
        expectedNames[IsSqlite() || t.Common] << name;
        EXPECT_EQ(ActualLines(name, t.Common).join(QLatin1Char('\n')), ExpectedLines(engine, t).join(QLatin1Char('\n')))
            << "table " << qPrintable(name);
    }
    // The views live with the log; nothing else is in either database.
    for (auto &[common, names] : expectedNames) {
        names.sort();
        // Whole lists are compared, so a table that is in the database but not in the layout fails
        // as well as a missing one.
        EXPECT_EQ(TableNames(QStringLiteral("table"), common), names);
        if (!IsSqlite() && common) {
            EXPECT_EQ(TableNames(QStringLiteral("view"), common), QStringList());
        }
    }
    QStringList views(std::begin(cViewNames), std::end(cViewNames));
    views.sort();
    EXPECT_EQ(TableNames(QStringLiteral("view"), false), views);
    for (const char *v : cViewNames)
        EXPECT_EQ(ViewColumns(QLatin1String(v)).join(QLatin1Char(',')), QLatin1String(cViewColumns)) << v;
    EXPECT_EQ(Triggers(), QStringList()) << "a new log has no triggers";

    // One row with an empty text is expected. No row at all would give an empty list, and a NULL
    // would show as '~'.
    EXPECT_EQ(Rows(QStringLiteral("SELECT config_file FROM havrik_config")), QStringList{QString()});
    if (IsSqlite()) {
        // Clearing empties every per-log table; the rest is kept.
        QStringList all;
        // The cleared tables, the reference tables and the five named below must together be
        // exactly the tables of the file. A table added to the schema without deciding whether a
        // clear empties it fails here, and so does one that stands in two of the groups.
        for (const QLatin1String n : SqliteClearTableNames)
            all << n;
        for (const QLatin1String n : ReferenceTableNames)
            all << n;
        // Call alerts and frequency memories survive a clear, as on MySQL.
        all << QStringLiteral("log_list") << QStringLiteral("common_db_version") << QStringLiteral("db_version")
            << QStringLiteral("call_alert") << QStringLiteral("freqmem");
        all.sort();
        EXPECT_EQ(all, TableNames(QStringLiteral("table"), false));
        QStringList clear;
        for (const QLatin1String n : SqliteClearTableNames)
            clear << QStringLiteral("DELETE FROM ") + n;
        // Runs the deletes against the real schema, so a name in the clear list that cannot be
        // deleted from is noticed.
        Exec(clear);
    }
}

TEST_P(LogSchemaTest, ViewsJoinTheEntityAndRunTheFlagsTogether)
{
    BuildLog();
    // The one entity row has adif 230. The contacts with 230 find it; the one with 999 does not.
    Exec(QStringLiteral("INSERT INTO dxcc_id (adif,dxcc_ref,country) VALUES (230,'DL','Fed. Rep. of Germany')"));
    InsertQso("'DL1AA','2024-01-02','10:00',14.025,'CW','20M',230,'Q','L',''");
    // The last three values are run together into qslr: 'Q', 'L' and '' give "QL".
    InsertQso("'DL2BB','2024-01-02','11:00',7.01,'CW','40M',230,'','','E'");
    InsertQso("'AA1ZZ','2024-01-03','09:00',3.5,'CW','80M',230,NULL,'L','E'");
    // This contact has the latest date and would head the descending view, so its absence from the
    // expected rows is easy to see if the join ever changes.
    InsertQso("'K1XX','2024-01-04','08:00',14.0,'CW','20M',999,'Q','L','E'"); // no dxcc_id row

    // AA1ZZ shows '~' although two of its flags are set, because a NULL in one part makes the
    // joined text NULL. DL1AA and DL2BB share a date, so their order in the two date views depends
    // on time_on: 11:00 comes before 10:00 in the descending one.
    const struct
    {
        const char *View;
        QStringList Rows;
    } cases[] = {
        {"view_havrik_main_by_qsodate", {"AA1ZZ|~|DL", "DL2BB|E|DL", "DL1AA|QL|DL"}},
        {"view_havrik_main_by_qsodate_asc", {"DL1AA|QL|DL", "DL2BB|E|DL", "AA1ZZ|~|DL"}},
        {"view_havrik_main_by_callsign", {"AA1ZZ|~|DL", "DL1AA|QL|DL", "DL2BB|E|DL"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Rows(QStringLiteral("SELECT callsign, qslr, dxcc_ref FROM %1").arg(QLatin1String(c.View))), c.Rows)
            << c.View;
    EXPECT_EQ(Scalar(QStringLiteral("SELECT country FROM view_havrik_main_by_callsign WHERE callsign = 'DL1AA'")),
              QStringLiteral("Fed. Rep. of Germany"));
    // Four contacts are stored and three are shown, so it is the join of the views that drops K1XX
    // and not the insert.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM havrik_main")), QStringLiteral("4"));
}

TEST_P(LogSchemaTest, TriggersJournalInsertUpdateAndDelete)
{
    BuildLog();
    if (IsSqlite()) {
        QStringList list{QStringLiteral("left over")};
        CreateSqliteTriggers(list);
        // Three statements, one per trigger, also mean that the entry put in beforehand is gone.
        ASSERT_EQ(list.size(), 3);
        Exec(list);
    } else {
        TSQLTransaction t;
        t.SetDatabase(Con.get());
        ExecuteScriptLines(Con.get(), &t, ScOnlineLogTriggersScript());
        t.Commit();
    }
    EXPECT_EQ(Triggers(), (QStringList{"havrik_main_ai", "havrik_main_bd", "havrik_main_bu"}));

    InsertQso("'DL1AA','2024-01-02','10:00',14.025,'CW','20M',230,'','',''");
    // Read back and not assumed to be 1, so the expected journal rows hold whatever number the
    // engine gives out.
    const QString id = Scalar(QStringLiteral("SELECT id_havrik_main FROM havrik_main"));
    // Callsign, frequency and band change while date, time and mode stay. The journal must still
    // carry old and new values for the unchanged fields too. There is one contact, so neither
    // statement needs a condition.
    Exec(QStringLiteral("UPDATE havrik_main SET callsign = 'DL1AB', freq = 7.01, band = '40M'"));
    Exec(QStringLiteral("DELETE FROM havrik_main"));

    const QString cols = QStringLiteral(
        "cmd,id_havrik_main,qsodate,time_on,callsign,mode,band,freq,old_qsodate,old_time_on,old_callsign,old_mode,"
        "old_band,old_freq,upddeleted");
    // Ordering by the journal's own key gives the entries in the order in which the triggers wrote
    // them.
    QStringList rows = Rows(QStringLiteral("SELECT %1 FROM log_changes ORDER BY id").arg(cols));
    // Numbers come back in each engine's own form; compare them as numbers.
    for (QString &r : rows)
        r.replace(QStringLiteral("14.0250"), QStringLiteral("14.025")).replace(QStringLiteral("7.0100"), QStringLiteral("7.01"));
    const QString i = id;
    // An insert fills the new fields, a delete the old ones and an update both; the unused side
    // stays NULL. The delete shows DL1AB on 40M, the state after the update. The final 1 is the
    // column default of upddeleted, which the insert trigger does not set.
    EXPECT_EQ(rows, (QStringList{
                        "INSERT|" + i + "|2024-01-02|10:00|DL1AA|CW|20M|14.025|~|~|~|~|~|~|1",
                        "UPDATE|" + i + "|2024-01-02|10:00|DL1AB|CW|40M|7.01|2024-01-02|10:00|DL1AA|CW|20M|14.025|1",
                        "DELETE|" + i + "|~|~|~|~|~|~|2024-01-02|10:00|DL1AB|CW|40M|7.01|1",
                    }));
}

TEST_P(LogSchemaTest, QslExportTableIsTemporaryAndCanBeMadeTwice)
{
    BuildLog();
    // The second round runs on the same connection while the table from the first is still there.
    // Creating it again must not fail, as a user may export more than once in a session.
    for (int round = 0; round < 2; ++round) {
        if (IsSqlite()) {
            QStringList list{QStringLiteral("left over")};
            CreateQslExportTable(list);
            ASSERT_EQ(list.size(), 3);
            Exec(list);
        } else {
            TSQLTransaction t;
            t.SetDatabase(Con.get());
            ExecuteScriptLines(Con.get(), &t, ScQslExportScript());
            t.Commit();
        }
    }
    // The last argument sends the lookup to the temporary schema on SQLite and to the SHOW
    // commands on the server.
    EXPECT_EQ(ActualLines(QStringLiteral("qslexport"), false, true).join(QLatin1Char('\n')),
              ExpectedLines(GetParam(), ExpectedQslExport()).join(QLatin1Char('\n')));
    // The export table must not turn up among the permanent tables, where it would remain in the
    // log.
    EXPECT_FALSE(TableNames(QStringLiteral("table"), false).contains(QStringLiteral("qslexport")));
    // Another connection does not see it.
    auto other = NewConnection();
    other->Open();
    // The new connection has no default database yet. Without this the query would fail for that
    // reason, and the expected exception would prove nothing about the table.
    if (!IsSqlite())
        other->ExecuteDirect(QStringLiteral("use havrik001"));
    EXPECT_THROW(other->ExecuteDirect(QStringLiteral("SELECT count(*) FROM qslexport")), EDatabaseError);
}

// TEST_P bodies do not run until the suite is instantiated with parameter values, so without this
// line the tests above would not be carried out.
HAVRIK_BOTH_ENGINES(LogSchemaTest);

// ---------------------------------------------------------------------------

TEST(LogSchemaScriptLines, ALineWithASemicolonEndsTheStatement)
{
    // A statement keeps its semicolon and its inner line breaks, and a comment line stays with the
    // statement it precedes. The second case also shows that a carriage return at the line end is
    // dropped.
    const struct
    {
        const char *Script;
        QStringList Statements;
    } cases[] = {
        {"CREATE TABLE a (\n  x INT\n);\nSELECT 1;\n", {"CREATE TABLE a (\n  x INT\n);", "SELECT 1;"}},
        {"-- note\nSELECT 1;\r\nSELECT 2;", {"-- note\nSELECT 1;", "SELECT 2;"}},
        {"SELECT 1;\nSELECT 2", {"SELECT 1;"}}, // text without ";" never runs
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptLineStatements(QLatin1String(c.Script)), c.Statements) << c.Script;
    // The scripts keep each statement end on a line of its own.
    for (const QString &script : {ScLogScript(), ScViewsScript(), ScQslExportScript(), ScOnlineLogTriggersScript()})
        for (const QString &line : script.split(QLatin1Char('\n')))
            EXPECT_LE(line.count(QLatin1Char(';')), 1) << qPrintable(line);
}

TEST(LogSchemaBuilders, FixedTextsAndConstants)
{
    QStringList list{QStringLiteral("left over")};
    // The first number goes to the log's table and the second to the common one. The expected
    // texts spell out 21 and 9, so raising either constant fails here until the test is changed
    // with it. The entry put in beforehand must be gone.
    InsertDbVersionSql(list, cDB_MAIN_VER, CommonSchemaVersion);
    EXPECT_EQ(list, (QStringList{"INSERT INTO db_version (nr) VALUES (21)",
                                 "INSERT INTO common_db_version (nr) VALUES (9)"}));
    list.clear();
    // Index names share one namespace across an SQLite database, so each carries its table name. A
    // bare fromdate could exist just once, while several club tables need it.
    SqliteClubTableSql(list, QStringLiteral("club4"));
    EXPECT_EQ(list, (QStringList{
                        "CREATE TABLE club4 ( id_club4 INTEGER PRIMARY KEY AUTOINCREMENT, club_nr VARCHAR(100) DEFAULT "
                        "'', clubcall VARCHAR(100) DEFAULT '', fromdate DATE, todate DATE)",
                        "CREATE INDEX club4_club_nr ON club4(club_nr)", "CREATE INDEX club4_fromdate ON club4(fromdate)",
                        "CREATE INDEX club4_todate ON club4(todate)", "CREATE INDEX club4_clubcall ON club4(clubcall)"}));
    // Unlike the builders that start afresh, this one appends: the "x" has to stay in front of the
    // new statements, so a caller can collect several tables in one list.
    list = QStringList{QStringLiteral("x")};
    SqliteZipTableSql(list, QStringLiteral("zipcode2"));
    EXPECT_EQ(list, (QStringList{"x",
                                 "CREATE TABLE zipcode2 ( id_zipcode2 INTEGER PRIMARY KEY AUTOINCREMENT, zip VARCHAR(20) "
                                 "DEFAULT '', county VARCHAR(100) DEFAULT '')",
                                 "CREATE INDEX zipcode2_zip ON zipcode2(zip)"}));
    // The list still holds the zipcode statements. Finding a trigger at position 0 shows that this
    // builder replaces the contents and does not append.
    CreateSqliteTriggers(list);
    EXPECT_EQ(list.value(0),
              QStringLiteral("CREATE TRIGGER havrik_main_ai AFTER INSERT ON havrik_main FOR EACH ROW BEGIN insert into "
                             "log_changes(id_havrik_main,cmd,qsodate,time_on,callsign,mode,freq,band) values "
                             "(NEW.id_havrik_main,'INSERT',NEW.qsodate,NEW.time_on,NEW.callsign,NEW.mode,NEW.freq,"
                             "NEW.band); END"));
    // The only SQLite step is the common one to 9, the band edges; every
    // other version gives an empty list.
    list = QStringList{QStringLiteral("x")};
    SqliteCommonUpgradeSql(list, 9);
    // One UPDATE per widened band and nothing else, so the "x" has been removed here too.
    EXPECT_EQ(list.size(), qsizetype(WidenedBandEdges.size()));
    // The condition names the old edges as well as the band. A row still at 50 to 52 moves to 54,
    // while one whose edges the user has changed no longer matches and keeps them.
    EXPECT_EQ(list.value(2), QStringLiteral("UPDATE bands SET b_begin = 50, b_end = 54 WHERE band = '6M' AND b_begin = 50 "
                                            "AND b_end = 52"));
    // The versions lie below the step to 9, directly on both sides of it, and at and past the
    // current log version. An empty result requires the "x" to be removed even when there is
    // nothing to do, so old statements cannot run again by accident.
    for (int v : {2, 8, 10, cDB_MAIN_VER, cDB_MAIN_VER + 1}) {
        list = QStringList{QStringLiteral("x")};
        SqliteLogUpgradeSql(list, v);
        EXPECT_TRUE(list.isEmpty()) << v;
        list = QStringList{QStringLiteral("x")};
        SqliteCommonUpgradeSql(list, v);
        EXPECT_TRUE(list.isEmpty()) << v;
    }
}

} // namespace
