// Small operations on the log's tables shared by several windows: the QSO
// table's indexes around a bulk import, band rows, RBN sources, record
// search in a data set, the reload window, QSO counts and distances.
#include "core/ConsoleLog.h"
#include "core/Fixed4.h"
#include "core/GreatCircle.h"
#include "core/Locator.h"
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/dmSqlStat.h"
#include "platform/db/DataSet.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "spots/RbnSource.h"

#include <QSignalBlocker>

namespace {

// Serves both as the default when the RBNMonitor server setting is read and as the fallback when
// that setting yields no host, so both routes end at the same server.
const QString cDefaultRbnServer = QString::fromLatin1(cDefaultRbnServerText);

QString S(const char *text) { return QString::fromLatin1(text); }

// Settings read with the defaults when no store exists (a log not open yet).
QString IniString(const char *section, const char *key, const QString &def)
{
    // ConfigIni is tested at each read because it may be null; the caller then gets its own
    // default back, the same value as for a key that is absent.
    return ConfigIni ? ConfigIni->ReadString(S(section), S(key), def) : def;
}

int IniInt(const char *section, const char *key, int def)
{
    return ConfigIni ? ConfigIni->ReadInteger(S(section), S(key), def) : def;
}

// A 4-character locator gets the centre subsquare, as the distance figures
// of the log count it.
QString DistanceLocator(const QString &locator)
{
    // "JO70" becomes "JO70LL"; text of any other length passes through unchanged and is judged
    // later by IsLocatorValid.
    return locator.size() == 4 ? locator + QStringLiteral("LL") : locator;
}

} // namespace

QStringList TdmData::MainIndexDropStatements()
{
    QStringList list;
    for (const TIndexDefinition &index : MainIndexesOf(DatabaseBackend == cBackendSqlite))
        list << dmSqlSchema->DropIndexSql(index.Name);
    return list;
}

QStringList TdmData::MainIndexCreateStatements()
{
    // Takes its definitions from the same backend-dependent list as the drop statements, so a drop
    // followed by a create restores the same set of indexes.
    QStringList list;
    for (const TIndexDefinition &index : MainIndexesOf(DatabaseBackend == cBackendSqlite))
        list << dmSqlSchema->CreateIndexSql(index);
    return list;
}

namespace {
// Neither starts nor ends the transaction: the caller must have it running and commit it. An
// exception from a statement leaves the rest of the list unexecuted.
void ExecWithin(TSQLTransaction *within, const QStringList &statements)
{
    TSQLQuery q;
    q.SetDatabase(within->Database());
    q.SetTransaction(within);
    q.SetParseSQL(false);
    for (const QString &sql : statements) {
        q.SetSQL(sql);
        q.ExecSQL();
    }
}
} // namespace

void TdmData::DropMainIndexes(TSQLTransaction *within)
{
    ExecWithin(within, MainIndexDropStatements());
}

void TdmData::CreateMainIndexes(TSQLTransaction *within)
{
    ExecWithin(within, MainIndexCreateStatements());
}

void TdmData::DropMainIndexes()
{
    // Ends whatever is still open on trQ before the new transaction starts, so uncommitted work
    // there is lost; callers must commit it first or use the overload that takes their own
    // transaction.
    trQ->Rollback();
    trQ->StartTransaction();
    DropMainIndexes(trQ);
    trQ->Commit();
}

void TdmData::CreateMainIndexes()
{
    trQ->Rollback();
    trQ->StartTransaction();
    CreateMainIndexes(trQ);
    trQ->Commit();
}

void TdmData::UpdateBand(const QString &band, TFixed4 b_begin, TFixed4 b_end, TFixed4 cw, TFixed4 rtty, TFixed4 ssb,
                         TFixed4 rx_offset, TFixed4 tx_offset)
{
    dmSqlRef->UpdateBand(band, b_begin, b_end, cw, rtty, ssb, rx_offset, tx_offset);
}

void TdmData::GetBandOffsets(TFixed4 freq, TFixed4 &rx_offset, TFixed4 &tx_offset)
{
    dmSqlRef->GetBandOffsets(freq, rx_offset, tx_offset);
}

// Splits at the first colon: "host:7000" gives host and port 7000, while "host", "host:abc" and
// "host:70000" all get the default port. ":7000" gives an empty Server, which MigrateRbnSources
// tests for.
TRbnSource TdmData::MakeRbnSource(const QString &name, const QString &server_text, const QString &call) const
{
    TRbnSource source;
    source.Name = name;
    source.Call = call.trimmed().toUpper();
    const qsizetype colon = server_text.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        source.Server = server_text.trimmed();
        source.Port = cDefaultRbnPort;
        return source;
    }
    source.Server = server_text.left(colon).trimmed();
    bool ok = false;
    // At most six characters after the colon are read, so trailing text such as "7000 x" makes the
    // conversion fail and the default port is used.
    const int port = server_text.mid(colon + 1, 6).trimmed().toInt(&ok);
    // A number outside the TCP port range is no port either.
    source.Port = ok && port > 0 && port <= 65535 ? port : cDefaultRbnPort;
    return source;
}

void TdmData::MigrateRbnSources()
{
    // The marker is written after the old setting has been carried over, so this block takes
    // effect once and a later change of ConnectOnStart by the user is kept. An old value of false
    // writes nothing to ConnectOnStart.
    if (ConfigIni && !ConfigIni->ReadBool(S("RBN"), S("ConnectOnStartMigrated"), false)) {
        if (ConfigIni->ReadBool(S("RBN"), S("AutoConnectM"), false))
            ConfigIni->WriteBool(S("RBN"), S("ConnectOnStart"), true);
        ConfigIni->WriteBool(S("RBN"), S("ConnectOnStartMigrated"), true);
    }

    QList<TRbnSource> existing;
    dmSqlRef->LoadRbnSources(existing);
    // Sources are built from the old settings only while the table is empty, so existing rows are
    // not duplicated or overwritten by a repeated call.
    if (!existing.isEmpty())
        return;

    const QString stationCall = IniString("Station", "Call", QString());
    TRbnSource first = MakeRbnSource(S("RBN"), IniString("RBNMonitor", "ServerName", cDefaultRbnServer),
                                     IniString("RBNMonitor", "UserName", stationCall));
    const TRbnSource second =
        MakeRbnSource(S("RBN (Grayline)"), IniString("RBN", "Server", QString()), IniString("RBN", "login", QString()));
    // Rebuilds the whole source, so the call becomes the station's own and not the stored
    // UserName.
    if (first.Server.isEmpty())
        first = MakeRbnSource(S("RBN"), cDefaultRbnServer, stationCall);

    const int id = dmSqlRef->AddRbnSource(first);
    // Zero counts as not chosen yet; an id already stored stays as it is.
    if (ConfigIni && IniInt("RBN", "MainSourceId", 0) == 0)
        ConfigIni->WriteInteger(S("RBN"), S("MainSourceId"), id);
    // The second source needs a host of its own or another port on the same host; a different call
    // alone does not add a row.
    if (!second.Server.isEmpty() && (second.Server != first.Server || second.Port != first.Port))
        dmSqlRef->AddRbnSource(second);
}

// Scans from the first row, ignoring case. Without exact, "ok1" finds "OK1ABC", and an empty value
// matches the first row. The data set stays on the row found, or at its end when there is none.
bool TdmData::LocateRecord(TDataSet *dataset, const QString &field_name, const QString &value, bool disable_controls,
                           bool exact)
{
    // Controls follow the data set through its signals. Every row is fetched
    // first so that only scroll notices are held back while the signals are
    // blocked (a grid model must still see new rows); a forward-only data
    // set keeps its controls informed throughout.
    const bool hold = disable_controls && !dataset->UniDirectional();
    if (hold && dataset->Active())
        dataset->FetchMore(-1);
    bool found = false;
    {
        // With a null pointer the blocker does nothing. Its scope closes before AfterScroll is
        // emitted below, otherwise that signal would be blocked too.
        const QSignalBlocker blocker(hold ? dataset : nullptr);
        const QString wanted = value.toUpper();
        TField *field = dataset->FieldByName(field_name);
        dataset->First();
        while (!dataset->Eof()) {
            const QString text = field->AsString().toUpper();
            if (exact ? text == wanted : text.startsWith(wanted)) {
                found = true;
                break;
            }
            dataset->Next();
        }
    }
    // One notice stands in for those held back; it is sent even when nothing was found, because
    // the cursor has moved anyway.
    if (hold)
        emit dataset->AfterScroll();
    return found;
}

void TdmData::RunWorkingWindow(int id)
{
    if (WorkingWindow)
        WorkingWindow(id);
}

int TdmData::GetQSOCount()
{
    // The kept count knows nothing of the filter, so it is used only without one; a negative value
    // means no count is available and the rows are counted instead.
    if (!IsFilter && KeptQsoCountOn) {
        // A count table dropped behind the program's back gives the fresh count.
        try {
            const int kept = dmSqlQso->KeptQsoCount();
            if (kept >= 0)
                return kept;
        } catch (const EDatabaseError &) {
        }
    }
    return dmSqlQso->CountQsos(IsFilter ? qHAVRIK->SQL() : QString());
}

void TdmData::GetDistanceStatistics(qint64 &total, qint32 &longest, qint32 &squares)
{
    total = 0;
    longest = 0;
    squares = 0;
    const QString filter = IsFilter ? qHAVRIK->SQL() : QString();
    TSQLQuery *pairs = dmSqlQso->OpenLocatorPairs(filter);
    try {
        for (; !pairs->Eof(); pairs->Next()) {
            const QString mine = ::CompleteLocator(DistanceLocator(pairs->Fields(0)->AsString()));
            const QString his = ::CompleteLocator(DistanceLocator(pairs->Fields(1)->AsString()));
            QString distance, azimuth;
            if (::IsLocatorValid(mine) && ::IsLocatorValid(his))
                LocatorAzimuthDistance(mine, his, azimuth, distance);
            // An invalid locator leaves distance empty, the conversion fails and the pair counts
            // as 0 km.
            bool ok = false;
            qint32 km = distance.toInt(&ok);
            if (!ok)
                km = 0;
            if (km > longest)
                longest = km;
            // Each row stands for a pair of locators with its number of QSOs: 1200 km worked 3
            // times adds 3600 to the total, while longest sees 1200. The cast keeps the product in
            // 64 bits.
            total += static_cast<qint64>(km) * pairs->Fields(2)->AsLargeInt();
        }
    } catch (...) {
        dmSqlQso->CloseList();
        throw;
    }
    // The list is closed on both the normal and the failing path, and before the squares are
    // counted with the same filter.
    dmSqlQso->CloseList();
    squares = dmSqlQso->CountGridSquares(filter);
}

QStringList TdmData::LoggedContestNames()
{
    QStringList names;
    // Closing and rolling back first drops any earlier result and transaction, so the names are
    // read afresh. The same pair ends the method on success and on failure; nothing here needs a
    // commit.
    qWorkedContests->Close();
    trWorkedContests->Rollback();
    qWorkedContests->SetParseSQL(false);
    try {
        // On MySQL the character set statement has to run before the select, as it governs how the
        // names arrive; the query object is then reused for the select.
        if (DatabaseBackend == cBackendMySql) {
            qWorkedContests->SetSQL(dmSqlStat->SetCharsetSql());
            qWorkedContests->ExecSQL();
        }
        const QString sql = dmSqlStat->ContestNamesSql();
        if (DebugLevel > 0)
            ConsoleWriteLine(sql);
        qWorkedContests->SetSQL(sql);
        qWorkedContests->Open();
        for (; !qWorkedContests->Eof(); qWorkedContests->Next()) {
            const QString name = qWorkedContests->Fields(0)->AsString();
            if (DebugLevel > 0)
                ConsoleWriteLine(QStringLiteral("Contest: ") + name);
            names << name;
        }
    } catch (...) {
        qWorkedContests->Close();
        trWorkedContests->Rollback();
        throw;
    }
    qWorkedContests->Close();
    trWorkedContests->Rollback();
    return names;
}
