/*
 * Builds the SQL texts for bulk work on the log and runs part of them on the module's cursors; the
 * other texts are returned for callers to run. Each running method takes its text from a matching
 * builder, then leaves it in the command cursor's open transaction, commits it at once, or opens
 * it as a list. Club tuples collect in FPendingRows and FPendingCount and go out as multi-row
 * inserts, so a load must end with a flush and a commit. RemoveDupes copies one row per group
 * aside, empties the log and refills it in one transaction, and refuses to start while earlier
 * commands are open.
 */
#include "data/dmSqlImpExp.h"

#include "data/DatabaseBackend.h"
#include "data/JournalSkip.h"
#include "data/SqlCursor.h"
#include "data/dmSqlUpload.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

// Points to the module constructed last, and is null before the first one exists and after that
// one is destroyed.
TdmSqlImpExp *dmSqlImpExp = nullptr;

namespace {

// The club tables exist for the five configured clubs only.
const QString &CheckedClubTable(const QString &table)
{
    // The comparison is case-sensitive, so "club1" passes and "Club1" is refused. A table name
    // cannot be quoted as a text value, which is why it is compared with a fixed list.
    static const QStringList tables = {QStringLiteral("club1"), QStringLiteral("club2"), QStringLiteral("club3"),
                                       QStringLiteral("club4"), QStringLiteral("club5")};
    if (!tables.contains(table))
        throw EHavrikError(QStringLiteral("Not a club table: \"%1\"").arg(table));
    // This is the caller's own string returned by reference, so it must not be kept beyond the
    // life of the argument.
    return table;
}

// A zone enters the text unquoted: digits only, written from their value;
// an unknown (empty) zone is NULL.
QString ZoneLiteral(const QString &zone)
{
    const QString z = zone.trimmed();
    // The text is trimmed first, so a zone of blanks only is stored as NULL too.
    if (z.isEmpty())
        return QStringLiteral("null");
    // Four digits at most keep toInt far from overflow. The loop then rejects signs, points and
    // inner blanks, so "-1" and "1 4" both raise.
    bool ok = z.size() <= 4;
    for (const QChar c : z)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!ok)
        throw EHavrikError(QStringLiteral("Not a zone number: \"%1\"").arg(zone));
    // Writing the value rather than the text drops leading zeros: "03" becomes 3 and " 14 "
    // becomes 14.
    return QString::number(z.toInt());
}

// The reference tables dxcc_ref, iota_list and qslmgr get their names through here; havrik_main,
// tempdupes and the club tables are written directly.
QString CT(const char *table) { return CommonTableName(QLatin1String(table)); }
// The builders put no quote marks of their own around this result.
QString q(const QString &text) { return QuoteSqlString(text); }
QString n(qint64 number) { return QString::number(number); }

// Closes a cursor on the way out of a failure; a second failure there would
// only hide the first.
void CloseQuietly(TSqlCursor *cursor)
{
    try {
        cursor->Close();
    } catch (...) {
    }
}

// The job's transaction is exclusive for the job's run only: the command
// cursor's other work must not lock out the rest of the program.
class TExclusiveRun
{
public:
    // The transaction is not owned and must outlive this object.
    explicit TExclusiveRun(TSQLTransaction *transaction) : FTransaction(transaction)
    {
        FTransaction->SetExclusive(true);
    }
    // Runs on return and on exception alike. It sets false instead of an earlier value, so two of
    // these on one transaction must not be nested.
    ~TExclusiveRun() { FTransaction->SetExclusive(false); }
    // A copy would end the exclusive state when the first of the two objects is destroyed, while
    // the job still runs.
    TExclusiveRun(const TExclusiveRun &) = delete;
    TExclusiveRun &operator=(const TExclusiveRun &) = delete;

private:
    TSQLTransaction *FTransaction;
};

const char *const cCountQsos = "select count(*) from havrik_main";
const char *const cCountTempDupes = "select count(*) from tempdupes";

} // namespace

TdmSqlImpExp::TdmSqlImpExp(QObject *owner)
    : TSqlCursorModule(owner)
{
    dmSqlImpExp = this;
}

TdmSqlImpExp::~TdmSqlImpExp()
{
    // If a newer module has taken over the global pointer, destroying the older one must leave it
    // alone.
    if (dmSqlImpExp == this)
        dmSqlImpExp = nullptr;
}

// ---------------------------------------------------------------- cursors

void TdmSqlImpExp::ResetBatch()
{
    // The tuples are dropped before the cursor is closed, so even if Close raises, no rows of the
    // failed load can slip into the next one.
    FPendingRows.clear();
    FPendingCount = 0;
    FCommandCursor->Close();
}

// A count read on the cursor within whatever transaction it has open.
qint64 TdmSqlImpExp::CountOn(TSqlCursor *cursor, const QString &sql)
{
    cursor->SetSql(sql);
    cursor->Open();
    const qint64 count = cursor->Query()->Fields(0)->AsLargeInt();
    // Only the query is closed. Closing the cursor would roll its transaction back, and
    // RemoveDupes counts between the statements of its open transaction.
    cursor->Query()->Close();
    return count;
}

// ---------------------------------------------------------------- DXCC re-assignment

QString TdmSqlImpExp::QsosForDxccUpdateSql() const
{
    return QStringLiteral("select id_havrik_main,qsodate,callsign,adif,qso_dxcc from havrik_main");
}

// Only adif gets a number, 0; the zones and the continent become NULL, the same value
// SetQsoDxccSql writes for an empty zone.
QString TdmSqlImpExp::ClearQsoDxccSql(qint64 id) const
{
    return QStringLiteral("UPDATE havrik_main SET adif=0,waz=null,itu=null,cont=null WHERE id_havrik_main=") + n(id);
}

// With number 230, waz "05" and an empty itu the text reads adif=230,waz =5,itu =null. The zones
// raise here if they are not digits; the continent is quoted text.
QString TdmSqlImpExp::SetQsoDxccSql(int number, const QString &waz, const QString &itu, const QString &continent,
                                    qint64 id) const
{
    return QStringLiteral("UPDATE havrik_main SET adif=") + n(number) + QStringLiteral(",waz =") + ZoneLiteral(waz)
           + QStringLiteral(",itu =") + ZoneLiteral(itu) + QStringLiteral(",cont=") + q(continent)
           + QStringLiteral(" WHERE id_havrik_main=") + n(id);
}

QString TdmSqlImpExp::SetQsoQslViaSql(const QString &manager, qint64 id) const
{
    return QStringLiteral("update havrik_main set qsl_via = ") + q(manager) + QStringLiteral(" where id_havrik_main = ")
           + n(id);
}

TSQLQuery *TdmSqlImpExp::OpenQsosForDxccUpdate()
{
    return OpenList(QsosForDxccUpdateSql());
}

void TdmSqlImpExp::ClearQsoDxcc(qint64 id)
{
    ExecCommand(ClearQsoDxccSql(id));
}

// A bad zone raises while the text is built, before anything is sent. Updates already made for
// other QSOs stay in the open transaction until the caller commits or resets them.
void TdmSqlImpExp::SetQsoDxcc(int number, const QString &waz, const QString &itu, const QString &continent, qint64 id)
{
    ExecCommand(SetQsoDxccSql(number, waz, itu, continent, id));
}

// Uses the statement cursor, so committing this change is separate from the DXCC updates waiting
// on the command cursor.
void TdmSqlImpExp::SetQsoQslVia(const QString &manager, qint64 id)
{
    ExecStatement(SetQsoQslViaSql(manager, id));
}

// ---------------------------------------------------------------- duplicate removal

QString TdmSqlImpExp::CreateTempDupesSql() const
{
    // The condition "where 0" is false for every row, so only the columns are taken over. SQLite
    // has no "create table ... like"; unlike that form, this one copies no keys or indexes. Both
    // keep the column order, which the "select *" copies depend on.
    if (DatabaseBackend == cBackendSqlite)
        return QStringLiteral("create table tempdupes as select * from havrik_main where 0");
    return QStringLiteral("create table tempdupes like havrik_main");
}

// Rows equal in all five columns give one row, and NULLs count as equal in a GROUP BY. Which row
// of a group supplies the remaining columns, the id included, is not fixed by this text.
QString TdmSqlImpExp::FillTempDupesSql() const
{
    return QStringLiteral("insert into tempdupes   select * from havrik_main group by qsodate,time_on,callsign,mode,band");
}

// There is no condition, so this may run only once the copy exists. A DELETE can be rolled back,
// whereas TRUNCATE would commit implicitly on MySQL.
QString TdmSqlImpExp::DeleteAllQsosSql() const
{
    return QStringLiteral("delete from havrik_main");
}

// Columns are matched by position, not by name. The ids come back with the rows, so references to
// a kept QSO stay valid.
QString TdmSqlImpExp::RestoreFromTempDupesSql() const
{
    return QStringLiteral("insert into havrik_main select * from tempdupes");
}

QString TdmSqlImpExp::DropTempDupesSql() const
{
    return QStringLiteral("drop table tempdupes");
}

// Creates tempdupes, committed. A table of that name left by an earlier run
// goes only when every row of it is in the log.
void TdmSqlImpExp::PrepareTempDupes()
{
    // Either text gives 0 or 1. The table is created and dropped outside the job's transaction,
    // because MySQL commits implicitly at such statements and the later roll-back would lose its
    // effect.
    const QString exists = DatabaseBackend == cBackendSqlite
                               ? QStringLiteral("select count(*) from sqlite_master where type='table' and name='tempdupes'")
                               : QStringLiteral("select count(*) from information_schema.tables "
                                                "where table_schema=database() and table_name='tempdupes'");
    FStatementCursor->Close();
    bool stale = false;
    try {
        stale = CountOn(FStatementCursor, exists) > 0;
    } catch (...) {
        CloseQuietly(FStatementCursor);
        throw;
    }
    FStatementCursor->Close();
    // The rows can be compared only when the table exists; without it the query itself would fail.
    // An empty leftover table gives 0 and is dropped.
    const qint64 missing = stale ? MissingFromLog() : 0;
    if (missing > 0)
        throw EHavrikError(QStringLiteral("The table tempdupes of an earlier duplicate removal holds %1 QSOs that are "
                                          "not in the log; copy them back or drop the table before removing duplicates")
                               .arg(missing));
    if (stale)
        ExecStatement(DropTempDupesSql());
    ExecStatement(CreateTempDupesSql());
}

// A row counts as present when its id is in the log; the other columns are not compared. The
// result therefore depends on when it is asked: between the delete and the copy back, every row
// would be missing.
qint64 TdmSqlImpExp::MissingFromLog()
{
    FStatementCursor->Close();
    qint64 missing = 0;
    try {
        missing = CountOn(FStatementCursor, QStringLiteral("select count(*) from tempdupes where id_havrik_main "
                                                           "not in (select id_havrik_main from havrik_main)"));
    } catch (...) {
        CloseQuietly(FStatementCursor);
        throw;
    }
    FStatementCursor->Close();
    return missing;
}

qint64 TdmSqlImpExp::RemoveDupes()
{
    // Checked before anything else, because the Close further down would roll back the uncommitted
    // work of that earlier job. A refusal here leaves tempdupes untouched.
    if (FCommandCursor->Transaction()->Active())
        throw EHavrikError(QStringLiteral("Commands of an earlier job are still open; commit or reset them first"));
    PrepareTempDupes();

    // Set only after PrepareTempDupes, which commits its own statements on the other cursor, and
    // held until the function is left by return or exception.
    const TExclusiveRun exclusive(FCommandCursor->Transaction());
    qint64 before = -1;
    qint64 kept = 0;
    try {
        FCommandCursor->Close();
        // First, before any read: the copy locks every QSO of the log until
        // the commit (MariaDB: the copy's shared locks; SQLite: the write
        // lock), so what is read after it is the log the job works on, and
        // every journal row written after it until the commit is the job's.
        ExecCommand(FillTempDupesSql());
        // As an example, a log of 1000 QSOs with 30 surplus rows gives before = 1000 and kept =
        // 970; restored must then be 970 as well, and the result is 30.
        before = CountOn(FCommandCursor, QLatin1String(cCountQsos));
        // This marks the end of the journal before the job changes the log, so it must be read
        // before the delete. Rows with a higher id are the ones removed before the commit.
        const qint64 lastChange = TJournalSkip::LastChangeId(*FCommandCursor->Query());
        kept = CountOn(FCommandCursor, QLatin1String(cCountTempDupes));
        // An empty log is no error: both counts are 0, the job runs through and returns 0.
        if (before > 0 && kept == 0)
            throw EHavrikError(QStringLiteral("No QSO was copied into tempdupes; the log is left as it was"));
        ExecCommand(DeleteAllQsosSql());
        // An exception from the hook takes the same path as a database failure, so the delete is
        // rolled back.
        if (BeforeRestoreHook)
            BeforeRestoreHook();
        ExecCommand(RestoreFromTempDupesSql());
        const qint64 restored = CountOn(FCommandCursor, QLatin1String(cCountQsos));
        if (restored != kept)
            throw EHavrikError(QStringLiteral("%1 of %2 kept QSOs were copied back; the log is left as it was")
                                   .arg(restored)
                                   .arg(kept));
        // Deleting and copying back the whole log must not reach the online
        // logs: the journal would replay a delete of every QSO (which takes
        // the kept twin of a duplicate along) and an insert of every survivor.
        ExecCommand(TdmSqlUpload::DeleteChangesAfterSql(lastChange));
        // The commit is inside the try block, so its failure is handled like that of any other
        // step. The delete, the copy back and the journal clean-up take effect together.
        CommitCommand();
    } catch (...) {
        // The roll-back must come before MissingFromLog, which would otherwise compare the copy
        // with the emptied log.
        CloseQuietly(FCommandCursor);
        // The copy goes when the roll-back gave every QSO of it back. Other
        // stations' saves meanwhile do not matter here: the log is checked
        // against the copy, not counted.
        try {
            if (MissingFromLog() == 0)
                ExecStatement(DropTempDupesSql());
        } catch (...) {
            // A failed check or drop leaves tempdupes behind for the next run's PrepareTempDupes
            // to judge. Its exception ends here, so the caller gets the first one.
            CloseQuietly(FStatementCursor);
        }
        throw;
    }
    // The job's own work was checked inside its transaction; what other
    // stations saved after its commit is theirs, not a failure of the job.
    ExecStatement(DropTempDupesSql());
    return before - kept;
}

// ---------------------------------------------------------------- club lists

QString TdmSqlImpExp::ClearClubTableSql(const QString &table) const
{
    return QStringLiteral("DELETE FROM ") + CheckedClubTable(table);
}

// The tuples must be complete and already quoted, and there must be at least one, since "values"
// with nothing after it is not valid SQL.
QString TdmSqlImpExp::InsertClubMembersSql(const QString &table, const QString &tuples) const
{
    return QStringLiteral("insert into ") + CheckedClubTable(table)
           + QStringLiteral(" (club_nr,clubcall,fromdate,todate) values ") + tuples;
}

// Tuples still pending are not dropped here; ResetBatch does that.
void TdmSqlImpExp::ClearTable(const QString &table)
{
    ExecCommand(ClearClubTableSql(table));
}

// The pending text does not record its table, so flush before changing to another one. With 524000
// characters pending, a tuple of 300 would make 524301, above the cap of 524288, so the pending
// rows go out first and the tuple starts a new statement. A single tuple longer than the cap is
// still sent, alone.
void TdmSqlImpExp::AddClubMember(const QString &table, const QString &club_nr, const QString &clubcall,
                                 const QString &fromdate, const QString &todate)
{
    // The builder checks the name again at the flush, but checking here refuses a wrong name
    // before its tuple is queued.
    CheckedClubTable(table);
    const QString tuple = QLatin1Char('(') + q(club_nr) + QLatin1Char(',') + q(clubcall) + QLatin1Char(',') + q(fromdate)
                          + QLatin1Char(',') + q(todate) + QLatin1Char(')');
    // The character cap of multi-row inserts: a few long lines must not make
    // one huge statement.
    if (!FPendingRows.isEmpty() && FPendingRows.size() + 1 + tuple.size() > cMaxClubChars)
        FlushClubMembers(table);
    if (!FPendingRows.isEmpty())
        FPendingRows += QLatin1Char(',');
    FPendingRows += tuple;
    ++FPendingCount;
    // Tested after the tuple is added: the 500th makes 500 > 499 and is sent with the others, so
    // 500 rows are never left pending.
    if (FPendingCount > cMaxClubRows - 1)
        FlushClubMembers(table);
}

void TdmSqlImpExp::FlushClubMembers(const QString &table)
{
    // The loader can flush at the end without asking, even when the last member has just triggered
    // a flush or the list was empty.
    if (FPendingRows.isEmpty())
        return;
    // The text is built before the pending rows are cleared, so a refused table name loses
    // nothing. They are cleared before the insert runs, so a failed insert is not sent again by
    // the next flush.
    const QString sql = InsertClubMembersSql(table, FPendingRows);
    FPendingRows.clear();
    FPendingCount = 0;
    ExecCommand(sql);
}

// ---------------------------------------------------------------- export lists

QString TdmSqlImpExp::ExportQsosSql(bool ascending) const
{
    // No ORDER BY is added here; the row order is left to the chosen view.
    return ascending ? QStringLiteral("SELECT * FROM view_havrik_main_by_qsodate_asc")
                     : QStringLiteral("SELECT * FROM view_havrik_main_by_qsodate");
}

QString TdmSqlImpExp::AwardExportQsosSql() const
{
    return QStringLiteral("select qsodate,time_on,callsign,freq,mode,award,qth,remarks from "
                          "view_havrik_main_by_qsodate order by qsodate,time_on");
}

// The condition comes without the word "where", but the grouping brings its own "group by". For
// example, "adif=230" and "group by callsign" give "... where adif=230 group by callsign order by
// qsodate,time_on". Both are inserted unchanged, so values in them must already be quoted.
QString TdmSqlImpExp::ByQsoDateSql(const QString &where, const QString &groupBy) const
{
    QString sql = QStringLiteral("select * from view_havrik_main_by_qsodate");
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    if (!groupBy.isEmpty())
        sql += QLatin1Char(' ') + groupBy;
    return sql + QStringLiteral(" order by qsodate,time_on");
}

TSQLQuery *TdmSqlImpExp::OpenExportQsos(bool ascending)
{
    return OpenList(ExportQsosSql(ascending));
}

// The list goes in unchanged and must not be empty, or nothing would stand between SELECT and
// FROM.
QString TdmSqlImpExp::ExportQsosSql(bool ascending, const QString &selectList) const
{
    return QStringLiteral("SELECT ") + selectList
           + (ascending ? QStringLiteral(" FROM view_havrik_main_by_qsodate_asc")
                        : QStringLiteral(" FROM view_havrik_main_by_qsodate"));
}

TSQLQuery *TdmSqlImpExp::OpenExportQsos(bool ascending, const QString &selectList)
{
    return OpenList(ExportQsosSql(ascending, selectList));
}

TSQLQuery *TdmSqlImpExp::OpenAwardExportQsos()
{
    return OpenList(AwardExportQsosSql());
}

TSQLQuery *TdmSqlImpExp::OpenByQsoDate(const QString &where, const QString &groupBy)
{
    return OpenList(ByQsoDateSql(where, groupBy));
}

// ---------------------------------------------------------------- reference reloads

QString TdmSqlImpExp::ClearDxccRefSql() const
{
    return QStringLiteral("DELETE FROM ") + CT("dxcc_ref");
}

// The values follow the column list by position, so both must be changed together. The zones go in
// as quoted text here, without the digit check of ZoneLiteral. The last argument enters unquoted;
// its two callers pass the constants "0" and "1".
QString TdmSqlImpExp::DxccRefInsert(const QString &pref, const QString &name, const QString &cont, const QString &utc,
                                    const QString &lat, const QString &longit, const QString &itu, const QString &waz,
                                    int number, const char *deleted) const
{
    return QStringLiteral("INSERT INTO ") + CT("dxcc_ref")
           + QStringLiteral(" (pref,name,cont,utc,lat,longit,itu,waz,adif,deleted) VALUES (") + q(pref) + QLatin1Char(',')
           + q(name) + QLatin1Char(',') + q(cont) + QLatin1Char(',') + q(utc) + QLatin1Char(',') + q(lat)
           + QLatin1Char(',') + q(longit) + QLatin1Char(',') + q(itu) + QLatin1Char(',') + q(waz) + QLatin1Char(',')
           + n(number) + QLatin1Char(',') + QLatin1String(deleted) + QLatin1Char(')');
}

QString TdmSqlImpExp::InsertDxccRefSql(const QString &pref, const QString &name, const QString &cont,
                                       const QString &utc, const QString &lat, const QString &longit,
                                       const QString &itu, const QString &waz, int number) const
{
    return DxccRefInsert(pref, name, cont, utc, lat, longit, itu, waz, number, "0");
}

// Differs from InsertDxccRefSql only in the deleted column, which is 1 here.
QString TdmSqlImpExp::InsertDeletedDxccRefSql(const QString &pref, const QString &name, const QString &cont,
                                              const QString &utc, const QString &lat, const QString &longit,
                                              const QString &itu, const QString &waz, int number) const
{
    return DxccRefInsert(pref, name, cont, utc, lat, longit, itu, waz, number, "1");
}

QString TdmSqlImpExp::ClearIotaListSql() const
{
    return QStringLiteral("DELETE FROM ") + CT("iota_list");
}

// The pref column is not named, so it takes its default; InsertIotaWithPrefSql sets it.
QString TdmSqlImpExp::InsertIotaSql(const QString &iota_nr, const QString &island_name, const QString &dxcc_ref) const
{
    return QStringLiteral("INSERT INTO ") + CT("iota_list") + QStringLiteral(" (iota_nr,island_name,dxcc_ref) VALUES (")
           + q(iota_nr) + QLatin1Char(',') + q(island_name) + QLatin1Char(',') + q(dxcc_ref) + QLatin1Char(')');
}

QString TdmSqlImpExp::InsertIotaWithPrefSql(const QString &iota_nr, const QString &island_name,
                                            const QString &dxcc_ref, const QString &pref) const
{
    return QStringLiteral("INSERT INTO ") + CT("iota_list")
           + QStringLiteral(" (iota_nr,island_name,dxcc_ref,pref) VALUES (") + q(iota_nr) + QLatin1Char(',')
           + q(island_name) + QLatin1Char(',') + q(dxcc_ref) + QLatin1Char(',') + q(pref) + QLatin1Char(')');
}

QString TdmSqlImpExp::ClearQslMgrSql() const
{
    return QStringLiteral("delete from ") + CT("qslmgr");
}

// Unlike the other reference inserts, this text holds parameters instead of values, so a caller
// can prepare it once and bind each row.
QString TdmSqlImpExp::InsertQslMgrSql() const
{
    return QStringLiteral("INSERT INTO ") + CT("qslmgr")
           + QStringLiteral(" (callsign,qsl_via,fromdate) VALUES (:callsign,:qsl_via, :fromdate)");
}

// ---------------------------------------------------------------- import and matching texts

QString TdmSqlImpExp::CallDateBandTupleSql(const QString &callsign, const QString &date, const QString &band) const
{
    // The order callsign, date, band must stay that of the "(callsign,qsodate,band) in" lists in
    // the match texts.
    return QLatin1Char('(') + q(callsign) + QLatin1Char(',') + q(date) + QLatin1Char(',') + q(band) + QLatin1Char(')');
}

QString TdmSqlImpExp::LoTWMatchSql(const QString &tuples) const
{
    return QStringLiteral("select callsign,qsodate,band,time_on,mode,lotw_qslr,loc,state,county,id_havrik_main "
                          "from havrik_main where (callsign,qsodate,band) in (")
           + tuples + QLatin1Char(')');
}

// The callsign list must cover every tuple: both conditions have to hold, so a callsign left out
// silently loses its matches.
QString TdmSqlImpExp::LoTWMatchSql(const QString &callsigns, const QString &tuples) const
{
    return QStringLiteral("select callsign,qsodate,band,time_on,mode,lotw_qslr,loc,state,county,id_havrik_main "
                          "from havrik_main where callsign in (")
           + callsigns + QStringLiteral(") and (callsign,qsodate,band) in (") + tuples + QLatin1Char(')');
}

QString TdmSqlImpExp::EqslMatchSql(const QString &callsigns, const QString &tuples) const
{
    return QStringLiteral("select callsign,qsodate,band,time_on,mode,eqsl_qsl_rcvd,id_havrik_main "
                          "from havrik_main where callsign in (")
           + callsigns + QStringLiteral(") and (callsign,qsodate,band) in (") + tuples + QLatin1Char(')');
}

namespace {
// SQLite seeks the callsign, date and band index once per record of the
// list; MySQL takes the tuple list with its callsigns as the older texts do.
QString BatchMatchSql(const char *columns, int records)
{
    // For two records, tuples becomes "(:c0,:d0,:b0),(:c1,:d1,:b1)" and calls becomes ":k0,:k1".
    // With no records the lists stay empty and the text is not valid SQL.
    QString tuples, calls;
    for (int i = 0; i < records; ++i) {
        const QString n = QString::number(i);
        if (i > 0) {
            tuples += QLatin1Char(',');
            calls += QLatin1Char(',');
        }
        tuples += QStringLiteral("(:c") + n + QStringLiteral(",:d") + n + QStringLiteral(",:b") + n + QLatin1Char(')');
        calls += QStringLiteral(":k") + n;
    }
    QString select = QStringLiteral("select ");
    // "select " is 7 characters long, so only the first column goes without a comma: "select
    // m.callsign,m.qsodate" and so on.
    for (const QString &column : QString::fromLatin1(columns).split(QLatin1Char(',')))
        select += (select.size() > 7 ? QStringLiteral(",m.") : QStringLiteral("m.")) + column;
    // SQLite names the columns of a VALUES list column1, column2 and column3, and its CROSS JOIN
    // keeps the list as the outer loop, so the log is searched for each record. The :k parameters
    // do not occur in this text.
    if (DatabaseBackend == cBackendSqlite)
        return select + QStringLiteral(" from (values ") + tuples
               + QStringLiteral(") as v cross join havrik_main m on m.callsign = v.column1 and m.qsodate = v.column2 "
                                "and m.band = v.column3");
    return select + QStringLiteral(" from havrik_main m where (m.callsign,m.qsodate,m.band) in (") + tuples
           + QStringLiteral(") and m.callsign in (") + calls + QLatin1Char(')');
}
} // namespace

// The columns and their order are those of LoTWMatchSql, so the rows of both can be read alike.
QString TdmSqlImpExp::LoTWBatchMatchSql(int records) const
{
    return BatchMatchSql("callsign,qsodate,band,time_on,mode,lotw_qslr,loc,state,county,id_havrik_main", records);
}

QString TdmSqlImpExp::EqslBatchMatchSql(int records) const
{
    return BatchMatchSql("callsign,qsodate,band,time_on,mode,eqsl_qsl_rcvd,id_havrik_main", records);
}

QString TdmSqlImpExp::EqslMatchSql(const QString &tuples) const
{
    return QStringLiteral("select callsign,qsodate,band,time_on,mode,eqsl_qsl_rcvd,id_havrik_main "
                          "from havrik_main where (callsign,qsodate,band) in (")
           + tuples + QLatin1Char(')');
}

// These are the five columns FillTempDupesSql groups by; a changed rule for duplicates has to be
// made in both. There is no condition, so the whole log is read.
QString TdmSqlImpExp::DupeCheckSql() const
{
    return QStringLiteral("SELECT qsodate, time_on, callsign, band, mode FROM havrik_main");
}

// MySQL needs the word TABLE and SQLite does not accept it. On MySQL the statement also commits
// implicitly, so it belongs after the load's own commit.
QString TdmSqlImpExp::AnalyzeQsoTableSql() const
{
    return DatabaseBackend == cBackendSqlite ? QStringLiteral("ANALYZE havrik_main")
                                             : QStringLiteral("ANALYZE TABLE havrik_main");
}

// Values must be supplied in exactly this order. The id is not in the list, so an insert using it
// leaves the id to the database.
QString TdmSqlImpExp::ImportColumnList() const
{
    return QStringLiteral("qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r,name,qth,qsl_s,qsl_r,qsl_via,iota,pwr,"
                          "itu,waz,loc,my_loc,remarks,county,adif,idcall,award,band,state,cont,profile,lotw_qslsdate,"
                          "lotw_qsls,lotw_qslrdate,lotw_qslr,qsls_date,qslr_date,eqsl_qslsdate,eqsl_qsl_sent,"
                          "eqsl_qslrdate,eqsl_qsl_rcvd,prop_mode,satellite,rxfreq,stx,srx,stx_string,srx_string,"
                          "contestname,dok,operator");
}
