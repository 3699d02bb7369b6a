// Bringing MySQL/MariaDB logs made by older versions to the current layout,
// the maintenance run at every open (on SQLite logs: the QSO table's
// missing indexes), and two log-manager table jobs.
//
// Every step checks what it is about to change first, so an upgrade that
// broke off half-way completes at the next open instead of failing at the
// same statement for ever. Column changes never narrow a column that a
// later step (or the current layout) has already widened.
#include "core/ConsoleLog.h"
#include "core/Fixed4.h"
#include "data/DatabaseBackend.h"
#include "data/IndexBuild.h"
#include "data/LogSchema.h"
#include "data/ScriptLines.h"
#include "data/SqlCursor.h"
#include "data/SqliteIndexBuild.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"
#include "platform/WorkThenFinish.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <functional>
#include <memory>

namespace {

const QString cCommonDb = QStringLiteral("havrik_common");


void ShowUpgradeError(const std::exception &e)
{
    MessageDlg(QStringLiteral("Error"), QStringLiteral("Database upgrade crashed with this error:\n") + ExceptionMessage(e),
               mtError, mbOK);
}

// The hourglass while tables are converted; back to normal whatever happens.
class TWaitCursor
{
public:
    TWaitCursor()
    {
        FOn = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
        if (FOn) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            QCoreApplication::processEvents();
        }
    }
    ~TWaitCursor()
    {
        if (FOn)
            QGuiApplication::restoreOverrideCursor();
    }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

private:
    bool FOn = false;
};

// Runs the statements of the upgrades and the maintenance on Q1/trQ1.
class TUpgradeRunner
{
public:
    explicit TUpgradeRunner(TdmData &dm) : Dm(dm), Sch(*dmSqlSchema) {}

    void Exec(const QString &sql)
    {
        Dm.Q1->Close();
        Dm.Q1->SetParseSQL(false);
        Dm.Q1->SetSQL(sql);
        if (Dm.DebugLevel >= 1)
            ConsoleWriteLine(sql);
        Dm.Q1->ExecSQL();
    }

    // Statements in one transaction; nothing is started for none.
    void InOne(const QStringList &statements)
    {
        if (statements.isEmpty())
            return;
        Dm.trQ1->StartTransaction();
        for (const QString &sql : statements)
            Exec(sql);
        Dm.trQ1->Commit();
    }

    void Single(const QString &sql) { InOne({sql}); }

    // Rows of a query on Q1, first column; inside trQ1 when it is active.
    QStringList Column(const QString &sql)
    {
        const bool own = !Dm.trQ1->Active();
        if (own)
            Dm.trQ1->StartTransaction();
        Dm.Q1->Close();
        Dm.Q1->SetParseSQL(false);
        Dm.Q1->SetSQL(sql);
        Dm.Q1->Open(); // echoed by the query's BeforeOpen
        QStringList r;
        for (; !Dm.Q1->Eof(); Dm.Q1->Next())
            r << Dm.Q1->Fields(0)->AsString();
        Dm.Q1->Close();
        if (own)
            Dm.trQ1->Rollback();
        return r;
    }

    bool HasRows(const QString &sql) { return !Column(sql).isEmpty(); }

    // Length of a text column of the log; -1 when the column is missing.
    int Length(const QString &table, const QString &column)
    {
        const QStringList r = Column(Sch.ColumnLengthSql(Dm.LogDatabase, table, column));
        return r.isEmpty() || r.first().isEmpty() ? -1 : r.first().toInt();
    }

    // A change to width may run unless the column is already wider. A
    // missing column lets the statement run and report itself.
    bool NotWider(const char *table, const char *column, int width)
    {
        return Length(QLatin1String(table), QLatin1String(column)) <= width;
    }

    bool Missing(const char *table, const char *column)
    {
        return !Dm.MysqlColumnExists(QLatin1String(table), QLatin1String(column));
    }

    bool IndexMissing(const char *table, const char *index)
    {
        return !HasRows(Sch.IndexExistsSql(Dm.LogDatabase, QLatin1String(table), QLatin1String(index)));
    }

    void LogSteps(int old);
    void CommonSteps(int old);

    TdmData &Dm;
    const TdmSqlSchema &Sch;
};

// Each step runs for logs older than its number.
void TUpgradeRunner::LogSteps(int old)
{
    const TdmSqlSchema &s = Sch;
    QStringList list;
    auto addIf = [&list](bool needed, const QString &sql) {
        if (needed)
            list << sql;
    };
    auto singleIf = [this](bool needed, const QString &sql) {
        if (needed)
            Single(sql);
    };

    if (old < 2) {
        list.clear();
        addIf(Missing("havrik_main", "eqsl_qsl_sent"), s.AddEqslQslSentSql());
        addIf(Missing("havrik_main", "eqsl_qslsdate"), s.AddEqslQslsDateSql());
        addIf(Missing("havrik_main", "eqsl_qsl_rcvd"), s.AddEqslQslRcvdSql());
        addIf(Missing("havrik_main", "eqsl_qslrdate"), s.AddEqslQslrDateSql());
        InOne(list);
    }
    if (old < 4) {
        list = QStringList{s.EmptyNullEqslQslSentSql(), s.EmptyNullEqslQslRcvdSql(), s.EmptyNullQslSSql(),
                           s.EmptyNullQslRSql(), s.EmptyNullLotwQslsSql(), s.EmptyNullLotwQslrSql()};
        addIf(NotWider("havrik_main", "qsl_s", 3), s.NotNullQslSSql());
        addIf(NotWider("havrik_main", "qsl_r", 3), s.NotNullQslRSql());
        addIf(NotWider("havrik_main", "lotw_qsls", 1), s.NotNullLotwQslsSql());
        addIf(NotWider("havrik_main", "lotw_qslr", 1), s.NotNullLotwQslrSql());
        addIf(NotWider("havrik_main", "eqsl_qsl_sent", 1), s.NotNullEqslQslSentSql());
        addIf(NotWider("havrik_main", "eqsl_qsl_rcvd", 1), s.NotNullEqslQslRcvdSql());
        InOne(list);
    }
    if (old < 5) {
        list.clear();
        addIf(NotWider("havrik_main", "qsl_s", 4), s.WidenQslSSql());
        InOne(list);
    }
    if (old < 6) {
        list.clear();
        addIf(NotWider("havrik_main", "mode", 10), s.WidenModeTo10Sql());
        InOne(list);
    }
    if (old < 7) {
        singleIf(!Dm.MysqlTableExists(QStringLiteral("log_changes")), s.CreateOldLogChangesSql());
        singleIf(IndexMissing("log_changes", "id_havrik_main"), s.AddLogChangesQsoIndexSql());
        singleIf(!Dm.MysqlTableExists(QStringLiteral("upload_status")), s.CreateOldUploadStatusSql());
    }
    if (old < 8) {
        // The seed gives row 1 explicitly, so it needs an empty journal.
        if (!HasRows(s.AnyJournalRowSql())) {
            Dm.trQ1->StartTransaction();
            Dm.InitUploadJournal(Dm.Q1, Dm.trQ1);
            Dm.trQ1->Commit();
        }
    }
    if (old < 9) {
        list.clear();
        addIf(Missing("log_changes", "upddeleted"), s.AddUpdDeletedSql());
        InOne(list);
    }
    if (old < 10) {
        singleIf(!Dm.MysqlTableExists(QStringLiteral("call_alert")), s.CreateOldCallAlertSql());
        singleIf(IndexMissing("call_alert", "id"), s.AddCallAlertIdIndexSql());
        singleIf(IndexMissing("call_alert", "callsign"), s.AddCallAlertCallsignIndexSql());
    }
    if (old < 11)
        singleIf(!Dm.MysqlTableExists(QStringLiteral("freqmem")), s.CreateOldFreqMemSql());
    if (old < 12) {
        list.clear();
        addIf(NotWider("havrik_main", "loc", 10), s.WidenLocSql());
        addIf(NotWider("havrik_main", "my_loc", 10), s.WidenMyLocSql());
        InOne(list);
    }
    if (old < 14) {
        singleIf(NotWider("havrik_main", "mode", 12), s.WidenModeTo12Sql());
        singleIf(NotWider("log_changes", "mode", 12), s.WidenLogChangesModeSql());
        singleIf(NotWider("log_changes", "old_mode", 12), s.WidenLogChangesOldModeSql());
        singleIf(NotWider("call_alert", "mode", 12), s.WidenCallAlertModeSql());
        singleIf(NotWider("freqmem", "mode", 12), s.WidenFreqMemModeSql());
    }
    if (old < 15) {
        singleIf(Missing("havrik_main", "rxfreq"), s.AddRxFreqSql());
        singleIf(Missing("havrik_main", "satellite"), s.AddSatelliteSql());
        singleIf(Missing("havrik_main", "prop_mode"), s.AddPropModeSql());
    }
    if (old < 16) {
        singleIf(Missing("havrik_main", "stx"), s.AddStxSql());
        singleIf(Missing("havrik_main", "srx"), s.AddSrxSql());
        singleIf(Missing("havrik_main", "stx_string"), s.AddStxStringSql());
        singleIf(Missing("havrik_main", "srx_string"), s.AddSrxStringSql());
        singleIf(Missing("havrik_main", "contestname"), s.AddContestNameSql());
        Single(s.WidenLogChangesCmdSql());
        singleIf(Missing("freqmem", "info"), s.AddFreqMemInfoSql());
    }
    if (old < 17)
        singleIf(Missing("havrik_main", "dok"), s.AddDokSql());
    if (old < 18)
        singleIf(Missing("havrik_main", "operator"), s.AddOperatorSql());
    // Unlike the others this step runs for every old version: logs of 19
    // and 20 lack the UDPLog row as well.
    {
        singleIf(Dm.MysqlConstraintExists(QStringLiteral("log_changes"), QStringLiteral("log_changes_ibfk_1")),
                 s.DropLogChangesForeignKeySql());
        // Logs from 8 on were seeded without UDPLog; the seed of step 8 has it.
        if (old >= 8 && !HasRows(s.UdpLogStatusSql())) {
            Dm.trQ1->StartTransaction();
            const QStringList maxId = Column(s.MaxChangeIdSql());
            Exec(s.AddUdpLogStatusSql(maxId.value(0).toLongLong()));
            Dm.trQ1->Commit();
        }
    }
}

void TUpgradeRunner::CommonSteps(int old)
{
    auto band = [this](const char *name, const char *b_begin, const char *b_end, const char *cw, const char *rtty,
                       const char *ssb) {
        const QString b = QLatin1String(name);
        if (HasRows(Sch.CommonBandExistsSql(b)))
            return;
        auto v = [](const char *text) { return TFixed4::Parse(QLatin1String(text)).value_or(TFixed4()); };
        Exec(dmSqlRef->InsertBandSql(b, v(b_begin), v(b_end), v(cw), v(rtty), v(ssb)));
    };
    auto column = [this](const char *name) {
        return HasRows(Sch.ColumnExistsSql(cCommonDb, QStringLiteral("bands"), QLatin1String(name)));
    };
    if (old < 3)
        band("630M", "0.472", "0.480", "0.472", "0.472", "0.480");
    if (old < 4) {
        if (!column("rx_offset"))
            Exec(Sch.AddBandRxOffsetSql());
        if (!column("tx_offset"))
            Exec(Sch.AddBandTxOffsetSql());
    }
    if (old < 5) {
        band("2.5MM", "122250.0", "123000.0", "122251.0", "122251.0", "122251.0");
        band("2MM", "134000.0", "141000.0", "134930.0", "134930.0", "134930.0");
        band("1MM", "241000.0", "250000.0", "248000.0", "248000.0", "248000.0");
    }
    if (old < 6) {
        band("8M", "40.0000", "45.0000", "40.3000", "40.3000", "40.6800");
        band("5M", "54.0000", "69.9000", "59.5000", "59.6000", "59.6000");
    }
    if (old < 9) {
        QStringList widen;
        WidenDefaultBandsSql(widen, CommonTableName(QStringLiteral("bands")));
        for (const QString &sql : widen)
            Exec(sql);
    }
}

// An SQLite main_index of the order columns alone (logs made before it
// carried the filter columns): its drop, to be followed by the current
// one's build in the same run; empty when it is current or missing.
QStringList StaleMainIndexDrop(TUpgradeRunner &run)
{
    const QStringList names = run.Column(dmSqlSchema->MainIndexNamesSql());
    const QString name = QualifiedIndexName(QStringLiteral("havrik_main"), QStringLiteral("main_index"));
    if (!names.contains(name, Qt::CaseInsensitive) || run.Column(dmSqlSchema->CurrentMainIndexSql()).value(0).toInt() > 0)
        return {};
    return {dmSqlSchema->DropIndexSql(QStringLiteral("main_index"))};
}

// An upgrade step on Q1/trQ1 from a clean state; a failure is rolled back
// and shown, the program goes on with the database as it is.
void RunUpgrade(TdmData &dm, const std::function<void(TUpgradeRunner &)> &work)
{
    try {
        dm.Q1->Close();
        dm.trQ1->Rollback();
        TUpgradeRunner run(dm);
        work(run);
    } catch (const std::exception &e) {
        dm.Q1->Close();
        try {
            dm.trQ1->Rollback();
        } catch (...) {
        }
        ShowUpgradeError(e);
    }
}

} // namespace

void TdmData::UpgradeMainDatabase(int version)
{
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("[UpgradeMainDatabase] Old version: %1  cDB_MAIN_VER: %2")
                             .arg(version)
                             .arg(cDB_MAIN_VER));
    // A log newer than the program is used as it is.
    if (version >= cDB_MAIN_VER)
        return;
    RunUpgrade(*this, [&](TUpgradeRunner &run) {
        run.LogSteps(version);
        const QStringList drops = dmSqlSchema->DropViewStatements();
        const char *views[] = {"view_havrik_main_by_callsign", "view_havrik_main_by_qsodate",
                               "view_havrik_main_by_qsodate_asc"};
        for (int i = 0; i < 3; ++i)
            if (MysqlTableExists(QLatin1String(views[i])))
                run.Single(drops.at(i));
        CreateViews();
        run.Single(dmSqlSchema->SetLogVersionSql(cDB_MAIN_VER));
    });
}

void TdmData::UpgradeCommonDatabase(int version)
{
    if (version >= CommonSchemaVersion)
        return;
    RunUpgrade(*this, [&](TUpgradeRunner &run) {
        trQ1->StartTransaction();
        run.CommonSteps(version);
        run.Exec(dmSqlSchema->SetCommonVersionSql(CommonSchemaVersion));
        trQ1->Commit();
    });
}

// One transaction, so a failed step leaves the file at its old version.
void TdmData::UpgradeSqliteLog(const QStringList &steps)
{
    RunUpgrade(*this, [&](TUpgradeRunner &run) { run.InOne(steps); });
}

void TdmData::SqliteLogMaintenance()
{
    RunUpgrade(*this, [&](TUpgradeRunner &run) {
        QStringList missing = StaleMainIndexDrop(run);
        const QStringList existing = run.Column(dmSqlSchema->MainIndexNamesSql());
        const auto has = [&](const TIndexDefinition &index) {
            return existing.contains(QualifiedIndexName(QStringLiteral("havrik_main"), index.Name), Qt::CaseInsensitive);
        };
        // Indexes an older program made that SQLite logs go without: a
        // dropped index only frees its pages, quick on any log.
        QStringList retired;
        for (const TIndexDefinition &index : MainIndexDefinitions)
            if (!index.OnSqlite && has(index))
                retired.append(dmSqlSchema->DropIndexSql(index.Name));
        BuildSqliteIndexes(SqliteFile, retired);
        for (const TIndexDefinition &index : MainIndexesOf(true))
            if (!missing.isEmpty() && index.Name == QLatin1String("main_index"))
                missing.append(dmSqlSchema->CreateIndexSql(index));
            else if (!has(index))
                missing.append(dmSqlSchema->CreateIndexSql(index));
        // Seconds per index on a big log: built beside the log's own
        // connections, which are idle meanwhile.
        BuildSqliteIndexesShowingProgress(SqliteFile, missing);
    });
}

void TdmData::MysqlLogMaintenance()
{
    RunUpgrade(*this, [&](TUpgradeRunner &run) {
        trQ1->StartTransaction();
        if (run.Column(dmSqlSchema->CallsignIndexCountSql()).value(0).toInt() == 0)
            run.Exec(dmSqlSchema->CreateIndexSql(QStringLiteral("callsign_qsodate_band"),
                                                 QStringLiteral("callsign,qsodate,band")));
        trQ1->Commit();

        trQ1->StartTransaction();
        const QStringList existing = run.Column(dmSqlSchema->MainIndexNamesSql());
        trQ1->Commit();
        QStringList missing;
        for (const TIndexDefinition &index : MainIndexesOf(false))
            if (!existing.contains(QString(index.Name), Qt::CaseInsensitive))
                missing.append(dmSqlSchema->CreateIndexSql(index));
        // Seconds per index on a big log: built on a connection of its own
        // while the window keeps painting.
        BuildMysqlIndexesShowingProgress(LogDatabase, missing);

        trQ1->StartTransaction();
        ConvertToUtf8mb4(LogDatabase);
        ConvertToUtf8mb4(cCommonDb);
        trQ1->Commit();

        trQ1->StartTransaction();
        run.Exec(dmSqlSchema->CreateRbnSourcesSql());
        trQ1->Commit();

        // Older common databases hold dxcpass as VARCHAR(20), too short for
        // the protected password: widen it so no stored password is cut.
        trQ1->StartTransaction();
        const QString width = run.Column(dmSqlSchema->DxClusterPasswordLengthSql()).value(0);
        if (!width.isEmpty() && width.toInt() < TdmSqlSchema::DxClusterPasswordWidth)
            run.Exec(dmSqlSchema->WidenDxClusterPasswordSql());
        trQ1->Commit();
    });
}

QStringList TdmData::ListNonUtf8mb4Tables(const QString &database)
{
    return TUpgradeRunner(*this).Column(dmSqlSchema->NonUtf8mb4TablesSql(database));
}

void TdmData::ConvertToUtf8mb4(const QString &database)
{
    TUpgradeRunner run(*this);
    const QStringList tables = ListNonUtf8mb4Tables(database);
    if (!tables.isEmpty() && !Utf8mb4NoticeShown) {
        QString what = QStringLiteral("database ") + database;
        if (database != cCommonDb && !ListNonUtf8mb4Tables(cCommonDb).isEmpty())
            what = QStringLiteral("databases ") + database + QStringLiteral(" and ") + cCommonDb;
        MessageDlg(QStringLiteral("Database upgrade"),
                   QStringLiteral("HAVRIK will now convert the ") + what +
                       QStringLiteral(" to the utf8mb4 character set, so names and QTHs can keep emoji.\n\n"
                                      "On a large log it may take a while. Please do not close the program."),
                   mtInformation, mbOK);
        Utf8mb4NoticeShown = true;
    }
    std::unique_ptr<TWaitCursor> cursor;
    if (!tables.isEmpty())
        cursor = std::make_unique<TWaitCursor>();
    for (const QString &table : tables)
        run.Exec(dmSqlSchema->ConvertTableSql(database, table));
    run.Exec(dmSqlSchema->ConvertDatabaseSql(database));
}

void TdmData::RepairTables(int logNr)
{
    const QString db = GetLogDatabaseName(logNr);
    auto finish = [this] {
        Q->Close();
        Q1->Close();
        trQ->Rollback();
        trQ1->Rollback();
    };
    RunThenFinish([&] {
        // The table list is read to its end first: one connection cannot
        // run a statement while another one's rows are still coming.
        Q->Close();
        trQ->Rollback();
        trQ->StartTransaction();
        Q->SetParseSQL(false);
        Q->SetSQL(dmSqlSchema->BaseTablesSql(db));
        Q->Open();
        QStringList tables;
        for (; !Q->Eof(); Q->Next())
            tables << Q->Fields(0)->AsString();
        Q->Close();
        trQ->Rollback();
        TUpgradeRunner run(*this);
        for (const QString &table : tables) {
            Q1->Close();
            trQ1->Rollback();
            run.Single(dmSqlSchema->RepairTableSql(db, table));
        }
    }, finish);
}

void TdmData::CreateQSLExportTable()
{
    Q->Close();
    trQ->Rollback();
    trQ->StartTransaction();
    try {
        if (DatabaseBackend == cBackendSqlite) {
            QStringList list;
            ::CreateQslExportTable(list);
            Q->SetParseSQL(false);
            for (const QString &sql : list) {
                Q->SetSQL(sql);
                if (DebugLevel >= 1)
                    ConsoleWriteLine(sql);
                Q->ExecSQL();
            }
            Q->Close();
        } else {
            ExecuteScriptLines(MainCon, trQ, ScQslExportScript());
        }
        trQ->Commit();
    } catch (...) {
        Q->Close();
        trQ->Rollback();
        throw;
    }
}

namespace {
bool ProbeHasRows(TdmData &dm, const QString &sql)
{
    TSQLTransaction t;
    t.SetDatabase(dm.MainCon);
    TSQLQuery q;
    q.SetDatabase(dm.MainCon);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    q.SetSQL(sql);
    if (dm.DebugLevel >= 1)
        ConsoleWriteLine(sql);
    t.StartTransaction();
    q.Open();
    const bool found = !q.IsEmpty();
    q.Close();
    t.Rollback();
    return found;
}
} // namespace

bool TdmData::MysqlTableExists(const QString &table)
{
    return ProbeHasRows(*this, dmSqlSchema->TableExistsSql(LogDatabase, table));
}

bool TdmData::MysqlColumnExists(const QString &table, const QString &column)
{
    return ProbeHasRows(*this, dmSqlSchema->ColumnExistsSql(LogDatabase, table, column));
}

bool TdmData::MysqlConstraintExists(const QString &table, const QString &constraint)
{
    return ProbeHasRows(*this, dmSqlSchema->ConstraintExistsSql(LogDatabase, table, constraint));
}
