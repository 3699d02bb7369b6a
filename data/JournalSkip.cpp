#include "data/JournalSkip.h"

#include "core/ConsoleLog.h"
#include "data/DatabaseBackend.h"
#include "data/dmSqlUpload.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"

namespace {
constexpr int cIdsPerDelete = 500;

void Run(TSQLQuery &query, const QString &sql)
{
    if (DataDebugLevel() > 0)
        ConsoleWriteLine(sql);
    query.Close();
    query.SetSQL(sql);
    query.ExecSQL();
    query.Close();
}
} // namespace

void TJournalSkip::SetActive(bool on)
{
    FActive = on;
    Reset();
}

void TJournalSkip::Reset()
{
    FBegun = false;
    FEvery = false;
    FSince = 0;
    FIds.clear();
}

qint64 TJournalSkip::LastChangeId(TSQLQuery &query)
{
    query.Close();
    query.SetSQL(TdmSqlUpload::LastChangeIdSql());
    query.Open();
    const qint64 id = query.Eof() ? 0 : query.Fields(0)->AsLargeInt();
    query.Close();
    return id;
}

QString TJournalSkip::ForgetUpdatesSql(qint64 since, const QString &chunk)
{
    const QString sql = QStringLiteral("delete from log_changes where id > %1 and cmd = 'UPDATE'").arg(since);
    return chunk.isEmpty() ? sql : sql + QStringLiteral(" and id_havrik_main in (%1)").arg(chunk);
}

QString TJournalSkip::WriteLockSql()
{
    return QStringLiteral("delete from log_changes where 1 = 0");
}

void TJournalSkip::TakeWriteLock(TSQLQuery &query)
{
    Run(query, WriteLockSql());
}

void TJournalSkip::Begin(TSQLQuery &query)
{
    if (!FActive || FBegun)
        return;
    TakeWriteLock(query);
    FSince = LastChangeId(query);
    FBegun = true;
}

void TJournalSkip::Note(qint64 qsoId)
{
    if (FActive && qsoId >= 0)
        FIds.append(QString::number(qsoId));
}

void TJournalSkip::Note(const QString &idList)
{
    if (!FActive)
        return;
    for (const QString &part : idList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok)
            Note(id);
    }
}

void TJournalSkip::NoteEvery()
{
    FEvery = FActive;
}

void TJournalSkip::Forget(TSQLQuery &query)
{
    if (FActive && FBegun && FEvery)
        Run(query, ForgetUpdatesSql(FSince, QString()));
    else if (FActive && FBegun) {
        for (qsizetype i = 0; i < FIds.size(); i += cIdsPerDelete)
            Run(query, ForgetUpdatesSql(FSince, FIds.mid(i, cIdsPerDelete).join(QLatin1Char(','))));
    }
    Reset();
}
