#pragma once
// Statements of the award statistics: DXCC, WAZ, ITU, WAC, WAS, IOTA, DOK,
// US county and locator-square counts and lists, and the worked and
// confirmed checks of one entity, for both engines.
//
// Two cursors on the main connection: the list cursor (result sets handed
// to the caller until CloseList) and the command cursor (counts, views and
// the two array loads; closed again before the operation returns). No
// state besides them, no locks. Nothing is caught: failures reach the
// caller. The runners are for the GUI thread; the text functions keep no
// state and may be called from any thread.
//
// Caller fragments ({cond}, {cfm}, {filter}, {deleted}, {mode}, {extra},
// {tail}, the view's select text) enter as they are and are never
// re-parsed; build {extra} with the *ExtraSql helpers. Values enter as
// quoted literals, numbers re-formatted. Names that enter unquoted (a
// {source} table or view, a view name, a database) must pass
// IsSafeSqlIdentifier and an entity number given as text must be a
// decimal number: builders raise EHavrikError for anything else.
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class TSQLConnection;
class TSQLQuery;
class TSqlCursor;

// One locator square: the upper-case first four characters of a locator.
struct TSquareStatus
{
    QString Square;
    bool Confirmed = false;
};
using TSquareStatuses = QList<TSquareStatus>;

// One county (upper case) with its number of QSOs and of confirmed QSOs.
struct TCountyQsoCount
{
    QString County;
    qint32 Worked = 0;
    qint32 Confirmed = 0;
};
using TCountyQsoCounts = QList<TCountyQsoCount>;

class TdmSqlStat : public QObject
{
    Q_OBJECT
public:
    // Answers of DxccBandModeStatus.
    enum : int {
        cDxccConfirmed = 0,    // confirmed on the band and mode
        cDxccWorkedBandMode = 1, // worked on the band and mode
        cDxccWorkedBand = 2,   // worked on the band, not in the mode
        cDxccWorkedOther = 3,  // worked on another band only
        cDxccNew = 4,          // never worked
    };

    explicit TdmSqlStat(QObject *owner = nullptr);
    ~TdmSqlStat() override;

    // Binds both cursors; called once by the main data module.
    void SetConnection(TSQLConnection *connection);

    TSqlCursor *ListCursor() const { return FListCursor; }
    TSqlCursor *CommandCursor() const { return FCommandCursor; }

    // DXCC counts and checks. An empty condition counts without one.
    int CountWorkedDxcc(const QString &cond = QString());
    int CountDxccRefsWhere(const QString &cond);
    // The same count as CountWorkedDxcc, fast on a big log (the log
    // window's counter after every save); the condition names only adif.
    int CountWorkedEntities(const QString &cond = QString());
    // The same count as CountDxccRefsWhere under the log window's
    // confirmation condition (TdmDXCC::DXCCCmfCondition), one index seek
    // per entity and source: withDeleted counts deleted entities' prefixes
    // too, allSources LoTW and eQSL confirmations beside paper QSLs.
    int CountConfirmedRefs(bool withDeleted, bool allSources);
    int CountDxccStatWhere(const QString &cond);
    // 0 to 4 (the enum above); stops at the first statement that finds a
    // QSO. Only paper QSLs, and with withLotw LoTW, confirm; eQSL never.
    int DxccBandModeStatus(int adif, const QString &band, const QString &mode, bool withLotw);
    // extra: empty or CallExtraSql(call).
    TSQLQuery *OpenDxccConfirmations(int adif, const QString &extra, bool allSources);
    TSQLQuery *OpenDxccBandModes(int adif, const QString &extra);

    // DXCC statistics window; an empty mode condition means none.
    TSQLQuery *OpenWorkedDxccByBand(bool showDeleted, const QString &deleted, const QString &mode = QString());
    TSQLQuery *OpenConfirmedDxccByBand(const QString &cfm, bool showDeleted, const QString &deleted,
                                       const QString &mode = QString());
    TSQLQuery *OpenDxccStatusGrid(bool showDeleted);
    // Column i + 1 of each band's row counts the entities of its QSOs under
    // conditions[i] (empty: all), the counts of the two statements above.
    TSQLQuery *OpenDxccSummaryByBand(const QStringList &conditions);

    // Zone, continent, state, DOK and IOTA statistics; filter is empty or a
    // text that begins with "where ".
    TSQLQuery *OpenWazStat(const QString &filter);
    TSQLQuery *OpenItuStat(const QString &filter);
    TSQLQuery *OpenContinentStat(const QString &filter);
    TSQLQuery *OpenStateStat(const QString &filter);
    TSQLQuery *OpenDokStat(const QString &filter);
    TSQLQuery *OpenDokList();
    TSQLQuery *OpenIotaList(const QString &filter);
    int CountIota(const QString &filter);

    // Station lists; an empty filter means none.
    TSQLQuery *OpenWazStations(const QString &cfm, const QString &filter = QString());
    TSQLQuery *OpenItuStations(const QString &cfm, const QString &filter = QString());
    TSQLQuery *OpenContinentStations(const QString &cfm, const QString &filter = QString());
    TSQLQuery *OpenStateStations(const QString &cfm, const QString &filter = QString());
    TSQLQuery *OpenDokStations(const QString &cfm, const QString &filter = QString());

    // Locator squares and counties; source is "havrik_main" or a view such
    // as cStatisticFilterView; extra is empty or BandExtraSql(band); an
    // empty cfm confirms nothing.
    void DropView(const QString &name);
    void CreateView(const QString &name, const QString &select);
    int CountWorkedFields(const QString &source);
    int CountWorkedSquares(const QString &source);
    void LoadSquareStatus(TSquareStatuses &result, const QString &source, const QString &extra, const QString &cfm);
    int CountCounties(const QString &source);
    void LoadCountyCounts(TCountyQsoCounts &result, const QString &source, const QString &extra, const QString &cfm);

    // Closes the list cursor and rolls its transaction back.
    void CloseList();

    static inline const QString cStatisticFilterView = QStringLiteral("statistic_filter");

    // Length of an array load's array after the row with this 0-based
    // number is read: twice the row count plus 64 when it is full.
    static int GrownLength(int rowCount, int length);

    // Fragments for {extra}, values quoted: " and band='...'",
    // " and callsign='...'" and " and qsodate >= 'yyyy-mm-dd'".
    static QString BandExtraSql(const QString &band);
    static QString CallExtraSql(const QString &callsign);
    static QString SinceDateExtraSql(const QDate &date);

    // Texts for other modules, which run them on their own connections.
    QString SetCharsetSql() const;
    QString ContestNamesSql() const;
    // database: the log database ("main" on SQLite); adif: the entity number
    // in decimal. The first value of the first row above 0 means yes.
    QString ConfirmedInDbSql(const QString &database, const QString &adif, const QString &band,
                             const QString &mode) const;
    QString QslConfirmedInDbSql(const QString &database, const QString &adif, const QString &band,
                                const QString &mode) const;
    QString WorkedBandModeInDbSql(const QString &database, const QString &adif, const QString &band,
                                  const QString &mode) const;
    QString WorkedBandInDbSql(const QString &database, const QString &adif, const QString &band) const;
    QString WorkedEntityInDbSql(const QString &database, const QString &adif) const;
    // Worked-grids counts, rows read in order: band and mode, band, any QSO.
    // extra is empty or SinceDateExtraSql(date).
    QString LocatorCountsSql(const QString &source, const QString &prefix, const QString &band, const QString &mode,
                             const QString &extra) const;
    QString TwoLocatorCountsSql(const QString &source, const QString &first, const QString &second,
                                const QString &band, const QString &mode, const QString &extra) const;
    QString CallCountsSql(const QString &source, const QString &callsign, const QString &band, const QString &mode,
                          const QString &extra) const;
    QString StateCountsSql(const QString &source, const QString &state, const QString &band, const QString &mode,
                           const QString &extra) const;
    QString WorkedSquaresOnBandSql(const QString &source, const QString &band, const QString &extra) const;
    QString WorkedSquaresSql(const QString &source, const QString &extra) const;
    // tail: the part of a squares statement from its "from" onwards.
    QString FieldSquareCountsSql(const QString &tail, const QString &extra) const;
    QString QsoCountsSql(const QString &extra, const QString &extra2) const;

    // Statement texts of the runners above.
    QString CountWorkedDxccSql(const QString &cond) const;
    QString CountDxccRefsWhereSql(const QString &cond) const;
    QString CountWorkedEntitiesSql(const QString &cond) const;
    QString CountConfirmedRefsSql(bool withDeleted, bool allSources) const;
    QString CountDxccStatWhereSql(const QString &cond) const;
    // What CountDxccStatWhere runs: the same count as the text above.
    QString CountDxccStatExistsSql(const QString &cond) const;
    // The four statements in the order they are asked.
    QStringList DxccBandModeStatusSql(int adif, const QString &band, const QString &mode, bool withLotw) const;
    QString OpenDxccConfirmationsSql(int adif, const QString &extra, bool allSources) const;
    QString OpenDxccBandModesSql(int adif, const QString &extra) const;
    QString OpenWorkedDxccByBandSql(bool showDeleted, const QString &deleted, const QString &mode) const;
    QString OpenConfirmedDxccByBandSql(const QString &cfm, bool showDeleted, const QString &deleted,
                                       const QString &mode) const;
    QString OpenDxccStatusGridSql(bool showDeleted) const;
    // What the runners run: the rows and counts of the texts above.
    QString DxccStatusGridGroupedSql(bool showDeleted) const;
    QString DxccSummaryByBandSql(const QStringList &conditions) const;
    QString OpenWazStatSql(const QString &filter) const;
    QString OpenItuStatSql(const QString &filter) const;
    QString OpenContinentStatSql(const QString &filter) const;
    QString OpenStateStatSql(const QString &filter) const;
    QString OpenDokStatSql(const QString &filter) const;
    QString OpenDokListSql() const;
    QString OpenIotaListSql(const QString &filter) const;
    QString CountIotaSql(const QString &filter) const;
    QString OpenWazStationsSql(const QString &cfm, const QString &filter) const;
    QString OpenItuStationsSql(const QString &cfm, const QString &filter) const;
    QString OpenContinentStationsSql(const QString &cfm, const QString &filter) const;
    QString OpenStateStationsSql(const QString &cfm, const QString &filter) const;
    QString OpenDokStationsSql(const QString &cfm, const QString &filter) const;
    QString DropViewSql(const QString &name) const;
    QString CreateViewSql(const QString &name, const QString &select) const;
    QString CountWorkedFieldsSql(const QString &source) const;
    QString CountWorkedSquaresSql(const QString &source) const;
    QString LoadSquareStatusSql(const QString &source, const QString &extra, const QString &cfm) const;
    QString CountCountiesSql(const QString &source) const;
    QString LoadCountyCountsSql(const QString &source, const QString &extra, const QString &cfm) const;

private:
    TSQLQuery *OpenList(const QString &sql);
    int ReadCount(const QString &sql);
    int CountRows(const QString &sql);
    bool HasQso(const QString &sql);
    void ExecCommand(const QString &sql);

    TSqlCursor *FListCursor;
    TSqlCursor *FCommandCursor;
};

extern TdmSqlStat *dmSqlStat;
