/*
 * Describes the tables, views and triggers of a log once, as data, and writes them out as SQL for
 * two engines. The definitions are built at first use and kept for the life of the program; one
 * pair of functions turns a definition into a CREATE TABLE for SQLite or MySQL. The MySQL side
 * returns whole scripts as one string, the SQLite side fills a list with one statement per entry.
 * Nothing here runs SQL: callers do, and they must create tables before the views, triggers and
 * version rows that use them. Some SQLite builders clear the list they get and others append to
 * it, so mind which kind is called on a shared list.
 */
#include "data/LogSchema.h"

#include "core/DefaultBands.h"
#include "data/DatabaseBackend.h"
#include "data/SqlCursor.h"

#include <vector>

namespace {

// How a table's first column is declared on MySQL; SQLite always uses
// "INTEGER PRIMARY KEY AUTOINCREMENT".
enum class TIdentity { None, Int, IntNotNull };

// Both texts go into the statement unquoted and unchecked, so a declaration has to be valid on
// both engines. SQLite accepts forms such as int(11) because it reads just a type affinity from
// them. The pointers are kept, not the characters, so they must point to string literals.
struct TColumnDef
{
    const char *Name;
    const char *Decl; // the same text on both engines, except LONGTEXT (TEXT on SQLite)
};

// The short form {"callsign"} gives an index named callsign on the column callsign;
// {"adif_band_mode", "adif,band,mode"} gives one index over three columns in that order.
struct TIndexDef
{
    const char *Name;
    const char *Columns = nullptr; // the column of the name when not given
};

// IdName and Identity describe the same column and have to agree: the SQLite writer leaves the
// identity out when IdName is empty, the MySQL writer when Identity is None. Changing one alone
// makes the two engines differ.
struct TTableDef
{
    QString Name;
    QString IdName;
    TIdentity Identity = TIdentity::Int;
    // Without the identity column, which the writers put in front.
    std::vector<TColumnDef> Columns;
    std::vector<TIndexDef> Indexes;
    const char *Constraint = nullptr;  // table constraint, both engines
    // For instance a further index line; SqliteCreateTable does not look at this field or at
    // MySqlOptions.
    const char *MySqlExtra = nullptr;  // MySQL-only line inside CREATE TABLE
    const char *MySqlOptions = nullptr; // after the closing parenthesis
};

// Starts with a space because it is appended straight after the closing parenthesis.
const char *const cJournalOptions = " COLLATE 'utf8mb4_bin'";

// The identity column is named after the table, so havrik_main gets id_havrik_main. The view list
// and the triggers spell that name out in their own text, so a renamed table or a different prefix
// must be carried over there by hand.
TTableDef Table(const QString &name, std::vector<TColumnDef> columns, std::vector<TIndexDef> indexes = {})
{
    TTableDef t;
    t.Name = name;
    t.IdName = QStringLiteral("id_") + t.Name;
    t.Columns = std::move(columns);
    t.Indexes = std::move(indexes);
    return t;
}

// Clears both halves of the identity, as each engine's writer looks at a different one.
void NoIdentity(TTableDef &t)
{
    t.IdName.clear();
    t.Identity = TIdentity::None;
}

// One column without a default, so a row has to bring its number. The table is created empty; on
// SQLite the row comes from InsertDbVersionSql.
TTableDef VersionTable(const QString &name)
{
    TTableDef t = Table(name, {{"nr", "SMALLINT NOT NULL"}});
    NoIdentity(t);
    return t;
}

// Journal-side tables: identity "id", NOT NULL identity, binary collation.
TTableDef JournalTable(const QString &name, std::vector<TColumnDef> columns, std::vector<TIndexDef> indexes = {})
{
    TTableDef t = Table(name, std::move(columns), std::move(indexes));
    t.IdName = QStringLiteral("id");
    t.Identity = TIdentity::IntNotNull;
    t.MySqlOptions = cJournalOptions;
    return t;
}

// The layout shared by club1 to club5, kept as a function of the name so that SqliteClubTableSql
// can create a single one with the same columns and indexes. Both dates may be NULL.
TTableDef ClubTable(const QString &name)
{
    return Table(name,
                 {{"club_nr", "VARCHAR(100) DEFAULT ''"},
                  {"clubcall", "VARCHAR(100) DEFAULT ''"},
                  {"fromdate", "DATE"},
                  {"todate", "DATE"}},
                 {{"club_nr"}, {"fromdate"}, {"todate"}, {"clubcall"}});
}

// As with the clubs, one layout for zipcode1 to zipcode3 and for a single table made through
// SqliteZipTableSql.
TTableDef ZipTable(const QString &name)
{
    return Table(name, {{"zip", "VARCHAR(20) DEFAULT ''"}, {"county", "VARCHAR(100) DEFAULT ''"}}, {{"zip"}});
}

// The order of the vector is the order in which both engines create the tables. On MySQL they live
// in the database havrik_common, beside the logs; on SQLite they are part of the log file itself.
const std::vector<TTableDef> &CommonTables()
{
    static const std::vector<TTableDef> tables = [] {
        std::vector<TTableDef> r;
        // NUMERIC(10,4) makes MySQL round to four decimals, while SQLite takes it as a hint and
        // keeps the decimals it is given. WidenDefaultBandsSql compares b_begin and b_end for
        // equality, so the values stored here decide whether it finds a row.
        r.push_back(Table("bands",
                          {{"band", "VARCHAR(10) DEFAULT ''"},
                           {"b_begin", "NUMERIC(10,4)"},
                           {"b_end", "NUMERIC(10,4)"},
                           {"cw", "NUMERIC(10,4)"},
                           {"rtty", "NUMERIC(10,4)"},
                           {"ssb", "NUMERIC(10,4)"},
                           {"rx_offset", "numeric(10,4) DEFAULT 0"},
                           {"tx_offset", "numeric(10,4) DEFAULT 0"}},
                          {{"band"}}));
        // dxcpass holds the protected form of the password, which needs the width.
        r.push_back(Table("dxclusters",
                          {{"description", "VARCHAR(100) DEFAULT ''"},
                           {"address", "VARCHAR(100) DEFAULT ''"},
                           {"port", "VARCHAR(10) DEFAULT ''"},
                           {"dxcuser", "VARCHAR(12) DEFAULT ''"},
                           {"dxcpass", "VARCHAR(255) DEFAULT ''"}},
                          {{"description"}}));
        r.push_back(Table("rbn_sources",
                          {{"description", "VARCHAR(100) DEFAULT ''"},
                           {"address", "VARCHAR(100) DEFAULT ''"},
                           {"port", "INT DEFAULT 7000"},
                           {"username", "VARCHAR(20) DEFAULT ''"}}));
        r.push_back(Table("iota_list",
                          {{"iota_nr", "VARCHAR(6) DEFAULT ''"},
                           {"island_name", "VARCHAR(250) DEFAULT ''"},
                           {"dxcc_ref", "VARCHAR(15) DEFAULT ''"},
                           {"pref", "VARCHAR(15) DEFAULT ''"}},
                          {{"iota_nr"}, {"pref"}}));
        // The columns from pref to waz are NOT NULL without a default, so an insert should supply
        // them; adif and deleted fall back to 0.
        r.push_back(Table("dxcc_ref",
                          {{"pref", "VARCHAR(20) NOT NULL"},
                           {"name", "VARCHAR(100) NOT NULL"},
                           {"cont", "VARCHAR(6) NOT NULL"},
                           {"utc", "VARCHAR(12) NOT NULL"},
                           {"lat", "VARCHAR(10) NOT NULL"},
                           {"longit", "VARCHAR(10) NOT NULL"},
                           {"itu", "VARCHAR(20) NOT NULL"},
                           {"waz", "VARCHAR(20) NOT NULL"},
                           {"adif", "SMALLINT NOT NULL DEFAULT 0"},
                           {"deleted", "SMALLINT NOT NULL DEFAULT 0"}},
                          {{"pref"}, {"adif"}}));
        r.push_back(Table("qslmgr",
                          {{"callsign", "VARCHAR(20)"}, {"qsl_via", "VARCHAR(20)"}, {"fromdate", "DATE"}},
                          {{"callsign"}, {"fromdate"}}));
        // In a SQLite log this table describes the file itself: a restore empties it and writes
        // one row with the new number and name.
        r.push_back(Table("log_list",
                          {{"log_nr", "SMALLINT NOT NULL"},
                           {"log_name", "VARCHAR(50) DEFAULT ''"},
                           {"auto_open", "SMALLINT NOT NULL DEFAULT 0"}},
                          {{"log_nr"}}));
        return r;
    }();
    return tables;
}

// The QSO table. A column added here does not appear in the views until ViewSelectList names it as
// well, and a change to it is not journalled with its value unless the triggers and log_changes
// carry it too. A new NOT NULL column needs a default, or inserts that do not know it fail.
TTableDef MainTable()
{
    std::vector<TColumnDef> c = {
        {"qsodate", "DATE NOT NULL"},
        {"time_on", "VARCHAR(5) NOT NULL"},
        {"time_off", "VARCHAR(5) DEFAULT ''"},
        {"callsign", "VARCHAR(20) NOT NULL"},
        {"freq", "NUMERIC(10,4) NOT NULL"},
        {"mode", "VARCHAR(12) NOT NULL"},
        {"rst_s", "VARCHAR(20) DEFAULT ''"},
        {"rst_r", "VARCHAR(20) DEFAULT ''"},
        {"name", "VARCHAR(40) DEFAULT ''"},
        {"qth", "VARCHAR(60) DEFAULT ''"},
        {"qsl_s", "VARCHAR(4) DEFAULT ''"},
        {"qsl_r", "VARCHAR(3) DEFAULT ''"},
        {"qsl_via", "VARCHAR(30) DEFAULT ''"},
        {"iota", "VARCHAR(6) DEFAULT ''"},
        {"pwr", "VARCHAR(10) DEFAULT ''"},
        {"itu", "INT DEFAULT 0"},
        {"waz", "INT DEFAULT 0"},
        {"loc", "VARCHAR(10) DEFAULT ''"},
        {"my_loc", "VARCHAR(10) DEFAULT ''"},
        {"county", "VARCHAR(30) DEFAULT ''"},
        {"award", "VARCHAR(50) DEFAULT ''"},
        {"remarks", "VARCHAR(200) DEFAULT ''"},
        {"adif", "INTEGER DEFAULT 0"},
        {"band", "VARCHAR(6) DEFAULT ''"},
        {"qso_dxcc", "INT DEFAULT 0"},
        {"profile", "INT DEFAULT 0"},
        {"idcall", "VARCHAR(20) DEFAULT ''"},
        {"state", "VARCHAR(4) DEFAULT ''"},
        {"lotw_qslsdate", "DATE"},
        {"lotw_qslrdate", "DATE"},
        {"lotw_qsls", "VARCHAR(3) DEFAULT '' NOT NULL"},
        {"lotw_qslr", "VARCHAR(3) DEFAULT '' NOT NULL"},
        {"cont", "VARCHAR(3) DEFAULT ''"},
        {"qsls_date", "VARCHAR(10)"},
        {"qslr_date", "VARCHAR(10)"},
        {"club_nr1", "VARCHAR(100) DEFAULT ''"},
        {"club_nr2", "VARCHAR(100) DEFAULT ''"},
        {"club_nr3", "VARCHAR(100) DEFAULT ''"},
        {"club_nr4", "VARCHAR(100) DEFAULT ''"},
        {"club_nr5", "VARCHAR(100) DEFAULT ''"},
        {"eqsl_qsl_sent", "varchar(1) DEFAULT '' NOT NULL"},
        {"eqsl_qslsdate", "date"},
        {"eqsl_qsl_rcvd", "varchar(1) DEFAULT '' NOT NULL"},
        {"eqsl_qslrdate", "date"},
        {"rxfreq", "NUMERIC(10,4)"},
        {"satellite", "VARCHAR(30) DEFAULT ''"},
        {"prop_mode", "VARCHAR(30) DEFAULT ''"},
        {"contestname", "VARCHAR(40)"},
        {"stx", "VARCHAR(6)"},
        {"srx", "VARCHAR(6)"},
        {"stx_string", "VARCHAR(50)"},
        {"srx_string", "VARCHAR(50)"},
        {"dok", "VARCHAR(12)"},
        {"operator", "varchar(20)"},
    };
    // An index over several columns also serves searches on its leading ones, so adif_band_mode
    // helps with adif alone or adif and band, but not with mode alone. main_index has the sort
    // order of the view view_havrik_main_by_qsodate.
    return Table("havrik_main", std::move(c),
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
                  {"adif_eqsl_qsl_rcvd", "adif,eqsl_qsl_rcvd"}});
}

// Per-log tables in creation order; the club and zip tables sit between
// version and havrik_config.
struct TLogTables
{
    std::vector<TTableDef> BeforeClubs;
    std::vector<TTableDef> Clubs;
    std::vector<TTableDef> Zips;
    // Held apart from the lists because its first row is inserted right after the table is
    // created.
    TTableDef Config;
    std::vector<TTableDef> AfterConfig;
};

const TLogTables &LogTables()
{
    static const TLogTables tables = [] {
        TLogTables r;
        r.BeforeClubs.push_back(MainTable());
        r.BeforeClubs.push_back(Table("notes",
                                      {{"callsign", "VARCHAR(20) DEFAULT ''"},
                                       {"longremarks", "VARCHAR(256) DEFAULT ''"}},
                                      {{"callsign"}}));
        r.BeforeClubs.push_back(Table("profiles",
                                      {{"nr", "INT NOT NULL"},
                                       {"locator", "VARCHAR(6) DEFAULT ''"},
                                       {"qth", "VARCHAR(250) DEFAULT ''"},
                                       {"rig", "VARCHAR(250) DEFAULT ''"},
                                       {"remarks", "VARCHAR(250) DEFAULT ''"},
                                       {"visible", "INT DEFAULT 1"}},
                                      {{"nr"}}));
        r.BeforeClubs.push_back(Table("long_note", {{"note", "LONGTEXT"}}));
        // The defaults fill a row inserted without values as 0, 9 and 4; the scripts here create
        // the table but put no row in it.
        TTableDef version = Table("version", {{"major", "INTEGER DEFAULT 0"},
                                              {"minor", "INTEGER DEFAULT 9"},
                                              {"releas", "INTEGER DEFAULT 4"}});
        NoIdentity(version);
        r.BeforeClubs.push_back(version);
        // Five tables, as many as havrik_main has columns club_nr1 to club_nr5.
        for (int i = 1; i <= 5; ++i)
            r.Clubs.push_back(ClubTable(QStringLiteral("club%1").arg(i)));
        for (int i = 1; i <= 3; ++i)
            r.Zips.push_back(ZipTable(QStringLiteral("zipcode%1").arg(i)));
        r.Config = Table("havrik_config", {{"config_file", "LONGTEXT"}});
        // Table would derive id_havrik_config; the name used has two underscores. Copies between
        // logs match columns by name, so both engines need exactly this spelling.
        r.Config.IdName = QStringLiteral("id_havrik__config");

        TTableDef dxccId = Table("dxcc_id",
                                 {{"adif", "INT DEFAULT 0"},
                                  {"dxcc_ref", "VARCHAR(16) NOT NULL"},
                                  {"country", "VARCHAR(100) NOT NULL"}},
                                 {{"adif"}});
        // Replaces the derived id_dxcc_id. The views do not use this key: they join on adif, which
        // is indexed but not unique.
        dxccId.IdName = QStringLiteral("id_dxcc");
        r.AfterConfig.push_back(dxccId);
        r.AfterConfig.push_back(VersionTable("db_version"));
        // The journal the triggers write to. The value columns may be NULL because an INSERT entry
        // fills just the new set and a DELETE entry just the old_ set. id_havrik_main is a plain
        // number without a foreign key, so an entry outlives the QSO it tells of. The triggers
        // leave upddeleted out, so their rows get 1.
        r.AfterConfig.push_back(JournalTable("log_changes",
                                             {{"id_havrik_main", "int(11) NULL"},
                                              {"cmd", "varchar(20) NOT NULL"},
                                              {"qsodate", "date NULL"},
                                              {"time_on", "varchar(5) NULL"},
                                              {"callsign", "varchar(20) NULL"},
                                              {"mode", "varchar(12) NULL"},
                                              {"band", "varchar(6) NULL"},
                                              {"freq", "numeric(10,4) NULL"},
                                              {"old_qsodate", "date NULL"},
                                              {"old_time_on", "varchar(5) NULL"},
                                              {"old_callsign", "varchar(20) NULL"},
                                              {"old_mode", "varchar(12) NULL"},
                                              {"old_band", "varchar(6) NULL"},
                                              {"old_freq", "numeric(10,4) NULL"},
                                              {"upddeleted", "int(1) DEFAULT 1"}},
                                             {{"id_havrik_main"}}));
        // Must come after log_changes, since MySQL does not accept a foreign key to a table that
        // is not there yet.
        TTableDef status = JournalTable("upload_status",
                                        {{"logname", "varchar(30) NOT NULL"}, {"id_log_changes", "int(11) NULL"}});
        // Deleting a journal entry keeps the status row and empties its reference, which is why
        // id_log_changes has to allow NULL. SQLite enforces this only on a connection where
        // foreign_keys is on.
        status.Constraint = "FOREIGN KEY (id_log_changes) REFERENCES log_changes (id) ON DELETE SET NULL";
        r.AfterConfig.push_back(status);
        TTableDef alert = JournalTable("call_alert",
                                       {{"callsign", "varchar(20) NOT NULL"},
                                        {"band", "varchar(6) NULL"},
                                        {"mode", "varchar(12) NULL"}},
                                       {{"callsign"}});
        alert.MySqlExtra = "INDEX (id)";
        r.AfterConfig.push_back(alert);
        r.AfterConfig.push_back(JournalTable("freqmem",
                                             {{"freq", "numeric(10,4) NOT NULL"},
                                              {"mode", "varchar(12) NOT NULL"},
                                              {"bandwidth", "int NOT NULL"},
                                              {"info", "varchar(25) NULL"}}));
        return r;
    }();
    return tables;
}

// Stands outside LogTables because it is made as a temporary table when needed and is not part of
// a log's layout, so LayoutLogTables does not list it and a MySQL restore passes it over. Its
// id_havrik_main is an ordinary column; its own key is id_qslexport.
const TTableDef &QslExportTable()
{
    static const TTableDef table = Table("qslexport",
                                         {{"idcall", "VARCHAR(20) DEFAULT ''"},
                                          {"id_havrik_main", "INT NOT NULL"},
                                          {"dxcc", "VARCHAR(20) DEFAULT ''"},
                                          {"qsodate", "DATE NOT NULL"},
                                          {"time_on", "VARCHAR(5) NOT NULL"},
                                          {"time_off", "VARCHAR(5) DEFAULT ''"},
                                          {"callsign", "VARCHAR(20) NOT NULL"},
                                          {"freq", "NUMERIC(10,4) NOT NULL"},
                                          {"mode", "VARCHAR(12) NOT NULL"},
                                          {"rst_s", "VARCHAR(20) DEFAULT ''"},
                                          {"rst_r", "VARCHAR(20) DEFAULT ''"},
                                          {"name", "VARCHAR(40) DEFAULT ''"},
                                          {"qth", "VARCHAR(60) DEFAULT ''"},
                                          {"qsl_s", "VARCHAR(4) DEFAULT ''"},
                                          {"qsl_r", "VARCHAR(3) DEFAULT ''"},
                                          {"qsl_via", "VARCHAR(30) DEFAULT ''"},
                                          {"iota", "VARCHAR(6) DEFAULT ''"},
                                          {"pwr", "VARCHAR(10) DEFAULT ''"},
                                          {"loc", "VARCHAR(10) DEFAULT ''"},
                                          {"my_loc", "VARCHAR(10) DEFAULT ''"},
                                          {"award", "VARCHAR(50) DEFAULT ''"},
                                          {"remarks", "VARCHAR(200) DEFAULT ''"},
                                          {"band", "VARCHAR(6) DEFAULT ''"},
                                          {"qslmsg", "VARCHAR(20) DEFAULT ''"},
                                          {"prop_mode", "VARCHAR(30) DEFAULT ''"},
                                          {"satellite", "VARCHAR(30) DEFAULT ''"},
                                          {"contestname", "VARCHAR(40) DEFAULT ''"},
                                          {"stx", "VARCHAR(6) DEFAULT ''"},
                                          {"stx_string", "VARCHAR(50) DEFAULT ''"},
                                          {"srx", "VARCHAR(6) DEFAULT ''"},
                                          {"srx_string", "VARCHAR(50) DEFAULT ''"}},
                                         {{"idcall"}, {"dxcc"}});
    return table;
}

QString IndexColumns(const TIndexDef &i)
{
    return QLatin1String(i.Columns ? i.Columns : i.Name);
}

// --- SQLite: single-line statements ---------------------------------------

QString SqliteCreateTable(const TTableDef &t, const QString &create = QStringLiteral("CREATE TABLE "))
{
    // Writes one table as a single line: db_version becomes "CREATE TABLE db_version ( nr SMALLINT
    // NOT NULL)". The create argument replaces the opening words, which is how the temporary
    // variant is made. Collecting the parts first and joining them later keeps the commas right
    // for a table without an identity or constraint.
    QStringList items;
    // Spelled exactly INTEGER PRIMARY KEY, the column is SQLite's own row number. AUTOINCREMENT
    // keeps the number of a deleted row from being given out again, so an old journal entry does
    // not come to point at a new QSO.
    if (!t.IdName.isEmpty())
        items << t.IdName + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    for (const TColumnDef &c : t.Columns) {
        // The whole declaration is compared, so LONGTEXT followed by NOT NULL or a default would
        // go through unchanged.
        const QLatin1String decl(c.Decl);
        items << QLatin1String(c.Name) + QLatin1Char(' ') +
                     (decl == QLatin1String("LONGTEXT") ? QStringLiteral("TEXT") : QString(decl));
    }
    // Table constraints have to follow the last column in SQLite.
    if (t.Constraint)
        items << QLatin1String(t.Constraint);
    QString r = create + t.Name + QStringLiteral(" (");
    for (qsizetype i = 0; i < items.size(); ++i)
        r += (i ? QStringLiteral(", ") : QStringLiteral(" ")) + items[i];
    return r + QLatin1Char(')');
}

// Appends the CREATE TABLE and then its indexes, which need the table to exist when the list is
// run in order.
void AppendSqliteTable(QStringList &list, const TTableDef &t)
{
    AppendStatement(list, SqliteCreateTable(t));
    for (const TIndexDef &i : t.Indexes)
        AppendStatement(list, CreateIndexSql(t.Name, QLatin1String(i.Name), IndexColumns(i)));
}

// --- MySQL: multi-line statements, each ended by ";" on its last line ----

QString MySqlCreateTable(const TTableDef &t, bool inlineIndexes,
                         const QString &create = QStringLiteral("CREATE TABLE "))
{
    // With inlineIndexes the indexes become lines inside the CREATE TABLE, so the table is one
    // statement; without it they follow as separate CREATE INDEX statements. The columns and names
    // are the same either way. An identity of None adds no first line.
    QStringList lines;
    if (t.Identity == TIdentity::Int)
        lines << t.IdName + QStringLiteral(" INT AUTO_INCREMENT PRIMARY KEY");
    else if (t.Identity == TIdentity::IntNotNull)
        lines << t.IdName + QStringLiteral(" int NOT NULL AUTO_INCREMENT PRIMARY KEY");
    for (const TColumnDef &c : t.Columns)
        lines << QLatin1String(c.Name) + QLatin1Char(' ') + QLatin1String(c.Decl);
    if (t.Constraint)
        lines << QLatin1String(t.Constraint);
    if (t.MySqlExtra)
        lines << QLatin1String(t.MySqlExtra);
    if (inlineIndexes)
        for (const TIndexDef &i : t.Indexes)
            lines << QStringLiteral("INDEX ") + QLatin1String(i.Name) + QStringLiteral(" (") + IndexColumns(i) +
                         QLatin1Char(')');
    QString r = create + t.Name + QStringLiteral(" (\n  ") + lines.join(QStringLiteral(",\n  ")) +
                QStringLiteral("\n)");
    // Table options belong between the closing parenthesis and the semicolon.
    if (t.MySqlOptions)
        r += QLatin1String(t.MySqlOptions);
    r += QStringLiteral(";\n");
    if (!inlineIndexes)
        for (const TIndexDef &i : t.Indexes)
            r += QStringLiteral("CREATE INDEX ") + QLatin1String(i.Name) + QStringLiteral(" ON ") + t.Name +
                 QLatin1Char('(') + IndexColumns(i) + QStringLiteral(");\n");
    return r;
}

// Shared by both engines and kept without a semicolon: ScLogScript adds one, the SQLite list holds
// bare statements. It gives havrik_config its one row, so a later UPDATE has something to change.
const char *const cConfigRow = "INSERT INTO havrik_config (config_file) VALUES ('')";

// --- Views and triggers ---------------------------------------------------

struct TViewDef
{
    const char *Name;
    const char *OrderBy;
};

// Both directions of the date order get a view of their own. The callsign view has no second sort
// column, so the order among QSOs with the same callsign is left open.
const TViewDef cViews[] = {
    {"view_havrik_main_by_qsodate", "qsodate DESC, time_on DESC"},
    {"view_havrik_main_by_qsodate_asc", "qsodate ASC, time_on ASC"},
    {"view_havrik_main_by_callsign", "callsign"},
};

QString ViewSelectList(int engine)
{
    // MySQL reads || as a logical OR by default, hence concat there. On both engines one NULL part
    // makes the whole of qslr NULL; lotw_qslr and eqsl_qsl_rcvd are declared NOT NULL, qsl_r has
    // just a default.
    const QString qslr = engine == cBackendMySql ? QStringLiteral("concat(qsl_r,lotw_qslr,eqsl_qsl_rcvd) as qslr")
                                                 : QStringLiteral("qsl_r||lotw_qslr||eqsl_qsl_rcvd as qslr");
    // The list serves a join of havrik_main and dxcc_id, so a column that both tables have would
    // be ambiguous without its table name; adif is such a column and is not selected.
    return QStringLiteral(
               "id_havrik_main,qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r,name,qth,qsl_s,qsl_r,"
               "qsl_via,iota,pwr,itu,waz,loc,my_loc,county,award,remarks,band,dxcc_id.dxcc_ref,qso_dxcc,profile,"
               "idcall,state,lotw_qslsdate,lotw_qslrdate,lotw_qsls,lotw_qslr,cont,qsls_date,qslr_date,club_nr1,"
               "club_nr2,club_nr3,club_nr4,club_nr5,eqsl_qsl_sent,eqsl_qslsdate,eqsl_qsl_rcvd,eqsl_qslrdate,") +
           qslr +
           QStringLiteral(",dxcc_id.country,rxfreq,satellite,prop_mode,srx,stx,srx_string,stx_string,contestname,"
                          "dok,operator");
}

// Insert and Values are two halves of one statement and must list the same columns in the same
// order. The insert trigger runs AFTER because the automatic id_havrik_main is not reliably known
// before the row is stored. The texts use NEW and OLD in a form both engines understand, so one
// table of triggers serves both.
struct TTriggerDef
{
    const char *Name;
    const char *Timing;
    const char *Insert;
    const char *Values;
};

// In the order they are created.
const TTriggerDef cTriggers[] = {
    {"havrik_main_ai", "AFTER INSERT",
     "insert into log_changes(id_havrik_main,cmd,qsodate,time_on,callsign,mode,freq,band)",
     "values (NEW.id_havrik_main,'INSERT',NEW.qsodate,NEW.time_on,NEW.callsign,NEW.mode,NEW.freq,NEW.band)"},
    {"havrik_main_bd", "BEFORE DELETE",
     "insert into log_changes(id_havrik_main,cmd,old_qsodate,old_time_on,old_callsign,old_mode,old_band,old_freq)",
     "values (OLD.id_havrik_main,'DELETE',OLD.qsodate,OLD.time_on,OLD.callsign,OLD.mode,OLD.band,OLD.freq)"},
    {"havrik_main_bu", "BEFORE UPDATE",
     "insert into log_changes(id_havrik_main,cmd,old_qsodate,old_time_on,old_callsign,old_mode,old_band,old_freq,"
     "qsodate,time_on,callsign,mode,band,freq)",
     "values (OLD.id_havrik_main,'UPDATE',OLD.qsodate,OLD.time_on,OLD.callsign,OLD.mode,OLD.band,OLD.freq,"
     "NEW.qsodate,NEW.time_on,NEW.callsign,NEW.mode,NEW.band,NEW.freq)"},
};

} // namespace

// --- MySQL/MariaDB scripts ------------------------------------------------

QString ScCommonScript()
{
    // There is no IF NOT EXISTS, so the script fails at its first statement when havrik_common is
    // already there. USE makes the tables below land in the new database.
    QString r = QStringLiteral("CREATE DATABASE havrik_common DEFAULT CHARACTER SET = utf8mb4  DEFAULT COLLATE = "
                               "utf8mb4_bin;\nUSE havrik_common;\n");
    for (const TTableDef &t : CommonTables())
        r += MySqlCreateTable(t, false);
    // Named db_version here because the common tables have their own database; in a SQLite file,
    // where the log's db_version sits beside it, it is common_db_version.
    return r + MySqlCreateTable(VersionTable("db_version"), false);
}

QString ScLogScript()
{
    // Names no database, so the connection has to have the new log's database selected. The tables
    // come in the same order as in SqliteLogTablesSql; a change of order belongs in both.
    const TLogTables &l = LogTables();
    QString r = QStringLiteral("-- dxcc_ref of a QSO comes from dxcc_id (see the views)\n");
    for (const TTableDef &t : l.BeforeClubs)
        r += MySqlCreateTable(t, true);
    for (const TTableDef &t : l.Clubs)
        r += MySqlCreateTable(t, true);
    for (const TTableDef &t : l.Zips)
        r += MySqlCreateTable(t, true);
    r += MySqlCreateTable(l.Config, true) + QLatin1String(cConfigRow) + QStringLiteral(";\n");
    for (const TTableDef &t : l.AfterConfig)
        r += MySqlCreateTable(t, true);
    return r;
}

QString ScViewsScript()
{
    // To be run after ScLogScript, because MySQL checks that the tables and columns exist when a
    // view is created. The inner join hides a QSO whose adif has no row in dxcc_id, and shows it
    // twice if dxcc_id holds that number twice.
    QString r;
    for (const TViewDef &v : cViews)
        r += QStringLiteral("CREATE VIEW ") + QLatin1String(v.Name) + QStringLiteral(" AS\nSELECT ") +
             ViewSelectList(cBackendMySql) +
             QStringLiteral("\nFROM havrik_main\nJOIN dxcc_id ON dxcc_id.adif = havrik_main.adif\nORDER BY ") +
             QLatin1String(v.OrderBy) + QStringLiteral(";\n");
    return r;
}

QString ScQslExportScript()
{
    // The indexes are declared inside the statement so that IF NOT EXISTS
    // covers them too: a separate CREATE INDEX fails on a second call.
    return MySqlCreateTable(QslExportTable(), true, QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS  "));
}

QString ScOnlineLogTriggersScript()
{
    // A body of one statement needs no BEGIN and END in MySQL, so the semicolons here do nothing
    // but end the CREATE TRIGGER statements and the script can be split at them.
    QString r;
    for (const TTriggerDef &t : cTriggers)
        r += QStringLiteral("CREATE TRIGGER `") + QLatin1String(t.Name) + QStringLiteral("` ") +
             QLatin1String(t.Timing) + QStringLiteral(" ON `havrik_main` FOR EACH ROW\n") + QLatin1String(t.Insert) +
             QLatin1Char('\n') + QLatin1String(t.Values) + QStringLiteral(";\n");
    return r;
}

// --- SQLite builders ------------------------------------------------------

void CreateSqliteBaseSchema(QStringList &list)
{
    // Leaves out the triggers and the version numbers: a new file still needs the rows of
    // InsertDbVersionSql, and those of CreateSqliteTriggers if changes are to be journalled. The
    // order matters, as the list is meant to be run from front to back.
    list.clear();
    SqliteCommonTablesSql(list);
    SqliteLogTablesSql(list);
    SqliteViewsSql(list);
}

void SqliteCommonTablesSql(QStringList &list)
{
    // Appends, so the caller's list keeps what it holds.
    for (const TTableDef &t : CommonTables())
        AppendSqliteTable(list, t);
    AppendSqliteTable(list, VersionTable("common_db_version"));
}

void SqliteLogTablesSql(QStringList &list)
{
    const TLogTables &l = LogTables();
    for (const TTableDef &t : l.BeforeClubs)
        AppendSqliteTable(list, t);
    // Goes by name through the single-table builder, so a club table added later on its own comes
    // out the same as one from the base schema.
    for (const TTableDef &t : l.Clubs)
        SqliteClubTableSql(list, t.Name);
    for (const TTableDef &t : l.Zips)
        SqliteZipTableSql(list, t.Name);
    AppendSqliteTable(list, l.Config);
    AppendStatement(list, QLatin1String(cConfigRow));
    for (const TTableDef &t : l.AfterConfig)
        AppendSqliteTable(list, t);
}

void SqliteClubTableSql(QStringList &list, const QString &table)
{
    AppendSqliteTable(list, ClubTable(table));
}

void SqliteZipTableSql(QStringList &list, const QString &table)
{
    AppendSqliteTable(list, ZipTable(table));
}

void SqliteViewsSql(QStringList &list)
{
    // The same views as in ScViewsScript, with the SQLite form of the joined qslr column.
    for (const TViewDef &v : cViews)
        AppendStatement(list, QStringLiteral("CREATE VIEW ") + QLatin1String(v.Name) + QStringLiteral(" AS SELECT ") +
                                  ViewSelectList(cBackendSqlite) +
                                  QStringLiteral(" FROM havrik_main JOIN dxcc_id ON dxcc_id.adif = havrik_main.adif "
                                                 "ORDER BY ") +
                                  QLatin1String(v.OrderBy));
}

// For new, empty version tables: it inserts and does not replace, so a second run would leave two
// rows in each. The list is cleared first, so it can not be added to a schema already collected in
// the same list.
void InsertDbVersionSql(QStringList &list, int logVersion, int commonVersion)
{
    list.clear();
    AppendStatement(list, QStringLiteral("INSERT INTO db_version (nr) VALUES (%1)").arg(logVersion));
    AppendStatement(list, QStringLiteral("INSERT INTO common_db_version (nr) VALUES (%1)").arg(commonVersion));
}

void CreateSqliteTriggers(QStringList &list)
{
    list.clear();
    // SQLite requires BEGIN and END around the body, which puts a semicolon inside the statement.
    // An entry has to be run as a whole and not split at semicolons.
    for (const TTriggerDef &t : cTriggers)
        AppendStatement(list, QStringLiteral("CREATE TRIGGER ") + QLatin1String(t.Name) + QLatin1Char(' ') +
                                  QLatin1String(t.Timing) + QStringLiteral(" ON havrik_main FOR EACH ROW BEGIN ") +
                                  QLatin1String(t.Insert) + QLatin1Char(' ') + QLatin1String(t.Values) +
                                  QStringLiteral("; END"));
}

void CreateQslExportTable(QStringList &list)
{
    list.clear();
    const TTableDef &t = QslExportTable();
    // Both kinds of statement carry IF NOT EXISTS, so running the list again on the same
    // connection is no error. It does not empty the table either: rows of an earlier export stay
    // until the caller deletes them.
    AppendStatement(list, SqliteCreateTable(t, QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS ")));
    // SQLite index names are shared by the whole database, not by one table, so the table name
    // goes in front: idcall becomes qslexport_idcall and does not meet an index of the same short
    // name.
    for (const TIndexDef &i : t.Indexes)
        AppendStatement(list, QStringLiteral("CREATE INDEX IF NOT EXISTS ") + t.Name + QLatin1Char('_') +
                                  QLatin1String(i.Name) + QStringLiteral(" ON ") + t.Name + QLatin1Char('(') +
                                  IndexColumns(i) + QLatin1Char(')'));
}

void SqliteLogUpgradeSql(QStringList &list, int version)
{
    Q_UNUSED(version);
    list.clear();
}

// version is the number the step leads to, not the one it starts from: 9 stands for the way from 8
// to 9. Other numbers leave the list empty, which the caller takes as a step it does not know.
void SqliteCommonUpgradeSql(QStringList &list, int version)
{
    list.clear();
    if (version == 9)
        WidenDefaultBandsSql(list, QStringLiteral("bands"));
}

// Collects the steps from the file's versions up to the wanted ones, the log's first and then the
// common tables'. With equal log versions, a file at common version 8 and a target of 9 take one
// step, the widened bands; from 7 the step to 8 is unknown and there is no result. Equal versions
// on both sides give an empty list.
std::optional<QStringList> SqliteUpgradeStatements(int fileLog, int fileCommon, int logVersion, int commonVersion)
{
    if (fileLog > logVersion || fileCommon > commonVersion)
        return std::nullopt;
    QStringList all, step;
    for (int v = fileLog + 1; v <= logVersion; ++v) {
        SqliteLogUpgradeSql(step, v);
        // One unknown step gives up the whole way, so a file is not left partly upgraded under a
        // number it has not reached.
        if (step.isEmpty())
            return std::nullopt;
        all << step;
    }
    for (int v = fileCommon + 1; v <= commonVersion; ++v) {
        SqliteCommonUpgradeSql(step, v);
        if (step.isEmpty())
            return std::nullopt;
        all << step;
    }
    // Comes last, so the new numbers are written after the changes they stand for. Both are set
    // even if one side did not move, which then just writes the same number. There is no WHERE,
    // since the tables are meant to hold a single row.
    if (!all.isEmpty())
        all << QStringLiteral("UPDATE db_version SET nr = %1").arg(logVersion)
            << QStringLiteral("UPDATE common_db_version SET nr = %1").arg(commonVersion);
    return all;
}

// The old edges in the WHERE clause limit the change to bands that still have the former default;
// a band with edges of the user's own stays as it is. The single arg call fills the places in one
// pass, so text put in is not searched for further places. bandsTable goes in unquoted, and the
// statements are appended to the list.
void WidenDefaultBandsSql(QStringList &list, const QString &bandsTable)
{
    for (const TWidenedBandEdges &e : WidenedBandEdges)
        list.append(QStringLiteral("UPDATE %1 SET b_begin = %2, b_end = %3 WHERE band = '%4' AND b_begin = %5 AND b_end = %6")
                        .arg(bandsTable, QLatin1String(e.Begin), QLatin1String(e.End), QLatin1String(e.Band),
                             QLatin1String(e.OldBegin), QLatin1String(e.OldEnd)));
}
