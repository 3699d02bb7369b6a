/*
 * Builds the SQL for award and statistics queries over havrik_main and dxcc_id, and runs a good
 * part of it. Methods ending in Sql only return text; the runners hand that text to one of two
 * cursors on the same connection, which must be set first. Rows the caller walks itself come
 * through FListCursor and stay open until CloseList or the next list, while counts and array loads
 * use FCommandCursor and close it before they return. Conditions and filters enter as finished
 * SQL, whereas plain values are quoted and table, view and database names are checked, so a caller
 * must know which kind an argument is.
 */
#include "data/dmSqlStat.h"

#include "data/DatabaseBackend.h"

#include "data/SqlCursor.h"
#include "data/dmSqlSchema.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"

// Null until an instance is constructed; a later instance takes the pointer over.
TdmSqlStat *dmSqlStat = nullptr;

namespace {

using S = QString;

// For literals only: text that may hold other than Latin-1 characters, such as a filter, is joined
// as QString instead.
S L(const char *text) { return QString::fromLatin1(text); }
S q(const QString &text) { return QuoteSqlString(text); }

// Table, view and database names reach the text unquoted.
const QString &CheckedName(const QString &name)
{
    // Raises before a statement exists, so a bad name never reaches the database. The result is a
    // reference to the argument and lives no longer than it does.
    if (!IsSafeSqlIdentifier(name))
        throw EHavrikError(QStringLiteral("Not a valid SQL name: \"%1\"").arg(name));
    return name;
}

// An entity number handed over as text enters re-formatted from its value.
QString CheckedAdif(const QString &adif)
{
    // toInt fails on empty text, trailing letters and values beyond int, so all of these raise, as
    // does a negative number. " 0230 " passes and enters the statement as 230; "12a" does not.
    bool ok = false;
    const int n = adif.trimmed().toInt(&ok);
    if (!ok || n < 0)
        throw EHavrikError(QStringLiteral("Not a DXCC entity number: \"%1\"").arg(adif));
    return QString::number(n);
}

S N(int n) { return QString::number(n); }

// The common head of the five existence texts that name a database.
S InDbHead(const QString &database, const QString &adif)
{
    // The text ends right after the entity number, so whatever is added must start with a blank.
    return L("SELECT id_havrik_main FROM ") + CheckedName(database) + L(".havrik_main WHERE adif=") + CheckedAdif(adif);
}

// Format-string statements: the caller's text stands where "%s" was.
S Format(const char *head, const QString &filter, const char *tail)
{
    // The head ends behind the table name and the tail starts at "group by", so filter is either
    // empty or a whole clause with its own "where". The station lists differ: their filter is a
    // bare condition.
    return L(head) + filter + L(tail);
}

// WAZ, ITU and continent station lists: the newest QSO of each item, band
// and paper-QSL flag. test is the item's non-empty test.
S ItemStationsSql(const char *item, const char *test, const QString &cfm, const QString &filter)
{
    // The inner select picks the highest id of each group, and the join fetches that QSO's call,
    // frequency and mode, which the grouping alone could not tie to one row. Three QSOs with zone
    // 15 on one band, two with qsl_r 'Q' and one with it empty, give two rows.
    const S it = L(item);
    // cfm must not be empty, since "and" stands before it in any case. Neither cfm nor filter gets
    // parentheses here, so one that contains an OR must bring its own.
    S inner = L("(") + L(test) + L(") and ") + cfm;
    if (!filter.isEmpty())
        inner += L(" and ") + filter;
    return L("select main.callsign, main.freq,main.mode,main.") + it + L(" from ( select ") + it
           + L(",band,qsl_r,max(a.id_havrik_main) as id_havrik_main from havrik_main a where ") + inner
           + L(" group by ") + it + L(",band,qsl_r order by ") + it
           + L(",band)subsel join havrik_main main on subsel.id_havrik_main = main.id_havrik_main  order by ")
           + IntegerCastSql(L("main.freq")) + L(",main.") + it;
}

// State and DOK station lists: every QSO with the item.
S PlainStationsSql(const char *item, const char *where, const QString &cfm, const QString &filter)
{
    // No grouping here, so a station worked five times is listed five times. As in
    // ItemStationsSql, cfm is required and filter may be empty.
    const S it = L(item);
    S sql = L("select callsign,freq,mode,") + it + L(" from havrik_main  where ") + L(where) + L(" and ") + cfm;
    if (!filter.isEmpty())
        sql += L(" AND ") + filter;
    return sql + L(" order by ") + IntegerCastSql(L("freq")) + L(",") + it;
}

// The columns the DXCC window reads, one row per distinct combination: the
// covering index gives them in its order without a sort, a small share of
// the QSO rows, and counts of distinct entities over them are those over
// the table.
S DxccGroupsSql()
{
    // The grouping must keep all six columns: conditions laid over this derived table can name
    // these and no others. A hundred QSOs alike in all six become one row, so counting rows over
    // it does not count QSOs.
    return L("(select adif,band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main group by "
             "adif,band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd)");
}

// The three rows of the worked-grids counts; test is the column's test.
S ThreeCountsSql(const char *column, const QString &source, const QString &test, const QString &band,
                 const QString &mode, const QString &extra)
{
    // Each row drops one condition of the row before: band and mode, then band, then neither. Two
    // QSOs in CW and one in SSB on 20M plus one on 40M, asked for 20M and CW, give 2, 3 and 4.
    // extra is empty or starts with a blank and "and"; "union all" follows it without a blank, so
    // it must end on something like a closing quote.
    const S col = L(column);
    const S src = CheckedName(source);
    return L("select count(") + col + L(") as 'sum' from ") + src + L(" where ") + test + L(" and band=") + q(band)
           + L(" and mode=") + q(mode) + extra + L("union all select count(") + col + L(") from ") + src + L(" where ")
           + test + L(" and band=") + q(band) + extra + L("union all select count(") + col + L(") from ") + src
           + L(" where ") + test + extra;
}

S ConfirmedFlag(const char *aggregate, const QString &cfm)
{
    // Without a confirmation condition the column stays in place as a constant 0, so the readers
    // find the same fields and see nothing confirmed. Otherwise "max" yields 1 as soon as one QSO
    // of the group is confirmed, and "sum" yields how many are.
    if (cfm.isEmpty())
        return L("0");
    return L(aggregate) + L("(case when (") + cfm + L(") then 1 else 0 end)");
}

void CloseQuietly(TSqlCursor *cursor)
{
    // For use while another exception is being handled: a failing Close is swallowed here, so that
    // the caller's "throw" still passes on the first error.
    try {
        cursor->Close();
    } catch (...) {
    }
}

} // namespace

// Two cursors let a count run while the caller is still walking an open list.
TdmSqlStat::TdmSqlStat(QObject *owner)
    : QObject(owner), FListCursor(new TSqlCursor(this)), FCommandCursor(new TSqlCursor(this))
{
    dmSqlStat = this;
}

TdmSqlStat::~TdmSqlStat()
{
    // An instance that a later one has replaced must leave the later one's pointer alone.
    if (dmSqlStat == this)
        dmSqlStat = nullptr;
}

void TdmSqlStat::SetConnection(TSQLConnection *connection)
{
    // Both cursors change together, so lists and counts read the same database.
    FListCursor->SetConnection(connection);
    FCommandCursor->SetConnection(connection);
}

// ---------------------------------------------------------------- runners

TSQLQuery *TdmSqlStat::OpenList(const QString &sql)
{
    // The query handed back belongs to the list cursor. The next OpenList reuses it, so two lists
    // cannot be read side by side, and the caller ends its reading with CloseList.
    FListCursor->StartSql(sql);
    FListCursor->Open();
    return FListCursor->Query();
}

void TdmSqlStat::CloseList()
{
    FListCursor->Close();
}

int TdmSqlStat::ReadCount(const QString &sql)
{
    // Takes the first field of the first row; a statement without rows gives 0. The cursor is
    // closed on both ways out, and an error reaches the caller unchanged.
    FCommandCursor->StartSql(sql);
    int value = 0;
    try {
        FCommandCursor->Open();
        const TSQLQuery *qr = FCommandCursor->Query();
        if (!qr->Eof())
            value = qr->Fields(0)->AsInteger();
    } catch (...) {
        CloseQuietly(FCommandCursor);
        throw;
    }
    FCommandCursor->Close();
    return value;
}

int TdmSqlStat::CountRows(const QString &sql)
{
    // For texts that return one row per group instead of a number: the answer is how many rows
    // there are, whatever they hold.
    FCommandCursor->StartSql(sql);
    int rows = 0;
    try {
        FCommandCursor->Open();
        TSQLQuery *qr = FCommandCursor->Query();
        // Moves to the last row before asking for the count, so that the count covers the whole
        // result.
        qr->Last();
        rows = static_cast<int>(qr->RecordCount());
    } catch (...) {
        CloseQuietly(FCommandCursor);
        throw;
    }
    FCommandCursor->Close();
    return rows;
}

bool TdmSqlStat::HasQso(const QString &sql)
{
    // The existence texts select an id, not a count. No row reads as 0 and a found row as its id,
    // so the test relies on ids above 0.
    return ReadCount(sql) > 0;
}

void TdmSqlStat::ExecCommand(const QString &sql)
{
    // A failure leaves the transaction open; the next StartSql rolls it back.
    FCommandCursor->StartSql(sql);
    FCommandCursor->ExecAndCommit();
}

int TdmSqlStat::GrownLength(int rowCount, int length)
{
    // Grows only when the array is full, to a little more than double: 0 becomes 64, then 192,
    // then 448. The added 64 gets an empty array started, and doubling keeps the number of
    // reallocations low for long results.
    return rowCount == length ? 2 * rowCount + 64 : length;
}

// ---------------------------------------------------------------- extras

QString TdmSqlStat::BandExtraSql(const QString &band)
{
    // The extras start with a blank and "and", so they can be chained in any order, but only
    // behind a statement that already has a "where".
    return L(" and band=") + q(band);
}

QString TdmSqlStat::CallExtraSql(const QString &callsign)
{
    return L(" and callsign=") + q(callsign);
}

QString TdmSqlStat::SinceDateExtraSql(const QDate &date)
{
    // Year first with padded month and day, so the text orders the same way as the dates do.
    return L(" and qsodate >= ") + q(date.toString(QStringLiteral("yyyy-MM-dd")));
}

// ---------------------------------------------------------------- DXCC counts and checks

QString TdmSqlStat::CountWorkedDxccSql(const QString &cond) const
{
    // Entity 0 is left out of the count. A condition is joined with "and" and no parentheses, so
    // an OR inside it needs its own, or rows of entity 0 would come back in.
    if (cond.isEmpty())
        return L("select count(*) from (select distinct adif from havrik_main where adif <> 0) as foo ");
    return L("select count(*) from (select distinct adif from havrik_main where adif <> 0 and ") + cond
           + L(") as foo ");
}

QString TdmSqlStat::CountDxccRefsWhereSql(const QString &cond) const
{
    // Counts distinct dxcc_ref values, not entity numbers. The test on havrik_main.adif also drops
    // the entities without a QSO, whose joined columns are NULL, so the left join acts as an inner
    // one. cond must not be empty, as "and" is already written.
    return L("select count(*) from (select distinct dxcc_id.dxcc_ref from dxcc_id left join havrik_main on "
             "dxcc_id.adif = havrik_main.adif WHERE havrik_main.adif<>0 and ")
           + cond + L(") as foo");
}

QString TdmSqlStat::CountWorkedEntitiesSql(const QString &cond) const
{
    // The condition may look at adif only. On SQLite it is applied to the recursive table, which
    // has no other column.
    const S extra = cond.isEmpty() ? S() : L(" and ") + cond;
    // MariaDB reads the distinct values off the adif index by itself;
    // SQLite is led from one value to the next, one index seek each.
    if (DatabaseBackend != cBackendSqlite)
        return L("select count(*) from (select distinct adif from havrik_main where adif <> 0") + extra + L(") as foo");
    // Starts at the smallest adif and asks each time for the next larger one. With entities 0, 1
    // and 230 in the log the rows are 0, 1, 230 and NULL. The NULL ends the recursion, and "adif
    // <> 0" drops both it and the 0, so the count is 2. An empty log yields a single NULL and
    // counts 0.
    return L("with recursive worked(adif) as (select min(adif) from havrik_main union all select (select "
             "min(havrik_main.adif) from havrik_main where havrik_main.adif > worked.adif) from worked where "
             "worked.adif is not null) select count(*) from worked where adif <> 0")
           + extra;
}

QString TdmSqlStat::CountConfirmedRefsSql(bool withDeleted, bool allSources) const
{
    // Each source apart, so that each look is one seek into its
    // (adif, confirmation) index instead of a walk through the entity's QSOs.
    const auto confirmedBy = [](const char *test) {
        return L("exists (select 1 from havrik_main where havrik_main.adif = dxcc_id.adif and ") + L(test) + L(")");
    };
    // The paper flag counts in both cases; allSources adds the other two flags as alternatives.
    // The parentheses around the OR keep it from undoing the tests that stand before it.
    S confirmed = confirmedBy("qsl_r = 'Q'");
    if (allSources)
        confirmed = L("(") + confirmed + L(" or ") + confirmedBy("lotw_qslr = 'L'") + L(" or ")
                    + confirmedBy("eqsl_qsl_rcvd = 'E'") + L(")");
    // References ending in "*" are the deleted entities, and they are filtered out unless
    // withDeleted is set. Since distinct works on the reference, one reached through several rows
    // of dxcc_id counts once.
    return L("select count(*) from (select distinct dxcc_id.dxcc_ref from dxcc_id where dxcc_id.adif <> 0 and ")
           + (withDeleted ? S() : L("(dxcc_id.dxcc_ref NOT LIKE '%*') and ")) + confirmed + L(") as foo");
}

QString TdmSqlStat::CountDxccStatWhereSql(const QString &cond) const
{
    // Needs a condition that is not empty, because the text would otherwise end in a bare "and".
    // CountDxccStatWhere runs the exists form below instead.
    return L("select count(*) from (select distinct dxcc_id.dxcc_ref from dxcc_id left join havrik_main on "
             "dxcc_id.adif = havrik_main.adif WHERE havrik_main.adif <> 0 and ")
           + cond + L(") as foo");
}

QString TdmSqlStat::CountDxccStatExistsSql(const QString &cond) const
{
    // One index seek per entity that stops at its first matching QSO,
    // instead of a join over every QSO.
    return L("select count(*) from (select distinct dxcc_id.dxcc_ref from dxcc_id where dxcc_id.adif <> 0 and exists "
             "(select 1 from havrik_main where havrik_main.adif = dxcc_id.adif")
           + (cond.isEmpty() ? S() : L(" and ") + cond) + L(")) as foo");
}

QStringList TdmSqlStat::DxccBandModeStatusSql(int adif, const QString &band, const QString &mode, bool withLotw) const
{
    // The order of the four texts is the meaning: confirmed on band and mode, worked on band and
    // mode, worked on the band, worked at all. DxccBandModeStatus returns the position of the
    // first hit, so moving a text changes the status its callers get.
    const S head = L("SELECT id_havrik_main FROM havrik_main WHERE adif=") + N(adif);
    const S onBand = head + L(" AND band=") + q(band);
    const S confirmed = withLotw ? L(" AND ((qsl_r='Q') OR (lotw_qslr='L'))") : L(" AND qsl_r='Q'");
    return {onBand + confirmed + L(" AND mode=") + q(mode) + L(" LIMIT 1"),
            onBand + L(" AND mode=") + q(mode) + L(" LIMIT 1"), onBand + L(" LIMIT 1"), head + L(" LIMIT 1")};
}

QString TdmSqlStat::OpenDxccConfirmationsSql(int adif, const QString &extra, bool allSources) const
{
    // The source test starts with a blank and "and" because it follows extra directly. Grouping by
    // all selected columns gives each combination of band, mode and flags once, however many QSOs
    // share it.
    const S cfm = allSources ? L(" and ((qsl_r='Q') or (lotw_qslr = 'L') or (eqsl_qsl_rcvd='E'))")
                             : L(" and (qsl_r = 'Q')");
    return L("select band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main where adif=") + N(adif) + extra + cfm
           + L(" group by band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd");
}

QString TdmSqlStat::OpenDxccBandModesSql(int adif, const QString &extra) const
{
    return L("select band,mode from havrik_main where adif=") + N(adif) + extra + L(" group by band,mode");
}

int TdmSqlStat::CountWorkedDxcc(const QString &cond)
{
    return ReadCount(CountWorkedDxccSql(cond));
}

int TdmSqlStat::CountWorkedEntities(const QString &cond)
{
    return ReadCount(CountWorkedEntitiesSql(cond));
}

int TdmSqlStat::CountConfirmedRefs(bool withDeleted, bool allSources)
{
    return ReadCount(CountConfirmedRefsSql(withDeleted, allSources));
}

int TdmSqlStat::CountDxccRefsWhere(const QString &cond)
{
    return ReadCount(CountDxccRefsWhereSql(cond));
}

int TdmSqlStat::CountDxccStatWhere(const QString &cond)
{
    // Uses the exists form for its index seeks; the number is that of the join form for conditions
    // on the QSO.
    return ReadCount(CountDxccStatExistsSql(cond));
}

int TdmSqlStat::DxccBandModeStatus(int adif, const QString &band, const QString &mode, bool withLotw)
{
    const QStringList steps = DxccBandModeStatusSql(adif, band, mode, withLotw);
    // Stops at the first hit, so the looser questions are asked only when the stricter ones fail.
    // For an entity worked on the band only in SSB and asked for CW, texts 0 and 1 find nothing
    // and text 2 does, so the result is 2.
    for (int i = 0; i < steps.size(); ++i)
        if (HasQso(steps[i]))
            return i;
    return cDxccNew;
}

TSQLQuery *TdmSqlStat::OpenDxccConfirmations(int adif, const QString &extra, bool allSources)
{
    return OpenList(OpenDxccConfirmationsSql(adif, extra, allSources));
}

TSQLQuery *TdmSqlStat::OpenDxccBandModes(int adif, const QString &extra)
{
    return OpenList(OpenDxccBandModesSql(adif, extra));
}

// ---------------------------------------------------------------- DXCC statistics window

QString TdmSqlStat::OpenWorkedDxccByBandSql(bool showDeleted, const QString &deleted, const QString &mode) const
{
    // A blank follows "and" in every form, so a mode condition that starts
    // with a letter still parses.
    if (mode.isEmpty()) {
        // With showDeleted the argument deleted is ignored; without it, deleted must hold a
        // condition, since "and" precedes it.
        if (showDeleted)
            return L("select band,count(distinct adif) from havrik_main where adif <> 0 group by band");
        return L("select band,count(distinct adif) from havrik_main   where adif <> 0 and ") + deleted
               + L(" group by band");
    }
    if (showDeleted)
        return L("select band,count(distinct adif) from havrik_main where adif <> 0 and ") + mode + L(" group by band");
    return L("select band,count(distinct adif) from havrik_main   where adif <> 0 and (") + deleted + L(") and ") + mode
           + L(" group by band");
}

QString TdmSqlStat::OpenConfirmedDxccByBandSql(const QString &cfm, bool showDeleted, const QString &deleted,
                                               const QString &mode) const
{
    // cfm is required, mode may be empty. The distinct count makes an entity with several
    // confirmed QSOs on a band count once there.
    S sql = L("select band,count(distinct adif) from havrik_main where adif <> 0 and ") + cfm;
    if (!showDeleted)
        sql += L(" and ") + deleted;
    if (!mode.isEmpty())
        sql += L(" and ") + mode;
    return sql + L(" group by band");
}

QString TdmSqlStat::OpenDxccStatusGridSql(bool showDeleted) const
{
    // The tests on dxcc_ref also remove QSOs whose entity has no row in dxcc_id, as a NULL
    // reference passes none of them. The reference "!" is never shown, and those ending in "*"
    // only with showDeleted.
    const S where = showDeleted ? L("d.dxcc_ref<>'' and d.dxcc_ref<>'!'")
                                : L("(d.dxcc_ref<>'') and d.dxcc_ref<>'!' and (d.dxcc_ref not like '%*')");
    return L("select d.dxcc_ref,d.country, c.band, c.mode, c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd from havrik_main c "
             "left join dxcc_id d on c.adif = d.adif where ")
           + where
           + L(" group by d.dxcc_ref,c.band,c.mode,c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd order by "
               "d.dxcc_ref,c.band,c.mode,c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd");
}

QString TdmSqlStat::DxccSummaryByBandSql(const QStringList &conditions) const
{
    // count(distinct) skips the NULL of a row that fails its condition, so
    // each column counts what "where adif <> 0 and condition" would.
    S sql = L("select band");
    // Column 0 is the band and condition number i ends up in column i + 1. An empty condition
    // counts all worked entities and keeps its place. The list "", "qsl_r='Q'" thus gives band,
    // worked, confirmed.
    for (const QString &cond : conditions)
        sql += cond.isEmpty() ? L(",count(distinct adif)")
                              : L(",count(distinct case when (") + cond + L(") then adif end)");
    // The derived table is named havrik_main, so conditions written with that prefix work on it
    // unchanged.
    return sql + L(" from ") + DxccGroupsSql() + L(" as havrik_main where adif <> 0 group by band");
}

QString TdmSqlStat::DxccStatusGridGroupedSql(bool showDeleted) const
{
    // Grouped by entity number off the index first, then by prefix: the
    // same groups as OpenDxccStatusGridSql without sorting every QSO.
    const S where = showDeleted ? L("d.dxcc_ref<>'' and d.dxcc_ref<>'!'")
                                : L("(d.dxcc_ref<>'') and d.dxcc_ref<>'!' and (d.dxcc_ref not like '%*')");
    // The second grouping is still needed: several entity numbers can share one reference, and
    // their rows must merge into one.
    return L("select d.dxcc_ref,d.country, c.band, c.mode, c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd from ") + DxccGroupsSql()
           + L(" c left join dxcc_id d on c.adif = d.adif where ") + where
           + L(" group by d.dxcc_ref,c.band,c.mode,c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd order by "
               "d.dxcc_ref,c.band,c.mode,c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd");
}

TSQLQuery *TdmSqlStat::OpenDxccSummaryByBand(const QStringList &conditions)
{
    return OpenList(DxccSummaryByBandSql(conditions));
}

TSQLQuery *TdmSqlStat::OpenWorkedDxccByBand(bool showDeleted, const QString &deleted, const QString &mode)
{
    return OpenList(OpenWorkedDxccByBandSql(showDeleted, deleted, mode));
}

TSQLQuery *TdmSqlStat::OpenConfirmedDxccByBand(const QString &cfm, bool showDeleted, const QString &deleted,
                                               const QString &mode)
{
    return OpenList(OpenConfirmedDxccByBandSql(cfm, showDeleted, deleted, mode));
}

TSQLQuery *TdmSqlStat::OpenDxccStatusGrid(bool showDeleted)
{
    // Runs the grouped form, which has the columns, groups and order of OpenDxccStatusGridSql.
    return OpenList(DxccStatusGridGroupedSql(showDeleted));
}

// ---------------------------------------------------------------- zones, continents, states, DOKs, IOTA

QString TdmSqlStat::OpenWazStatSql(const QString &filter) const
{
    // Zones 1 to 40 pass. The range stands in "having" because the "where" belongs to the filter,
    // which may be empty. A zone comes once per combination of band and flags, so the reader has
    // to merge its rows.
    return Format("select waz,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main ", filter,
                  " group by waz,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd having (waz > 0) and (waz < 41) order by waz");
}

QString TdmSqlStat::OpenItuStatSql(const QString &filter) const
{
    // Built like the WAZ text, with zones 1 to 90.
    return Format("select itu,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main ", filter,
                  " group by itu,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd having (itu > 0) and (itu < 91) order by itu");
}

QString TdmSqlStat::OpenContinentStatSql(const QString &filter) const
{
    // For text columns the "having" removes the empty value, and NULL along with it, since a
    // comparison with NULL is not true.
    return Format("select cont,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main ", filter,
                  " group by cont,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd having (cont <> '') order by cont");
}

QString TdmSqlStat::OpenStateStatSql(const QString &filter) const
{
    return Format("select state,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main ", filter,
                  " group by state,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd having (state <> '') order by state");
}

QString TdmSqlStat::OpenDokStatSql(const QString &filter) const
{
    // Not limited to one entity, unlike OpenDokListSql and OpenDokStationsSql; the filter has to
    // do that where it is wanted.
    return Format("select dok,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main ", filter,
                  " group by dok,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd having (dok <> '') order by dok");
}

QString TdmSqlStat::OpenDokListSql() const
{
    return L("select distinct dok from havrik_main where (adif=230) and (dok <> '') order by dok");
}

QString TdmSqlStat::OpenIotaListSql(const QString &filter) const
{
    return Format("select distinct iota,callsign from havrik_main ", filter, " group by iota order by iota");
}

QString TdmSqlStat::CountIotaSql(const QString &filter) const
{
    // The inner select returns one row per iota value and the outer one counts those rows; the
    // inner counts themselves are not used. QSOs with an empty iota form a group too unless the
    // filter excludes them.
    return Format("select count(*) from (select count(iota) from havrik_main ", filter, " group by iota) as aa");
}

TSQLQuery *TdmSqlStat::OpenWazStat(const QString &filter)
{
    return OpenList(OpenWazStatSql(filter));
}

TSQLQuery *TdmSqlStat::OpenItuStat(const QString &filter)
{
    return OpenList(OpenItuStatSql(filter));
}

TSQLQuery *TdmSqlStat::OpenContinentStat(const QString &filter)
{
    return OpenList(OpenContinentStatSql(filter));
}

TSQLQuery *TdmSqlStat::OpenStateStat(const QString &filter)
{
    return OpenList(OpenStateStatSql(filter));
}

TSQLQuery *TdmSqlStat::OpenDokStat(const QString &filter)
{
    return OpenList(OpenDokStatSql(filter));
}

TSQLQuery *TdmSqlStat::OpenDokList()
{
    return OpenList(OpenDokListSql());
}

TSQLQuery *TdmSqlStat::OpenIotaList(const QString &filter)
{
    return OpenList(OpenIotaListSql(filter));
}

int TdmSqlStat::CountIota(const QString &filter)
{
    return ReadCount(CountIotaSql(filter));
}

// ---------------------------------------------------------------- station lists

QString TdmSqlStat::OpenWazStationsSql(const QString &cfm, const QString &filter) const
{
    // Number columns are tested against 0 and text columns against '', so each caller passes the
    // test that fits its column.
    return ItemStationsSql("waz", "waz <> 0", cfm, filter);
}

QString TdmSqlStat::OpenItuStationsSql(const QString &cfm, const QString &filter) const
{
    return ItemStationsSql("itu", "itu <> 0", cfm, filter);
}

QString TdmSqlStat::OpenContinentStationsSql(const QString &cfm, const QString &filter) const
{
    return ItemStationsSql("cont", "cont <> ''", cfm, filter);
}

QString TdmSqlStat::OpenStateStationsSql(const QString &cfm, const QString &filter) const
{
    // The alternatives are bracketed as a group, because the confirmation and the filter are added
    // behind them with "and".
    return PlainStationsSql("state", "(state <> '') and ((adif=291) or (adif=6) or (adif=110))", cfm, filter);
}

QString TdmSqlStat::OpenDokStationsSql(const QString &cfm, const QString &filter) const
{
    return PlainStationsSql("dok", "(dok <> '') and (adif=230)", cfm, filter);
}

TSQLQuery *TdmSqlStat::OpenWazStations(const QString &cfm, const QString &filter)
{
    return OpenList(OpenWazStationsSql(cfm, filter));
}

TSQLQuery *TdmSqlStat::OpenItuStations(const QString &cfm, const QString &filter)
{
    return OpenList(OpenItuStationsSql(cfm, filter));
}

TSQLQuery *TdmSqlStat::OpenContinentStations(const QString &cfm, const QString &filter)
{
    return OpenList(OpenContinentStationsSql(cfm, filter));
}

TSQLQuery *TdmSqlStat::OpenStateStations(const QString &cfm, const QString &filter)
{
    return OpenList(OpenStateStationsSql(cfm, filter));
}

TSQLQuery *TdmSqlStat::OpenDokStations(const QString &cfm, const QString &filter)
{
    return OpenList(OpenDokStationsSql(cfm, filter));
}

// ---------------------------------------------------------------- locator squares and counties

QString TdmSqlStat::DropViewSql(const QString &name) const
{
    return L("DROP VIEW IF EXISTS ") + CheckedName(name);
}

QString TdmSqlStat::CreateViewSql(const QString &name, const QString &select) const
{
    // Fails when a view of that name exists, so DropView comes first. Only the name is checked;
    // select goes in as it stands.
    return L("CREATE VIEW ") + CheckedName(name) + L(" AS ") + select;
}

QString TdmSqlStat::CountWorkedFieldsSql(const QString &source) const
{
    // Returns the fields themselves, one row each, so it has to be run through CountRows. JO70 and
    // JO60 both fall under JO and make one row.
    return L("select substr(loc,1,2) as ll FROM ") + CheckedName(source) + L(" where loc <> '' group by ll");
}

QString TdmSqlStat::CountWorkedSquaresSql(const QString &source) const
{
    // Same shape with four characters: JO70FA and JO70GB make one row, JO60 another.
    return L("select substr(loc,1,4) as ll FROM ") + CheckedName(source) + L(" where loc <> '' group by ll");
}

QString TdmSqlStat::LoadSquareStatusSql(const QString &source, const QString &extra, const QString &cfm) const
{
    // The square is upper-cased before grouping, so differently typed locators share a row.
    // LoadSquareStatus reads these columns by position.
    return L("select upper(substr(loc,1,4)) as lll, ") + ConfirmedFlag("max", cfm) + L(" as cfm FROM ")
           + CheckedName(source) + L(" where loc <> ''") + extra + L(" group by lll order by lll");
}

QString TdmSqlStat::CountCountiesSql(const QString &source) const
{
    return L("select upper(county) as ll FROM ") + CheckedName(source) + L(" where county <> '' group by ll");
}

QString TdmSqlStat::LoadCountyCountsSql(const QString &source, const QString &extra, const QString &cfm) const
{
    // wkd counts the QSOs of the county and cfm the confirmed ones among them, so cfm cannot
    // exceed wkd. LoadCountyCounts relies on this column order.
    return L("select upper(county) as ll, count(id_havrik_main) as wkd, ") + ConfirmedFlag("sum", cfm)
           + L(" as cfm FROM ") + CheckedName(source) + L(" where county <> ''") + extra + L(" group by ll order by ll");
}

void TdmSqlStat::DropView(const QString &name)
{
    ExecCommand(DropViewSql(name));
}

void TdmSqlStat::CreateView(const QString &name, const QString &select)
{
    ExecCommand(CreateViewSql(name, select));
}

int TdmSqlStat::CountWorkedFields(const QString &source)
{
    // Counted by rows: ReadCount would try to read the locator text as a number.
    return CountRows(CountWorkedFieldsSql(source));
}

int TdmSqlStat::CountWorkedSquares(const QString &source)
{
    return CountRows(CountWorkedSquaresSql(source));
}

int TdmSqlStat::CountCounties(const QString &source)
{
    return CountRows(CountCountiesSql(source));
}

namespace {

// Steps of the two array loads: read rows into a geometrically grown
// array, cut it to the rows read and close the cursor, also on a failure.
template <class TArray, class TStore>
void LoadArray(TSqlCursor *cursor, const QString &sql, TArray &result, TStore store)
{
    // Old content goes first, so a statement that fails at once leaves an empty array rather than
    // stale rows.
    result.clear();
    cursor->StartSql(sql);
    int rows = 0;
    try {
        cursor->Open();
        TSQLQuery *qr = cursor->Query();
        for (; !qr->Eof(); qr->Next()) {
            // Makes room before the row is stored. With 70 rows the array grows to 64, then to 192
            // at row 64, and is cut to 70 at the end.
            const int length = TdmSqlStat::GrownLength(rows, static_cast<int>(result.size()));
            if (length != result.size())
                result.resize(length);
            store(result[rows], qr);
            // Counted only once the row is completely stored, so a failure halfway through a row
            // leaves that row out.
            ++rows;
        }
    } catch (...) {
        // After a failure the caller still gets the exception, and the array holds just the rows
        // read in full before it.
        result.resize(rows);
        CloseQuietly(cursor);
        throw;
    }
    result.resize(rows);
    cursor->Close();
}

} // namespace

void TdmSqlStat::LoadSquareStatus(TSquareStatuses &result, const QString &source, const QString &extra,
                                  const QString &cfm)
{
    LoadArray(FCommandCursor, LoadSquareStatusSql(source, extra, cfm), result,
              [](TSquareStatus &s, const TSQLQuery *qr) {
                  s.Square = qr->Fields(0)->AsString();
                  // The flag is NULL-free, 0 or 1, and is 1 if at least one QSO in the square is
                  // confirmed.
                  s.Confirmed = qr->Fields(1)->AsInteger() > 0;
              });
}

void TdmSqlStat::LoadCountyCounts(TCountyQsoCounts &result, const QString &source, const QString &extra,
                                  const QString &cfm)
{
    LoadArray(FCommandCursor, LoadCountyCountsSql(source, extra, cfm), result,
              [](TCountyQsoCount &c, const TSQLQuery *qr) {
                  c.County = qr->Fields(0)->AsString();
                  c.Worked = qr->Fields(1)->AsInteger();
                  c.Confirmed = qr->Fields(2)->AsInteger();
              });
}

// ---------------------------------------------------------------- texts for other modules

QString TdmSqlStat::SetCharsetSql() const
{
    return L("SET CHARACTER SET 'utf8mb4'");
}

QString TdmSqlStat::ContestNamesSql() const
{
    return L("SELECT DISTINCT `contestname` FROM `havrik_main` WHERE `contestname` IS NOT NULL and `contestname` != '' "
             "ORDER BY `contestname` ASC");
}

QString TdmSqlStat::ConfirmedInDbSql(const QString &database, const QString &adif, const QString &band,
                                     const QString &mode) const
{
    // This and the four texts below go from strict to loose and ask the log named by database,
    // which need not be the open one. The answer is whether a row comes back. The confirmation
    // alternatives share one bracket so that band and mode apply to each of them.
    return InDbHead(database, adif) + L(" AND band=") + q(band)
           + L(" AND ((qsl_r='Q') OR (lotw_qslr='L') OR (eqsl_qsl_rcvd='E')) AND mode=") + q(mode) + L(" LIMIT 1");
}

QString TdmSqlStat::QslConfirmedInDbSql(const QString &database, const QString &adif, const QString &band,
                                        const QString &mode) const
{
    // Accepts the paper flag alone, where ConfirmedInDbSql takes any of the three.
    return InDbHead(database, adif) + L(" AND band=") + q(band) + L(" AND qsl_r='Q' AND mode=") + q(mode)
           + L(" LIMIT 1");
}

QString TdmSqlStat::WorkedBandModeInDbSql(const QString &database, const QString &adif, const QString &band,
                                          const QString &mode) const
{
    return InDbHead(database, adif) + L(" AND band=") + q(band) + L(" AND mode=") + q(mode) + L(" LIMIT 1");
}

QString TdmSqlStat::WorkedBandInDbSql(const QString &database, const QString &adif, const QString &band) const
{
    return InDbHead(database, adif) + L(" AND band=") + q(band) + L(" LIMIT 1");
}

QString TdmSqlStat::WorkedEntityInDbSql(const QString &database, const QString &adif) const
{
    return InDbHead(database, adif) + L(" LIMIT 1");
}

QString TdmSqlStat::LocatorCountsSql(const QString &source, const QString &prefix, const QString &band,
                                     const QString &mode, const QString &extra) const
{
    // The percent sign is added before quoting, so it lands inside the quotes: prefix JO70 becomes
    // loc like 'JO70%'.
    return ThreeCountsSql("loc", source, L("loc like ") + q(prefix + QLatin1Char('%')), band, mode, extra);
}

QString TdmSqlStat::TwoLocatorCountsSql(const QString &source, const QString &first, const QString &second,
                                        const QString &band, const QString &mode, const QString &extra) const
{
    // Six rows, the three of the first locator and then the three of the second. A QSO that
    // matches both prefixes is counted in both halves.
    return LocatorCountsSql(source, first, band, mode, extra) + L("union all ")
           + LocatorCountsSql(source, second, band, mode, extra);
}

QString TdmSqlStat::CallCountsSql(const QString &source, const QString &callsign, const QString &band,
                                  const QString &mode, const QString &extra) const
{
    return ThreeCountsSql("callsign", source, L("callsign=") + q(callsign), band, mode, extra);
}

QString TdmSqlStat::StateCountsSql(const QString &source, const QString &state, const QString &band,
                                   const QString &mode, const QString &extra) const
{
    return ThreeCountsSql("state", source, L("state=") + q(state), band, mode, extra);
}

QString TdmSqlStat::WorkedSquaresOnBandSql(const QString &source, const QString &band, const QString &extra) const
{
    // No blank is needed before "and", as the closing quote of the band ends the value.
    return L("select distinct upper(substr(loc,1,4)) as lo from ") + CheckedName(source) + L(" where band=") + q(band)
           + L("and loc<>''") + extra;
}

QString TdmSqlStat::WorkedSquaresSql(const QString &source, const QString &extra) const
{
    return L("select distinct upper(substr(loc,1,4)) as lo from ") + CheckedName(source) + L(" where loc<>''") + extra;
}

QString TdmSqlStat::FieldSquareCountsSql(const QString &tail, const QString &extra) const
{
    // tail has to start with a blank and bring the "from" and, when extra is not empty, a "where"
    // for it to continue. JO70, JO60 and JN79 give main 2 and sub 3.
    return L("select count(distinct upper(substr(loc,1,2))) as main,count(distinct upper(substr(loc,1,4))) as sub")
           + tail + extra;
}

QString TdmSqlStat::QsoCountsSql(const QString &extra, const QString &extra2) const
{
    // extra applies to both rows and extra2 to the second only, so the second number is a part of
    // the first. Both must start with a blank and "and" when they are not empty.
    return L("select count(callsign) as qso from havrik_main where callsign<>''") + extra
           + L("union all select count(callsign) from havrik_main where callsign<>''") + extra2 + extra;
}
