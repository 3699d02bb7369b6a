#pragma once
// Statements on the reference tables kept beside the QSOs: the DXCC lists
// dxcc_ref and dxcc_id, bands, dxclusters, rbn_sources, iota_list, the ZIP
// code tables zipcode1..3 and the club membership tables club1..5.
//
// Three cursors on the main connection: the statement cursor (a statement
// committed by its operation, or a one-off read the operation closes), the
// list cursor (result sets handed to the caller until CloseList) and the
// command cursor (club statements in one open transaction until
// CommitCommand or ResetClubBatch). Nothing is caught: failures reach the
// caller. GUI thread only, except GetCountyWith and the text functions.
//
// Names and numbers that would enter a text unquoted are checked: builders
// marked "guarded" raise EHavrikError for anything else.
#include "core/Fixed4.h"
#include "spots/RbnSource.h"

#include <QList>
#include "data/SqlCursorModule.h"

#include <QObject>
#include <QString>

class TSQLConnection;
class TSQLQuery;
class TSqlCursor;

// One dxcc_ref row as texts.
struct TDxccRefRow
{
    QString pref;
    QString cont;
    QString lat;
    QString longit;
    QString name;
    QString waz;
    QString itu;
    QString utc;
};

// One club-table row as texts.
struct TClubMember
{
    QString club_nr;
    QString clubcall;
    QString fromdate;
    QString todate;
};

class TdmSqlRef : public TSqlCursorModule
{
    Q_OBJECT
public:
    // Tuples of one multi-row club insert at most (also flushed before the
    // text would pass cMaxClubChars).
    static constexpr int cMaxClubRows = 500;
    static constexpr qsizetype cMaxClubChars = 0x80000;

    explicit TdmSqlRef(QObject *owner = nullptr);
    ~TdmSqlRef() override;

    // Club tuples not yet sent, joined by ",", and their number.
    const QString &PendingRows() const { return FPendingRows; }
    int PendingCount() const { return FPendingCount; }

    // DXCC tables.
    bool GetDxccRefRow(int number, TDxccRefRow &row);
    void GetDxccLatLong(const QString &prefix, QString &lat, QString &longit);
    bool GetDxccUtcOffset(const QString &prefix, QString &utc);
    TSQLQuery *OpenDxccRefByAdif();
    // database: the log database on MySQL/MariaDB, "main" on SQLite (guarded).
    // One transaction; rolled back at once when a step fails.
    void RebuildDxccId(const QString &database);

    // Band table.
    TSQLQuery *OpenBands();
    TSQLQuery *OpenBand(const QString &band);
    TSQLQuery *OpenBandLimits(const QString &band);
    TSQLQuery *OpenBandColumn(const QString &column, const QString &band); // guarded
    TSQLQuery *OpenBandsAtFreq(TFixed4 frequency);
    void UpdateBand(const QString &band, TFixed4 b_begin, TFixed4 b_end, TFixed4 cw, TFixed4 rtty, TFixed4 ssb,
                    TFixed4 rx_offset, TFixed4 tx_offset);
    // Offsets of the first band that holds the frequency; 0 and 0 when none does.
    void GetBandOffsets(TFixed4 frequency, TFixed4 &rx_offset, TFixed4 &tx_offset);

    // IOTA and ZIP codes. Rule 1 reads zipcode1, 2 zipcode2, any other zipcode3.
    QString GetIotaIslandName(const QString &number);
    TSQLQuery *OpenIotaByDxcc(const QString &prefix);
    QString GetCounty(int rule, const QString &zip);
    // The same read on the caller's query (closed, given the text, opened,
    // read, closed); touches no cursor of the module, so a worker thread may
    // call it with a query of its own connection.
    QString GetCountyWith(TSQLQuery *query, int rule, const QString &zip) const;

    // RBN sources.
    void LoadRbnSources(QList<TRbnSource> &sources);
    int AddRbnSource(const TRbnSource &source);
    void UpdateRbnSource(const TRbnSource &source);
    void DeleteRbnSource(int id);

    // Club tables; number is the club "1" to "5" (guarded). The loader runs
    // ClearClubTable, AddClubMember per line, FlushClubMembers, CommitCommand
    // as one transaction and ResetClubBatch after a failure.
    void ClearClubTable(const QString &number);
    void AddClubMember(const QString &number, const QString &club_nr, const QString &clubcall,
                       const QString &fromdate, const QString &todate);
    void FlushClubMembers(const QString &number);
    void ResetClubBatch();
    // table club1..club5 and column a plain name (guarded).
    bool GetClubMember(const QString &table, const QString &column, const QString &callsign, const QString &date,
                       TClubMember &member);

    // Cluster passwords: dxcpass holds ProtectText(password). This gives the
    // password back; a value stored earlier without protection comes back
    // as it is, one that does not decrypt gives "" and *ok = false.
    QString DxClusterPasswordOf(const QString &stored, bool *ok = nullptr) const;

    // Statement texts of the operations above.
    QString DxccRefRowSql(int number) const;
    QString DxccLatLongSql(const QString &prefix) const;
    QString DxccUtcOffsetSql(const QString &prefix) const;
    QString OpenDxccRefByAdifSql() const;
    QString DeleteDxccIdSql() const;
    QString CopyDxccIdSql(const QString &database) const;       // guarded
    QString InsertUnknownDxccSql(const QString &database) const; // guarded
    QString AllBandsSql() const;
    QString BandSql(const QString &band) const;
    QString BandLimitsSql(const QString &band) const;
    QString BandsAtFreqSql(TFixed4 frequency) const;
    QString UpdateBandSql() const;  // parameters by position: seven numbers, then :band
    QString BandOffsetsSql() const; // parameters :b_begin and :b_end, both the frequency
    QString IotaIslandNameSql(const QString &number) const;
    QString IotaByDxccSql(const QString &prefix) const;
    QString CountySql(int rule, const QString &zip) const;
    QString RbnSourcesSql() const;
    QString InsertRbnSourceSql(const TRbnSource &source) const;
    QString UpdateRbnSourceSql(const TRbnSource &source) const;
    QString DeleteRbnSourceSql(int id) const;
    QString ClearClubTableSql(const QString &number) const; // guarded

    // Texts handed to callers, which run them on queries of their own.
    QString DxccRefByAdifSql() const;
    QString ActiveDxccRefSql() const;
    QString DeletedDxccRefSql() const;
    QString BandsSql() const;
    QString BandsUnqualifiedSql() const;
    QString ClubMemberSql(const QString &table, const QString &column, const QString &callsign,
                          const QString &date) const; // guarded
    QString BandColumnSql(const QString &column, const QString &band) const; // guarded: a bands column
    QString InsertBandSql(const QString &band, TFixed4 b_begin, TFixed4 b_end, TFixed4 cw, TFixed4 rtty,
                          TFixed4 ssb) const;
    QString DxClustersSql() const;
    // The password is stored as ProtectText(password), which raises
    // EProtectError when no key can be had.
    QString InsertDxClusterSql(const QString &description, const QString &address, const QString &port,
                               const QString &user, const QString &password) const;
    QString UpdateDxClusterSql(const QString &description, const QString &address, const QString &port,
                               const QString &user, const QString &password, int id) const;
    QString DeleteDxClusterSql(int id) const;
    QString InsertDefaultDxClusterSql(const QString &description, const QString &address,
                                      const QString &port) const;

private:
    QString InsertClubMembersSql(const QString &number, const QString &tuples) const; // guarded

    QString FPendingRows;
    int FPendingCount = 0;
};

extern TdmSqlRef *dmSqlRef;
