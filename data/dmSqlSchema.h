#pragma once
// Statement texts for databases, the log catalogue, the settings text,
// versions, indexes, triggers and upgrades. Only builds text: the caller
// runs it on its own query.
#include <QLatin1String>
#include <QObject>
#include <QStringList>
#include <array>
#include <vector>

// Index of the QSO table: name and column list as written into SQL; where
// SQLite logs get another list, SqliteColumns. OnSqlite false: SQLite logs
// do not have it, and an open drops it there.
struct TIndexDefinition
{
    QLatin1String Name;
    QLatin1String Columns;
    QLatin1String SqliteColumns = QLatin1String();
    bool OnSqlite = true;
};

// The indexes of havrik_main, in the order they are dropped and created.
inline constexpr std::array<TIndexDefinition, 16> MainIndexDefinitions{{
    // On SQLite the list's order, then the columns filters ask most (call,
    // mode) and the entity the list joins on: a filtered list reads only the
    // rows it shows, its count none; the id keeps rows of the same moment in
    // the order the two order columns gave them. MariaDB reads no row later
    // for it and would plan the list anew.
    {QLatin1String("main_index"), QLatin1String("qsodate DESC,time_on DESC"),
     QLatin1String("qsodate DESC,time_on DESC,id_havrik_main,callsign,mode,adif")},
    {QLatin1String("callsign"), QLatin1String("callsign")},
    {QLatin1String("name"), QLatin1String("name")},
    {QLatin1String("qth"), QLatin1String("QTH")},
    {QLatin1String("adif"), QLatin1String("adif")},
    {QLatin1String("idcall"), QLatin1String("idcall")},
    {QLatin1String("band"), QLatin1String("band")},
    {QLatin1String("callsign_qsodate_band"), QLatin1String("callsign,qsodate,band")},
    {QLatin1String("adif_band_mode"), QLatin1String("adif,band,mode")},
    {QLatin1String("contestname"), QLatin1String("contestname")},
    // The log window's confirmed-entity counter: one seek per entity.
    {QLatin1String("adif_qsl_r"), QLatin1String("adif,qsl_r")},
    {QLatin1String("adif_lotw_qslr"), QLatin1String("adif,lotw_qslr")},
    {QLatin1String("adif_eqsl_qsl_rcvd"), QLatin1String("adif,eqsl_qsl_rcvd")},
    // The worked-grid counts ("loc like 'JO70%'"): SQLite's LIKE ignores
    // case, so only a NOCASE index serves it; the MySQL log compares
    // binary, where the plain column does. The counts on a band seek the
    // band first: the sampled statistics of a big log make the band index
    // look sharper than a locator range. SQLite logs go without the locator
    // first one: a skip-scan of band_loc_mode serves the all-band counts
    // (measured: a grade takes 187 instead of 128 us at 200,000 QSOs),
    // which does not pay for 5 % of the file and its build in every import.
    {QLatin1String("loc_band_mode"), QLatin1String("loc,band,mode"), QLatin1String(), false},
    {QLatin1String("band_loc_mode"), QLatin1String("band,loc,mode"), QLatin1String("band,loc COLLATE NOCASE,mode")},
    // Every column the DXCC statistics read, so their counts and groups
    // never visit the table's rows. MySQL/MariaDB logs leave qsl_r out: a
    // log whose qsl_r is no short text (changed by hand) still takes it.
    // Measured on SQLite: without it each of the award window's two grouped
    // passes sorts the rows (0.64 instead of 0.04 s at 200,000 QSOs).
    {QLatin1String("adif_band_mode_qsl"), QLatin1String("adif,band,mode,lotw_qslr,eqsl_qsl_rcvd"),
     QLatin1String("adif,band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd")},
}};

// The indexes of havrik_main a log of the engine has, in the list's order.
inline std::vector<TIndexDefinition> MainIndexesOf(bool sqlite)
{
    std::vector<TIndexDefinition> r;
    for (const TIndexDefinition &index : MainIndexDefinitions)
        if (index.OnSqlite || !sqlite)
            r.push_back(index);
    return r;
}

// True for a non-empty name of ASCII letters, digits and "_" only. Names
// that enter statements unquoted (databases, tables, indexes) must pass it.
bool IsSafeSqlIdentifier(const QString &name);

class TdmSqlSchema : public QObject
{
    Q_OBJECT
public:
    explicit TdmSqlSchema(QObject *owner = nullptr);
    ~TdmSqlSchema() override;

    // Builders marked "guarded" raise EHavrikError when a name argument
    // fails IsSafeSqlIdentifier, since it reaches the text unquoted.

    // Databases and versions.
    QString CommonSchemaExistsSql() const;
    QString CreateDatabaseSql(const QString &database) const; // guarded
    QString DropDatabaseSql(const QString &database) const;   // guarded
    static QString UseDatabaseSql(const QString &database);   // guarded; also for workers' own connections
    QString InsertDbVersionSql(int number) const;
    QString ReadLogVersionSql() const;
    QString ReadCommonVersionSql() const;
    QString SetLogVersionSql(int number) const;
    QString SetCommonVersionSql(int number) const;

    // Log catalogue.
    QString ListLogsSql() const;
    QString LogNumbersSql() const;
    QString LogNumberSql(int number) const;
    QString AddLogSql(int number, const QString &name) const;
    QString RenameLogSql(const QString &name, int number) const;
    QString DeleteLogSql(int number) const;

    // Settings text; database is the log database ("main" on SQLite).
    QString ReadAllConfigSql() const;
    QString ReadConfigSql(const QString &database) const;   // guarded
    QString CountConfigSql(const QString &database) const;  // guarded
    QString InsertConfigSql(const QString &database) const; // guarded, parameter :cnf
    QString UpdateConfigSql(const QString &database) const; // guarded, parameter :cnf, every row
    // Changes nothing but takes the rows for this transaction's write.
    QString LockConfigSql(const QString &database) const;   // guarded

    // Clearing a log; the journal seed runs right before the statement at
    // ClearTableSeedPosition (after "delete from log_changes").
    static constexpr int ClearTableSeedPosition = 10;
    QStringList ClearTableStatements() const;

    // Indexes of havrik_main. Guarded: the name, and columns must be a
    // comma-separated list of names, each optionally followed by " ASC" or " DESC".
    QString CreateIndexSql(const QString &name, const QString &columns) const;
    QString CreateIndexSql(const TIndexDefinition &index) const; // the engine's column list
    QString DropIndexSql(const QString &name) const;

    // Schema probes (MySQL); arguments enter quoted.
    QString TableExistsSql(const QString &schema, const QString &table) const;
    QString ColumnExistsSql(const QString &schema, const QString &table, const QString &column) const;
    QString ConstraintExistsSql(const QString &schema, const QString &table, const QString &constraint) const;
    QString BaseTablesSql(const QString &schema) const;
    QString RepairTableSql(const QString &schema, const QString &table) const; // guarded

    // Triggers of the log (guarded on both engines).
    QString TriggersSql(const QString &database) const;

    // Character set (MySQL).
    QString NonUtf8mb4TablesSql(const QString &schema) const;
    QString ConvertTableSql(const QString &schema, const QString &table) const; // guarded
    QString ConvertDatabaseSql(const QString &schema) const;                    // guarded

    // Common-database upgrades (MySQL).
    QString AddBandRxOffsetSql() const;
    QString AddBandTxOffsetSql() const;
    QString CreateRbnSourcesSql() const;

    // Log upgrades (MySQL), one builder per statement, grouped by the step
    // that runs them for logs older than the step's version.
    // Step 2.
    QString AddEqslQslSentSql() const;
    QString AddEqslQslsDateSql() const;
    QString AddEqslQslRcvdSql() const;
    QString AddEqslQslrDateSql() const;
    // Step 4: NULL becomes '', then the columns become NOT NULL.
    QString EmptyNullEqslQslSentSql() const;
    QString EmptyNullEqslQslRcvdSql() const;
    QString EmptyNullQslSSql() const;
    QString EmptyNullQslRSql() const;
    QString EmptyNullLotwQslsSql() const;
    QString EmptyNullLotwQslrSql() const;
    QString NotNullQslSSql() const;
    QString NotNullQslRSql() const;
    QString NotNullLotwQslsSql() const;
    QString NotNullLotwQslrSql() const;
    QString NotNullEqslQslSentSql() const;
    QString NotNullEqslQslRcvdSql() const;
    // Step 5.
    QString WidenQslSSql() const;
    // Step 6.
    QString WidenModeTo10Sql() const;
    // Step 7: the first two when log_changes is missing, the third when
    // upload_status is missing.
    QString CreateOldLogChangesSql() const;
    QString AddLogChangesQsoIndexSql() const;
    QString CreateOldUploadStatusSql() const;
    // Step 9.
    QString AddUpdDeletedSql() const;
    // Step 10.
    QString CreateOldCallAlertSql() const;
    QString AddCallAlertIdIndexSql() const;
    QString AddCallAlertCallsignIndexSql() const;
    // Step 11.
    QString CreateOldFreqMemSql() const;
    // Step 12.
    QString WidenLocSql() const;
    QString WidenMyLocSql() const;
    // Step 14.
    QString WidenModeTo12Sql() const;
    QString WidenLogChangesModeSql() const;
    QString WidenLogChangesOldModeSql() const;
    QString WidenCallAlertModeSql() const;
    QString WidenFreqMemModeSql() const;
    // Step 15.
    QString AddRxFreqSql() const;
    QString AddSatelliteSql() const;
    QString AddPropModeSql() const;
    // Step 16: each column add only when the column is missing; the
    // MODIFY always.
    QString AddStxSql() const;
    QString AddSrxSql() const;
    QString AddStxStringSql() const;
    QString AddSrxStringSql() const;
    QString AddContestNameSql() const;
    QString WidenLogChangesCmdSql() const;
    QString AddFreqMemInfoSql() const;
    // Step 17.
    QString AddDokSql() const;
    // Step 18.
    QString AddOperatorSql() const;
    // Step 19: only when the constraint exists.
    QString DropLogChangesForeignKeySql() const;

    // The statements of one step in the order they run, conditional ones
    // included (the caller probes before those); empty for a version
    // without statements (3, 8, 13 and outside 2..19).
    QStringList UpgradeStatements(int step) const;
    QString AddUdpLogStatusSql(qint64 changeId) const;
    QStringList DropViewStatements() const;

    // Probes that let every upgrade step run again after a half-done
    // attempt (MySQL; arguments enter quoted).
    QString IndexExistsSql(const QString &schema, const QString &table, const QString &index) const;
    QString ColumnLengthSql(const QString &schema, const QString &table, const QString &column) const;
    QString AnyJournalRowSql() const;
    QString UdpLogStatusSql() const;
    QString MaxChangeIdSql() const;
    QString CommonBandExistsSql(const QString &band) const;
    // Maintenance of the open log (MySQL; the index names also SQLite).
    QString CallsignIndexCountSql() const;
    QString MainIndexNamesSql() const;
    // SQLite: one row with a value above 0 when main_index has the columns
    // of MainIndexDefinitions; a log made before has the order columns only.
    QString CurrentMainIndexSql() const;

    // dxcpass holds the protected password, longer than the old VARCHAR(20).
    static constexpr int DxClusterPasswordWidth = 255;
    QString DxClusterPasswordLengthSql() const;
    QString WidenDxClusterPasswordSql() const;
};

extern TdmSqlSchema *dmSqlSchema;
