/*
 * Builds the SQL for saving, browsing, testing and counting QSOs and runs it on two cursors of one
 * connection. Writes go through RunCommand, which gives each its own transaction, repeats it after
 * a lock conflict and reports a lost connection to InsertQso and UpdateQso, where it becomes a
 * message for the user. Single values go through ReadOnce and CountRows on the same command
 * cursor, which is closed after each read. OpenList uses the other cursor, whose rows stay open
 * until CloseList. The builders only format text, so SetConnection is needed just before something
 * is run.
 */
#include "data/dmSqlQso.h"

#include "core/DebugLog.h"

#include "data/QsoCount.h"

#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLTransaction.h"
#include "platform/db/SQLQuery.h"

#include <QDate>

// Follows the most recently built instance: the constructor sets it, and the destructor clears it
// only while it still points to itself.
TdmSqlQso *dmSqlQso = nullptr;

namespace {

// Gives a complete SQL literal, so the statements below add no quotes around it.
QString q(const QString &text) { return QuoteSqlString(text); }
QString n(qint64 number) { return QString::number(number); }

// A missing value becomes the bare word null, which stores NULL; 0 is a value of its own and is
// stored as 0.
QString NullOr(std::optional<qint32> value)
{
    return value ? n(*value) : QStringLiteral("null");
}

// The frequency form goes through FreqSql, so that rxfreq is written in the same decimal notation
// as freq.
QString NullOr(std::optional<TFixed4> value)
{
    return value ? TdmSqlQso::FreqSql(*value) : QStringLiteral("null");
}

// The club slot picks the column club_nr1..club_nr5, which enters unquoted.
QString ClubColumn(int club)
{
    // Checked before any text is built, so a wrong slot raises an error here instead of reaching
    // the server as an unknown column.
    if (club < 1 || club > 5)
        throw EHavrikError(QStringLiteral("Not a valid club number: %1").arg(club));
    return QStringLiteral("club_nr") + n(club);
}

// Cut of every character below code 33 at both ends.
QString CutBlanks(const QString &text)
{
    // begin stops at end for a text of blanks alone, which then gives an empty result.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() < 33)
        ++begin;
    while (end > begin && text[end - 1].unicode() < 33)
        --end;
    return text.mid(begin, end - begin);
}

// An integer above 0 as its decimal text, anything else NULL.
QString ZoneOrNull(const QString &text)
{
    bool ok = false;
    // toInt refuses an empty text, a fraction and a number too large for int. So " 14 " gives 14
    // and "014" gives 14, while "", "0", "-5" and "14.5" give NULL.
    const int value = CutBlanks(text).toInt(&ok);
    return ok && value > 0 ? n(value) : QStringLiteral("NULL");
}

// Closes the cursor and rolls its transaction back after a failure, so no
// half-open transaction stays behind on the main connection.
void CloseAfterFailure(TSqlCursor *cursor)
{
    // An error from Close is swallowed: the callers are already handling a failure, and that first
    // error is the one to report.
    try {
        cursor->Close();
    } catch (...) {
    }
}

// Runs a read on the command cursor and closes it on every path.
template <class TRead> void ReadOnce(TSqlCursor *cursor, const QString &sql, TRead read)
{
    // The rows are gone once the cursor closes, so read has to copy out what it needs. Nothing is
    // committed, since a read leaves nothing to keep.
    cursor->StartSql(sql);
    try {
        cursor->Open();
        read(cursor->Query());
    } catch (...) {
        CloseAfterFailure(cursor);
        throw;
    }
    cursor->Close();
}

// Follows the closing parenthesis of an inner select. MySQL demands a name for such a derived
// table, hence "as foo"; the outer order then turns the page newest first.
const QString cDateDesc = QStringLiteral(" as foo order by qsodate DESC,time_on DESC");

QString ContestWhere(const QString &contest)
{
    // Starts with a space and ends after the first condition, so callers put their column list
    // before it and append further tests with " AND ".
    return QStringLiteral(" FROM havrik_main WHERE contestname=") + q(contest);
}

QString ClubWhere(int club, const QString &member, const QString &from, const QString &to)
{
    // Both end dates are included. The text stops after the last date, so each club test appends
    // its own conditions and the LIMIT.
    return QStringLiteral("select id_havrik_main from havrik_main where ") + ClubColumn(club) +
           QStringLiteral(" = ") + q(member) + QStringLiteral(" and qsodate >= ") + q(from) +
           QStringLiteral(" and qsodate <= ") + q(to);
}

QString RateSql(const QDate &today, const char *limit)
{
    // Two conditions work together: the date range bounds the rows by a plain column, and the
    // minute count then decides. Run on the 10th, the range starts on the 8th, so QSOs made
    // shortly before midnight still take part. The age is taken from time_off joined to qsodate,
    // and no contest name is tested, so the rate covers the whole log. limit is a ready comparison
    // such as "<10".
    return QStringLiteral("select count(callsign) as rate from havrik_main where qsodate >= ") +
           q(today.addDays(-2).toString(QStringLiteral("yyyy-MM-dd"))) + QStringLiteral(" and ") +
           MinutesSinceSql(QStringLiteral("concat(qsodate,") + q(QStringLiteral(" ")) + QStringLiteral(",time_off)")) +
           QLatin1String(limit);
}

QString PrefixesSql(const QString &contest, const QString &cont, const char *comparison)
{
    const QString t = CommonTableName(QStringLiteral("dxcc_ref"));
    // The right join keeps QSOs whose adif has no row in the reference table; together they give
    // one NULL prefix in the result. comparison enters as raw SQL and is "=" or "<>" in the two
    // callers.
    return QStringLiteral("SELECT DISTINCT(pref) FROM ") + t + QStringLiteral(" RIGHT JOIN havrik_main ON ") + t +
           QStringLiteral(".adif = havrik_main.adif WHERE contestname=") + q(contest) +
           QStringLiteral(" AND havrik_main.cont") + QLatin1String(comparison) + q(cont) + QStringLiteral(" ORDER BY ") +
           t + QStringLiteral(".pref ASC");
}

} // namespace

// The two cursors are separate so that a count or a save does not take the rows of an open list
// away. They have no connection until SetConnection.
TdmSqlQso::TdmSqlQso(QObject *owner)
    : QObject(owner), FCommandCursor(new TSqlCursor(this)), FListCursor(new TSqlCursor(this))
{
    setObjectName(QStringLiteral("dmSqlQso"));
    dmSqlQso = this;
}

TdmSqlQso::~TdmSqlQso()
{
    if (dmSqlQso == this)
        dmSqlQso = nullptr;
}

// Both cursors must share one connection, so that lists show what the commands have stored.
void TdmSqlQso::SetConnection(TSQLConnection *connection)
{
    FCommandCursor->SetConnection(connection);
    FListCursor->SetConnection(connection);
}

QString TdmSqlQso::FreqSql(TFixed4 frequency)
{
    const qint64 units = frequency.Units();
    // The sign is handled apart from the digits: -0.5 has the whole part 0, and the division alone
    // would lose the minus.
    const qint64 magnitude = units < 0 ? -units : units;
    QString r = (units < 0 ? QStringLiteral("-") : QString()) + n(magnitude / TFixed4::cScale);
    qint64 fraction = magnitude % TFixed4::cScale;
    if (fraction == 0)
        return r;
    int places = 4;
    // Trailing zeros are cut and places shrinks with them. The loop ends because a fraction of 0
    // has already returned above.
    while (fraction % 10 == 0) {
        fraction /= 10;
        --places;
    }
    // The padding restores zeros right after the point. At a scale of 10000, 140500 units give 14
    // and a fraction of 500; two zeros are cut, leaving 5 with 2 places, so the text is 14.05 and
    // not 14.5.
    return r + QLatin1Char('.') + QStringLiteral("%1").arg(fraction, places, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------- runners

void TdmSqlQso::ExecSql(const QString &sql)
{
    // Without a loss record a lost connection is raised as an error like any other, so callers
    // need no result to check.
    RunCommand(sql, nullptr);
}

// Returns true once the commit has succeeded. False comes back only when the caller gave a loss
// record and the connection broke after the transaction had started; all other failures are
// raised. A skipId of 0 or more asks for the change to stay out of the journal, which happens only
// while FSkip is active.
bool TdmSqlQso::RunCommand(const QString &sql, TCommandLoss *loss, qint32 skipId)
{
    // A club server picks one of two transactions that wait for each other
    // (a station's save beside another's bulk job) and rolls it back: that
    // one is run again, as the server asks, before the user is told.
    constexpr int cAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        // Both are reset for each attempt, so what is reported in loss belongs to the last run
        // alone.
        bool commitSent = false;
        qint64 insertId = 0;
        const bool skip = skipId >= 0 && FSkip.Active();
        try {
            // The lock statement opens the transaction, and the real statement follows with SetSql
            // instead of StartSql, so that lock, change and journal clean-up stay in one
            // transaction.
            if (skip) {
                FCommandCursor->StartSql(TJournalSkip::WriteLockSql());
                FCommandCursor->Exec();
                FSkip.Begin(*FCommandCursor->Query());
                FCommandCursor->SetSql(sql);
            } else {
                FCommandCursor->StartSql(sql);
            }
            FCommandCursor->Exec();
            // Read before Forget, which works on the same query and could replace the id of the
            // insert.
            insertId = FCommandCursor->Query()->InsertId();
            if (skip) {
                FSkip.Note(skipId);
                FSkip.Forget(*FCommandCursor->Query());
            }
            // Set before the commit, not after: if Commit fails, the server may or may not have
            // stored the row, and from this point a second run could store it twice.
            commitSent = true;
            FCommandCursor->Commit();
            return true;
        } catch (const EDatabaseError &e) {
            // The failed transaction takes its journal rows with it, so the noted state has to go
            // as well before another attempt.
            FSkip.Reset();
            // A session lost before the transaction started left nothing behind
            // (and was reconnected when it could be); one lost later did.
            const bool started = FCommandCursor->Transaction()->Active();
            TSQLConnection *connection = FCommandCursor->Transaction()->Database();
            // Comes after the reads above, because closing ends the transaction whose state they
            // ask for; it also clears the cursor for the next attempt.
            CloseAfterFailure(FCommandCursor);
            // With three attempts, conflicts on the first and second lead to another run, and one
            // on the third is raised. The connection is tested for null before its engine is
            // asked.
            if (!commitSent && attempt < cAttempts && connection && connection->Engine() == TDbEngine::MySql
                && IsLockConflict(e)) {
                WriteDebugLog(QStringLiteral("DB"), QStringLiteral("statement run again after: ") + QString::fromUtf8(e.what()));
                continue;
            }
            // Covers a caller without a loss record, a failure before the transaction began and an
            // ordinary database error; none of these leaves doubt about what was stored.
            if (!loss || !started || !connection || !connection->IsConnectionLost(e))
                throw;
            // The caller needs both values: whether a commit was under way at all, and under which
            // id the row would be found.
            loss->CommitSent = commitSent;
            loss->InsertId = insertId;
            return false;
        } catch (...) {
            // An error that is not a database error is never repeated, and the cursor is closed
            // before it goes on.
            FSkip.Reset();
            CloseAfterFailure(FCommandCursor);
            throw;
        }
    }
}

bool TdmSqlQso::IsLockConflict(const EDatabaseError &e)
{
    // ER_LOCK_DEADLOCK rolls the whole transaction back, ER_LOCK_WAIT_TIMEOUT
    // the statement; both leave nothing of it once it is rolled back.
    return e.ErrorCode() == 1213 || e.ErrorCode() == 1205;
}

TdmSqlQso::TStored TdmSqlQso::QsoStored(qint64 id)
{
    // Without an insert id there is no row to look for, and a count of 0 would wrongly read as
    // "not stored".
    if (id <= 0)
        return TStored::Unknown;
    // The count reconnects first; a server still away leaves it open.
    try {
        return CountRows(QStringLiteral("select count(*) from havrik_main where id_havrik_main = ") + n(id)) > 0
                   ? TStored::Yes
                   : TStored::No;
    } catch (const std::exception &) {
        // Every failure of the look-up ends as Unknown, so the caller can still give its own
        // message about the lost save.
        return TStored::Unknown;
    }
}

QString TdmSqlQso::LostSaveMessage(bool edit, TStored stored)
{
    // Each message is this opening plus one of three endings. The ending decides whether the user
    // saves again, so No may be passed only when the row is certainly absent.
    QString text = edit ? QStringLiteral("The connection to the database server was lost while the changed QSO "
                                         "was being saved. ")
                        : QStringLiteral("The connection to the database server was lost while the QSO was being "
                                         "saved. ");
    const QString thing = edit ? QStringLiteral("change") : QStringLiteral("QSO");
    switch (stored) {
    case TStored::No:
        return text + QStringLiteral("The %1 is not in the log; it is still in the window: save it again.").arg(thing);
    case TStored::Yes:
        return text + QStringLiteral("The %1 is in the log; it is still in the window: do not save it again.").arg(thing);
    // Leaves the switch for the wording below, which asks the user to look; a value outside the
    // three would end there too.
    case TStored::Unknown:
        break;
    }
    return text + QStringLiteral("Whether the %1 is in the log could not be found out: check the log before you "
                                 "save it again.")
                      .arg(thing);
}

// Reads the first column of the first row as a number, whatever it holds, so it serves for counts
// and for single ids. No row gives 0.
int TdmSqlQso::CountRows(const QString &sql)
{
    int count = 0;
    ReadOnce(FCommandCursor, sql, [&](TSQLQuery *query) {
        if (!query->Eof())
            count = query->Fields(0)->AsInteger();
    });
    return count;
}

bool TdmSqlQso::HasQso(const QString &sql)
{
    // Works for a count and for a selected id alike, as long as stored ids are above 0. A select
    // without a match gives 0 and so false.
    return CountRows(sql) > 0;
}

// All lists share this one cursor, so opening a second list replaces the rows of the first. The
// returned query belongs to the cursor and must not be used after CloseList.
TSQLQuery *TdmSqlQso::OpenList(const QString &sql)
{
    FListCursor->StartSql(sql);
    try {
        FListCursor->Open();
    } catch (...) {
        CloseAfterFailure(FListCursor);
        throw;
    }
    return FListCursor->Query();
}

// Ends the read transaction along with the rows, so each successful OpenList should be paired with
// it.
void TdmSqlQso::CloseList()
{
    FListCursor->Close();
}

// ---------------------------------------------------------------- one QSO

QString TdmSqlQso::InsertQsoSql(
    const QString &qsodate, const QString &time_on, const QString &time_off, const QString &callsign, TFixed4 freq,
    const QString &mode, const QString &rst_s, const QString &rst_r, const QString &name, const QString &qth,
    const QString &qsl_s, const QString &qsl_r, const QString &qsl_via, const QString &iota, const QString &pwr,
    std::optional<qint32> itu, std::optional<qint32> waz, const QString &loc, const QString &my_loc,
    const QString &county, const QString &award, const QString &remarks, qint32 adif, const QString &idcall,
    const QString &state, qint32 qso_dxcc, const QString &band, qint32 profile, const QString &cont,
    const QString &club_nr1, const QString &club_nr2, const QString &club_nr3, const QString &club_nr4,
    const QString &club_nr5, const QString &prop_mode, const QString &satellite, std::optional<TFixed4> rxfreq,
    const QString &srx, const QString &stx, const QString &srx_string, const QString &stx_string,
    const QString &contestname, const QString &dok, const QString &operator_) const
{
    // The order must match the column list below, place by place: 43 values stand here, and
    // operator is added at the end as the 44th. Most are plain texts, so a swapped pair would be
    // stored without any error.
    const QStringList values = {
        q(qsodate),    q(time_on),   q(time_off),  q(callsign),    FreqSql(freq),  q(mode),
        q(rst_s),      q(rst_r),     q(name),      q(qth),         q(qsl_s),       q(qsl_r),
        q(qsl_via),    q(iota),      q(pwr),       NullOr(itu),    NullOr(waz),    q(loc),
        q(my_loc),     q(county),    q(award),     q(remarks),     n(adif),        q(idcall),
        q(state),      n(qso_dxcc),  q(band),      n(profile),     q(cont),        q(club_nr1),
        q(club_nr2),   q(club_nr3),  q(club_nr4),  q(club_nr5),    q(prop_mode),   q(satellite),
        NullOr(rxfreq), q(srx),      q(stx),       q(srx_string),  q(stx_string),  q(contestname),
        q(dok),
    };
    // The values are joined and not filled in through markers, so a "%1" typed into the remarks
    // stays as it is. An empty operator is stored as NULL instead of an empty text.
    return QStringLiteral("insert into havrik_main (qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r,name,qth,"
                          "qsl_s,qsl_r,qsl_via,iota,pwr,itu,waz,loc,my_loc,county,award,remarks,adif,idcall,state,"
                          "qso_dxcc,band,profile,cont,club_nr1,club_nr2,club_nr3,club_nr4,club_nr5, prop_mode, "
                          "satellite, rxfreq, srx, stx,srx_string, stx_string, contestname, dok, operator) values(") +
           values.join(QLatin1Char(',')) +
           (operator_.isEmpty() ? QStringLiteral(", NULL)") : QLatin1Char(',') + q(operator_) + QLatin1Char(')'));
}

// Takes itu before waz and srx before stx, while UpdateQso has both pairs the other way round. The
// types are the same, so the compiler does not notice a call in the wrong order.
void TdmSqlQso::InsertQso(
    const QString &qsodate, const QString &time_on, const QString &time_off, const QString &callsign, TFixed4 freq,
    const QString &mode, const QString &rst_s, const QString &rst_r, const QString &name, const QString &qth,
    const QString &qsl_s, const QString &qsl_r, const QString &qsl_via, const QString &iota, const QString &pwr,
    std::optional<qint32> itu, std::optional<qint32> waz, const QString &loc, const QString &my_loc,
    const QString &county, const QString &award, const QString &remarks, qint32 adif, const QString &idcall,
    const QString &state, qint32 qso_dxcc, const QString &band, qint32 profile, const QString &cont,
    const QString &club_nr1, const QString &club_nr2, const QString &club_nr3, const QString &club_nr4,
    const QString &club_nr5, const QString &prop_mode, const QString &satellite, std::optional<TFixed4> rxfreq,
    const QString &srx, const QString &stx, const QString &srx_string, const QString &stx_string,
    const QString &contestname, const QString &dok, const QString &operator_)
{
    // Handing over a loss record is what turns a broken connection into a false result, so that
    // the message can say what became of the QSO.
    TCommandLoss loss;
    if (RunCommand(InsertQsoSql(qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, name, qth, qsl_s, qsl_r,
                                qsl_via, iota, pwr, itu, waz, loc, my_loc, county, award, remarks, adif, idcall, state,
                                qso_dxcc, band, profile, cont, club_nr1, club_nr2, club_nr3, club_nr4, club_nr5,
                                prop_mode, satellite, rxfreq, srx, stx, srx_string, stx_string, contestname, dok,
                                operator_),
                   &loss))
        return;
    // Never run again blindly: only a commit that was sent may have stored it.
    throw EHavrikError(LostSaveMessage(false, loss.CommitSent ? QsoStored(loss.InsertId) : TStored::No));
}

// The club numbers are not among the columns set here, so an edited QSO keeps those of its insert.
QString TdmSqlQso::UpdateQsoSql(
    const QString &qsodate, const QString &time_on, const QString &time_off, const QString &callsign, TFixed4 freq,
    const QString &mode, const QString &rst_s, const QString &rst_r, const QString &qsl_s, const QString &qsl_r,
    const QString &qsl_via, const QString &iota, const QString &pwr, std::optional<qint32> waz,
    std::optional<qint32> itu, const QString &loc, const QString &my_loc, const QString &county,
    const QString &remarks, qint32 adif, qint32 qso_dxcc, const QString &name, const QString &qth,
    const QString &award, const QString &band, qint32 profile, const QString &idcall, const QString &state,
    const QString &cont, const QString &prop_mode, const QString &satellite, std::optional<TFixed4> rxfreq,
    const QString &stx, const QString &stx_string, const QString &srx, const QString &srx_string,
    const QString &contestname, const QString &dok, const QString &operator_, qint32 id) const
{
    // Every listed column is written, changed or not, so the caller has to pass the full set of
    // values; an empty text clears what was stored.
    return QStringLiteral("UPDATE havrik_main set qsodate = ") + q(qsodate) + QStringLiteral(", time_on = ") +
           q(time_on) + QStringLiteral(", time_off = ") + q(time_off) + QStringLiteral(", callsign = ") + q(callsign) +
           QStringLiteral(", freq = ") + FreqSql(freq) + QStringLiteral(", mode = ") + q(mode) +
           QStringLiteral(", rst_s = ") + q(rst_s) + QStringLiteral(", rst_r = ") + q(rst_r) +
           QStringLiteral(", qsl_s = ") + q(qsl_s) + QStringLiteral(", qsl_r =") + q(qsl_r) +
           QStringLiteral(", qsl_via = ") + q(qsl_via) + QStringLiteral(", iota = ") + q(iota) +
           QStringLiteral(", pwr = ") + q(pwr) + QStringLiteral(", waz = ") + NullOr(waz) + QStringLiteral(", itu = ") +
           NullOr(itu) + QStringLiteral(", loc = ") + q(loc) + QStringLiteral(", my_loc = ") + q(my_loc) +
           QStringLiteral(", county = ") + q(county) + QStringLiteral(", remarks = ") + q(remarks) +
           QStringLiteral(", adif = ") + n(adif) + QStringLiteral(", qso_dxcc = ") + n(qso_dxcc) +
           QStringLiteral(", name = ") + q(name) + QStringLiteral(", qth = ") + q(qth) + QStringLiteral(", award = ") +
           q(award) + QStringLiteral(", band = ") + q(band) + QStringLiteral(", profile = ") + n(profile) +
           QStringLiteral(", idcall = ") + q(idcall) + QStringLiteral(", state=") + q(state) +
           QStringLiteral(", cont = ") + q(cont) + QStringLiteral(", prop_mode = ") + q(prop_mode) +
           QStringLiteral(", satellite = ") + q(satellite) + QStringLiteral(", rxfreq = ") + NullOr(rxfreq) +
           QStringLiteral(", stx = ") + q(stx) + QStringLiteral(", stx_string = ") + q(stx_string) +
           QStringLiteral(", srx = ") + q(srx) + QStringLiteral(", srx_string = ") + q(srx_string) +
           QStringLiteral(", contestname = ") + q(contestname) + QStringLiteral(", dok = ") + q(dok) +
           (operator_.isEmpty() ? QStringLiteral(", operator = NULL") : QStringLiteral(", operator = ") + q(operator_)) +
           QStringLiteral(" where id_havrik_main = ") + n(id);
}

// Repeating an update after a lock conflict does no harm, because it sets fixed values instead of
// changing the old ones.
void TdmSqlQso::UpdateQso(const QString &qsodate, const QString &time_on, const QString &time_off,
                          const QString &callsign, TFixed4 freq, const QString &mode, const QString &rst_s,
                          const QString &rst_r, const QString &qsl_s, const QString &qsl_r, const QString &qsl_via,
                          const QString &iota, const QString &pwr, std::optional<qint32> waz,
                          std::optional<qint32> itu, const QString &loc, const QString &my_loc,
                          const QString &county, const QString &remarks, qint32 adif, qint32 qso_dxcc,
                          const QString &name, const QString &qth, const QString &award, const QString &band,
                          qint32 profile, const QString &idcall, const QString &state, const QString &cont,
                          const QString &prop_mode, const QString &satellite, std::optional<TFixed4> rxfreq,
                          const QString &stx, const QString &stx_string, const QString &srx,
                          const QString &srx_string, const QString &contestname, const QString &dok,
                          const QString &operator_, qint32 id)
{
    TCommandLoss loss;
    // The id is passed a second time as skipId, so with the journal skip on, the change of just
    // this row is kept out of the journal.
    if (RunCommand(UpdateQsoSql(qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, qsl_s, qsl_r, qsl_via, iota,
                         pwr, waz, itu, loc, my_loc, county, remarks, adif, qso_dxcc, name, qth, award, band, profile,
                         idcall, state, cont, prop_mode, satellite, rxfreq, stx, stx_string, srx, srx_string,
                         contestname, dok, operator_, id), &loss, id))
        return;
    // A lost commit of an edit cannot be told from the row: the user checks.
    throw EHavrikError(LostSaveMessage(true, loss.CommitSent ? TStored::Unknown : TStored::No));
}

// An id that is not in the log matches no row, which is no error in SQL; DeleteQso then ends like
// a successful delete.
QString TdmSqlQso::DeleteQsoSql(qint32 id) const
{
    return QStringLiteral("DELETE FROM havrik_main WHERE id_havrik_main = ") + n(id);
}

void TdmSqlQso::DeleteQso(qint32 id)
{
    ExecSql(DeleteQsoSql(id));
}

// ---------------------------------------------------------------- log browsing

QString TdmSqlQso::OpenLogByQsoDate(int n_) const
{
    // Has no ORDER BY of its own: which rows come first is left to the view.
    return QStringLiteral("select * from view_havrik_main_by_qsodate LIMIT ") + n(n_);
}

QString TdmSqlQso::OpenLogByCallsign(int n_) const
{
    return QStringLiteral("select * from view_havrik_main_by_callsign LIMIT ") + n(n_);
}

QString TdmSqlQso::ReloadFirstPageSql(int n_) const
{
    // The offset of 0 changes nothing in the result, which has the same rows as OpenLogByQsoDate
    // with the same n_.
    return QStringLiteral("select * from view_havrik_main_by_qsodate LIMIT ") + n(n_) + QStringLiteral(" OFFSET 0");
}

QString TdmSqlQso::FirstPageByQsoDateAscSql(int n_) const
{
    return QStringLiteral("select * from view_havrik_main_by_qsodate_asc LIMIT ") + n(n_);
}

QString TdmSqlQso::LastPageByQsoDateSql(int n_) const
{
    // The end of the log is its oldest part. The inner select takes the n_ oldest rows in rising
    // order, and the outer one turns them for display: of days 1 to 5 with n_ 2 it takes 1, 2 and
    // shows 2, 1.
    return QStringLiteral("select * from (select * from view_havrik_main_by_qsodate order by qsodate, time_on LIMIT ") +
           n(n_) + QLatin1Char(')') + cDateDesc;
}

QString TdmSqlQso::LastPageByCallsignSql(int n_) const
{
    // Mirrors the date version: the falling inner order finds the last n_ callsigns, and the outer
    // order puts them back into rising order.
    return QStringLiteral("select * from (select * from view_havrik_main_by_callsign order by callsign DESC LIMIT ") +
           n(n_) + QStringLiteral(") as foo order by callsign");
}

QString TdmSqlQso::PrevPageByQsoDateSql(const QString &date, const QString &time, int n_) const
{
    // Takes the n_ QSOs nearest to the given moment on its newer side, then turns them newest
    // first. With QSOs at 10:00, 11:00, 12:00 and 13:00, a start at 11:00 and n_ 2, the inner
    // select finds 11:00 and 12:00 and the page shows 12:00, 11:00. Without the inner rising order
    // the page would jump to the newest end of the log. The QSO at the moment itself is included.
    return QStringLiteral("select * from (select * from view_havrik_main_by_qsodate where (qsodate = ") + q(date) +
           QStringLiteral("and time_on >= ") + q(time) + QStringLiteral(") or qsodate > ") + q(date) +
           QStringLiteral(" order by qsodate, time_on LIMIT ") + n(n_) + QLatin1Char(')') + cDateDesc;
}

QString TdmSqlQso::PrevPageByCallsignSql(const QString &call, int n_) const
{
    // The given call is included, and the falling inner order makes the rows next to it count
    // first instead of the start of the alphabet.
    return QStringLiteral("select * from (select * from view_havrik_main_by_callsign where callsign <= ") + q(call) +
           QStringLiteral(" order by callsign DESC LIMIT ") + n(n_) + QStringLiteral(") as foo order by callsign");
}

QString TdmSqlQso::NextPageByQsoDateSql(const QString &date, const QString &time, int n_) const
{
    // The time is compared only on the given day; any earlier day matches at whatever time. The
    // QSO at the moment is part of the page, and the view's order decides which n_ rows are taken.
    return QStringLiteral("select * from view_havrik_main_by_qsodate where (qsodate = ") + q(date) +
           QStringLiteral("and time_on <= ") + q(time) + QStringLiteral(") or qsodate < ") + q(date) +
           QStringLiteral(" LIMIT ") + n(n_);
}

QString TdmSqlQso::NextPageByCallsignSql(const QString &call, int n_) const
{
    // Includes the given call, so its rows appear on this page again.
    return QStringLiteral("select * from view_havrik_main_by_callsign where (callsign >= ") + q(call) +
           QStringLiteral(") LIMIT ") + n(n_);
}

QString TdmSqlQso::QsosByIdsSql(const QList<qint32> &ids) const
{
    // The rows come in the view's order and not in that of ids, and an id given twice still gives
    // one row.
    QStringList list;
    for (const qint32 id : ids)
        list << n(id);
    // "in ()" is an error on MySQL/MariaDB; NULL matches no row.
    return QStringLiteral("SELECT * FROM view_havrik_main_by_qsodate where id_havrik_main in (") +
           (list.isEmpty() ? QStringLiteral("NULL") : list.join(QLatin1Char(','))) + QLatin1Char(')');
}

QString TdmSqlQso::FirstQsoIdSql(bool by_date) const
{
    // Takes the top row of the same views that the pages read, so the id belongs to the first row
    // the user sees.
    return by_date ? QStringLiteral("select id_havrik_main from view_havrik_main_by_qsodate LIMIT 1")
                   : QStringLiteral("select id_havrik_main from view_havrik_main_by_callsign LIMIT 1");
}

QString TdmSqlQso::LastQsoIdSql(bool by_date) const
{
    // Sorts the table against the display order, so that the first row is the last one shown: the
    // oldest QSO, or the highest callsign. QSOs with equal sort values have no fixed order among
    // them.
    return by_date ? QStringLiteral("select id_havrik_main from havrik_main order by qsodate,time_on LIMIT 1")
                   : QStringLiteral("select id_havrik_main from havrik_main order by callsign DESC LIMIT 1");
}

QString TdmSqlQso::CountQsosAfterSql(bool by_date, const QString &date, const QString &time, const QString &call,
                                     int n_) const
{
    // Uses the conditions of PrevPageByQsoDateSql, so the count tells how many rows that page
    // would hold. The inner LIMIT caps it: 7 matching QSOs with n_ 5 give 5.
    if (by_date)
        return QStringLiteral("select count(*) from (select * from havrik_main where (qsodate = ") + q(date) +
               QStringLiteral("and time_on >= ") + q(time) + QStringLiteral(") or qsodate > ") + q(date) +
               QStringLiteral(" order by qsodate, time_on LIMIT ") + n(n_) + QLatin1Char(')') + cDateDesc;
    return QStringLiteral("select count(*) from (select * from havrik_main where callsign <= ") + q(call) +
           QStringLiteral(" order by callsign DESC LIMIT ") + n(n_) + QStringLiteral(") as foo order by callsign");
}

QString TdmSqlQso::CountQsosBeforeSql(bool by_date, const QString &date, const QString &time, const QString &call,
                                      int n_) const
{
    // The counterpart for the next page, capped at n_ in the same way. The row at the given
    // position is counted too, so the result is 1 and not 0 when the cursor stands on the last
    // QSO.
    if (by_date)
        return QStringLiteral("select count(*) from (select id_havrik_main from havrik_main where (qsodate = ") +
               q(date) + QStringLiteral("and time_on <= ") + q(time) + QStringLiteral(") or qsodate < ") + q(date) +
               QStringLiteral(" order by qsodate DESC, time_on DESC LIMIT ") + n(n_) + QStringLiteral(") as foo");
    return QStringLiteral("select count(*) from (select id_havrik_main from havrik_main where callsign >= ") + q(call) +
           QStringLiteral(" order by callsign LIMIT ") + n(n_) + QStringLiteral(") as foo");
}

// CountRows serves here to fetch an id and not a number of rows; an empty log gives 0.
int TdmSqlQso::FirstQsoId(bool by_date)
{
    return CountRows(FirstQsoIdSql(by_date));
}

int TdmSqlQso::LastQsoId(bool by_date)
{
    return CountRows(LastQsoIdSql(by_date));
}

int TdmSqlQso::CountQsosAfter(bool by_date, const QString &date, const QString &time, const QString &call, int n_)
{
    return CountRows(CountQsosAfterSql(by_date, date, time, call, n_));
}

int TdmSqlQso::CountQsosBefore(bool by_date, const QString &date, const QString &time, const QString &call, int n_)
{
    return CountRows(CountQsosBeforeSql(by_date, date, time, call, n_));
}

// ---------------------------------------------------------------- previous QSOs

QString TdmSqlQso::QsosSinceDateSql(const QString &date) const
{
    // Orders the rows oldest first, overriding the view, and includes the QSOs of the given day.
    return QStringLiteral("select * from view_havrik_main_by_qsodate where qsodate >= ") + q(date) +
           QStringLiteral(" order by qsodate,time_on");
}

QString TdmSqlQso::OpenQsosOfCall(const QString &call) const
{
    return QStringLiteral("SELECT * FROM view_havrik_main_by_qsodate WHERE callsign = ") + q(call) +
           QStringLiteral(" ORDER BY qsodate,time_on");
}

QString TdmSqlQso::QsosByIdcallSql(const QString &idcall) const
{
    // Matches the idcall column instead of callsign; the columns and the order are those of
    // OpenQsosOfCall.
    return QStringLiteral("SELECT * FROM view_havrik_main_by_qsodate WHERE idcall = ") + q(idcall) +
           QStringLiteral(" ORDER BY qsodate,time_on");
}

QString TdmSqlQso::LastQsoFreqSql() const
{
    // Last means latest by date and time, not highest id: an old QSO typed in later does not
    // become the last one.
    return QStringLiteral("SELECT callsign,freq,rxfreq FROM havrik_main ORDER BY qsodate DESC, time_on DESC LIMIT 1");
}

QString TdmSqlQso::LastQsoValuesSql() const
{
    return QStringLiteral("SELECT mode,rst_s,loc,prop_mode,my_loc,stx,stx_string,srx,srx_string,name FROM havrik_main "
                          "ORDER BY qsodate DESC, time_on DESC LIMIT 1");
}

// The row stays on the list cursor, so the caller has to read it and then call CloseList; in an
// empty log the query stands at its end at once.
TSQLQuery *TdmSqlQso::OpenLastQsoFreq()
{
    return OpenList(LastQsoFreqSql());
}

TSQLQuery *TdmSqlQso::OpenLastQsoValues()
{
    return OpenList(LastQsoValuesSql());
}

// ---------------------------------------------------------------- worked and confirmed

QString TdmSqlQso::QslSentExistsSql(qint32 adif, const QString &mode, bool with_call, const QString &call) const
{
    // call is used only when with_call is true. A row with NULL in qsl_s fails the comparison and
    // does not count.
    return QStringLiteral("select id_havrik_main from havrik_main where adif = ") + n(adif) +
           QStringLiteral(" and mode=") + q(mode) + QStringLiteral(" and qsl_s<>") + q(QString()) +
           (with_call ? QStringLiteral(" and callsign=") + q(call) : QString()) + QStringLiteral(" LIMIT 1");
}

QString TdmSqlQso::WazWorkedSql(qint32 zone, const QString &band) const
{
    // Asks for a confirmed QSO, by paper, LoTW or eQSL. The parentheses are essential: AND binds
    // tighter than OR, so without them any LoTW-confirmed QSO would match, whatever its zone or
    // band.
    return QStringLiteral("select id_havrik_main FROM havrik_main WHERE waz = ") + n(zone) +
           QStringLiteral(" AND band = ") + q(band) + QStringLiteral(" AND ( QSL_R = ") + q(QStringLiteral("Q")) +
           QStringLiteral(" OR lotw_qslr= ") + q(QStringLiteral("L")) + QStringLiteral(" OR eqsl_qsl_rcvd= ") +
           q(QStringLiteral("E")) + QStringLiteral(") LIMIT 1");
}

QString TdmSqlQso::WazWorkedOnBandSql(qint32 zone, const QString &band) const
{
    // Drops the confirmation test, so a true result here with a false one from WazWorked means
    // worked but not confirmed on the band.
    return QStringLiteral("select id_havrik_main FROM havrik_main WHERE waz = ") + n(zone) +
           QStringLiteral(" AND band = ") + q(band) + QStringLiteral(" LIMIT 1");
}

QString TdmSqlQso::WazWorkedAnySql(qint32 zone) const
{
    return QStringLiteral("select id_havrik_main FROM havrik_main WHERE waz = ") + n(zone) + QStringLiteral(" LIMIT 1");
}

QString TdmSqlQso::ItuWorkedSql(qint32 zone, const QString &band) const
{
    // Accepts paper and LoTW but has no eQSL test, unlike WazWorkedSql: a QSO confirmed by eQSL
    // alone counts for the WAZ zone and not for the ITU zone.
    return QStringLiteral("select id_havrik_main FROM havrik_main WHERE itu = ") + n(zone) +
           QStringLiteral(" AND band = ") + q(band) + QStringLiteral(" AND ( QSL_R = ") + q(QStringLiteral("Q")) +
           QStringLiteral(" OR lotw_qslr= ") + q(QStringLiteral("L")) + QStringLiteral(" ) LIMIT 1");
}

QString TdmSqlQso::ItuWorkedOnBandSql(qint32 zone, const QString &band) const
{
    return QStringLiteral("select id_havrik_main FROM havrik_main WHERE itu = ") + n(zone) +
           QStringLiteral(" AND band = ") + q(band) + QStringLiteral(" LIMIT 1");
}

QString TdmSqlQso::ItuWorkedAnySql(qint32 zone) const
{
    return QStringLiteral("select id_havrik_main FROM havrik_main WHERE itu = ") + n(zone) + QStringLiteral(" LIMIT 1");
}

QString TdmSqlQso::IotaWorkedSql(const QString &iota) const
{
    // MAX gives one row even when nothing matches, and COALESCE turns its NULL into 0, which
    // HasQso reads as false. Only a paper QSL counts as confirmation.
    return QStringLiteral("SELECT COALESCE(MAX(id_havrik_main),0) FROM havrik_main WHERE iota = ") + q(iota) +
           QStringLiteral(" AND QSL_R = ") + q(QStringLiteral("Q"));
}

QString TdmSqlQso::IotaWorkedAnySql(const QString &iota) const
{
    // The same form without the QSL test, for an island that was worked but need not be confirmed.
    return QStringLiteral("SELECT COALESCE(MAX(id_havrik_main),0) FROM havrik_main WHERE iota = ") + q(iota);
}

QString TdmSqlQso::ClubQsoExistsSql(int club, const QString &member, const QString &from, const QString &to,
                                    const QString &band, const QString &mode) const
{
    // The strictest of four club tests: band, mode and a received paper QSL. The ones below drop
    // the QSL, then the mode, then the band, so a caller can go down the list to find how new a
    // QSO is for the club.
    return ClubWhere(club, member, from, to) + QStringLiteral(" and band = ") + q(band) + QStringLiteral(" and mode = ") +
           q(mode) + QStringLiteral(" and qsl_r = ") + q(QStringLiteral("Q")) + QStringLiteral(" LIMIT 1");
}

QString TdmSqlQso::ClubQsoWorkedBandModeSql(int club, const QString &member, const QString &from, const QString &to,
                                            const QString &band, const QString &mode) const
{
    return ClubWhere(club, member, from, to) + QStringLiteral(" and band = ") + q(band) + QStringLiteral("and mode = ") +
           q(mode) + QStringLiteral(" LIMIT 1");
}

QString TdmSqlQso::ClubQsoWorkedBandSql(int club, const QString &member, const QString &from, const QString &to,
                                        const QString &band) const
{
    // Any mode counts here, so this can be true while the band-and-mode test is false.
    return ClubWhere(club, member, from, to) + QStringLiteral(" and band = ") + q(band) + QStringLiteral(" LIMIT 1");
}

QString TdmSqlQso::ClubQsoWorkedSql(int club, const QString &member, const QString &from, const QString &to) const
{
    return ClubWhere(club, member, from, to) + QStringLiteral(" LIMIT 1");
}

bool TdmSqlQso::QslSentExists(qint32 adif, const QString &mode, bool with_call, const QString &call)
{
    return HasQso(QslSentExistsSql(adif, mode, with_call, call));
}

bool TdmSqlQso::WazWorked(qint32 zone, const QString &band)
{
    // A fresh read of the table each time, so a QSO saved just before is taken into account.
    return HasQso(WazWorkedSql(zone, band));
}

bool TdmSqlQso::WazWorkedOnBand(qint32 zone, const QString &band)
{
    return HasQso(WazWorkedOnBandSql(zone, band));
}

bool TdmSqlQso::WazWorkedAny(qint32 zone)
{
    return HasQso(WazWorkedAnySql(zone));
}

bool TdmSqlQso::ItuWorked(qint32 zone, const QString &band)
{
    return HasQso(ItuWorkedSql(zone, band));
}

bool TdmSqlQso::ItuWorkedOnBand(qint32 zone, const QString &band)
{
    return HasQso(ItuWorkedOnBandSql(zone, band));
}

bool TdmSqlQso::ItuWorkedAny(qint32 zone)
{
    return HasQso(ItuWorkedAnySql(zone));
}

bool TdmSqlQso::IotaWorked(const QString &iota)
{
    return HasQso(IotaWorkedSql(iota));
}

bool TdmSqlQso::IotaWorkedAny(const QString &iota)
{
    return HasQso(IotaWorkedAnySql(iota));
}

bool TdmSqlQso::ClubQsoExists(int club, const QString &member, const QString &from, const QString &to,
                              const QString &band, const QString &mode)
{
    // A club number outside 1 to 5 raises EHavrikError while the text is being built, before the
    // cursor is touched; this holds for all four club tests.
    return HasQso(ClubQsoExistsSql(club, member, from, to, band, mode));
}

bool TdmSqlQso::ClubQsoWorkedBandMode(int club, const QString &member, const QString &from, const QString &to,
                                      const QString &band, const QString &mode)
{
    return HasQso(ClubQsoWorkedBandModeSql(club, member, from, to, band, mode));
}

bool TdmSqlQso::ClubQsoWorkedBand(int club, const QString &member, const QString &from, const QString &to,
                                  const QString &band)
{
    return HasQso(ClubQsoWorkedBandSql(club, member, from, to, band));
}

bool TdmSqlQso::ClubQsoWorked(int club, const QString &member, const QString &from, const QString &to)
{
    return HasQso(ClubQsoWorkedSql(club, member, from, to));
}

QString TdmSqlQso::WorkedSinceSql(const QString &call, const QString &band, const QString &mode, const QString &date,
                                  const QString &time) const
{
    // Date and time are compared as one text, which gives the order in time only if both sides
    // have the same zero-padded form: "09:30" sorts before "10:05", but "9:30" would sort after
    // it. A QSO at exactly the given moment does not count.
    return QStringLiteral("select id_havrik_main from havrik_main where (callsign= ") + q(call) +
           QStringLiteral(") and (band = ") + q(band) + QStringLiteral(") and (mode = ") + q(mode) +
           QStringLiteral(") and (concat(qsodate,") + q(QStringLiteral(" ")) + QStringLiteral(",time_on) > ") +
           q(date + QLatin1Char(' ') + time) + QStringLiteral(") LIMIT 1");
}

QString TdmSqlQso::WorkedSinceParamSql(bool fromDate) const
{
    // Meant for a query with parameters: the caller binds callsign, band, mode and since, the last
    // one as date, space and time. With fromDate it has to bind sincedate too.
    const QString head = QStringLiteral("select id_havrik_main from havrik_main where (callsign = :callsign) and "
                                        "(band = :band) and (mode = :mode) and (concat(qsodate,' ',time_on) > :since)");
    if (!fromDate)
        return head + QStringLiteral(" LIMIT 1");
    // A QSO whose date text sorts before the day cannot be later than the
    // moment, so the call's index is read from the day on only. Dates an
    // SQLite log holds as numbers sort before every text: the second range
    // keeps them.
    return head + QStringLiteral(" and (qsodate >= :sincedate or qsodate < '') LIMIT 1");
}

QString TdmSqlQso::LastQsoOfCallSql() const
{
    // Gives the moment itself where the texts above only say whether there is one. No row comes
    // back if the call was not worked on that band and mode.
    return QStringLiteral("select qsodate, time_on from havrik_main where (callsign = :callsign) and (band = :band) "
                          "and (mode = :mode) order by qsodate desc, time_on desc LIMIT 1");
}

// ---------------------------------------------------------------- counts

QString TdmSqlQso::CountQsosSql(const QString &filter) const
{
    // A filter is a complete select and is wrapped as a derived table, so its own ORDER BY or
    // LIMIT keeps its meaning and a limited filter is counted as limited. It enters unchanged and
    // must not end in a semicolon.
    if (filter.isEmpty())
        return QStringLiteral("SELECT COUNT(*) FROM havrik_main");
    return QStringLiteral("SELECT COUNT(*) FROM (") + filter + QStringLiteral(") AS filtered_qsos");
}

QString TdmSqlQso::LocatorPairsSql(const QString &filter) const
{
    // Each pair of locators comes once with its number of QSOs: ten contacts between the same two
    // locators are one row with 10. The filter must deliver both locator columns.
    if (filter.isEmpty())
        return QStringLiteral("SELECT my_loc,loc,COUNT(*) FROM havrik_main GROUP BY my_loc,loc");
    return QStringLiteral("SELECT my_loc,loc,COUNT(*) FROM (") + filter +
           QStringLiteral(") AS filtered_qsos GROUP BY my_loc,loc");
}

QString TdmSqlQso::CountGridSquaresSql(const QString &filter) const
{
    // The filter stays whole as a derived table, like in the other counts:
    // cutting its condition out at "WHERE" would miss subqueries, ORDER BY
    // and LIMIT, and an OR in it would escape an appended " AND ".
    if (filter.isEmpty())
        return QStringLiteral("SELECT COUNT(DISTINCT(substr(loc,1,4))) FROM havrik_main WHERE substr(loc,1,4) <> ") +
               q(QString()) + QLatin1Char(' ');
    // Only the first four characters count, so JO70AB and JO70FG are one square. A QSO with NULL
    // as locator fails the comparison and is left out.
    return QStringLiteral("SELECT COUNT(DISTINCT(substr(loc,1,4))) FROM (") + filter +
           QStringLiteral(") AS filtered_qsos WHERE substr(loc,1,4) <> ") + q(QString());
}

int TdmSqlQso::CountQsos(const QString &filter)
{
    return CountRows(CountQsosSql(filter));
}

int TdmSqlQso::KeptQsoCount()
{
    return CountRows(KeptQsoCountSql());
}

TSQLQuery *TdmSqlQso::OpenLocatorPairs(const QString &filter)
{
    // This result is a list and not a single number, so it needs CloseList afterwards, unlike the
    // counts around it.
    return OpenList(LocatorPairsSql(filter));
}

int TdmSqlQso::CountGridSquares(const QString &filter)
{
    return CountRows(CountGridSquaresSql(filter));
}

// ---------------------------------------------------------------- contest window

QString TdmSqlQso::ContestQsosSql(const QString &contest) const
{
    // The backticks are MySQL's way to quote a name, which SQLite accepts as well.
    return QStringLiteral("SELECT * FROM view_havrik_main_by_qsodate WHERE `contestname` = ") + q(contest);
}

QString TdmSqlQso::LastSrxStringSql() const
{
    return QStringLiteral("SELECT srx_string FROM havrik_main ORDER BY qsodate DESC, time_on DESC LIMIT 1");
}

QString TdmSqlQso::LastSrxString()
{
    QString value;
    // The text is copied out inside the read, because the cursor is closed when ReadOnce returns.
    // An empty log leaves value empty.
    ReadOnce(FCommandCursor, LastSrxStringSql(), [&](TSQLQuery *query) {
        if (!query->Eof())
            value = query->Fields(0)->AsString();
    });
    return value;
}

QString TdmSqlQso::ContestCallEndingsSql(const QString &contest, const QString &band) const
{
    // Gives one row for each CW QSO of the contest on the band, with repeats kept, so the caller
    // can work on every contact and not just on distinct endings.
    return QStringLiteral("SELECT ") + LastCharCodeSql(QStringLiteral("callsign")) + QStringLiteral(" AS SuffixEnd") +
           ContestWhere(contest) + QStringLiteral(" AND band=") + q(band) + QStringLiteral(" AND mode=") +
           q(QStringLiteral("CW"));
}

QString TdmSqlQso::ContestVhfQsoCountSql(const QString &contest) const
{
    // The limit lies just under 28 so that 28.0 itself counts. With the four decimals FreqSql
    // writes, 27.9999 stays out and 28 is in.
    return QStringLiteral("SELECT  COUNT(callsign) AS Qcount") + ContestWhere(contest) +
           QStringLiteral(" AND freq > 27.99999");
}

QString TdmSqlQso::ContestVhfLocatorsSql(const QString &contest) const
{
    // Uses the same frequency limit as the count above; both have to change together, or the
    // number of QSOs and the list of locators no longer match.
    return QStringLiteral("SELECT  my_loc,loc,band") + ContestWhere(contest) + QStringLiteral(" AND freq > 27.99999");
}

QString TdmSqlQso::ContestMainLocatorsSql(const QString &contest) const
{
    // Upper case is applied before the cut, so jo70ab and JO70FG give one main square.
    return QStringLiteral("SELECT DISTINCT(SUBSTRING(UPPER(loc),1,4)) AS MainLoc") + ContestWhere(contest) +
           QStringLiteral(" ORDER BY MainLoc ASC");
}

QString TdmSqlQso::ContestTotalsSql(const QString &contest) const
{
    // Gives one row for the whole contest, over all bands. COUNT leaves NULL out, so a QSO without
    // a country number adds to QSOs and not to Countries.
    return QStringLiteral("SELECT COUNT(callsign) AS QSOs, COUNT(DISTINCT(adif)) AS Countries,"
                          "COUNT(DISTINCT(UPPER(srx_string))) AS Msgs") +
           ContestWhere(contest);
}

QString TdmSqlQso::ContestDxCountSql(const QString &contest, const QString &cont) const
{
    // A QSO with NULL as continent is not counted: neither this test nor the "=" of the
    // own-continent queries is true for it.
    return QStringLiteral("SELECT COUNT(callsign) AS DXs ") + ContestWhere(contest) + QStringLiteral(" AND cont<>") +
           q(cont);
}

QString TdmSqlQso::ContestDxCountriesSql(const QString &contest, const QString &cont) const
{
    return QStringLiteral("SELECT COUNT(DISTINCT(adif)) AS DXCntrs ") + ContestWhere(contest) +
           QStringLiteral(" AND cont<>") + q(cont);
}

QString TdmSqlQso::ContestDxPrefixesSql(const QString &contest, const QString &cont) const
{
    // Differs from the own-continent list below in the comparison alone, so each QSO with a
    // continent falls into exactly one of the two.
    return PrefixesSql(contest, cont, "<>");
}

QString TdmSqlQso::ContestOwnContCountriesSql(const QString &contest, const QString &cont) const
{
    return QStringLiteral("SELECT COUNT(DISTINCT(adif)) AS MYCntrs ") + ContestWhere(contest) +
           QStringLiteral(" AND cont=") + q(cont);
}

QString TdmSqlQso::ContestOwnContPrefixesSql(const QString &contest, const QString &cont) const
{
    return PrefixesSql(contest, cont, "=");
}

QString TdmSqlQso::ContestMsgCountSql(const QString &contest, const QString &band) const
{
    // Counts for one band, while ContestTotalsSql counts over all of them. The same message
    // received on two bands is 1 in the totals but 1 on each band here, so the bands can add up to
    // more.
    return QStringLiteral("SELECT COUNT(DISTINCT(UPPER(srx_string))) AS Msgs") + ContestWhere(contest) +
           QStringLiteral(" AND band=") + q(band) + QStringLiteral(" AND srx_string<>") + q(QString());
}

QString TdmSqlQso::ContestMsgListSql(const QString &contest, const QString &band) const
{
    // Puts no condition on srx_string, unlike ContestMsgCountSql, so the list can have more rows
    // than that count.
    return QStringLiteral("SELECT DISTINCT(UPPER(srx_string)) AS srx_msg") + ContestWhere(contest) +
           QStringLiteral(" AND band=") + q(band) + QStringLiteral(" ORDER BY srx_msg ASC");
}

QString TdmSqlQso::ContestRate10Sql(const QDate &today) const
{
    // Keeps QSOs that ended less than 10 minutes ago; the result is their plain number, not scaled
    // up to an hour.
    return RateSql(today, "<10");
}

QString TdmSqlQso::ContestRate60Sql(const QDate &today) const
{
    return RateSql(today, "<60");
}

QString TdmSqlQso::ContestRate10Sql() const
{
    // Takes the computer's local day. If the log is kept in another time zone, the day can differ
    // by one, which the two-day reach of RateSql absorbs.
    return ContestRate10Sql(QDate::currentDate());
}

QString TdmSqlQso::ContestRate60Sql() const
{
    return ContestRate60Sql(QDate::currentDate());
}

// ---------------------------------------------------------------- group and callbook updates

QString TdmSqlQso::UpdateQsoFieldSql(const QString &set, qint32 id) const
{
    // set is raw SQL such as a column, an equals sign and a value, so the caller must have quoted
    // the value already. It may name several columns separated by commas.
    return QStringLiteral("update havrik_main set ") + set + QStringLiteral(" where id_havrik_main=") + n(id);
}

QString TdmSqlQso::GroupUpdateSql(const QString &text) const
{
    // Adds no WHERE: the caller's text has to bring its own, or the update changes every QSO in
    // the log.
    return QStringLiteral("update havrik_main set ") + text;
}

void TdmSqlQso::UpdateQsoField(const QString &set, qint32 id)
{
    // Each call is a transaction of its own, so a loop over many QSOs that fails half-way keeps
    // the rows already changed.
    ExecSql(UpdateQsoFieldSql(set, id));
}

void TdmSqlQso::ExecGroupUpdate(const QString &text)
{
    // One statement covers the whole group, so a failure leaves none of its rows changed.
    ExecSql(GroupUpdateSql(text));
}

QString TdmSqlQso::QsoDxccInfoSql(qint32 id) const
{
    return QStringLiteral("select qsodate,adif,qso_dxcc from havrik_main where id_havrik_main = ") + n(id);
}

QString TdmSqlQso::AllQsoIdsSql() const
{
    return QStringLiteral("select id_havrik_main from havrik_main");
}

QString TdmSqlQso::LastNameOfCallSql(const QString &call) const
{
    // Gives one row for each different name stored with the call, in no set order. If a call has
    // one name up to id 40 and another up to id 75, both come back, and the row with the larger
    // maximum holds the latest.
    return QStringLiteral("select max(id_havrik_main),callsign,name from havrik_main where name <> ") + q(QString()) +
           QStringLiteral(" and callsign = ") + q(call) + QStringLiteral(" group by callsign,name");
}

QString TdmSqlQso::UpdateCallbookFieldsSql(const QString &name, const QString &qth, const QString &qsl_via,
                                           const QString &county, const QString &award, const QString &state,
                                           const QString &remarks, const QString &iota, const QString &waz,
                                           const QString &itu, qint32 id) const
{
    // All ten fields are replaced, so the caller has to pass the stored text for any it wants to
    // keep. The zones arrive as text here and not as numbers: ZoneOrNull stores a positive integer
    // and turns everything else into NULL, so an unreadable zone clears the old one.
    return QStringLiteral("update havrik_main set name=") + q(name) + QStringLiteral(",qth=") + q(qth) +
           QStringLiteral(",qsl_via=") + q(qsl_via) + QStringLiteral(",county=") + q(county) +
           QStringLiteral(",award=") + q(award) + QStringLiteral(",state =") + q(state) + QStringLiteral(",remarks=") +
           q(remarks) + QStringLiteral(",iota=") + q(iota) + QStringLiteral(",waz=") + ZoneOrNull(waz) +
           QStringLiteral(",itu=") + ZoneOrNull(itu) + QStringLiteral(" where id_havrik_main = ") + n(id);
}
