// Storing a new QSO, rewriting an edited one and clearing its eQSL and LoTW
// sent marks after an edit.
#include "data/dmData.h"

#include "core/ConsoleLog.h"
#include "core/dmUtils.h"
#include "data/JournalSkip.h"
#include "data/dmSqlQsl.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlUpload.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLConnection.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "spots/RbnLogCache.h"

#include <QDate>

namespace {

// Cut of every character below code 33 (blanks, controls) at both ends.
QString CutBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() < 33)
        ++begin;
    while (end > begin && text[end - 1].unicode() < 33)
        --end;
    return text.mid(begin, end - begin);
}

// The first count characters; a character outside the BMP counts once and
// is never split (the columns count characters, not UTF-16 units).
QString FirstChars(const QString &text, int count)
{
    qsizetype i = 0;
    for (int taken = 0; i < text.size() && taken < count; ++taken)
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    return text.left(i);
}

// Upper case for a to z only.
QString UpperAscii(QString text)
{
    for (QChar &c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

std::optional<qint32> ZoneOrNull(qint32 zone)
{
    return zone == 0 ? std::nullopt : std::optional<qint32>(zone);
}

std::optional<TFixed4> FreqOrNull(TFixed4 frequency)
{
    return frequency.Units() == 0 ? std::nullopt : std::optional<TFixed4>(frequency);
}

TdmUtils &Utils()
{
    if (!dmUtils)
        throw EHavrikError(QStringLiteral("The utility module does not exist"));
    return *dmUtils;
}

TdmSqlQso &SqlQso()
{
    if (!dmSqlQso)
        throw EHavrikError(QStringLiteral("The QSO statement module does not exist"));
    return *dmSqlQso;
}

QString BandOf(TFixed4 frequency)
{
    return Utils().BandFromFreq(TdmSqlQso::FreqSql(frequency));
}

TdmSqlQsl &SqlQsl()
{
    if (!dmSqlQsl)
        throw EHavrikError(QStringLiteral("The QSL statement module does not exist"));
    return *dmSqlQsl;
}

// One value read in the transaction of the query.
qint64 ReadNumber(TSQLQuery &query, const QString &sql)
{
    query.SetSQL(sql);
    query.Open();
    const qint64 value = query.Eof() ? 0 : query.Fields(0)->AsLargeInt();
    query.Close();
    return value;
}

void RollBackQuietly(TSQLQuery &query, TSQLTransaction &transaction)
{
    try {
        query.Close();
        transaction.Rollback();
    } catch (...) {
    }
}

// Runs one sent-mark reset so the journal never keeps it. The triggers stay
// (dropping them would leave other stations' QSOs, and this station's own
// remote-mode saves, out of the journal meanwhile): the row the reset's
// update wrote is deleted in the same transaction. The QSO's row is locked
// by the update, so no other station can journal it until the commit.
void RunUnjournaled(TdmData &dm, qint32 id, const QString &sql)
{
    // As a save: a transaction the server rolled back for a deadlock with
    // another station's is run again.
    for (int attempt = 1;; ++attempt) {
        TSQLTransaction transaction;
        transaction.SetDatabase(dm.MainCon);
        TSQLQuery query;
        query.SetDatabase(dm.MainCon);
        query.SetTransaction(&transaction);
        query.SetParseSQL(false);
        bool committing = false;
        try {
            transaction.StartTransaction();
            TJournalSkip::TakeWriteLock(query);
            const qint64 before = ReadNumber(query, TdmSqlUpload::LastUpdateOfQsoSql(id));
            query.SetSQL(sql);
            if (dm.DebugLevel > 0)
                ConsoleWriteLine(sql);
            query.ExecSQL();
            query.Close();
            const qint64 after = ReadNumber(query, TdmSqlUpload::LastUpdateOfQsoSql(id));
            if (after > before) {
                query.SetSQL(TdmSqlUpload::DeleteChangeSql(after));
                query.ExecSQL();
                query.Close();
            }
            committing = true;
            transaction.Commit();
            return;
        } catch (const EDatabaseError &e) {
            RollBackQuietly(query, transaction);
            if (committing || attempt >= 3 || dm.MainCon->Engine() != TDbEngine::MySql
                || !TdmSqlQso::IsLockConflict(e))
                throw;
        } catch (...) {
            // A failed update is rolled back, not committed; the first error
            // is the one reported.
            RollBackQuietly(query, transaction);
            throw;
        }
    }
}

} // namespace

void TdmData::SaveQSO(const QDate &date, const QString &time_on, const QString &time_off, const QString &call,
                      TFixed4 freq, const QString &mode, const QString &rst_s, const QString &rst_r,
                      const QString &name, const QString &qth, const QString &qsl_s, const QString &qsl_r,
                      const QString &qsl_via, const QString &iota, const QString &pwr, qint32 itu, qint32 waz,
                      const QString &loc, const QString &my_loc, const QString &county, const QString &award,
                      const QString &remarks, qint32 adif, const QString &idcall, const QString &state,
                      const QString &dok, const QString &cont, bool qso_dxcc, qint32 profile,
                      const QString &club_nr1, const QString &club_nr2, const QString &club_nr3,
                      const QString &club_nr4, const QString &club_nr5, const QString &prop_mode,
                      const QString &satellite, TFixed4 rxfreq, const QString &srx, const QString &stx,
                      const QString &srx_string, const QString &stx_string, const QString &contestname,
                      const QString &operator_)
{
    if (RbnLogCache)
        RbnLogCache->InvalidateCall(call);
    const QString band = BandOf(freq);
    const TdmUtils &utils = Utils();
    SqlQso().InsertQso(date.toString(QStringLiteral("yyyy-MM-dd")), time_on, time_off, call, freq, mode, rst_s, rst_r,
                       CutBlanks(name), CutBlanks(FirstChars(qth, 60)), qsl_s, qsl_r, FirstChars(qsl_via, 30), iota,
                       pwr, ZoneOrNull(itu), ZoneOrNull(waz), utils.NormalizeLocator(loc),
                       utils.NormalizeLocator(my_loc), CutBlanks(county), CutBlanks(FirstChars(award, 50)),
                       CutBlanks(remarks), adif, idcall, FirstChars(state, 4), qso_dxcc ? 1 : 0, band, profile,
                       UpperAscii(FirstChars(cont, 2)), club_nr1, club_nr2, club_nr3, club_nr4, club_nr5, prop_mode,
                       satellite, FreqOrNull(rxfreq), srx, stx, srx_string, stx_string, contestname,
                       UpperAscii(FirstChars(dok, 12)), operator_);
}

void TdmData::EditQSO(const QDate &date, const QString &time_on, const QString &time_off, const QString &call,
                      TFixed4 freq, const QString &mode, const QString &rst_s, const QString &rst_r,
                      const QString &name, const QString &qth, const QString &qsl_s, const QString &qsl_r,
                      const QString &qsl_via, const QString &iota, const QString &pwr, qint32 itu, qint32 waz,
                      const QString &loc, const QString &my_loc, const QString &county, const QString &award,
                      const QString &remarks, quint16 adif, const QString &idcall, const QString &state,
                      const QString &dok, const QString &cont, bool qso_dxcc, qint32 profile,
                      const QString &prop_mode, const QString &satellite, TFixed4 rxfreq, qint32 id,
                      const QString &srx, const QString &stx, const QString &srx_string, const QString &stx_string,
                      const QString &contestname, const QString &operator_)
{
    // Unlike a save, an edit keeps the locators, qsl_via, county and award as
    // passed and leaves the spot log cache alone.
    const QString band = BandOf(freq);
    SqlQso().UpdateQso(date.toString(QStringLiteral("yyyy-MM-dd")), time_on, time_off, call, freq, mode, rst_s, rst_r,
                       qsl_s, qsl_r, qsl_via, iota, pwr, ZoneOrNull(waz), ZoneOrNull(itu), loc, my_loc, county,
                       CutBlanks(remarks), adif, qso_dxcc ? 1 : 0, CutBlanks(name), CutBlanks(FirstChars(qth, 60)),
                       award, band, profile, idcall, FirstChars(state, 4), UpperAscii(FirstChars(cont, 2)), prop_mode,
                       satellite, FreqOrNull(rxfreq), stx, stx_string, srx, srx_string, contestname,
                       UpperAscii(FirstChars(dok, 12)), operator_, id);
}

void TdmData::ReseteQSLQSLSent(qint32 id)
{
    RunUnjournaled(*this, id, SqlQsl().ClearEqslSentSql(id));
}

void TdmData::ResetLoTWQSLSent(qint32 id)
{
    RunUnjournaled(*this, id, SqlQsl().ClearLoTWSentSql(id));
}
