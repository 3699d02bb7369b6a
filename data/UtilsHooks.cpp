#include "data/UtilsHooks.h"

#include "core/dmUtils.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"

namespace {

// The reference module's list cursor has somewhere to read from.
bool BandTableReachable()
{
    if (!dmSqlRef)
        return false;
    const TSQLConnection *con = dmSqlRef->ListCursor()->Query()->Database();
    return con && con->Connected();
}

// Closes the list cursor however the read ends.
struct TListCloser
{
    ~TListCloser()
    {
        try {
            dmSqlRef->CloseList();
        } catch (...) {
            // a roll-back failing here must not replace the error in flight
        }
    }
};

TFixed4 Fixed4Field(TSQLQuery *q, const char *name)
{
    return TFixed4::FromDouble(q->FieldByName(QLatin1String(name))->AsFloat());
}

TBandRow RowOf(TSQLQuery *q)
{
    return {q->FieldByName(QStringLiteral("band"))->AsString(),
            Fixed4Field(q, "b_begin"),
            Fixed4Field(q, "b_end"),
            Fixed4Field(q, "cw"),
            Fixed4Field(q, "rtty"),
            Fixed4Field(q, "ssb")};
}

} // namespace

void InstallDataHooks(TdmUtils *utils)
{
    utils->ReadBandTable = [](std::vector<TBandRow> &rows) {
        if (!BandTableReachable())
            return false;
        TListCloser closer;
        for (TSQLQuery *q = dmSqlRef->OpenBands(); !q->Eof(); q->Next())
            rows.push_back(RowOf(q));
        return true;
    };
    utils->ReadBandRow = [](const QString &band, std::optional<TBandRow> &row) {
        if (!BandTableReachable())
            return false;
        TListCloser closer;
        TSQLQuery *q = dmSqlRef->OpenBand(band);
        if (!q->Eof())
            row = RowOf(q);
        return true;
    };
    utils->ConsoleDebugLevel = [] { return dmData ? dmData->DebugLevel : 0; };
    // The hooks outlive no module: they act only while this one is the program's.
    TdmData::LogOpenHooks.RebuildEnabledBands = [utils] {
        if (dmUtils == utils)
            utils->RebuildEnabledBands();
    };
    TdmData::LogOpenHooks.SettingsLoaded = [utils] {
        if (dmUtils == utils)
            utils->LoadLogSettings();
    };
    utils->LoggedContestNames = [] { return dmData ? dmData->LoggedContestNames() : QStringList(); };
    // Coordinates and UTC offset of a DXCC prefix come from the log's entity table.
    utils->PrefixLookup = [](const QString &prefix, QString &lat, QString &lon, QString &utc) {
        if (!BandTableReachable())
            return false;
        QString la, lo, u;
        dmSqlRef->GetDxccLatLong(prefix, la, lo);
        const bool known = dmSqlRef->GetDxccUtcOffset(prefix, u);
        if (!known && la.isEmpty() && lo.isEmpty())
            return false;
        lat = la;
        lon = lo;
        utc = u;
        return true;
    };
}
