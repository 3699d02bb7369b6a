/*
 * Cuts spot lines into call, frequency and comment, and tells the band and mode class of a
 * frequency from a copy of the bands table. That copy is read on the first BandModFromFreq call
 * and then kept in BandNames and BandLimits, two lists that share one index. Country look-ups go
 * to DxccService and coordinates to dmUtils. Every query has a transaction of its own on the data
 * module's cluster connection, and methods that use queries or the band copy take ModuleLock
 * first.
 */
#include "spots/dmDXCluster.h"

#include "core/BandPlan.h"
#include "core/ConsoleLog.h"
#include "core/DxccService.h"
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "platform/db/Field.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

TdmDXCluster *dmDXCluster = nullptr;

// Each query is paired with its own transaction, so rolling one back leaves the others' work
// alone. Queries and transactions are children of this object, which therefore deletes them.
TdmDXCluster::TdmDXCluster(QObject *owner) : QObject(owner)
{
    trQ = new TSQLTransaction(this);
    trQ1 = new TSQLTransaction(this);
    trBands = new TSQLTransaction(this);
    trCallAlert = new TSQLTransaction(this);
    Q = new TSQLQuery(this);
    Q1 = new TSQLQuery(this);
    qBands = new TSQLQuery(this);
    qCallAlert = new TSQLQuery(this);
    Q->SetTransaction(trQ);
    Q1->SetTransaction(trQ1);
    qBands->SetTransaction(trBands);
    qCallAlert->SetTransaction(trCallAlert);
    qBands->SetSQL(QStringLiteral("SELECT * FROM bands ORDER BY b_begin"));
    // Without the data module or its cluster connection the pairs exist but have no database; the
    // frequency text and country look-ups do not depend on them.
    if (!dmData || !dmData->dbDXC)
        return;
    for (TSQLTransaction *t : {trQ, trQ1, trBands, trCallAlert})
        t->SetDatabase(dmData->dbDXC);
    for (TSQLQuery *q : {Q, Q1, qBands, qCallAlert})
        q->SetDatabase(dmData->dbDXC);
}

// The band query is closed and its transaction ended before the connection goes. An exception must
// not leave a destructor, hence the catch.
TdmDXCluster::~TdmDXCluster()
{
    std::lock_guard lock(ModuleLock);
    try {
        qBands->Close();
        if (trBands->Active())
            trBands->Rollback();
        if (dmData && dmData->dbDXC && dmData->dbDXC->Connected())
            dmData->dbDXC->Disconnect();
    } catch (const std::exception &) {
        // Program end: a connection that will not close goes with the module.
    }
}

namespace {


// The text after the first n single-blank-separated fields, trimmed.
QString AfterFields(const QString &line, int n)
{
    // Each round moves the start just past the next blank: "a b c d" with n = 2 gives "c d". A
    // line with fewer than n blanks gives an empty text.
    qsizetype at = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype blank = line.indexOf(QLatin1Char(' '), at);
        if (blank < 0)
            return QString();
        at = blank + 1;
    }
    return line.mid(at).trimmed();
}

} // namespace

void TdmDXCluster::ParseSpotLine(const QString &line, QString &call, QString &freq, QString &message)
{
    QString s = TrimControlChars(line);
    // One pass turns four blanks into two, so it repeats until no pair is left. Field numbers
    // below count on single blanks.
    while (s.contains(QLatin1String("  ")))
        s.replace(QLatin1String("  "), QLatin1String(" "));
    const QStringList fields = s.split(QLatin1Char(' '));
    // Fields are numbered from 1; one past the end reads as empty, so short lines need no check.
    auto field = [&](int n) { return n <= fields.size() ? fields[n - 1] : QString(); };
    // In "DX de SPOTTER: 14025.0 CALL cq 1234Z" field 4 is the frequency, field 5 the call, and
    // the rest "cq 1234Z" is cut at index 3, leaving "cq".
    if (s.toUpper().startsWith(QLatin1String("DX DE "))) {
        call = field(5).toUpper();
        freq = field(4);
        const QString rest = AfterFields(s, 5);
        // The comment ends before the first time of four digits and "Z".
        int digits = 0;
        qsizetype timeAt = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const QChar c = rest[i];
            if (c == QLatin1Char('Z') && digits == 4) {
                timeAt = i - 4;
                break;
            }
            // Counts the unbroken run of ASCII digits before the current character. "12345Z" has a
            // run of five and is not taken for a time.
            digits = c.isDigit() && c.unicode() < 128 ? digits + 1 : 0;
        }
        message = timeAt < 0 ? rest : rest.left(timeAt).trimmed();
    } else {
        freq = field(1);
        call = field(2).toUpper();
        const QString rest = AfterFields(s, 4);
        // The last "<" opens the spotter, so an earlier one inside the comment stays in the
        // message.
        const qsizetype lt = rest.lastIndexOf(QLatin1Char('<'));
        message = lt < 0 ? rest : rest.left(lt);
    }
}

void TdmDXCluster::CloseQuietly(TSQLQuery *query, TSQLTransaction *transaction) noexcept
{
    try {
        query->Close();
        if (transaction->Active())
            transaction->Rollback();
    } catch (const std::exception &) {
    }
}

void TdmDXCluster::qBandsBeforeOpen()
{
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(qBands->SQL());
}

// The caller must hold ModuleLock. Rows are gathered in local lists and moved into the members
// only after the read has succeeded, so an error leaves the earlier copy as it was.
void TdmDXCluster::LoadBands()
{
    qBands->Close();
    qBands->SetSQL(dmSqlRef ? dmSqlRef->BandsSql() : QStringLiteral("SELECT * FROM bands ORDER BY b_begin"));
    // Ends a transaction left over from before, so that a new one can start.
    if (trBands->Active())
        trBands->Rollback();
    trBands->StartTransaction();
    qBandsBeforeOpen();
    std::vector<QString> names;
    std::vector<TBandLimitRow> limits;
    try {
        qBands->Open();
        while (!qBands->Eof()) {
            names.push_back(qBands->FieldByName(QStringLiteral("band"))->AsString());
            limits.push_back({qBands->FieldByName(QStringLiteral("b_begin"))->AsFloat(),
                              qBands->FieldByName(QStringLiteral("b_end"))->AsFloat(),
                              qBands->FieldByName(QStringLiteral("cw"))->AsFloat(),
                              qBands->FieldByName(QStringLiteral("ssb"))->AsFloat()});
            qBands->Next();
        }
        qBands->Close();
        // The table was only read, so there is nothing to commit.
        trBands->Rollback();
    } catch (...) {
        CloseQuietly(qBands, trBands);
        throw;
    }
    BandNames = std::move(names);
    BandLimits = std::move(limits);
    // An empty table does not count as loaded; the next look-up reads it again.
    BandsLoaded = !BandNames.empty();
}

bool TdmDXCluster::BandModFromFreq(const QString &freqKHz, QString &mode, QString &band)
{
    std::lock_guard lock(ModuleLock);
    if (freqKHz.isEmpty())
        return false;
    bool ok = false;
    const double khz = freqKHz.toDouble(&ok);
    if (!ok || !std::isfinite(khz))
        return false;
    const double f = khz / 1000.0;
    if (!BandsLoaded)
        LoadBands();
    // Limits are in MHz and both ends belong to the band; the first matching row wins. For a row
    // 14.0 to 14.35 with cw 14.07 and ssb 14.1, the text "14025.0" becomes 14.025 and gives CW,
    // 14.08 gives the data mode and 14.1 gives SSB.
    for (size_t i = 0; i < BandLimits.size(); ++i) {
        const TBandLimitRow &r = BandLimits[i];
        if (r.b_begin <= f && f <= r.b_end) {
            band = BandNames[i];
            if (f <= r.cw) {
                mode = QStringLiteral("CW");
            } else if (f >= r.ssb) {
                mode = QStringLiteral("SSB");
            } else {
                // Between the two limits the mode comes from the active rig's section: rig 2 reads
                // Datamode in [Band2], with RTTY as the default.
                const int rig = ConfigIni ? ConfigIni->ReadInteger(QStringLiteral("TRX"), TdmUtils::PlatformKey(QStringLiteral("RigInUse")), 1) : 1;
                mode = ConfigIni ? ConfigIni->ReadString(QStringLiteral("Band") + QString::number(rig), QStringLiteral("Datamode"),
                                                         QStringLiteral("RTTY"))
                                 : QStringLiteral("RTTY");
            }
            return true;
        }
    }
    return false;
}

// Works on a snapshot of dmUtils' limits, not on BandLimits, so it does not cause LoadBands to
// run.
QString TdmDXCluster::GetBandFromFreq(const QString &freq, bool inKHz)
{
    std::lock_guard lock(ModuleLock);
    if (!dmUtils)
        return QString();
    return BandOfFreq(freq, dmUtils->BandLimitsSnapshot(), cBandCount - 1, inKHz);
}

quint16 TdmDXCluster::IdCountry(const QString &call, const QDate &date, QString &prefix, QString &country,
                                QString &waz, QString &itu, QString &continent)
{
    QString lat, lon;
    return IdCountryEx(call, date, prefix, country, waz, itu, continent, lat, lon);
}

// The other two country look-ups end here. The service also fills a UTC offset text, which is
// dropped. A missing service and an exception both give 0, so callers need no handler of their
// own.
quint16 TdmDXCluster::IdCountryEx(const QString &call, const QDate &date, QString &prefix, QString &country,
                                  QString &waz, QString &itu, QString &continent, QString &latitude,
                                  QString &longitude)
{
    if (!DxccService)
        return 0;
    QString utc;
    try {
        return DxccService->IdCountry(call, QString(), date, prefix, continent, country, waz, utc, itu, latitude,
                                      longitude);
    } catch (const std::exception &) {
        return 0; // written to the debug log by the service
    }
}

// Uses today's local date and passes on only the coordinates and the number.
quint16 TdmDXCluster::IdCountryNow(const QString &call, QString &latitude, QString &longitude)
{
    QString prefix, country, waz, itu, continent;
    return IdCountryEx(call, QDate::currentDate(), prefix, country, waz, itu, continent, latitude, longitude);
}

QString TdmDXCluster::DxccPrefix(int adif)
{
    return DxccService ? DxccService->PfxFromAdif(adif) : QString();
}

QString TdmDXCluster::DxccCountry(int adif)
{
    return DxccService ? DxccService->CountryFromAdif(adif) : QString();
}

void TdmDXCluster::ParseLatLong(const QString &latText, const QString &longText, TFixedDegrees &lat,
                                TFixedDegrees &lon)
{
    // Zeroed first, so that both outputs are defined even without dmUtils.
    lat = 0;
    lon = 0;
    if (dmUtils)
        dmUtils->ParseCoordinates(latText, longText, lat, lon);
}
