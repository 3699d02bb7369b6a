// The small questions windows and spot threads ask the log: worked before,
// last worked, DXCC, zone and IOTA status, club membership, and band and
// mode of a spot frequency. The spot answers run on their own connections
// under their lock; the rest runs on the GUI thread over the main one.
#include "data/dmData.h"

#include "core/ConsoleLog.h"
#include "core/Fixed4.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlStat.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "spots/RbnLogCache.h"

#include <QComboBox>
#include <QRegularExpression>

#include <cmath>

namespace {

// Closes the query and rolls its transaction back on every way out; a
// failure while tidying up must not hide the error that got us here.
class TQueryFinally
{
public:
    TQueryFinally(TSQLQuery *query, TSQLTransaction *transaction) : FQuery(query), FTransaction(transaction) {}
    ~TQueryFinally()
    {
        // An exception leaving a destructor during unwinding would end the program, so whatever
        // Close or Rollback throws stops here.
        try {
            FQuery->Close();
            FTransaction->Rollback();
        } catch (...) {
        }
    }
    // A copy would close the same query and roll back the same transaction a second time, so
    // copying is ruled out.
    TQueryFinally(const TQueryFinally &) = delete;
    TQueryFinally &operator=(const TQueryFinally &) = delete;

private:
    // Both pointers are borrowed: this class never deletes them, and they must outlive it.
    TSQLQuery *FQuery;
    TSQLTransaction *FTransaction;
};

// Returns the pointer it was given, so a caller can test a module and use it in one expression. A
// null one becomes an exception carrying the module's name instead of a null dereference.
template <class T> T *Module(T *module, const char *name)
{
    if (!module)
        throw EHavrikError(QStringLiteral("The statement module %1 does not exist").arg(QLatin1String(name)));
    return module;
}

// Leaves the query closed with new text and no transaction running. The caller either begins one
// itself in order to prepare, or leaves that to OpenQuery.
void StartFresh(TSQLQuery *query, TSQLTransaction *transaction, const QString &sql, bool parameters)
{
    query->Close();
    transaction->Rollback();
    // Literal statements hold times like '10:00' that must not become parameters.
    query->SetParseSQL(parameters);
    query->SetSQL(sql);
}

void OpenQuery(TSQLQuery *query, TSQLTransaction *transaction)
{
    // Callers that prepare first have already begun a transaction, and it is kept; the others get
    // theirs here.
    if (!transaction->Active())
        transaction->StartTransaction();
    query->Open();
}

// "yyyy-mm-dd" in digits.
bool IsPlainDate(const QString &date)
{
    // Only the shape is tested, not the calendar: 2024-05-01 passes and so does 2024-99-99, while
    // 2024-5-01 fails on its length.
    if (date.size() != 10)
        return false;
    // Positions 4 and 7 must hold dashes. The explicit range '0' to '9' also turns away digits of
    // other scripts.
    for (int i = 0; i < 10; ++i)
        if (i == 4 || i == 7 ? date[i] != u'-' : !(date[i] >= u'0' && date[i] <= u'9'))
            return false;
    return true;
}

// First column of the first row is 1 or more.
bool Hits(TSQLQuery *query, TSQLTransaction *transaction, const QString &sql)
{
    StartFresh(query, transaction, sql, false);
    OpenQuery(query, transaction);
    // No row at all counts as a miss, the same as a first column of 0.
    const bool hit = !query->IsEmpty() && query->Fields(0)->AsLargeInt() >= 1;
    // The transaction stays open here; the next StartFresh or the caller's TQueryFinally rolls it
    // back.
    query->Close();
    return hit;
}

// Takes its own copy of the text, so the statement that is actually run keeps its line breaks
// while the console gets a single line.
QString OneLine(QString sql)
{
    sql.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return sql;
}

// A zone text that is a whole number within 1 .. last, else 0.
int ZoneNumber(const QString &zone, int last)
{
    // With last = 40, " 14 " gives 14, while "41", "0", "14a" and an empty text all give 0.
    bool ok = false;
    const int z = zone.trimmed().toInt(&ok);
    return ok && z >= 1 && z <= last ? z : 0;
}

} // namespace

TClub ReadClub(int slot)
{
    TClub club;
    // Without a settings store the slot keeps the defaults of TClub, and an empty club rather than
    // an error goes back.
    if (!ConfigIni)
        return club;
    const QString key = ClubSlotKey(slot);
    const QString section = key + QStringLiteral("Club");
    const QString header = ConfigIni->ReadString(QStringLiteral("Clubs"), key, QString());
    // Only the first semicolon splits the header: "ABC;One; two" gives the name "ABC" and the
    // description "One; two". With no semicolon the whole text is the name.
    const qsizetype semi = header.indexOf(QLatin1Char(';'));
    club.Name = semi < 0 ? header : header.left(semi);
    club.Description = semi < 0 ? QString() : header.mid(semi + 1);
    // The field's present value is passed as the fallback, so a key that is absent leaves the
    // default set by TClub in place.
    auto text = [&](const char *name, QString &field) {
        field = ConfigIni->ReadString(section, QLatin1String(name), field);
    };
    auto number = [&](const char *name, int &field) {
        field = ConfigIni->ReadInteger(section, QLatin1String(name), field);
    };
    text("NewInfo", club.NewInfo);
    text("NewBandInfo", club.NewBandInfo);
    text("NewModeInfo", club.NewModeInfo);
    text("QSLNeededInfo", club.QSLNeededInfo);
    text("AlreadyConfirmedInfo", club.AlreadyConfirmedInfo);
    text("ClubFields", club.ClubFields);
    text("MainFields", club.MainFields);
    text("StoreFields", club.StoreFields);
    text("StoreText", club.StoreText);
    number("NewColor", club.NewColor);
    number("BandColor", club.BandColor);
    number("ModeColor", club.ModeColor);
    number("QSLColor", club.QSLColor);
    number("AlreadyColor", club.AlreadyColor);
    text("DateFrom", club.DateFrom);
    return club;
}


// ---------------------------------------------------------------- spot answers

bool TdmData::BandMapWorkedBefore(const QString &call, const QString &band, const QString &mode, const QString &date,
                                  const QString &time)
{
    TdmSqlQso *sqlQso = Module(dmSqlQso, "dmSqlQso");
    // Picks one of two statement texts. The one for a plain date has an extra parameter,
    // sincedate, which must then be bound below; the other has no such parameter.
    const bool fromDate = IsPlainDate(date);
    const QString sql = sqlQso->WorkedSinceParamSql(fromDate);
    std::lock_guard<std::mutex> lock(*BandMapLock);
    // Declared after the lock and so destroyed before it: the query is closed and rolled back
    // while other threads are still kept off this connection. The other spot answers rely on the
    // same order.
    TQueryFinally finally(qBandMapFil, trBandMapFil);
    // A spot flood asks this many times a second: the statement stays
    // prepared on the connection (a log switch or reconnect unprepares it)
    // and only the values change.
    if (!qBandMapFil->ParseSQL() || qBandMapFil->SQL() != sql) {
        // Reached on the first call, and whenever the text differs from the last one, for instance
        // when a plain date follows a date of another form.
        StartFresh(qBandMapFil, trBandMapFil, sql, true);
    } else {
        // The old result set and its transaction must go before new values are bound; the
        // statement text is left alone, which is what keeps it prepared.
        qBandMapFil->Close();
        trBandMapFil->Rollback();
    }
    // Begun before the statement is prepared: a session lost or closed
    // after a loss comes back there.
    trBandMapFil->StartTransaction();
    qBandMapFil->Prepare();
    qBandMapFil->ParamByName(QStringLiteral("callsign"))->SetAsString(call);
    qBandMapFil->ParamByName(QStringLiteral("band"))->SetAsString(band);
    qBandMapFil->ParamByName(QStringLiteral("mode"))->SetAsString(mode);
    // Date and time are joined with one space, so 2024-05-01 and 10:00 become "2024-05-01 10:00".
    qBandMapFil->ParamByName(QStringLiteral("since"))->SetAsString(date + QLatin1Char(' ') + time);
    if (fromDate)
        qBandMapFil->ParamByName(QStringLiteral("sincedate"))->SetAsString(date);
    // The console gets the variant with the values written in, since the prepared text would show
    // only parameter names.
    if (DebugLevel >= 1)
        ConsoleWriteLine(OneLine(sqlQso->WorkedSinceSql(call, band, mode, date, time)));
    OpenQuery(qBandMapFil, trBandMapFil);
    return !qBandMapFil->IsEmpty();
}

QString TdmData::RbnWorkedInfo(const QString &call, const QString &band, const QString &mode)
{
    // Fetched before the lock is taken, so a missing module throws without ever holding up other
    // threads.
    const QString sql = Module(dmSqlQso, "dmSqlQso")->LastQsoOfCallSql();
    QString result;
    std::lock_guard<std::mutex> lock(*RbnMonLock);
    TQueryFinally finally(qRbnMon, trRbnMon);
    // Parameter parsing is on here because the three values are bound by name below.
    StartFresh(qRbnMon, trRbnMon, sql, true);
    trRbnMon->StartTransaction();
    qRbnMon->Prepare();
    qRbnMon->ParamByName(QStringLiteral("callsign"))->SetAsString(call);
    qRbnMon->ParamByName(QStringLiteral("band"))->SetAsString(band);
    qRbnMon->ParamByName(QStringLiteral("mode"))->SetAsString(mode);
    if (DebugLevel >= 1)
        ConsoleWriteLine(OneLine(sql));
    OpenQuery(qRbnMon, trRbnMon);
    // Joins the first two columns of the first row with a space. With no contact found the result
    // stays empty, which is how the caller tells the two cases apart.
    if (!qRbnMon->IsEmpty())
        result = qRbnMon->Fields(0)->AsString() + QLatin1Char(' ') + qRbnMon->Fields(1)->AsString();
    return result;
}

int TdmData::RbnDxccStatus(quint16 adif, const QString &band, const QString &mode)
{
    // GetSpotDxccStatus takes no lock itself, so whoever calls it must hold RbnMonLock. Locking in
    // both places would deadlock, as std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(*RbnMonLock);
    return GetSpotDxccStatus(adif, band, mode);
}

int TdmData::GetSpotDxccStatus(quint16 adif, const QString &band, const QString &mode)
{
    // A call without a known entity is reported as confirmed, so it is not announced as something
    // needed.
    if (adif == 0)
        return cSpotDxccConfirmed;
    const TdmSqlStat *stat = Module(dmSqlStat, "dmSqlStat");
    // The questions below go from the narrowest to the widest and the first hit decides, so their
    // order matters. An entity worked on this band but only in another mode misses the first two,
    // hits the third and comes back as a new mode.
    const QString entity = QString::number(adif);
    TQueryFinally finally(qRbnMon, trRbnMon);
    trRbnMon->Rollback();
    trRbnMon->StartTransaction();
    // Only a paper QSL on the band and mode counts as confirmed here.
    if (Hits(qRbnMon, trRbnMon, stat->QslConfirmedInDbSql(LogDatabase, entity, band, mode)))
        return cSpotDxccConfirmed;
    if (Hits(qRbnMon, trRbnMon, stat->WorkedBandModeInDbSql(LogDatabase, entity, band, mode)))
        return cSpotDxccQslNeeded;
    if (Hits(qRbnMon, trRbnMon, stat->WorkedBandInDbSql(LogDatabase, entity, band)))
        return cSpotDxccNewMode;
    if (Hits(qRbnMon, trRbnMon, stat->WorkedEntityInDbSql(LogDatabase, entity)))
        return cSpotDxccNewBand;
    return cSpotDxccNewEntity;
}

QString TdmData::RbnMemberInfo(const QString &call, const QString &date)
{
    const TdmSqlRef *ref = Module(dmSqlRef, "dmSqlRef");
    // Membership is looked up by the base call; without the utilities module the call is used as
    // given.
    const QString base = dmUtils ? dmUtils->GetBaseCall(call) : call;
    QString result;
    std::lock_guard<std::mutex> lock(*RbnMonLock);
    for (int slot = 1; slot <= cClubSlots; ++slot) {
        // Clubs is guarded by RbnMonLock, which is held for the whole loop, so every slot comes
        // from the same loaded set.
        const TClub club = Clubs[slot - 1];
        // Skips slots with no name or no fields, and those not matched by "idcall".
        // LoadClubSettings has already turned "call" into "idcall", so both settings get through.
        if (club.Name.isEmpty() || club.ClubFields.isEmpty() || club.MainFields != QLatin1String("idcall"))
            continue;
        // Lives for one pass of the loop, so each club's query is closed and rolled back before
        // the next one starts.
        TQueryFinally finally(qRbnMon, trRbnMon);
        const QString sql = ref->ClubMemberSql(QStringLiteral("club") + QString::number(slot), club.ClubFields, base, date);
        StartFresh(qRbnMon, trRbnMon, sql, false);
        if (DebugLevel >= 1)
            ConsoleWriteLine(OneLine(sql));
        OpenQuery(qRbnMon, trRbnMon);
        if (!qRbnMon->IsEmpty()) {
            // The separator goes in only before a second or later name: two hits give "A, B", one
            // gives "A", none gives an empty text.
            if (!result.isEmpty())
                result += QStringLiteral(", ");
            result += club.Name;
        }
    }
    return result;
}

void TdmData::LoadClubSettings()
{
    // Read outside the lock (the settings store has a lock of its own), then
    // swap all five in at once: an answer never sees a half-loaded set.
    std::array<TClub, cClubSlots> loaded;
    // Slots count from 1 in the settings and from 0 in the array.
    for (int slot = 1; slot <= cClubSlots; ++slot) {
        loaded[slot - 1] = ReadClub(slot);
        if (loaded[slot - 1].MainFields == QLatin1String("call"))
            loaded[slot - 1].MainFields = QStringLiteral("idcall");
    }
    {
        std::lock_guard<std::mutex> lock(*RbnMonLock);
        Clubs = std::move(loaded);
    }
    // After leaving RbnMonLock: the cache's lock is never taken inside it.
    if (RbnLogCache)
        RbnLogCache->InvalidateMembers();
}

TClub TdmData::GetClub(int slot) const
{
    // Keeps the index below inside the array; a slot out of range yields a default club.
    if (slot < 1 || slot > cClubSlots)
        return TClub();
    std::lock_guard<std::mutex> lock(*RbnMonLock);
    // Returned as a copy, so the caller can go on using it after the lock is released and the set
    // has been swapped.
    return Clubs[slot - 1];
}

// ---------------------------------------------------------------- zones and IOTA

int TdmData::GetWAZStatus(const QString &zone, const QString &freq)
{
    // Zones run from 1 to 40 here. Anything else ends in status 0, for which GetWAZStatusText has
    // no text.
    const int z = ZoneNumber(zone, 40);
    if (z == 0)
        return 0;
    TdmSqlQso *qso = Module(dmSqlQso, "dmSqlQso");
    const QString band = Module(dmUtils, "dmUtils")->BandFromFreq(freq);
    // Asked from best to worst, stopping at the first yes: 4 is confirmed, 3 worked on the band
    // but still lacking a QSL, 2 worked on another band only, 1 never worked. GetWAZStatusText
    // depends on these numbers.
    if (qso->WazWorked(z, band))
        return 4;
    if (qso->WazWorkedOnBand(z, band))
        return 3;
    return qso->WazWorkedAny(z) ? 2 : 1;
}

int TdmData::GetITUStatus(const QString &zone, const QString &freq)
{
    // Same ladder and same numbers as GetWAZStatus, but the zones run to 75.
    const int z = ZoneNumber(zone, 75);
    if (z == 0)
        return 0;
    TdmSqlQso *qso = Module(dmSqlQso, "dmSqlQso");
    const QString band = Module(dmUtils, "dmUtils")->BandFromFreq(freq);
    if (qso->ItuWorked(z, band))
        return 4;
    if (qso->ItuWorkedOnBand(z, band))
        return 3;
    return qso->ItuWorkedAny(z) ? 2 : 1;
}

QString TdmData::GetWAZStatusText(int status) const
{
    switch (status) {
    case 1: return QStringLiteral("New WAZ zone!");
    case 2: return QStringLiteral("New band WAZ zone!");
    case 3: return QStringLiteral("QSL needed for WAZ!");
    case 4: return QStringLiteral("WAZ zone already confirmed");
    default: return QString();
    }
}

QString TdmData::GetITUStatusText(int status) const
{
    switch (status) {
    case 1: return QStringLiteral("New ITU zone!");
    case 2: return QStringLiteral("New band ITU zone!");
    case 3: return QStringLiteral("QSL needed for ITU!");
    case 4: return QStringLiteral("ITU zone already confirmed");
    default: return QString();
    }
}

int TdmData::GetIOTAStatus(const QString &iota)
{
    if (!Module(dmUtils, "dmUtils")->IsIOTAValid(iota))
        return 0;
    TdmSqlQso *qso = Module(dmSqlQso, "dmSqlQso");
    // Bands play no part here, so the scale is one step shorter: 3 means confirmed, whereas for
    // the zones 3 means a QSL is needed. The numbers must not be passed to the other text methods.
    if (qso->IotaWorked(iota))
        return 3;
    return qso->IotaWorkedAny(iota) ? 2 : 1;
}

QString TdmData::GetIOTAStatusText(int status) const
{
    switch (status) {
    case 1: return QStringLiteral("New IOTA!");
    case 2: return QStringLiteral("QSL needed for IOTA!");
    case 3: return QStringLiteral("IOTA already confirmed");
    default: return QString();
    }
}

QString TdmData::GetIOTAName(const QString &iota)
{
    if (!Module(dmUtils, "dmUtils")->IsIOTAValid(iota))
        return QString();
    return Module(dmSqlRef, "dmSqlRef")->GetIotaIslandName(iota);
}

namespace {
void SetComboText(QComboBox *combo, const QString &text)
{
    // In a fixed list a text that is not found gives index -1, which leaves nothing selected.
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(combo->findText(text));
}
} // namespace

bool TdmData::GetIOTAForDXCC(const QString &call, const QString &dxcc_ref, QComboBox *combo)
{
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("GetIOTAForDXCC"));
    // Saved before clear() wipes it; it goes back into the box unless a row's pattern matches the
    // call.
    QString choice = combo->currentText();
    combo->clear();
    if (dxcc_ref.isEmpty() || dxcc_ref == QLatin1String("!") || dxcc_ref == QLatin1String("#")
        || dxcc_ref == QLatin1String("?")) {
        SetComboText(combo, choice); // clearing an editable box empties its text
        return false;
    }
    TdmSqlRef *ref = Module(dmSqlRef, "dmSqlRef");
    TSQLQuery *list = ref->OpenIotaByDxcc(dxcc_ref);
    try {
        for (list->First(); !list->Eof(); list->Next()) {
            const QString nr = list->FieldByName(QStringLiteral("iota_nr"))->AsString();
            const QString pref = list->FieldByName(QStringLiteral("pref"))->AsString();
            combo->addItem(nr);
            if (pref.isEmpty())
                continue;
            // The expression object is shared, so its pattern stays changed after this loop and
            // other users must set their own first.
            SharedRegExp->setPattern(pref);
            // A row with a broken pattern still appears in the list but cannot be chosen. The
            // match may start anywhere in the call unless the pattern itself anchors it.
            if (SharedRegExp->isValid() && SharedRegExp->match(call).hasMatch())
                choice = nr; // a later matching row wins
        }
    } catch (...) {
        // The list has to be closed on this way out as well, before the error travels on.
        ref->CloseList();
        throw;
    }
    ref->CloseList();
    SetComboText(combo, choice);
    // False also when the entity has no rows; the box then has no items to choose from.
    return combo->count() > 0;
}

bool TdmData::BandModFromFreq(const QString &freq_khz, QString &mode, QString &band)
{
    bool ok = false;
    const double khz = freq_khz.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(khz))
        return false;
    // The input is in kHz and the band table is asked in MHz: 7025 becomes 7.025.
    const TFixed4 f = TFixed4::FromDouble(khz / 1000.0);
    TdmSqlRef *ref = Module(dmSqlRef, "dmSqlRef");
    TSQLQuery *bands = ref->OpenBandsAtFreq(f);
    QString foundBand;
    TFixed4 cw, ssb;
    qint64 count = 0;
    try {
        // Going to the last row first makes the query fetch everything, so that RecordCount covers
        // all rows and not just those read so far.
        bands->Last();
        count = bands->RecordCount();
        if (DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("qBands.RecorfdCount: ") + QString::number(count));
        if (count > 0) {
            // Where several bands cover the frequency, the first row supplies the band and both
            // limits.
            bands->First();
            foundBand = bands->FieldByName(QStringLiteral("band"))->AsString();
            cw = TFixed4::FromDouble(bands->FieldByName(QStringLiteral("cw"))->AsFloat());
            ssb = TFixed4::FromDouble(bands->FieldByName(QStringLiteral("ssb"))->AsFloat());
        }
    } catch (...) {
        ref->CloseList();
        throw;
    }
    // The values were copied out above, because the rows cannot be read once the list is closed.
    ref->CloseList();
    // On failure mode and band are left as the caller passed them.
    if (count == 0)
        return false;
    band = foundBand;
    // Both limits belong to their own mode and the gap between is RTTY. With cw 7.04 and ssb 7.05,
    // 7.04 gives CW, 7.045 RTTY and 7.05 SSB. The cw test comes first, so it wins if the ranges
    // overlap.
    mode = f <= cw ? QStringLiteral("CW") : f >= ssb ? QStringLiteral("SSB") : QStringLiteral("RTTY");
    if (DebugLevel >= 1)
        ConsoleWriteLine(QStringLiteral("TdmData.BandModFromFreq:True cw ") + cw.ToString() + QStringLiteral(" ssb ")
                         + ssb.ToString());
    return true;
}
