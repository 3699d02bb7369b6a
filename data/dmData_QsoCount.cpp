// The kept QSO count of the open log (data/QsoCount.h): made ready at every
// open, read by the log window's count.
#include "core/ConsoleLog.h"
#include "data/DatabaseBackend.h"
#include "data/QsoCount.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "platform/HavrikError.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <array>

namespace {

// MySQL/MariaDB: a table of this many rows (one per connection that ever
// saved or deleted a QSO) is folded into one at the next open.
constexpr qint64 cFoldRows = 64;

// Statements on the main connection, each in the caller's transaction.
class TCountRunner
{
public:
    explicit TCountRunner(TdmData &dm) : Dm(dm)
    {
        T.SetDatabase(dm.MainCon);
        Q.SetDatabase(dm.MainCon);
        Q.SetTransaction(&T);
        Q.SetParseSQL(false);
    }

    void Exec(const QString &sql)
    {
        Trace(sql);
        Q.Close();
        Q.SetSQL(sql);
        Q.ExecSQL();
        Q.Close();
    }

    // A statement in a transaction of its own.
    void Single(const QString &sql)
    {
        T.StartTransaction();
        Exec(sql);
        T.Commit();
    }

    // The first row's fields as numbers.
    template <std::size_t N> std::array<qint64, N> Numbers(const QString &sql)
    {
        Trace(sql);
        Q.Close();
        Q.SetSQL(sql);
        Q.Open();
        std::array<qint64, N> r{};
        if (Q.Eof())
            throw EHavrikError(QStringLiteral("No row: ") + sql);
        for (std::size_t i = 0; i < N; ++i)
            r[i] = Q.Fields(static_cast<int>(i))->AsLargeInt();
        Q.Close();
        return r;
    }

    QStringList Column(const QString &sql)
    {
        Trace(sql);
        Q.Close();
        Q.SetSQL(sql);
        Q.Open();
        QStringList r;
        for (; !Q.Eof(); Q.Next())
            r << Q.Fields(0)->AsString();
        Q.Close();
        return r;
    }

    void Abandon()
    {
        try {
            Q.Close();
            T.Rollback();
        } catch (...) {
        }
    }

    TdmData &Dm;
    TSQLTransaction T;
    TSQLQuery Q;

private:
    void Trace(const QString &sql)
    {
        if (Dm.DebugLevel >= 1)
            ConsoleWriteLine(sql);
    }
};

QStringList MissingTriggers(TCountRunner &run, int engine)
{
    run.T.StartTransaction();
    const QStringList present = run.Column(QsoCountTriggersPresentSql(engine));
    run.T.Rollback();
    QStringList missing;
    for (const char *name : QsoCountTriggerNames)
        if (!present.contains(QLatin1String(name), Qt::CaseInsensitive))
            missing << QLatin1String(name);
    return missing;
}

// One write transaction: the table and triggers where missing and the row
// at a fresh count where it differs. Nothing of it stays on a failure.
bool PrepareSqlite(TCountRunner &run)
{
    if (MissingTriggers(run, cBackendSqlite).isEmpty()) {
        try {
            run.T.StartTransaction();
            const auto c = run.Numbers<3>(QsoCountCheckSql());
            run.T.Rollback();
            if (c[2] == 1 && c[0] == c[1])
                return true;
        } catch (const EDatabaseError &) {
            run.Abandon(); // no table: made below
        }
    }
    run.T.StartTransaction();
    for (const QString &sql : SqliteQsoCountSchema())
        run.Exec(sql);
    run.T.Commit();
    return true;
}

// Triggers run on every station's saves: made where missing (a server may
// refuse them: no TRIGGER privilege, binary log rules), then the count
// corrected under a named lock, so two stations opening the log at once do
// not both add the same correction.
bool PrepareMysql(TCountRunner &run)
{
    // Made only where missing: other stations may be saving meanwhile.
    if (!run.Dm.MysqlTableExists(cQsoCountTable))
        run.Single(QsoCountTableSql(cBackendMySql));
    const QStringList missing = MissingTriggers(run, cBackendMySql);
    for (int i = 0; i < int(QsoCountTriggerNames.size()); ++i)
        if (missing.contains(QLatin1String(QsoCountTriggerNames[i])))
            run.Single(QsoCountTriggerSql(cBackendMySql, i));
    if (!MissingTriggers(run, cBackendMySql).isEmpty())
        return false;

    run.T.StartTransaction();
    const bool locked = run.Numbers<1>(MysqlQsoCountLockSql(5))[0] == 1;
    run.T.Rollback();
    if (!locked)
        return false;
    bool ok = false;
    try {
        // Both counts in one statement see one state of the log, so their
        // difference is what the triggers missed; saves meanwhile change
        // both alike.
        run.T.StartTransaction();
        const auto c = run.Numbers<3>(QsoCountCheckSql());
        run.T.Rollback();
        if (c[0] != c[1] || c[2] == 0 || c[2] > cFoldRows) {
            run.T.StartTransaction();
            const qint64 now = run.Numbers<1>(MysqlLockedQsoCountSql())[0];
            for (const QString &sql : MysqlFoldQsoCountSql(now + c[0] - c[1]))
                run.Exec(sql);
            run.T.Commit();
        }
        ok = true;
    } catch (...) {
        run.Abandon();
    }
    run.T.StartTransaction();
    run.Numbers<1>(MysqlQsoCountUnlockSql());
    run.T.Rollback();
    return ok;
}

} // namespace

bool TdmData::MakeKeptQsoCountReady()
{
    TCountRunner run(*this);
    try {
        return DatabaseBackend == cBackendSqlite ? PrepareSqlite(run) : PrepareMysql(run);
    } catch (const std::exception &e) {
        // The fresh count serves then, as on logs before the kept one.
        run.Abandon();
        if (DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("Kept QSO count not used: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

void TdmData::PrepareKeptQsoCount()
{
    KeptQsoCountOn = false;
    KeptQsoCountOn = MakeKeptQsoCountReady();
}

void TdmData::SuspendKeptQsoCount()
{
    for (const char *name : QsoCountTriggerNames)
        MainCon->ExecuteDirect(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(name));
}

void TdmData::ResumeKeptQsoCount()
{
    for (const QString &sql : SqliteQsoCountSchema())
        MainCon->ExecuteDirect(sql);
}
