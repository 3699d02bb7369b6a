/*
 * Builds, as plain texts, the SQL that creates, upgrades, probes and maintains the log databases
 * and the common database; nothing is executed here, so order, transactions and errors are the
 * caller's business. Names that must stand unquoted pass a character check that raises
 * EHavrikError, while values go through QuoteSqlString, a number conversion or a bound parameter.
 * Numbered upgrade steps come as ordered statement lists, and the probe texts let a caller find
 * out what a database already has before it runs one. Index, trigger and index-name texts follow
 * the current DatabaseBackend, whereas the upgrade texts are written in MySQL syntax. Table names
 * without a prefix resolve in the connection's current database, so the right log must be selected
 * first.
 */
#include "data/dmSqlSchema.h"

#include "data/DatabaseBackend.h"
#include "data/SqlCursor.h"
#include "platform/HavrikError.h"

#include <initializer_list>

TdmSqlSchema *dmSqlSchema = nullptr;

namespace {

const QString cMain = QStringLiteral("havrik_main");

// Evaluated on each call, so a text follows the backend set at that moment; one built before the
// backend is chosen may be in the wrong dialect.
bool IsSqlite() { return DatabaseBackend == cBackendSqlite; }

// The name itself, or an error: it goes into the text unquoted.
const QString &Checked(const QString &name)
{
    // The result refers to the caller's own string, so it must be used while that argument still
    // lives, as the builders do inside a single expression.
    if (!IsSafeSqlIdentifier(name))
        throw EHavrikError(QStringLiteral("Not a valid SQL name: \"%1\"").arg(name));
    return name;
}

// "a,b DESC,c": names, each optionally followed by one blank and ASC or DESC.
const QString &CheckedColumns(const QString &columns)
{
    // An empty list is refused up front. Splitting keeps empty parts, so "a,,b" or a trailing
    // comma yields an empty name and fails too, and words.first() exists for every part.
    bool ok = !columns.isEmpty();
    for (const QString &part : columns.split(QLatin1Char(','))) {
        const QStringList words = part.split(QLatin1Char(' '));
        // Exactly one blank may separate words: "a, b" splits its second part into an empty word
        // and "b" and is refused. Besides ASC and DESC in any case, a part may end in COLLATE
        // NOCASE, spelled in capitals, which SQLite column lists need; combining it with a
        // direction makes four words and fails.
        ok = ok && IsSafeSqlIdentifier(words.first()) &&
             (words.size() == 1 ||
              (words.size() == 2 && (words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0 ||
                                     words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)) ||
              (words.size() == 3 && words[1] == QLatin1String("COLLATE") && words[2] == QLatin1String("NOCASE")));
    }
    if (!ok)
        throw EHavrikError(QStringLiteral("Not a valid SQL column list: \"%1\"").arg(columns));
    return columns;
}

QString Empty() { return QuoteSqlString(QString()); }

// The rest of the statement goes in unchecked, which holds only because the callers pass fixed
// literals. Text that comes from outside must not be routed through here.
QString AlterMain(const char *rest) { return QStringLiteral("alter table havrik_main ") + QLatin1String(rest); }

// Replaces nulls by the empty string and leaves other values alone, so a second run changes
// nothing. Step 4 relies on it to prepare a column for NotNull.
QString EmptyNull(const char *column)
{
    const QLatin1String c(column);
    return QStringLiteral("update havrik_main set ") + c + QStringLiteral(" = ") + Empty() + QStringLiteral(" where ") +
           c + QStringLiteral(" is null");
}

// Step 4 writes "not null" right after the quoted empty string.
QString NotNull(const char *column, const char *type)
{
    // CHANGE takes the old and the new column name, so naming the column twice keeps the name and
    // replaces the definition. The whole definition has to be restated, because attributes left
    // out are lost.
    const QLatin1String c(column);
    return QStringLiteral("alter table havrik_main change ") + c + QLatin1Char(' ') + c + QLatin1Char(' ') +
           QLatin1String(type) + QStringLiteral(" default ") + Empty() + QStringLiteral("not null");
}

// Multi-line CREATE TABLE of an old layout, closed by the COLLATE line.
QString OldTable(std::initializer_list<const char *> lines)
{
    // The first line must open the parenthesis and the last must carry no comma, since the closing
    // parenthesis and the collation are appended here. The utf8_bin collation leaves such tables
    // among those NonUtf8mb4TablesSql finds.
    QString r;
    for (const char *line : lines)
        r += QLatin1String(line) + QLatin1Char('\n');
    return r + QStringLiteral(") COLLATE ") + QuoteSqlString(QStringLiteral("utf8_bin")) + QLatin1Char(';');
}

// Takes 64 bits so that a change id fits as well as a log number; QString::number uses no group
// separators, whatever the locale.
QString Num(qint64 n) { return QString::number(n); }

} // namespace

// Accepts ASCII letters, digits and underscore only: "club1" passes, while "a.b", "a b" and any
// quote character fail. A name with a schema therefore has to be checked in two halves with the
// dot added afterwards. Only characters are tested, so reserved words and leading digits pass.
bool IsSafeSqlIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'))
            return false;
    }
    return true;
}

TdmSqlSchema::TdmSqlSchema(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("dmSqlSchema"));
    // The global points to the object created last.
    dmSqlSchema = this;
}

TdmSqlSchema::~TdmSqlSchema()
{
    // Clears the global only if it still points here, so destroying an older object does not cut
    // off a newer one.
    if (dmSqlSchema == this)
        dmSqlSchema = nullptr;
}

// Databases and versions.

QString TdmSqlSchema::CommonSchemaExistsSql() const
{
    // The table name "tables" has no schema prefix, so this works only while information_schema is
    // the current database, for instance after UseDatabaseSql with that name.
    return QStringLiteral("select * from tables where table_schema = ") + QuoteSqlString(QStringLiteral("havrik_common"));
}

QString TdmSqlSchema::CreateDatabaseSql(const QString &database) const
{
    // IF NOT EXISTS makes a repeat harmless, but a database that already exists keeps its old
    // character set; ConvertDatabaseSql and ConvertTableSql change that.
    return QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + Checked(database) +
           QStringLiteral(" DEFAULT CHARACTER SET = utf8mb4 DEFAULT COLLATE = utf8mb4_bin;");
}

QString TdmSqlSchema::DropDatabaseSql(const QString &database) const
{
    // Without IF EXISTS the server reports an error for a database that is not there.
    return QStringLiteral("DROP DATABASE ") + Checked(database);
}

QString TdmSqlSchema::UseDatabaseSql(const QString &database)
{
    return QStringLiteral("use ") + Checked(database);
}

QString TdmSqlSchema::InsertDbVersionSql(int number) const
{
    return QStringLiteral("insert into db_version (nr) values(") + Num(number) + QLatin1Char(')');
}

QString TdmSqlSchema::ReadLogVersionSql() const { return QStringLiteral("select * from db_version"); }

QString TdmSqlSchema::ReadCommonVersionSql() const
{
    return QStringLiteral("select * from ") + CommonTableName(QStringLiteral("db_version"));
}

QString TdmSqlSchema::SetLogVersionSql(int number) const
{
    // There is no WHERE, so every row gets the number. An empty db_version stays empty, which is
    // why InsertDbVersionSql must have put a row there first.
    return QStringLiteral("update db_version set nr=") + Num(number);
}

QString TdmSqlSchema::SetCommonVersionSql(int number) const
{
    return QStringLiteral("update ") + CommonTableName(QStringLiteral("db_version")) + QStringLiteral(" set nr=") +
           Num(number);
}

// Log catalogue.

QString TdmSqlSchema::ListLogsSql() const
{
    return QStringLiteral("SELECT log_nr,log_name FROM ") + CommonTableName(QStringLiteral("log_list")) +
           QStringLiteral(" order by log_nr");
}

QString TdmSqlSchema::LogNumbersSql() const
{
    return QStringLiteral("select log_nr from ") + CommonTableName(QStringLiteral("log_list")) +
           QStringLiteral(" order by log_nr");
}

QString TdmSqlSchema::LogNumberSql(int number) const
{
    return QStringLiteral("select log_nr from ") + CommonTableName(QStringLiteral("log_list")) +
           QStringLiteral(" where log_nr = ") + Num(number);
}

QString TdmSqlSchema::AddLogSql(int number, const QString &name) const
{
    // The log name is quoted as data and may hold any characters, unlike database names, which are
    // restricted by Checked.
    return QStringLiteral("insert into ") + CommonTableName(QStringLiteral("log_list")) +
           QStringLiteral(" (log_nr,log_name) values (") + Num(number) + QLatin1Char(',') + QuoteSqlString(name) +
           QLatin1Char(')');
}

QString TdmSqlSchema::RenameLogSql(const QString &name, int number) const
{
    return QStringLiteral("UPDATE ") + CommonTableName(QStringLiteral("log_list")) + QStringLiteral(" SET log_name = ") +
           QuoteSqlString(name) + QStringLiteral(" where log_nr = ") + Num(number);
}

QString TdmSqlSchema::DeleteLogSql(int number) const
{
    return QStringLiteral("DELETE FROM ") + CommonTableName(QStringLiteral("log_list")) +
           QStringLiteral(" WHERE log_nr = ") + Num(number);
}

// Settings text.

QString TdmSqlSchema::ReadAllConfigSql() const { return QStringLiteral("SELECT * FROM havrik_config"); }

QString TdmSqlSchema::ReadConfigSql(const QString &database) const
{
    return QStringLiteral("select config_file from ") + Checked(database) + QStringLiteral(".havrik_config");
}

QString TdmSqlSchema::CountConfigSql(const QString &database) const
{
    return QStringLiteral("select count(*) from ") + Checked(database) + QStringLiteral(".havrik_config");
}

QString TdmSqlSchema::InsertConfigSql(const QString &database) const
{
    // The settings text is bound as :cnf instead of being quoted into the statement, so the caller
    // must set that parameter before running it.
    return QStringLiteral("insert into ") + Checked(database) +
           QStringLiteral(".havrik_config (config_file) values(:cnf)");
}

QString TdmSqlSchema::UpdateConfigSql(const QString &database) const
{
    // Overwrites every row and does nothing on an empty table. CountConfigSql tells whether
    // InsertConfigSql is needed instead.
    return QStringLiteral("update ") + Checked(database) + QStringLiteral(".havrik_config set config_file = :cnf");
}

QString TdmSqlSchema::LockConfigSql(const QString &database) const
{
    // Assigning the column to itself alters no data but makes the engine take its write lock: on
    // the rows in InnoDB, on the database in SQLite. The lock lasts until the transaction ends, so
    // outside an open transaction it is released at once and protects nothing.
    return QStringLiteral("update ") + Checked(database)
           + QStringLiteral(".havrik_config set config_file = config_file");
}

QStringList TdmSqlSchema::ClearTableStatements() const
{
    QStringList r;
    for (const char *table : {"club1", "club2", "club3", "club4", "club5", "havrik_config"})
        r << ClearTableSql(QLatin1String(table));
    // The list must run in order. havrik_config was emptied just above and gets one blank row
    // back, so that UpdateConfigSql has a row to write to. upload_status goes before log_changes
    // because it refers to it with ON DELETE SET NULL; the other way round each deleted change
    // would first rewrite its status rows.
    r << QStringLiteral("INSERT INTO havrik_config (config_file) VALUES ('');")
      << QStringLiteral("delete from havrik_main;") << QStringLiteral("delete from upload_status")
      << QStringLiteral("delete from log_changes");
    for (const char *table : {"dxcc_id", "long_note", "notes", "profiles", "version", "zipcode1", "zipcode2", "zipcode3"})
        r << ClearTableSql(QLatin1String(table));
    return r;
}

// Indexes.

QString TdmSqlSchema::CreateIndexSql(const QString &name, const QString &columns) const
{
    // Both arguments are checked before the backend is looked at, so a bad name raises the same
    // error on either one.
    Checked(name);
    CheckedColumns(columns);
    // In SQLite the schema belongs on the index name and the table after ON stays bare. IF NOT
    // EXISTS goes by name alone: an index of that name with other columns is kept as it is, so
    // changed columns need DropIndexSql first. The MySQL text fails if the index exists.
    if (IsSqlite())
        return QStringLiteral("CREATE INDEX IF NOT EXISTS ") + QualifiedIndexName(cMain, name) +
               QStringLiteral(" ON havrik_main(") + columns + QLatin1Char(')');
    return QStringLiteral("CREATE INDEX ") + name + QStringLiteral(" ON havrik_main(") + columns + QLatin1Char(')');
}

QString TdmSqlSchema::CreateIndexSql(const TIndexDefinition &index) const
{
    // The SQLite list is used only on SQLite and only when it is filled; otherwise the common list
    // serves both. This is how a COLLATE NOCASE column, which MySQL does not know, stays out of
    // the MySQL text.
    return CreateIndexSql(index.Name, IsSqlite() && !index.SqliteColumns.isEmpty() ? index.SqliteColumns : index.Columns);
}

QString TdmSqlSchema::DropIndexSql(const QString &name) const
{
    Checked(name);
    if (IsSqlite())
        return QStringLiteral("DROP INDEX IF EXISTS ") + QualifiedIndexName(cMain, name);
    // MySQL index names are unique only within a table, so the table must be named. This form
    // fails when the index is missing, unlike the SQLite one.
    return QStringLiteral("DROP INDEX ") + name + QStringLiteral(" ON havrik_main");
}

// Schema probes: concatenated, so a "%" in an argument stays as it is.

QString TdmSqlSchema::TableExistsSql(const QString &schema, const QString &table) const
{
    // Schema and table are compared as values here, so they are quoted rather than checked; a name
    // that does not exist simply gives no row.
    return QStringLiteral("select table_name from information_schema.tables where table_schema=") +
           QuoteSqlString(schema) + QStringLiteral(" and table_name=") + QuoteSqlString(table);
}

QString TdmSqlSchema::ColumnExistsSql(const QString &schema, const QString &table, const QString &column) const
{
    return QStringLiteral("select column_name from information_schema.columns where table_schema=") +
           QuoteSqlString(schema) + QStringLiteral(" and table_name=") + QuoteSqlString(table) +
           QStringLiteral(" and column_name=") + QuoteSqlString(column);
}

QString TdmSqlSchema::ConstraintExistsSql(const QString &schema, const QString &table, const QString &constraint) const
{
    return QStringLiteral("select constraint_name from information_schema.table_constraints where table_schema=") +
           QuoteSqlString(schema) + QStringLiteral(" and table_name=") + QuoteSqlString(table) +
           QStringLiteral(" and constraint_name=") + QuoteSqlString(constraint);
}

QString TdmSqlSchema::BaseTablesSql(const QString &schema) const
{
    // The table_type condition keeps views out of the list.
    return QStringLiteral("select table_name from information_schema.tables where  table_schema=") +
           QuoteSqlString(schema) + QStringLiteral(" and table_type =") + QuoteSqlString(QStringLiteral("BASE TABLE"));
}

QString TdmSqlSchema::RepairTableSql(const QString &schema, const QString &table) const
{
    return QStringLiteral("REPAIR TABLE ") + Checked(schema) + QLatin1Char('.') + Checked(table);
}

QString TdmSqlSchema::TriggersSql(const QString &database) const
{
    // Checked ahead of the branch, so an unusable name is refused even on SQLite, where the text
    // does not contain it.
    Checked(database);
    if (IsSqlite())
        return QStringLiteral("select name from sqlite_master where type = ") + QuoteSqlString(QStringLiteral("trigger"));
    // The trigger name is the first column of this result as it is of the SQLite one, but the
    // column titles differ, so read it by position.
    return QStringLiteral("show triggers from ") + database;
}

// Character set.

QString TdmSqlSchema::NonUtf8mb4TablesSql(const QString &schema) const
{
    // In LIKE a bare underscore matches any character, so 'utf8_%' would also match utf8mb4_bin
    // and report converted tables for ever. Escaped with "!", the pattern needs a real underscore
    // after utf8: utf8_bin matches, utf8mb4_bin does not. The second pattern covers servers that
    // report the same old character set as utf8mb3.
    return QStringLiteral("select table_name from information_schema.tables where table_schema=") +
           QuoteSqlString(schema) +
           QStringLiteral(" and table_type='BASE TABLE' and (table_collation like 'utf8!_%' escape '!' or "
                          "table_collation like 'utf8mb3!_%' escape '!')");
}

QString TdmSqlSchema::ConvertTableSql(const QString &schema, const QString &table) const
{
    // CONVERT TO rewrites the stored text columns as well as the table default, so it can take
    // long and locks a large table.
    return QStringLiteral("ALTER TABLE ") + Checked(schema) + QLatin1Char('.') + Checked(table) +
           QStringLiteral(" CONVERT TO CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
}

QString TdmSqlSchema::ConvertDatabaseSql(const QString &schema) const
{
    // Changes only the default for tables created later; existing tables need ConvertTableSql one
    // by one.
    return QStringLiteral("ALTER DATABASE ") + Checked(schema) +
           QStringLiteral(" CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
}

// Common-database upgrades.

QString TdmSqlSchema::AddBandRxOffsetSql() const
{
    // The default fills existing bands with 0, meaning no shift. A second run fails on the
    // duplicate column, which ColumnExistsSql can tell beforehand.
    return QStringLiteral("alter table ") + CommonTableName(QStringLiteral("bands")) +
           QStringLiteral(" add rx_offset numeric(10,4) default 0");
}

QString TdmSqlSchema::AddBandTxOffsetSql() const
{
    return QStringLiteral("alter table ") + CommonTableName(QStringLiteral("bands")) +
           QStringLiteral(" add tx_offset numeric(10,4) default 0");
}

QString TdmSqlSchema::CreateRbnSourcesSql() const
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + CommonTableName(QStringLiteral("rbn_sources")) +
           QStringLiteral(" (id_rbn_sources INT AUTO_INCREMENT PRIMARY KEY,description VARCHAR(100) DEFAULT '',"
                          "address VARCHAR(100) DEFAULT '',port INT DEFAULT 7000,username VARCHAR(20) DEFAULT '')");
}

// Log upgrades.

QString TdmSqlSchema::AddEqslQslSentSql() const { return AlterMain("add eqsl_qsl_sent varchar(1) null"); }
QString TdmSqlSchema::AddEqslQslsDateSql() const { return AlterMain("add eqsl_qslsdate date null"); }
QString TdmSqlSchema::AddEqslQslRcvdSql() const { return AlterMain("add eqsl_qsl_rcvd varchar(1) null"); }
QString TdmSqlSchema::AddEqslQslrDateSql() const { return AlterMain("add eqsl_qslrdate date null"); }

QString TdmSqlSchema::EmptyNullEqslQslSentSql() const { return EmptyNull("eqsl_qsl_sent"); }
QString TdmSqlSchema::EmptyNullEqslQslRcvdSql() const { return EmptyNull("eqsl_qsl_rcvd"); }
QString TdmSqlSchema::EmptyNullQslSSql() const { return EmptyNull("qsl_s"); }
QString TdmSqlSchema::EmptyNullQslRSql() const { return EmptyNull("qsl_r"); }
QString TdmSqlSchema::EmptyNullLotwQslsSql() const { return EmptyNull("lotw_qsls"); }
QString TdmSqlSchema::EmptyNullLotwQslrSql() const { return EmptyNull("lotw_qslr"); }
QString TdmSqlSchema::NotNullQslSSql() const { return NotNull("qsl_s", "varchar(3)"); }
QString TdmSqlSchema::NotNullQslRSql() const { return NotNull("qsl_r", "varchar(3)"); }
QString TdmSqlSchema::NotNullLotwQslsSql() const { return NotNull("lotw_qsls", "varchar(1)"); }
QString TdmSqlSchema::NotNullLotwQslrSql() const { return NotNull("lotw_qslr", "varchar(1)"); }
QString TdmSqlSchema::NotNullEqslQslSentSql() const { return NotNull("eqsl_qsl_sent", "varchar(1)"); }
QString TdmSqlSchema::NotNullEqslQslRcvdSql() const { return NotNull("eqsl_qsl_rcvd", "varchar(1)"); }

QString TdmSqlSchema::WidenQslSSql() const
{
    // Restates the default and "not null" from step 4, because CHANGE would otherwise drop them
    // while widening the column from 3 to 4 characters.
    return AlterMain("change qsl_s qsl_s varchar(4) default ") + Empty() + QStringLiteral(" not null");
}

QString TdmSqlSchema::WidenModeTo10Sql() const { return AlterMain("change mode mode varchar(10) not null"); }

QString TdmSqlSchema::CreateOldLogChangesSql() const
{
    // Keep this at its old layout. Later steps build on it: 9 adds upddeleted, 14 widens mode and
    // old_mode from 10 to 12, and 16 widens cmd from 10 to 20. With upddeleted already listed
    // here, step 9 would fail on a duplicate column.
    return OldTable({"CREATE TABLE log_changes (", "  id int NOT NULL AUTO_INCREMENT PRIMARY KEY,",
                     "  id_havrik_main int NULL,", "  cmd varchar(10) NOT NULL,", "  qsodate date NULL,",
                     "  time_on varchar(5) NULL,", "  callsign varchar(20) NULL,", "  mode varchar(10) NULL,",
                     "  freq numeric(10,4) NULL,", "  band varchar(6) NULL,", "  old_qsodate date NULL,",
                     "  old_time_on varchar(5) NULL,", "  old_callsign varchar(20) NULL,", "  old_mode varchar(10) NULL,",
                     "  old_freq numeric(10,4) NULL,", "  old_band varchar(6) NULL"});
}

QString TdmSqlSchema::AddLogChangesQsoIndexSql() const
{
    return QStringLiteral("ALTER TABLE log_changes\nADD INDEX id_havrik_main (id_havrik_main);");
}

QString TdmSqlSchema::CreateOldUploadStatusSql() const
{
    // id_log_changes has to stay nullable, since deleting a change sets it to null through the
    // foreign key. log_changes must exist before this runs.
    return OldTable({"CREATE TABLE upload_status (", "  id int NOT NULL AUTO_INCREMENT PRIMARY KEY,",
                     "  logname varchar(30) NOT NULL,", "  id_log_changes int(11) NULL,",
                     "  FOREIGN KEY (id_log_changes) REFERENCES log_changes (id) ON DELETE SET NULL"});
}

QString TdmSqlSchema::AddUpdDeletedSql() const
{
    return QStringLiteral("alter table log_changes add upddeleted int(1) default 0");
}

QString TdmSqlSchema::CreateOldCallAlertSql() const
{
    return OldTable({"CREATE TABLE call_alert (", "  id int NOT NULL AUTO_INCREMENT PRIMARY KEY,",
                     "  callsign varchar(20) NOT NULL,", "  band varchar(6) NULL,", "  mode varchar(10) NULL"});
}

QString TdmSqlSchema::AddCallAlertIdIndexSql() const { return QStringLiteral("ALTER TABLE call_alert ADD INDEX (id);"); }

QString TdmSqlSchema::AddCallAlertCallsignIndexSql() const
{
    return QStringLiteral("ALTER TABLE call_alert ADD INDEX (callsign);");
}

QString TdmSqlSchema::CreateOldFreqMemSql() const
{
    return OldTable({"CREATE TABLE freqmem (", "  id int NOT NULL AUTO_INCREMENT PRIMARY KEY,",
                     "  freq numeric(10,4) NOT NULL,", "  mode varchar(10) NOT NULL,", "  bandwidth int NOT NULL,",
                     "  info varchar(25) NULL"});
}

QString TdmSqlSchema::WidenLocSql() const { return AlterMain("change loc loc varchar(10) default ") + Empty(); }
QString TdmSqlSchema::WidenMyLocSql() const { return AlterMain("change my_loc my_loc varchar(10) default ") + Empty(); }

QString TdmSqlSchema::WidenModeTo12Sql() const { return AlterMain("change mode mode varchar(12) not null"); }

QString TdmSqlSchema::WidenLogChangesModeSql() const
{
    return QStringLiteral("alter table log_changes change mode mode varchar(12) null");
}

QString TdmSqlSchema::WidenLogChangesOldModeSql() const
{
    return QStringLiteral("alter table log_changes change old_mode old_mode varchar(12) null");
}

QString TdmSqlSchema::WidenCallAlertModeSql() const
{
    return QStringLiteral("alter table call_alert change mode mode varchar(12) null");
}

QString TdmSqlSchema::WidenFreqMemModeSql() const
{
    return QStringLiteral("alter table freqmem change mode mode varchar(12) null");
}

QString TdmSqlSchema::AddRxFreqSql() const { return AlterMain("add rxfreq numeric(10,4) null"); }
QString TdmSqlSchema::AddSatelliteSql() const { return AlterMain("add satellite varchar(30) default ") + Empty(); }
QString TdmSqlSchema::AddPropModeSql() const { return AlterMain("add prop_mode varchar(30) default ") + Empty(); }

QString TdmSqlSchema::AddStxSql() const { return AlterMain("add stx varchar(6) null"); }
QString TdmSqlSchema::AddSrxSql() const { return AlterMain("add srx varchar(6) null"); }
QString TdmSqlSchema::AddStxStringSql() const { return AlterMain("add stx_string varchar(50) null"); }
QString TdmSqlSchema::AddSrxStringSql() const { return AlterMain("add srx_string varchar(50) null"); }
QString TdmSqlSchema::AddContestNameSql() const { return AlterMain("add contestname varchar(40) null"); }

QString TdmSqlSchema::WidenLogChangesCmdSql() const { return QStringLiteral("alter table log_changes modify cmd varchar(20)"); }
QString TdmSqlSchema::AddFreqMemInfoSql() const { return QStringLiteral("alter table freqmem add info varchar(25) null"); }

QString TdmSqlSchema::AddDokSql() const { return AlterMain("add dok varchar(12) null"); }
QString TdmSqlSchema::AddOperatorSql() const { return AlterMain("add operator varchar(20) null"); }

QString TdmSqlSchema::DropLogChangesForeignKeySql() const
{
    // log_changes_ibfk_1 is the name InnoDB gives the first unnamed foreign key of log_changes.
    // The statement fails on a table without it, so ask ConstraintExistsSql first.
    return QStringLiteral("ALTER TABLE log_changes DROP FOREIGN KEY log_changes_ibfk_1");
}

// Steps are meant to run in ascending order and each list from front to back, as later statements
// rely on earlier ones. MySQL commits each ALTER and CREATE by itself, so a step that fails
// halfway stays half done and cannot be rolled back. The lists do not touch db_version; storing
// the new number is left to the caller.
QStringList TdmSqlSchema::UpgradeStatements(int step) const
{
    switch (step) {
    case 2:
        return {AddEqslQslSentSql(), AddEqslQslsDateSql(), AddEqslQslRcvdSql(), AddEqslQslrDateSql()};
    case 4:
        // The six updates come first: a null still in the column makes the change to "not null"
        // fail in strict mode. The two eqsl columns were added as nullable in step 2, so their
        // existing rows start out null.
        return {EmptyNullEqslQslSentSql(), EmptyNullEqslQslRcvdSql(), EmptyNullQslSSql(),
                EmptyNullQslRSql(),        EmptyNullLotwQslsSql(),    EmptyNullLotwQslrSql(),
                NotNullQslSSql(),          NotNullQslRSql(),          NotNullLotwQslsSql(),
                NotNullLotwQslrSql(),      NotNullEqslQslSentSql(),   NotNullEqslQslRcvdSql()};
    case 5:
        return {WidenQslSSql()};
    case 6:
        return {WidenModeTo10Sql()};
    case 7:
        // log_changes is created first because the foreign key of upload_status refers to it.
        return {CreateOldLogChangesSql(), AddLogChangesQsoIndexSql(), CreateOldUploadStatusSql()};
    case 9:
        return {AddUpdDeletedSql()};
    case 10:
        return {CreateOldCallAlertSql(), AddCallAlertIdIndexSql(), AddCallAlertCallsignIndexSql()};
    case 11:
        return {CreateOldFreqMemSql()};
    case 12:
        return {WidenLocSql(), WidenMyLocSql()};
    case 14:
        // Touches the tables made in steps 7, 10 and 11 besides havrik_main, so those steps must
        // have run.
        return {WidenModeTo12Sql(), WidenLogChangesModeSql(), WidenLogChangesOldModeSql(), WidenCallAlertModeSql(),
                WidenFreqMemModeSql()};
    case 15:
        return {AddRxFreqSql(), AddSatelliteSql(), AddPropModeSql()};
    case 16:
        return {AddStxSql(),         AddSrxSql(),           AddStxStringSql(),  AddSrxStringSql(),
                AddContestNameSql(), WidenLogChangesCmdSql(), AddFreqMemInfoSql()};
    case 17:
        return {AddDokSql()};
    case 18:
        return {AddOperatorSql()};
    case 19:
        return {DropLogChangesForeignKeySql()};
    default:
        // A number without a case, such as 3, 8 or 13, gives an empty list and no error; the
        // caller cannot tell it from a number beyond the last step.
        return {};
    }
}

QString TdmSqlSchema::AddUdpLogStatusSql(qint64 changeId) const
{
    // Where the foreign key is in force, changeId must be the id of an existing log_changes row.
    // The 0 that MaxChangeIdSql gives for an empty table is not one, so test with AnyJournalRowSql
    // first.
    return QStringLiteral("insert into upload_status (logname, id_log_changes) values (") +
           QuoteSqlString(QStringLiteral("UDPLog")) + QLatin1Char(',') + Num(changeId) + QLatin1Char(')');
}

QStringList TdmSqlSchema::DropViewStatements() const
{
    // Without IF EXISTS, a view that is already gone makes its statement fail.
    return {QStringLiteral("drop view view_havrik_main_by_callsign"), QStringLiteral("drop view view_havrik_main_by_qsodate"),
            QStringLiteral("drop view view_havrik_main_by_qsodate_asc")};
}

// Probes for re-runnable upgrade steps.

QString TdmSqlSchema::IndexExistsSql(const QString &schema, const QString &table, const QString &index) const
{
    // The statistics table holds one row per indexed column, so an index over three columns
    // returns three rows. Test whether there is a row at all, not for exactly one.
    return QStringLiteral("select index_name from information_schema.statistics where table_schema=") +
           QuoteSqlString(schema) + QStringLiteral(" and table_name=") + QuoteSqlString(table) +
           QStringLiteral(" and index_name=") + QuoteSqlString(index);
}

QString TdmSqlSchema::ColumnLengthSql(const QString &schema, const QString &table, const QString &column) const
{
    // The length counts characters, not bytes. It is null for numeric and date columns, and there
    // is no row when the column is missing; callers have to keep these two cases apart. For
    // example, 10 for mode in havrik_main means that step 14 has not widened it yet.
    return QStringLiteral("select character_maximum_length from information_schema.columns where table_schema=") +
           QuoteSqlString(schema) + QStringLiteral(" and table_name=") + QuoteSqlString(table) +
           QStringLiteral(" and column_name=") + QuoteSqlString(column);
}

QString TdmSqlSchema::AnyJournalRowSql() const { return QStringLiteral("select id from log_changes limit 1"); }

QString TdmSqlSchema::UdpLogStatusSql() const
{
    // A row here means AddUdpLogStatusSql has already run, so asking first avoids a second UDPLog
    // entry.
    return QStringLiteral("select id from upload_status where logname=") + QuoteSqlString(QStringLiteral("UDPLog"));
}

// max() over no rows is null; coalesce turns that into 0, so the caller always reads one row with
// a number.
QString TdmSqlSchema::MaxChangeIdSql() const { return QStringLiteral("select coalesce(max(id),0) from log_changes"); }

QString TdmSqlSchema::CommonBandExistsSql(const QString &band) const
{
    return QStringLiteral("select band from ") + CommonTableName(QStringLiteral("bands")) +
           QStringLiteral(" where band=") + QuoteSqlString(band);
}

// Maintenance.

QString TdmSqlSchema::CallsignIndexCountSql() const
{
    // Counts index columns, not indexes: any value above 0 means the index is there. database()
    // ties the answer to the currently selected log.
    return QStringLiteral("select count(*) from information_schema.statistics where table_schema = database() and "
                          "table_name = 'havrik_main' and index_name = 'callsign_qsodate_band'");
}

QString TdmSqlSchema::CurrentMainIndexSql() const
{
    // For SQLite only. sqlite_master keeps the CREATE text of an index, so the LIKE tells an index
    // that includes id_havrik_main from one of the same name without it: 1 means present with that
    // column, 0 means missing or built differently.
    return QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = "
                          "'havrik_main_main_index' AND sql LIKE '%id_havrik_main%'");
}

QString TdmSqlSchema::MainIndexNamesSql() const
{
    if (IsSqlite())
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'havrik_main'");
    // distinct folds the one row per column into one per index. A primary key is listed too, under
    // the name PRIMARY, so do not treat every name as an index made by CreateIndexSql.
    return QStringLiteral("select distinct index_name from information_schema.statistics where table_schema = "
                          "database() and table_name = 'havrik_main'");
}

QString TdmSqlSchema::DxClusterPasswordLengthSql() const
{
    // Lets the caller compare the present width with DxClusterPasswordWidth and skip the ALTER
    // when the column is wide enough.
    return ColumnLengthSql(QStringLiteral("havrik_common"), QStringLiteral("dxclusters"), QStringLiteral("dxcpass"));
}

QString TdmSqlSchema::WidenDxClusterPasswordSql() const
{
    // dxcpass holds the protected form of the password rather than the password itself, so the
    // width must suit that text. arg() applies to the last literal only, which leaves the table
    // name untouched.
    return QStringLiteral("ALTER TABLE ") + CommonTableName(QStringLiteral("dxclusters")) +
           QStringLiteral(" MODIFY dxcpass VARCHAR(%1) DEFAULT ''").arg(DxClusterPasswordWidth);
}
