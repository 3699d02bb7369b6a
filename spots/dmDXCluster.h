#pragma once
// The DX-cluster module: the spot windows' toolbox. It cuts spot lines,
// tells band and mode class of a spot frequency from its own copy of the
// band table, forwards country look-ups, and keeps its queries on the data
// module's cluster connection. Database work and the band table copy are
// used under ModuleLock; the text operations need no lock.
#include "core/Locator.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <mutex>
#include <vector>

class TSQLQuery;
class TSQLTransaction;

class TdmDXCluster : public QObject
{
    Q_OBJECT
public:
    explicit TdmDXCluster(QObject *owner = nullptr);
    ~TdmDXCluster() override;

    // Spotted call (upper case), frequency text as written (kHz) and comment
    // of a telnet line ("DX de ...") or of a listing line ("14025.0 CALL
    // date time comment <spotter>"). Every line gives something; callers
    // decide by the frequency or band whether it was a spot.
    static void ParseSpotLine(const QString &line, QString &call, QString &freq, QString &message);

    // Band name and mode class ("CW", "SSB" or the rig's data mode) of a
    // frequency in kHz ("." decimals); false, outputs untouched, for an
    // empty or unparsable text or a frequency in no band. A database error
    // while the band table is first read reaches the caller.
    bool BandModFromFreq(const QString &freqKHz, QString &mode, QString &band);
    // The band of a frequency from the program's band-limit table; "," is
    // read as "."; empty outside every band.
    QString GetBandFromFreq(const QString &freq, bool inKHz);

    // Country resolution on the program's service; the ADIF number, 0 when unknown.
    quint16 IdCountry(const QString &call, const QDate &date, QString &prefix, QString &country, QString &waz,
                      QString &itu, QString &continent);
    quint16 IdCountryEx(const QString &call, const QDate &date, QString &prefix, QString &country,
                        QString &waz, QString &itu, QString &continent, QString &latitude, QString &longitude);
    quint16 IdCountryNow(const QString &call, QString &latitude, QString &longitude);
    QString DxccPrefix(int adif);
    QString DxccCountry(int adif);
    // Country-table coordinate texts to fixed-point degrees.
    void ParseLatLong(const QString &latText, const QString &longText, TFixedDegrees &lat, TFixedDegrees &lon);

    // How the spotted country stands in the open log: 0 "Unknown country"
    // (adif 0) or "Confirmed country!!", 4 "QSL needed !!", 3 "New mode
    // country!!", 2 "New band country!!", 1 "New country!!". freq in MHz.
    // A database error is caught: the text stays as passed, the number is 1.
    void DXCCInfo(quint16 adif, const QString &freq, const QString &mode, QString &statusText, int &statusNumber);
    bool UsesEQSL(const QString &call);

    // Whether a spot matches an entry of the callsign alert list (the entries
    // as patterns with allowRegExp). Database errors reach the caller.
    bool IsAlertCall(const QString &call, const QString &band, const QString &mode, bool allowRegExp);
    // Starts the alert command ([DXCluster] AlertCmd) with the spot's values
    // in its arguments, detached, without a shell. A program that cannot
    // start raises EProgramStartError.
    void RunCallAlertCmd(const QString &call, const QString &band, const QString &mode, const QString &freq,
                         const QString &msg);
    // Appends the station to the xplanet marker file (home "xplanet/marker"):
    // an older line holding the call goes, the newest [xplanet] LastSpots
    // lines stay. Coordinates as country-table texts ("50.08N") or, second
    // form, in degrees. File errors are swallowed; the spot flow goes on.
    virtual void AddToMarkerFile(const QString &call, quint32 color, const QString &latitude,
                                 const QString &longitude);
    void AddToMarkerFile(const QString &call, quint32 color, double latitude, double longitude);

    // Held by the data module while the connections move to another log.
    void Lock() { ModuleLock.lock(); }
    void Unlock() { ModuleLock.unlock(); }
    // Keep-alive of the cluster connection under ModuleLock (dmDXCluster_KeepAlive.cpp).
    bool CheckDxcDb();
    // Closes and reopens the cluster connection; the worker's recovery after
    // a database error.
    bool ReconnectDxcDb();

    TSQLQuery *Q, *Q1, *qBands, *qCallAlert;
    TSQLTransaction *trQ, *trQ1, *trBands, *trCallAlert;
    // Recursive: the module's own operations run while the data module holds it.
    std::recursive_mutex ModuleLock;

private:
    struct TBandLimitRow
    {
        double b_begin = 0, b_end = 0, cw = 0, ssb = 0;
    };
    void LoadBands();
    // Closes the query and rolls its transaction back; after an error the
    // first error is the one that counts, so a second one is swallowed.
    static void CloseQuietly(TSQLQuery *query, TSQLTransaction *transaction) noexcept;
    void qBandsBeforeOpen();

    std::vector<QString> BandNames;
    std::vector<TBandLimitRow> BandLimits;
    bool BandsLoaded = false;
};

extern TdmDXCluster *dmDXCluster;
