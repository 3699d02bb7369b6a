/*
 * Checks TdmSqlStat from two sides. The SqlStatText tests use an object without a connection: they
 * compare the statement texts it builds with fixed strings, under both values of DatabaseBackend,
 * and check which arguments it refuses. The SqlStatTest fixture gives its object a log connection,
 * fills havrik_main through Add, Run or FillQsos, and compares the returned counts and lists with
 * expected values or with plain queries. A helper reads and closes each opened list before the
 * next one opens, while counters and loaders use a separate command cursor whose transaction must
 * have ended when they return.
 */
#include "data/dmSqlStat.h"

#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "tests/data/TestLog.h"

#include <functional>

namespace {

// Wraps a literal as UTF-8, because the builders take and return QString and the expected texts
// are plain C strings.
QString S(const char *text) { return QString::fromUtf8(text); }

// ------------------------------------------------------------ texts

struct TTextCase
{
    const char *Name;
    // Holds a call instead of a finished text, because the builder has to run after
    // DatabaseBackend is set. A text made while the table is filled would be in one dialect for
    // both comparisons.
    std::function<QString(const TdmSqlStat &)> Make;
    const char *MySql;
    const char *Sqlite; // nullptr: the same as MySql
};

// Each case is built twice from the same arguments, once per engine, and compared character by
// character. Blanks count too, so a change in a builder that leaves the SQL equivalent still fails
// here. Extending the coverage means adding one entry to the table; the loop at the end needs no
// change.
TEST(SqlStatText, BuildersGiveTheirTextOnBothEngines)
{
    using T = const TdmSqlStat &;
    // The three sample conditions are captured by reference in the lambdas marked [&], so they
    // have to stay alive until the loop below has run the last case.
    const QString mode = S("(mode in ('SSB','AM','FM'))");
    // This condition brings its own brackets. Most expected texts below show it as it stands, but
    // OpenWorkedDxccByBand with both a mode and the deleted filter adds another pair, which is why
    // that text reads ((adif not in (1,5,7))).
    const QString deleted = S("(adif not in (1,5,7))");
    const QString cfm = S("(qsl_r = 'Q' or lotw_qslr = 'L')");
    // The entries that carry a separate SQLite text are the station lists, which sort by whole
    // frequency: MySQL through convert(freq,signed), SQLite through cast(round(freq) as integer).
    // The round matters because a cast to integer in SQLite cuts the decimals off, so 14.6 would
    // sort as 14 and not as 15.
    const TTextCase cases[] = {
        // DXCC counts and checks
        {"CountWorkedDxcc no condition", [](T s) { return s.CountWorkedDxccSql(QString()); },
         "select count(*) from (select distinct adif from havrik_main where adif <> 0) as foo ", nullptr},
        {"CountWorkedDxcc condition", [&](T s) { return s.CountWorkedDxccSql(deleted); },
         "select count(*) from (select distinct adif from havrik_main where adif <> 0 and (adif not in (1,5,7))) as foo ",
         nullptr},
        {"CountDxccRefsWhere", [](T s) { return s.CountDxccRefsWhereSql(S("(qsl_r = 'Q')")); },
         "select count(*) from (select distinct dxcc_id.dxcc_ref from dxcc_id left join havrik_main on dxcc_id.adif = "
         "havrik_main.adif WHERE havrik_main.adif<>0 and (qsl_r = 'Q')) as foo",
         nullptr},
        {"CountDxccStatWhere", [](T s) { return s.CountDxccStatWhereSql(S("(qsl_r = 'Q')")); },
         "select count(*) from (select distinct dxcc_id.dxcc_ref from dxcc_id left join havrik_main on dxcc_id.adif = "
         "havrik_main.adif WHERE havrik_main.adif <> 0 and (qsl_r = 'Q')) as foo",
         nullptr},
        {"DxccBandModeStatus with LoTW",
         [](T s) { return s.DxccBandModeStatusSql(230, S("20M"), S("CW"), true).join(QLatin1Char('\n')); },
         "SELECT id_havrik_main FROM havrik_main WHERE adif=230 AND band='20M' AND ((qsl_r='Q') OR (lotw_qslr='L')) AND "
         "mode='CW' LIMIT 1\n"
         "SELECT id_havrik_main FROM havrik_main WHERE adif=230 AND band='20M' AND mode='CW' LIMIT 1\n"
         "SELECT id_havrik_main FROM havrik_main WHERE adif=230 AND band='20M' LIMIT 1\n"
         "SELECT id_havrik_main FROM havrik_main WHERE adif=230 LIMIT 1",
         nullptr},
        {"DxccBandModeStatus paper only, quotes doubled",
         [](T s) { return s.DxccBandModeStatusSql(6, S("2'M"), S("C'W"), false).first(); },
         "SELECT id_havrik_main FROM havrik_main WHERE adif=6 AND band='2''M' AND qsl_r='Q' AND mode='C''W' LIMIT 1",
         nullptr},
        {"OpenDxccConfirmations all sources",
         [](T s) { return s.OpenDxccConfirmationsSql(230, TdmSqlStat::CallExtraSql(S("O'K1AB")), true); },
         "select band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main where adif=230 and callsign='O''K1AB' and "
         "((qsl_r='Q') or (lotw_qslr = 'L') or (eqsl_qsl_rcvd='E')) group by band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd",
         nullptr},
        {"OpenDxccConfirmations paper", [](T s) { return s.OpenDxccConfirmationsSql(230, QString(), false); },
         "select band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main where adif=230 and (qsl_r = 'Q') group by "
         "band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd",
         nullptr},
        {"OpenDxccBandModes", [](T s) { return s.OpenDxccBandModesSql(291, QString()); },
         "select band,mode from havrik_main where adif=291 group by band,mode", nullptr},
        // DXCC statistics window
        {"OpenWorkedDxccByBand all", [&](T s) { return s.OpenWorkedDxccByBandSql(true, deleted, QString()); },
         "select band,count(distinct adif) from havrik_main where adif <> 0 group by band", nullptr},
        {"OpenWorkedDxccByBand not deleted", [&](T s) { return s.OpenWorkedDxccByBandSql(false, deleted, QString()); },
         "select band,count(distinct adif) from havrik_main   where adif <> 0 and (adif not in (1,5,7)) group by band",
         nullptr},
        // A blank after "and": a mode condition may start with a letter.
        {"OpenWorkedDxccByBand mode", [&](T s) { return s.OpenWorkedDxccByBandSql(true, deleted, S("mode='CW'")); },
         "select band,count(distinct adif) from havrik_main where adif <> 0 and mode='CW' group by band", nullptr},
        {"OpenWorkedDxccByBand mode, not deleted", [&](T s) { return s.OpenWorkedDxccByBandSql(false, deleted, mode); },
         "select band,count(distinct adif) from havrik_main   where adif <> 0 and ((adif not in (1,5,7))) and (mode in "
         "('SSB','AM','FM')) group by band",
         nullptr},
        {"OpenConfirmedDxccByBand all", [&](T s) { return s.OpenConfirmedDxccByBandSql(cfm, true, deleted, QString()); },
         "select band,count(distinct adif) from havrik_main where adif <> 0 and (qsl_r = 'Q' or lotw_qslr = 'L') group "
         "by band",
         nullptr},
        {"OpenConfirmedDxccByBand both", [&](T s) { return s.OpenConfirmedDxccByBandSql(cfm, false, deleted, mode); },
         "select band,count(distinct adif) from havrik_main where adif <> 0 and (qsl_r = 'Q' or lotw_qslr = 'L') and "
         "(adif not in (1,5,7)) and (mode in ('SSB','AM','FM')) group by band",
         nullptr},
        {"OpenDxccStatusGrid deleted shown", [](T s) { return s.OpenDxccStatusGridSql(true); },
         "select d.dxcc_ref,d.country, c.band, c.mode, c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd from havrik_main c left join "
         "dxcc_id d on c.adif = d.adif where d.dxcc_ref<>'' and d.dxcc_ref<>'!' group by "
         "d.dxcc_ref,c.band,c.mode,c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd order by "
         "d.dxcc_ref,c.band,c.mode,c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd",
         nullptr},
        {"OpenDxccStatusGrid deleted hidden", [](T s) { return s.OpenDxccStatusGridSql(false); },
         "select d.dxcc_ref,d.country, c.band, c.mode, c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd from havrik_main c left join "
         "dxcc_id d on c.adif = d.adif where (d.dxcc_ref<>'') and d.dxcc_ref<>'!' and (d.dxcc_ref not like '%*') group "
         "by d.dxcc_ref,c.band,c.mode,c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd order by "
         "d.dxcc_ref,c.band,c.mode,c.qsl_r,c.lotw_qslr,c.eqsl_qsl_rcvd",
         nullptr},
        // Zones, continents, states, DOKs, IOTA; "%" in a filter is no format code.
        {"OpenWazStat", [](T s) { return s.OpenWazStatSql(S("where (callsign like 'DL%1%')")); },
         "select waz,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main where (callsign like 'DL%1%') group by "
         "waz,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd having (waz > 0) and (waz < 41) order by waz",
         nullptr},
        {"OpenItuStat", [](T s) { return s.OpenItuStatSql(QString()); },
         "select itu,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main  group by itu,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd "
         "having (itu > 0) and (itu < 91) order by itu",
         nullptr},
        {"OpenContinentStat", [](T s) { return s.OpenContinentStatSql(S("where (mode='CW')")); },
         "select cont,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main where (mode='CW') group by "
         "cont,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd having (cont <> '') order by cont",
         nullptr},
        {"OpenStateStat", [](T s) { return s.OpenStateStatSql(S("where ((adif=291) or (adif=6) or (adif=110))")); },
         "select state,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main where ((adif=291) or (adif=6) or (adif=110)) "
         "group by state,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd having (state <> '') order by state",
         nullptr},
        {"OpenDokStat", [](T s) { return s.OpenDokStatSql(S("where (adif=230)")); },
         "select dok,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main where (adif=230) group by "
         "dok,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd having (dok <> '') order by dok",
         nullptr},
        {"OpenDokList", [](T s) { return s.OpenDokListSql(); },
         "select distinct dok from havrik_main where (adif=230) and (dok <> '') order by dok", nullptr},
        {"OpenIotaList", [](T s) { return s.OpenIotaListSql(S("where iota <> ''")); },
         "select distinct iota,callsign from havrik_main where iota <> '' group by iota order by iota", nullptr},
        {"CountIota", [](T s) { return s.CountIotaSql(S("where iota <> ''")); },
         "select count(*) from (select count(iota) from havrik_main where iota <> '' group by iota) as aa", nullptr},
        // Station lists. Without a filter a blank now separates {cfm} from "group by".
        {"OpenWazStations", [](T s) { return s.OpenWazStationsSql(S("(qsl_r = 'Q')"), QString()); },
         "select main.callsign, main.freq,main.mode,main.waz from ( select waz,band,qsl_r,max(a.id_havrik_main) as "
         "id_havrik_main from havrik_main a where (waz <> 0) and (qsl_r = 'Q') group by waz,band,qsl_r order by "
         "waz,band)subsel join havrik_main main on subsel.id_havrik_main = main.id_havrik_main  order by "
         "convert(main.freq,signed),main.waz",
         "select main.callsign, main.freq,main.mode,main.waz from ( select waz,band,qsl_r,max(a.id_havrik_main) as "
         "id_havrik_main from havrik_main a where (waz <> 0) and (qsl_r = 'Q') group by waz,band,qsl_r order by "
         "waz,band)subsel join havrik_main main on subsel.id_havrik_main = main.id_havrik_main  order by "
         "cast(round(main.freq) as integer),main.waz"},
        {"OpenItuStations filter", [](T s) { return s.OpenItuStationsSql(S("(qsl_r = 'Q')"), S("(mode='CW')")); },
         "select main.callsign, main.freq,main.mode,main.itu from ( select itu,band,qsl_r,max(a.id_havrik_main) as "
         "id_havrik_main from havrik_main a where (itu <> 0) and (qsl_r = 'Q') and (mode='CW') group by itu,band,qsl_r "
         "order by itu,band)subsel join havrik_main main on subsel.id_havrik_main = main.id_havrik_main  order by "
         "convert(main.freq,signed),main.itu",
         "select main.callsign, main.freq,main.mode,main.itu from ( select itu,band,qsl_r,max(a.id_havrik_main) as "
         "id_havrik_main from havrik_main a where (itu <> 0) and (qsl_r = 'Q') and (mode='CW') group by itu,band,qsl_r "
         "order by itu,band)subsel join havrik_main main on subsel.id_havrik_main = main.id_havrik_main  order by "
         "cast(round(main.freq) as integer),main.itu"},
        {"OpenContinentStations filter", [](T s) { return s.OpenContinentStationsSql(S("(qsl_r = 'Q')"), S("(profile=2)")); },
         "select main.callsign, main.freq,main.mode,main.cont from ( select cont,band,qsl_r,max(a.id_havrik_main) as "
         "id_havrik_main from havrik_main a where (cont <> '') and (qsl_r = 'Q') and (profile=2) group by "
         "cont,band,qsl_r order by cont,band)subsel join havrik_main main on subsel.id_havrik_main = "
         "main.id_havrik_main  order by convert(main.freq,signed),main.cont",
         "select main.callsign, main.freq,main.mode,main.cont from ( select cont,band,qsl_r,max(a.id_havrik_main) as "
         "id_havrik_main from havrik_main a where (cont <> '') and (qsl_r = 'Q') and (profile=2) group by "
         "cont,band,qsl_r order by cont,band)subsel join havrik_main main on subsel.id_havrik_main = "
         "main.id_havrik_main  order by cast(round(main.freq) as integer),main.cont"},
        {"OpenStateStations", [](T s) { return s.OpenStateStationsSql(S("(qsl_r = 'Q')"), QString()); },
         "select callsign,freq,mode,state from havrik_main  where (state <> '') and ((adif=291) or (adif=6) or "
         "(adif=110)) and (qsl_r = 'Q') order by convert(freq,signed),state",
         "select callsign,freq,mode,state from havrik_main  where (state <> '') and ((adif=291) or (adif=6) or "
         "(adif=110)) and (qsl_r = 'Q') order by cast(round(freq) as integer),state"},
        // A filter may end in a number: "order by" keeps its blank.
        {"OpenStateStations filter", [](T s) { return s.OpenStateStationsSql(S("(qsl_r = 'Q')"), S("profile=3")); },
         "select callsign,freq,mode,state from havrik_main  where (state <> '') and ((adif=291) or (adif=6) or "
         "(adif=110)) and (qsl_r = 'Q') AND profile=3 order by convert(freq,signed),state",
         "select callsign,freq,mode,state from havrik_main  where (state <> '') and ((adif=291) or (adif=6) or "
         "(adif=110)) and (qsl_r = 'Q') AND profile=3 order by cast(round(freq) as integer),state"},
        {"OpenDokStations", [](T s) { return s.OpenDokStationsSql(S("qsl_r = 'Q'"), QString()); },
         "select callsign,freq,mode,dok from havrik_main  where (dok <> '') and (adif=230) and qsl_r = 'Q' order by "
         "convert(freq,signed),dok",
         "select callsign,freq,mode,dok from havrik_main  where (dok <> '') and (adif=230) and qsl_r = 'Q' order by "
         "cast(round(freq) as integer),dok"},
        {"OpenDokStations filter", [](T s) { return s.OpenDokStationsSql(S("qsl_r = 'Q'"), S("(mode='CW')")); },
         "select callsign,freq,mode,dok from havrik_main  where (dok <> '') and (adif=230) and qsl_r = 'Q' AND "
         "(mode='CW') order by convert(freq,signed),dok",
         "select callsign,freq,mode,dok from havrik_main  where (dok <> '') and (adif=230) and qsl_r = 'Q' AND "
         "(mode='CW') order by cast(round(freq) as integer),dok"},
        // Squares and counties
        {"DropView", [](T s) { return s.DropViewSql(TdmSqlStat::cStatisticFilterView); },
         "DROP VIEW IF EXISTS statistic_filter", nullptr},
        {"CreateView", [](T s) { return s.CreateViewSql(S("statistic_filter"), S("select * from havrik_main where band='2M'")); },
         "CREATE VIEW statistic_filter AS select * from havrik_main where band='2M'", nullptr},
        {"CountWorkedFields", [](T s) { return s.CountWorkedFieldsSql(S("havrik_main")); },
         "select substr(loc,1,2) as ll FROM havrik_main where loc <> '' group by ll", nullptr},
        {"CountWorkedSquares", [](T s) { return s.CountWorkedSquaresSql(S("statistic_filter")); },
         "select substr(loc,1,4) as ll FROM statistic_filter where loc <> '' group by ll", nullptr},
        {"LoadSquareStatus", [](T s) { return s.LoadSquareStatusSql(S("havrik_main"), TdmSqlStat::BandExtraSql(S("6'M")), S("qsl_r='Q'")); },
         "select upper(substr(loc,1,4)) as lll, max(case when (qsl_r='Q') then 1 else 0 end) as cfm FROM havrik_main "
         "where loc <> '' and band='6''M' group by lll order by lll",
         nullptr},
        {"LoadSquareStatus no cfm", [](T s) { return s.LoadSquareStatusSql(S("havrik_main"), QString(), QString()); },
         "select upper(substr(loc,1,4)) as lll, 0 as cfm FROM havrik_main where loc <> '' group by lll order by lll",
         nullptr},
        {"CountCounties", [](T s) { return s.CountCountiesSql(S("havrik_main")); },
         "select upper(county) as ll FROM havrik_main where county <> '' group by ll", nullptr},
        {"LoadCountyCounts", [](T s) { return s.LoadCountyCountsSql(S("statistic_filter"), QString(), S("lotw_qslr='L'")); },
         "select upper(county) as ll, count(id_havrik_main) as wkd, sum(case when (lotw_qslr='L') then 1 else 0 end) as "
         "cfm FROM statistic_filter where county <> '' group by ll order by ll",
         nullptr},
        {"LoadCountyCounts no cfm", [](T s) { return s.LoadCountyCountsSql(S("havrik_main"), S(" and band='20M'"), QString()); },
         "select upper(county) as ll, count(id_havrik_main) as wkd, 0 as cfm FROM havrik_main where county <> '' and "
         "band='20M' group by ll order by ll",
         nullptr},
        // Texts for other modules
        {"SetCharsetSql", [](T s) { return s.SetCharsetSql(); }, "SET CHARACTER SET 'utf8mb4'", nullptr},
        {"ContestNamesSql", [](T s) { return s.ContestNamesSql(); },
         "SELECT DISTINCT `contestname` FROM `havrik_main` WHERE `contestname` IS NOT NULL and `contestname` != '' "
         "ORDER BY `contestname` ASC",
         nullptr},
        {"ConfirmedInDbSql", [](T s) { return s.ConfirmedInDbSql(S("havrik001"), S("230"), S("20M"), S("CW")); },
         "SELECT id_havrik_main FROM havrik001.havrik_main WHERE adif=230 AND band='20M' AND ((qsl_r='Q') OR "
         "(lotw_qslr='L') OR (eqsl_qsl_rcvd='E')) AND mode='CW' LIMIT 1",
         nullptr},
        {"QslConfirmedInDbSql", [](T s) { return s.QslConfirmedInDbSql(S("main"), S(" 230"), S("20M"), S("C'W")); },
         "SELECT id_havrik_main FROM main.havrik_main WHERE adif=230 AND band='20M' AND qsl_r='Q' AND mode='C''W' LIMIT 1",
         nullptr},
        {"WorkedBandModeInDbSql", [](T s) { return s.WorkedBandModeInDbSql(S("main"), S("6"), S("2M"), S("FM")); },
         "SELECT id_havrik_main FROM main.havrik_main WHERE adif=6 AND band='2M' AND mode='FM' LIMIT 1", nullptr},
        {"WorkedBandInDbSql", [](T s) { return s.WorkedBandInDbSql(S("main"), S("6"), S("2M")); },
         "SELECT id_havrik_main FROM main.havrik_main WHERE adif=6 AND band='2M' LIMIT 1", nullptr},
        {"WorkedEntityInDbSql", [](T s) { return s.WorkedEntityInDbSql(S("havrik002"), S("0")); },
         "SELECT id_havrik_main FROM havrik002.havrik_main WHERE adif=0 LIMIT 1", nullptr},
        {"LocatorCountsSql",
         [](T s) { return s.LocatorCountsSql(S("havrik_main"), S("JN58"), S("20M"), S("CW"), TdmSqlStat::SinceDateExtraSql(QDate(2024, 3, 1))); },
         "select count(loc) as 'sum' from havrik_main where loc like 'JN58%' and band='20M' and mode='CW' and qsodate >= "
         "'2024-03-01'union all select count(loc) from havrik_main where loc like 'JN58%' and band='20M' and qsodate >= "
         "'2024-03-01'union all select count(loc) from havrik_main where loc like 'JN58%' and qsodate >= '2024-03-01'",
         nullptr},
        {"TwoLocatorCountsSql", [](T s) { return s.TwoLocatorCountsSql(S("havrik_main"), S("JN58"), S("J'N"), S("20M"), S("CW"), QString()); },
         "select count(loc) as 'sum' from havrik_main where loc like 'JN58%' and band='20M' and mode='CW'"
         "union all select count(loc) from havrik_main where loc like 'JN58%' and band='20M'"
         "union all select count(loc) from havrik_main where loc like 'JN58%'"
         "union all select count(loc) as 'sum' from havrik_main where loc like 'J''N%' and band='20M' and mode='CW'"
         "union all select count(loc) from havrik_main where loc like 'J''N%' and band='20M'"
         "union all select count(loc) from havrik_main where loc like 'J''N%'",
         nullptr},
        {"CallCountsSql", [](T s) { return s.CallCountsSql(S("statistic_filter"), S("O'K1AB"), S("20M"), S("CW"), QString()); },
         "select count(callsign) as 'sum' from statistic_filter where callsign='O''K1AB' and band='20M' and mode='CW'"
         "union all select count(callsign) from statistic_filter where callsign='O''K1AB' and band='20M'"
         "union all select count(callsign) from statistic_filter where callsign='O''K1AB'",
         nullptr},
        {"StateCountsSql", [](T s) { return s.StateCountsSql(S("havrik_main"), S("CT"), S("40M"), S("SSB"), QString()); },
         "select count(state) as 'sum' from havrik_main where state='CT' and band='40M' and mode='SSB'"
         "union all select count(state) from havrik_main where state='CT' and band='40M'"
         "union all select count(state) from havrik_main where state='CT'",
         nullptr},
        {"WorkedSquaresOnBandSql", [](T s) { return s.WorkedSquaresOnBandSql(S("havrik_main"), S("20M"), QString()); },
         "select distinct upper(substr(loc,1,4)) as lo from havrik_main where band='20M'and loc<>''", nullptr},
        {"WorkedSquaresSql", [](T s) { return s.WorkedSquaresSql(S("havrik_main"), S(" and qsodate >= '2024-01-01'")); },
         "select distinct upper(substr(loc,1,4)) as lo from havrik_main where loc<>'' and qsodate >= '2024-01-01'", nullptr},
        {"FieldSquareCountsSql", [](T s) { return s.FieldSquareCountsSql(S(" from havrik_main where loc<>''"), QString()); },
         "select count(distinct upper(substr(loc,1,2))) as main,count(distinct upper(substr(loc,1,4))) as sub from "
         "havrik_main where loc<>''",
         nullptr},
        {"QsoCountsSql", [](T s) { return s.QsoCountsSql(S(" and qsodate >= '2024-01-01'"), S(" and mode='CW'")); },
         "select count(callsign) as qso from havrik_main where callsign<>'' and qsodate >= '2024-01-01'union all select "
         "count(callsign) from havrik_main where callsign<>'' and mode='CW' and qsodate >= '2024-01-01'",
         nullptr},
    };
    // No connection is set on this object. The text builders have to work without one, since they
    // only put strings together.
    TdmSqlStat stat;
    for (const TTextCase &c : cases) {
        // The switch has to come before Make, which builds the text for whichever engine is set at
        // that moment. It is a global, so after the loop it stays on SQLite for code that runs
        // later and does not set it.
        DatabaseBackend = cBackendMySql;
        EXPECT_EQ(c.Make(stat), S(c.MySql)) << c.Name << " on MySQL";
        DatabaseBackend = cBackendSqlite;
        // A null SQLite text falls back to the MySQL one, so an entry with nullptr states that
        // both engines get the very same statement.
        EXPECT_EQ(c.Make(stat), S(c.Sqlite ? c.Sqlite : c.MySql)) << c.Name << " on SQLite";
    }
}

// Database, table and view names and entity numbers go into the SQL without quotes, so doubling a
// quote cannot protect them. The builders have to check the value itself and throw; the cases
// cover appended SQL, empty values, a negative number and a source with a database prefix.
TEST(SqlStatText, NamesAndNumbersThatWouldEnterUnquotedAreRefused)
{
    TdmSqlStat stat;
    // The refusals are checked with the SQLite setting only.
    DatabaseBackend = cBackendSqlite;
    const struct
    {
        const char *Name;
        // The call is wrapped so that it runs inside EXPECT_THROW below. Called while the table is
        // filled, the first refusal would leave the test before any check was made.
        std::function<void()> Make;
    } cases[] = {
        {"database with SQL", [&] { stat.WorkedEntityInDbSql(S("main.havrik_main; drop table bands; --"), S("230")); }},
        {"empty database", [&] { stat.ConfirmedInDbSql(QString(), S("230"), S("20M"), S("CW")); }},
        {"entity with SQL", [&] { stat.WorkedBandInDbSql(S("main"), S("230 or 1=1"), S("20M")); }},
        {"negative entity", [&] { stat.QslConfirmedInDbSql(S("main"), S("-1"), S("20M"), S("CW")); }},
        {"empty entity", [&] { stat.WorkedBandModeInDbSql(S("main"), QString(), S("20M"), S("CW")); }},
        {"source with SQL", [&] { stat.LocatorCountsSql(S("havrik_main where 1=1 --"), S("JN"), S("20M"), S("CW"), QString()); }},
        {"source of another database", [&] { stat.WorkedSquaresSql(S("havrik_common.dxcc_ref"), QString()); }},
        {"squares source", [&] { stat.LoadSquareStatusSql(S("havrik_main m,dxclusters"), QString(), QString()); }},
        {"view name with SQL", [&] { stat.DropViewSql(S("v; drop table havrik_main")); }},
        {"empty view name", [&] { stat.CreateViewSql(QString(), S("select * from havrik_main")); }},
        // The runner refuses before it touches its cursor (no connection here).
        {"runner", [&] { stat.CountWorkedSquares(S("havrik_main)")); }},
    };
    // The exception type is part of the check: an error other than EHavrikError, for example one
    // raised by a cursor without a connection, fails the case.
    for (const auto &c : cases)
        EXPECT_THROW(c.Make(), EHavrikError) << c.Name;
}

// The array grows only when the rows read have reached its length. With 63 rows in 64 places it
// stays at 64; with 64 in 64 the next row needs room and the length becomes 2 * 64 + 64 = 192;
// with 192 in 192 it becomes 2 * 192 + 64 = 448. An empty array starts with 64.
TEST(SqlStatText, ArrayLoadsGrowToTwiceTheRowsPlus64)
{
    // (rows read so far, length) -> length before the next row is stored
    const int cases[][3] = {{0, 0, 64}, {1, 64, 64}, {63, 64, 64}, {64, 64, 192}, {65, 192, 192}, {192, 192, 448}};
    for (const auto &c : cases)
        EXPECT_EQ(TdmSqlStat::GrownLength(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

// ------------------------------------------------------------ on both engines

// One QSO of a crafted log; the fields a test does not name keep these values.
struct TQso
{
    // The tests fill this struct with designated initializers, which C++ accepts only in the order
    // of declaration. Moving a field therefore breaks calls that name it together with a neighbour
    // it has passed. The defaults describe an unconfirmed German 20M CW contact.
    const char *Call = "DL1ABC";
    int Adif = 230;
    const char *Band = "20M";
    // Goes into the INSERT as a bare number, so the text has to be a valid SQL numeral. Nothing
    // ties it to Band: a test that names another band and cares about the frequency has to set
    // both, as in .Band = "15M" with .Freq = "21.074".
    const char *Freq = "14.025";
    const char *Mode = "CW";
    // The confirmation marks compared in the statements are 'Q' here for paper, 'L' in Lotw and
    // 'E' in Eqsl. The empty default means not confirmed by that source.
    const char *QslR = "";
    const char *Lotw = "";
    const char *Eqsl = "";
    int Waz = 14;
    int Itu = 28;
    const char *Cont = "EU";
    const char *State = "";
    const char *Dok = "";
    const char *Iota = "";
    const char *Loc = "";
    const char *County = "";
    const char *Date = "2025-06-01";
};

class SqlStatTest : public TLogTest
{
    // AddCounterLog is a free function shared by several tests, and Add is protected, so it needs
    // friendship to fill the log.
    friend void AddCounterLog(SqlStatTest &t);

protected:
    // Runs before each test, so every test starts with a Stat that is tied to the connection the
    // base class has just prepared.
    void SetUp() override
    {
        TLogTest::SetUp();
        // A skip or a fatal failure inside the base SetUp only returns from that function, and
        // control comes back here. Without this check the next line would use a connection that
        // may not have been opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Without this call Stat would be in the state of the SqlStatText object, which can build
        // texts but has nothing to run them on.
        Stat.SetConnection(Con.get());
    }

    // Inserts one contact as a single statement. The value list has to follow the column list
    // position by position, 18 of each, so a new column needs an entry at the same place in both.
    // Text goes through the quoting helper t, while frequency, entity and zones are written as
    // numbers. The time is fixed at 10:00, so contacts differ only in what the caller names.
    void Add(const TQso &r)
    {
        // Quotes a value as an SQL string. An empty field becomes an empty string literal and not
        // NULL, which matters because statements such as loc <> '' are meant to filter out exactly
        // these rows.
        const auto t = [](const char *v) { return QuoteSqlString(QString::fromUtf8(v)); };
        Run(S("INSERT INTO havrik_main (qsodate,time_on,callsign,freq,mode,band,adif,qsl_r,lotw_qslr,eqsl_qsl_rcvd,waz,"
              "itu,cont,state,dok,iota,loc,county) VALUES (")
            + QStringList{t(r.Date), t("10:00"), t(r.Call), S(r.Freq), t(r.Mode), t(r.Band), QString::number(r.Adif),
                          t(r.QslR), t(r.Lotw), t(r.Eqsl), QString::number(r.Waz), QString::number(r.Itu), t(r.Cont),
                          t(r.State), t(r.Dok), t(r.Iota), t(r.Loc), t(r.County)}
                  .join(QLatin1Char(','))
            + S(")"));
    }

    // Every row of an open list, fields joined by "|", then CloseList.
    QStringList Walk(TSQLQuery *list)
    {
        // The rows are copied into strings because the list is closed before the result is
        // returned, and the cursor cannot be read after that.
        QStringList r;
        // The opener leaves the cursor on the first row, so the loop reads before it moves on. An
        // empty list is at its end at once and gives an empty result.
        for (; !list->Eof(); list->Next()) {
            QStringList row;
            // An empty field still gets its place between the bars. A contact confirmed through
            // LoTW only reads 15M|FT8||L|, with nothing in the third and fifth column, so a mark
            // in the wrong column shows up in the comparison.
            for (int i = 0; i < list->FieldCount(); ++i)
                row << list->Fields(i)->AsString();
            r << row.join(QLatin1Char('|'));
        }
        // CloseList takes no argument because the object has one list open at a time. A test
        // therefore has to finish with one list here before it calls the next opener.
        Stat.CloseList();
        EXPECT_FALSE(Stat.ListCursor()->Transaction()->Active()) << "CloseList rolls back";
        return r;
    }

    // Lists grouped without "order by" come in no fixed order.
    QStringList Sorted(TSQLQuery *list)
    {
        // The sort works on the joined text of the rows, so expected lists have to be written in
        // plain string order: 15M|FT8 before 20M|CW before 40M|SSB.
        QStringList r = Walk(list);
        r.sort();
        return r;
    }

    // The first column of every row of a list.
    QStringList Column(TSQLQuery *list)
    {
        // Keeps one entry per row and does not merge equal ones. An entity with two band and mode
        // rows in the status grid therefore appears twice, as DL and DL.
        QStringList r;
        for (const QString &row : Walk(list))
            r << row.section(QLatin1Char('|'), 0, 0);
        return r;
    }

    // How the other modules read an existence text.
    bool Hits(const QString &sql)
    {
        // An existence text selects id_havrik_main with LIMIT 1, so it gives either no row or one
        // positive number. No row, a zero or a text that is no number all read as a miss.
        const QStringList r = Rows(sql);
        return !r.isEmpty() && r.first().section(QLatin1Char('|'), 0, 0).toInt() > 0;
    }

    // Gives the reference number for comparisons with Stat: the query is written out by hand in
    // the test and does not pass through the builders under test.
    int Count(const QString &sql) { return Scalar(sql).toInt(); }

    // Tells whether a call has left the command transaction running. It looks at the command
    // cursor only; the list cursor is checked in Walk.
    bool CommandOpen() const { return Stat.CommandCursor()->Transaction()->Active(); }

    // One object serves a whole test, so the calls in a test also show that a statement leaves its
    // cursors usable for the one after it.
    TdmSqlStat Stat;
};

// The four contacts are chosen so that each status is reached. The texts behind the check go from
// narrow to wide: confirmed on band and mode, worked on band and mode, worked on band, worked
// anywhere. For entity 230 on 20M SSB the first two find nothing and the third finds the CW
// contact, so the answer is cDxccWorkedBand. On 80M only entity 291 was worked, so 230 ends at
// cDxccWorkedOther.
TEST_P(SqlStatTest, WorkedChecksAnswerByPaperLotwAndEqsl)
{
    Add({.Band = "20M", .Mode = "CW", .QslR = "Q"});
    Add({.Band = "40M", .Freq = "7.012", .Mode = "SSB", .Eqsl = "E"}); // eQSL only
    Add({.Band = "15M", .Freq = "21.074", .Mode = "FT8", .Lotw = "L"});
    Add({.Call = "K1XYZ", .Adif = 291, .Band = "80M", .Freq = "3.52", .Mode = "CW"});

    // The last cases pass quotes inside band and mode. The mode CW' OR '1'='1 has to stay a single
    // literal that matches nothing, which leaves the band text to hit. If the quote ended the
    // literal, the OR would make the first text true for any row and the status would be
    // cDxccConfirmed.
    const struct
    {
        int Adif;
        const char *Band;
        const char *Mode;
        bool Lotw;
        int Status;
    } cases[] = {
        {230, "20M", "CW", false, TdmSqlStat::cDxccConfirmed},
        {230, "20M", "CW", true, TdmSqlStat::cDxccConfirmed},
        {230, "15M", "FT8", false, TdmSqlStat::cDxccWorkedBandMode}, // LoTW does not count without the flag
        {230, "15M", "FT8", true, TdmSqlStat::cDxccConfirmed},
        {230, "40M", "SSB", false, TdmSqlStat::cDxccWorkedBandMode}, // eQSL never confirms here
        {230, "40M", "SSB", true, TdmSqlStat::cDxccWorkedBandMode},
        {230, "20M", "SSB", true, TdmSqlStat::cDxccWorkedBand},
        {230, "80M", "CW", true, TdmSqlStat::cDxccWorkedOther},
        {291, "80M", "CW", true, TdmSqlStat::cDxccWorkedBandMode},
        {503, "20M", "CW", true, TdmSqlStat::cDxccNew},
        {230, "20M'", "CW", true, TdmSqlStat::cDxccWorkedOther}, // the quote is doubled and matches nothing
        {230, "20M", "CW' OR '1'='1", true, TdmSqlStat::cDxccWorkedBand},
        {230, "20M' OR band<>'", "CW", true, TdmSqlStat::cDxccWorkedOther},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Stat.DxccBandModeStatus(c.Adif, S(c.Band), S(c.Mode), c.Lotw), c.Status)
            << c.Adif << " " << c.Band << " " << c.Mode << " " << c.Lotw;
        // Checked after each call, because the search can stop at any of its texts and the
        // transaction has to be closed on each of these ways out.
        EXPECT_FALSE(CommandOpen());
    }

    // The texts other modules run on their own connections: here eQSL counts.
    const QString db = LogDb();
    const auto hits = [&](const QString &sql) { return Hits(sql); };
    EXPECT_TRUE(hits(Stat.ConfirmedInDbSql(db, S("230"), S("40M"), S("SSB"))));
    // The same 40M SSB contact just found by ConfirmedInDbSql carries the eQSL mark alone. This
    // text looks at the paper mark only and has to miss it.
    EXPECT_FALSE(hits(Stat.QslConfirmedInDbSql(db, S("230"), S("40M"), S("SSB"))));
    EXPECT_TRUE(hits(Stat.QslConfirmedInDbSql(db, S("230"), S("20M"), S("CW"))));
    EXPECT_TRUE(hits(Stat.ConfirmedInDbSql(db, S("230"), S("15M"), S("FT8"))));
    // Entity 291 was worked on this band and mode but has no mark from any source, so the
    // confirmed text misses while the worked text after it hits.
    EXPECT_FALSE(hits(Stat.ConfirmedInDbSql(db, S("291"), S("80M"), S("CW"))));
    EXPECT_TRUE(hits(Stat.WorkedBandModeInDbSql(db, S("291"), S("80M"), S("CW"))));
    EXPECT_FALSE(hits(Stat.WorkedBandModeInDbSql(db, S("230"), S("20M"), S("SSB"))));
    EXPECT_TRUE(hits(Stat.WorkedBandInDbSql(db, S("230"), S("20M"))));
    EXPECT_FALSE(hits(Stat.WorkedBandInDbSql(db, S("230"), S("20M'"))));
    EXPECT_TRUE(hits(Stat.WorkedEntityInDbSql(db, S("291"))));
    EXPECT_FALSE(hits(Stat.WorkedEntityInDbSql(db, S("503"))));

    // The station's own grid reads: confirmations by source, worked pairs.
    EXPECT_EQ(Sorted(Stat.OpenDxccConfirmations(230, QString(), true)),
              (QStringList{S("15M|FT8||L|"), S("20M|CW|Q||"), S("40M|SSB|||E")}));
    // With the flag for all sources off, the condition is the paper mark alone, so the LoTW and
    // eQSL rows of the list above drop out.
    EXPECT_EQ(Walk(Stat.OpenDxccConfirmations(230, QString(), false)), QStringList{S("20M|CW|Q||")});
    // The call ends in a quote that is doubled in the text. The statement stays valid and looks
    // for a call that is not in the log.
    EXPECT_TRUE(Walk(Stat.OpenDxccConfirmations(230, TdmSqlStat::CallExtraSql(S("DL1ABC'")), true)).isEmpty());
    EXPECT_EQ(Sorted(Stat.OpenDxccBandModes(230, TdmSqlStat::CallExtraSql(S("DL1ABC")))),
              (QStringList{S("15M|FT8"), S("20M|CW"), S("40M|SSB")}));
}

TEST_P(SqlStatTest, ZonesCountFromOneTo40And90)
{
    // Each limit is tested from both sides: 0 and 41 lie just outside the WAZ range, 0 and 91 just
    // outside the ITU range, and -1 stands for negative values. The zone lists have to be read
    // before the contacts further down are added, because those take the default zones 14 and 28,
    // which would then appear in the results.
    const int zones[][2] = {{0, 0}, {1, 1}, {40, 90}, {41, 91}, {-1, -1}};
    for (const auto &z : zones)
        Add({.QslR = "Q", .Waz = z[0], .Itu = z[1]});
    EXPECT_EQ(Column(Stat.OpenWazStat(QString())), (QStringList{S("1"), S("40")}));
    EXPECT_EQ(Column(Stat.OpenItuStat(QString())), (QStringList{S("1"), S("90")}));
    // The caller's condition goes into "where", while the range limit stays in "having". Zones 40
    // and 41 both pass waz > 20, and the limit then removes 41.
    EXPECT_EQ(Column(Stat.OpenWazStat(S("where (qsl_r = 'Q') and (waz > 20)"))), QStringList{S("40")});

    // Continents, states and DOKs: empty values never form a group.
    Add({.Call = "K1XYZ", .Adif = 291, .Cont = "NA", .State = "CT"});
    Add({.Call = "KH6AA", .Adif = 110, .Cont = "OC", .State = "HI"});
    // Has a state but belongs to entity 1, so the filter on 291, 6 and 110 has to keep NS out of
    // the state list.
    Add({.Call = "VE1AA", .Adif = 1, .Cont = "NA", .State = "NS"});
    // An empty continent beside a filled DOK. The contact must not open a group in the continent
    // list, but it supplies the one DOK the last two checks expect.
    Add({.Call = "DL2XX", .Cont = "", .Dok = "A01"});
    // NA appears once although two contacts have it: both are unconfirmed on 20M, so they fall
    // into the same group of continent, band and marks.
    EXPECT_EQ(Column(Stat.OpenContinentStat(QString())), (QStringList{S("EU"), S("NA"), S("OC")}));
    EXPECT_EQ(Column(Stat.OpenStateStat(S("where ((adif=291) or (adif=6) or (adif=110))"))),
              (QStringList{S("CT"), S("HI")}));
    EXPECT_EQ(Walk(Stat.OpenDokStat(S("where (adif=230)"))), QStringList{S("A01|20M|||")});
    EXPECT_EQ(Walk(Stat.OpenDokList()), QStringList{S("A01")});
}

// The contacts cover the ways an entity can lack a usable prefix: number 0 with the prefix "!",
// 246 with an empty prefix and 999 without a reference row. A prefix that ends in "*", here Y2*,
// belongs to the group the deleted filter removes.
TEST_P(SqlStatTest, DxccCountsAndGridLeaveOutNoEntityAndMarkedPrefixes)
{
    // Adds only the odd entities. The row for 230 is expected to be in dxcc_id already, as the
    // grid check below reads its country name from there.
    Run(S("INSERT INTO dxcc_id (adif, dxcc_ref, country) VALUES (0, '!', 'Unknown country'), "
          "(229, 'Y2*', 'German Dem. Rep.'), (246, '', 'No prefix')"));
    Add({.Call = "XX0XX", .Adif = 0, .QslR = "Q"});
    Add({.Call = "DL1ABC", .Adif = 230, .QslR = "Q"});
    Add({.Call = "DL1ABC", .Adif = 230, .Band = "40M", .Freq = "7.01", .Mode = "SSB"});
    Add({.Call = "Y21AA", .Adif = 229, .QslR = "Q"});
    Add({.Call = "ZZ1ZZ", .Adif = 246});
    Add({.Call = "QQ1QQ", .Adif = 999}); // no dxcc_id row

    // Counts plain numbers in the log, so 229, 230, 246 and 999 make four. Neither a missing
    // reference row nor an empty prefix matters here.
    EXPECT_EQ(Stat.CountWorkedDxcc(), 4) << "adif 0 is no entity";
    EXPECT_EQ(Stat.CountWorkedDxcc(S("(adif not in (229))")), 3);
    // This count starts from the reference table and counts prefixes. Number 999 has no row there
    // and cannot contribute, and the adif 0 contact is removed by the text although it is
    // confirmed.
    EXPECT_EQ(Stat.CountDxccStatWhere(S("(qsl_r = 'Q')")), 2) << "DL and Y2*, not the adif 0 QSO";
    EXPECT_EQ(Stat.CountDxccRefsWhere(S("(dxcc_ref NOT LIKE '%*') AND (qsl_r = 'Q')")), 1);
    EXPECT_FALSE(CommandOpen());

    // Entity 999 drops out without a condition of its own: the left join gives it a NULL prefix,
    // and comparing NULL with '' or '!' is not true. The two German contacts differ in band and
    // mode and so stay two rows.
    EXPECT_EQ(Walk(Stat.OpenDxccStatusGrid(true)),
              (QStringList{S("DL|Fed. Rep. of Germany|20M|CW|Q||"), S("DL|Fed. Rep. of Germany|40M|SSB|||"),
                           S("Y2*|German Dem. Rep.|20M|CW|Q||")}));
    EXPECT_EQ(Column(Stat.OpenDxccStatusGrid(false)), (QStringList{S("DL"), S("DL")}));

    // On 20M the entities 229, 230, 246 and 999 count and 0 does not; on 40M there is only 230.
    // The second check takes 229 away, which lowers 20M to three and leaves 40M as it was.
    EXPECT_EQ(Sorted(Stat.OpenWorkedDxccByBand(true, QString())), (QStringList{S("20M|4"), S("40M|1")}));
    EXPECT_EQ(Sorted(Stat.OpenWorkedDxccByBand(false, S("(adif not in (229))"))), (QStringList{S("20M|3"), S("40M|1")}));
    EXPECT_EQ(Walk(Stat.OpenWorkedDxccByBand(true, QString(), S("mode='SSB'"))), QStringList{S("40M|1")});
    // Here the deleted condition comes without brackets of its own. With a mode given as well, the
    // text sets the brackets around it.
    EXPECT_EQ(Walk(Stat.OpenWorkedDxccByBand(false, S("adif not in (229)"), S("mode='CW'"))), QStringList{S("20M|3")});
    // Confirmed on 20M are 230 and 229. The contact with entity 0 also carries the paper mark and
    // has to stay out. Without 229 the next check is down to one.
    EXPECT_EQ(Walk(Stat.OpenConfirmedDxccByBand(S("(qsl_r = 'Q')"), true, QString())), QStringList{S("20M|2")});
    EXPECT_EQ(Walk(Stat.OpenConfirmedDxccByBand(S("(qsl_r = 'Q')"), false, S("(adif not in (229))"), S("mode='CW'"))),
              QStringList{S("20M|1")});
}

// The locators and counties are stored in mixed case and in different lengths. The status loaders
// fold them to upper case, and so does the county count, while the counts of fields and squares
// group the text as stored; the expected numbers depend on that difference.
TEST_P(SqlStatTest, SquaresAndCountiesFoldCaseAndTakeTheirCondition)
{
    Add({.Band = "20M", .Loc = "jn58td", .County = "fairfield"});
    Add({.Band = "40M", .Freq = "7.01", .QslR = "Q", .Loc = "JN58AB", .County = "Fairfield"});
    Add({.Band = "40M", .Freq = "7.01", .Loc = "JO60", .County = "Hartford"});
    Add({.Band = "20M", .Lotw = "L", .Loc = "IO91wm", .County = "Hartford"});
    // A contact without locator and county. It must not add an empty group to any of the counts
    // and lists below.
    Add({.Band = "20M"});

    const QString main = S("havrik_main");
    EXPECT_EQ(Stat.CountWorkedFields(main), 4) << "jn and JN are two fields as stored";
    // As stored the squares are jn58, JN58, JO60 and IO91. The loader further down folds the first
    // two into one and therefore returns three.
    EXPECT_EQ(Stat.CountWorkedSquares(main), 4);
    EXPECT_EQ(Stat.CountCounties(main), 2) << "counties fold to upper case";
    EXPECT_FALSE(CommandOpen());

    // Loads the squares into an array that already has an entry and writes the result as one
    // string, with "+" for confirmed. OLD must not appear in any result: a load replaces the
    // content and does not append to it.
    const auto squares = [&](const QString &extra, const QString &cfm) {
        TSquareStatuses r{{S("OLD"), true}};
        Stat.LoadSquareStatus(r, main, extra, cfm);
        EXPECT_FALSE(CommandOpen());
        QStringList out;
        for (const TSquareStatus &s : r)
            out << s.Square + (s.Confirmed ? S("+") : S("-"));
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(squares(QString(), QString()), S("IO91- JN58- JO60-")) << "an empty condition confirms nothing";
    // One confirmed contact is enough for a square. JN58 has an unconfirmed one on 20M and one
    // with a paper card on 40M, and the max over 0 and 1 gives 1.
    EXPECT_EQ(squares(QString(), S("qsl_r='Q' or lotw_qslr='L'")), S("IO91+ JN58+ JO60-"));
    EXPECT_EQ(squares(TdmSqlStat::BandExtraSql(S("40M")), S("qsl_r='Q'")), S("JN58+ JO60-"));
    // The doubled quote makes a band that matches nothing. The load then has no rows, and the
    // previous entry has to be gone all the same.
    EXPECT_EQ(squares(TdmSqlStat::BandExtraSql(S("40M'")), S("qsl_r='Q'")), QString());

    // Writes each county as name:worked/confirmed. The source is a parameter so that the same
    // check can run on the table and on the filter view.
    const auto counties = [&](const QString &source, const QString &extra, const QString &cfm) {
        TCountyQsoCounts r;
        Stat.LoadCountyCounts(r, source, extra, cfm);
        QStringList out;
        for (const TCountyQsoCount &c : r)
            out << S("%1:%2/%3").arg(c.County).arg(c.Worked).arg(c.Confirmed);
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(counties(main, QString(), QString()), S("FAIRFIELD:2/0 HARTFORD:2/0"));
    EXPECT_EQ(counties(main, QString(), S("qsl_r='Q' or lotw_qslr='L'")), S("FAIRFIELD:2/1 HARTFORD:2/1"));
    // On 20M there is one contact per county, and only the Hartford one has the LoTW mark. The
    // band condition has to limit the worked number as well as the confirmed one.
    EXPECT_EQ(counties(main, TdmSqlStat::BandExtraSql(S("20M")), S("lotw_qslr='L'")), S("FAIRFIELD:1/0 HARTFORD:1/1"));

    // The filter view of the log window as the source.
    const QString view = TdmSqlStat::cStatisticFilterView;
    // CREATE VIEW fails if the view is already there, so it is dropped first. The drop uses IF
    // EXISTS and does nothing when there is no view.
    Stat.DropView(view);
    Stat.CreateView(view, S("select * from havrik_main where band='40M'"));
    EXPECT_FALSE(CommandOpen());
    // The view holds the two 40M contacts, in JN58 and JO60. The same call on the table gave four,
    // so the count really reads from the source it is given.
    EXPECT_EQ(Stat.CountWorkedSquares(view), 2);
    EXPECT_EQ(counties(view, QString(), S("qsl_r='Q'")), S("FAIRFIELD:1/1 HARTFORD:1/0"));
    EXPECT_EQ(Rows(Stat.WorkedSquaresSql(view, QString())).size(), 2);
    Stat.DropView(view);
    Stat.DropView(view); // dropping a missing view is no error
    // The view is gone after the drops, which makes this statement fail in the database. The point
    // is the next check: the error has to reach the caller with the transaction already closed.
    EXPECT_ANY_THROW(Stat.CountWorkedSquares(view));
    EXPECT_FALSE(CommandOpen()) << "a failing count closes its cursor";
}

// The array starts with 64 places, so the 65th row is the first that makes it grow, to 192. After
// the last row it has to be cut back to the rows read; otherwise 127 empty entries would follow.
TEST_P(SqlStatTest, A65RowLoadEndsAt65Entries)
{
    // Row i gets the square JN followed by two digits, and the paper mark if i is odd. The leading
    // zero keeps the order of the texts equal to the order of the numbers, so entry i of the
    // result can be checked against row i.
    QStringList rows;
    for (int i = 0; i < 65; ++i)
        rows << S("('2025-01-01','10:00','DL1ABC',14.025,'CW','20M',230,'JN%1','%2')")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(i % 2 ? S("Q") : QString());
    Run(S("INSERT INTO havrik_main (qsodate,time_on,callsign,freq,mode,band,adif,loc,qsl_r) VALUES ") + rows.join(S(",")));
    TSquareStatuses r;
    Stat.LoadSquareStatus(r, S("havrik_main"), QString(), S("qsl_r='Q'"));
    // A fatal check, because the lines below read fixed positions and would go past the end of a
    // shorter array.
    ASSERT_EQ(r.size(), 65);
    EXPECT_EQ(r.first().Square, S("JN00"));
    EXPECT_FALSE(r.first().Confirmed);
    // The last entry that fits before the array grows. It is odd and so confirmed, which shows
    // that growing keeps the values already stored.
    EXPECT_EQ(r[63].Square, S("JN63"));
    EXPECT_TRUE(r[63].Confirmed);
    EXPECT_EQ(r.last().Square, S("JN64")) << "the 65th row, stored after the array grew";
}

// The log window's fast counters give exactly what the plain statements
// give, under every condition the window uses, on a log with confirmed
// QSOs (paper, LoTW, eQSL), deleted and unknown entities (number 0, a
// number without reference row, a negative one), two entities sharing a
// prefix and one entity worked many times.
void AddCounterLog(SqlStatTest &t)
{
    // Entities 230 and 231 share the prefix DL. A count of prefixes has to give one for the pair,
    // a count of entity numbers two.
    t.Run(S("INSERT INTO dxcc_id (adif, dxcc_ref, country) VALUES (0, '!', 'Unknown country'), "
          "(229, 'Y2*', 'German Dem. Rep.'), (230, 'DL', 'Fed. Rep. of Germany'), (231, 'DL', 'Same prefix'), "
          "(291, 'K', 'United States'), (110, 'KH6', 'Hawaii'), (1, 'VE', 'Canada'), (5, 'OH0*', 'Deleted Aland')"));
    t.Add({.Call = "XX0XX", .Adif = 0, .QslR = "Q"});
    t.Add({.Call = "QQ1QQ", .Adif = 999, .QslR = "Q"}); // no dxcc_id row
    t.Add({.Call = "DL1ABC", .Adif = 230, .QslR = "Q"});
    t.Add({.Call = "DL2ABC", .Adif = 231, .Lotw = "L"});
    t.Add({.Call = "Y21AA", .Adif = 229, .QslR = "Q"});
    t.Add({.Call = "OH0AA", .Adif = 5, .Eqsl = "E"});
    t.Add({.Call = "KH6AA", .Adif = 110, .Eqsl = "E"});
    t.Add({.Call = "VE1AA", .Adif = 1, .Lotw = "L"});
    // Only the last of the 30 contacts is confirmed. A counter that looks at just the first
    // contact of an entity would miss it, and one that counts contacts would give far too many.
    for (int i = 0; i < 30; ++i)
        t.Add({.Call = "K1ABC", .Adif = 291, .QslR = i == 29 ? "Q" : ""});
    // A negative number differs from 0, so the plain statement counts it as worked. A faster
    // method that steps upward from 0 would lose it.
    t.Add({.Call = "K2ABC", .Adif = -3});

}

TEST_P(SqlStatTest, FastWorkedEntityCountEqualsThePlainStatement)
{
    AddCounterLog(*this);
    // The plain statement serves as the reference for the fast counter. The conditions take out
    // none, two and one of the worked entities, which should leave 9, 7 and 8.
    for (const QString &cond : {QString(), S("(adif not in (229,5))"), S("(adif not in (1))")})
        EXPECT_EQ(Stat.CountWorkedEntities(cond), Stat.CountWorkedDxcc(cond)) << cond.toStdString();
    // The numbers are -3, 1, 5, 110, 229, 230, 231, 291 and 999. A fixed value is needed beside
    // the comparison, since two counters with the same error would still agree.
    EXPECT_EQ(Stat.CountWorkedEntities(), 9) << "every number but 0, with or without reference row";
    EXPECT_FALSE(CommandOpen());
}

// The confirmed-entity counter's settings, the plain statement's condition
// for them and the count on the counter log.
struct TConfirmedCase
{
    // The arguments for CountConfirmedRefs. Cond has to say the same in SQL: without deleted
    // entities it excludes prefixes that end in "*", and with all sources it accepts any of the
    // three marks.
    bool WithDeleted, AllSources;
    const char *Cond;
    int Expected;
};
// Number 999 has a paper card but no reference row, and 0 is no entity, so neither is in the
// expected numbers. DL counts once although 230 has a card and 231 a LoTW mark.
const TConfirmedCase ConfirmedCases[] = {
    {false, false, "(dxcc_ref NOT LIKE '%*') AND (qsl_r = 'Q')", 2}, // DL, K
    {true, false, "(qsl_r = 'Q')", 3},                               // and Y2*
    {false, true, "(dxcc_ref NOT LIKE '%*') AND ((qsl_r = 'Q') OR (lotw_qslr = 'L') OR (eqsl_qsl_rcvd='E'))",
     4}, // DL, K, KH6, VE
    {true, true, "((qsl_r = 'Q') OR (lotw_qslr = 'L') OR (eqsl_qsl_rcvd='E'))", 6}, // and Y2*, OH0*
};

TEST_P(SqlStatTest, FastConfirmedRefCountEqualsThePlainStatement)
{
    AddCounterLog(*this);
    for (const auto &c : ConfirmedCases) {
        const int plain = Stat.CountDxccRefsWhere(S(c.Cond));
        // The reference itself is checked against the fixed number first. A failure here points to
        // the plain statement or the log, a failure on the next line alone to the fast counter.
        EXPECT_EQ(plain, c.Expected) << c.Cond;
        EXPECT_EQ(Stat.CountConfirmedRefs(c.WithDeleted, c.AllSources), plain) << c.Cond;
    }
    EXPECT_FALSE(CommandOpen());
}

// The confirmation indexes only speed the counter up: a log that does not
// have them yet (while its open builds them) counts the same.
TEST_P(SqlStatTest, ConfirmedRefCountWithoutTheConfirmationIndexes)
{
    AddCounterLog(*this);
    // The engines name and drop an index differently. In SQLite the name is unique in the whole
    // database, here with the table name in front, and stands alone; MySQL needs the table after
    // ON.
    for (const char *index : {"adif_qsl_r", "adif_lotw_qslr", "adif_eqsl_qsl_rcvd"})
        Run(IsSqlite() ? S("DROP INDEX havrik_main_") + S(index) : S("DROP INDEX ") + S(index) + S(" ON havrik_main"));
    // The same settings and numbers as with the indexes in place. A counter that forced an index
    // by name would fail here and not just get slower.
    for (const auto &c : ConfirmedCases)
        EXPECT_EQ(Stat.CountConfirmedRefs(c.WithDeleted, c.AllSources), c.Expected) << c.Cond;
    EXPECT_FALSE(CommandOpen());
}

// Contrasts two kinds of failure. A failed command leaves its transaction open, and the next
// statement has to clear it away; a failed count has to close its cursor itself before the error
// reaches the caller.
TEST_P(SqlStatTest, AFailingViewLeavesTheCursorToTheNextStatement)
{
    FillQsos(10);
    EXPECT_ANY_THROW(Stat.CreateView(TdmSqlStat::cStatisticFilterView, S("select from where")));
    EXPECT_TRUE(CommandOpen()) << "the failed command's transaction is left open";
    EXPECT_EQ(Stat.CountWorkedSquares(S("havrik_main")), 1) << "the next statement rolls back and runs";
    EXPECT_FALSE(CommandOpen());
    EXPECT_THROW(Stat.CountWorkedDxcc(S("no_such_column = 1")), std::exception);
    EXPECT_FALSE(CommandOpen()) << "a failing count closes its cursor";
    // A normal count after both failures shows that the object works on without a new connection.
    EXPECT_EQ(Stat.CountWorkedDxcc(), 4);
}

TEST_P(SqlStatTest, AnEmptyLogCountsNothing)
{
    const QString main = S("havrik_main");
    EXPECT_EQ(Stat.DxccBandModeStatus(230, S("20M"), S("CW"), true), TdmSqlStat::cDxccNew);
    // The plain counts run without a condition, with one that removes nothing and with one that is
    // true for any row, since each takes a different way through the text. All have to give 0 and
    // not fail for lack of rows.
    const int counts[] = {Stat.CountWorkedDxcc(), Stat.CountWorkedDxcc(S("(adif not in (1))")),
                          Stat.CountDxccRefsWhere(S("(qsl_r = 'Q')")), Stat.CountDxccStatWhere(S("(1=1)")),
                          Stat.CountIota(QString()), Stat.CountWorkedFields(main), Stat.CountWorkedSquares(main),
                          Stat.CountCounties(main)};
    for (int c : counts)
        EXPECT_EQ(c, 0);
    // Both arrays start with an entry, so an empty result proves that the load cleared them.
    // Starting empty, a load that does nothing would pass too.
    TSquareStatuses squares{{S("X"), true}};
    TCountyQsoCounts counties{{S("X"), 1, 1}};
    Stat.LoadSquareStatus(squares, main, QString(), S("qsl_r='Q'"));
    Stat.LoadCountyCounts(counties, main, QString(), S("qsl_r='Q'"));
    EXPECT_TRUE(squares.isEmpty());
    EXPECT_TRUE(counties.isEmpty());
    const QString cfm = S("(qsl_r = 'Q')");
    // Functions, not opened lists: each opener runs only when the loop reaches it, after Walk has
    // closed the list before it.
    const std::function<TSQLQuery *()> opens[] = {
        [&] { return Stat.OpenDxccConfirmations(230, QString(), true); },
        [&] { return Stat.OpenDxccBandModes(230, QString()); },
        [&] { return Stat.OpenWorkedDxccByBand(true, QString()); },
        [&] { return Stat.OpenConfirmedDxccByBand(cfm, false, S("(1=1)"), S("(mode='CW')")); },
        [&] { return Stat.OpenDxccStatusGrid(false); },
        [&] { return Stat.OpenWazStat(QString()); },
        [&] { return Stat.OpenItuStat(QString()); },
        [&] { return Stat.OpenContinentStat(QString()); },
        [&] { return Stat.OpenStateStat(QString()); },
        [&] { return Stat.OpenDokStat(QString()); },
        [&] { return Stat.OpenDokList(); },
        [&] { return Stat.OpenIotaList(QString()); },
        [&] { return Stat.OpenWazStations(cfm); },
        [&] { return Stat.OpenItuStations(cfm); },
        [&] { return Stat.OpenContinentStations(cfm); },
        [&] { return Stat.OpenStateStations(cfm); },
        [&] { return Stat.OpenDokStations(cfm); },
    };
    for (const auto &open : opens)
        EXPECT_TRUE(Walk(open()).isEmpty());
    // The worked-grids texts give rows of zeros.
    EXPECT_EQ(Rows(Stat.LocatorCountsSql(main, S("JN"), S("20M"), S("CW"), QString())),
              (QStringList{S("0"), S("0"), S("0")}));
    // A count without "group by" gives one row even if nothing matches, so each part of the union
    // adds its row: two here, three in the check above. The callers can rely on the number of
    // rows.
    EXPECT_EQ(Rows(Stat.QsoCountsSql(QString(), QString())), (QStringList{S("0"), S("0")}));
}

// Runs the statements on a larger log and compares them with independent queries wherever a fixed
// number would depend on how FillQsos spreads its contacts.
TEST_P(SqlStatTest, EveryTextRunsOnAGeneratedLog)
{
    FillQsos(1200);
    // Give the generated QSOs the award columns the statements read.
    Run(S("UPDATE havrik_main SET qsl_r='Q' WHERE id_havrik_main % 5 = 0"));
    // The divisors 5, 7 and 11 are primes, so the marks overlap in all combinations: a contact
    // with an id divisible by 35 has paper and LoTW, one divisible by 385 all three.
    Run(S("UPDATE havrik_main SET lotw_qslr='L' WHERE id_havrik_main % 7 = 0"));
    Run(S("UPDATE havrik_main SET eqsl_qsl_rcvd='E' WHERE id_havrik_main % 11 = 0"));
    // The remainders 2 and 6 exclude each other, so no contact gets the values of both updates.
    // The other contacts of this entity keep the state and county they had.
    Run(S("UPDATE havrik_main SET state='CT', county='Fairfield' WHERE adif=291 AND id_havrik_main % 8 = 2"));
    Run(S("UPDATE havrik_main SET state='ME', county='York' WHERE adif=291 AND id_havrik_main % 8 = 6"));
    Run(S("UPDATE havrik_main SET dok='A01', iota='EU-001' WHERE adif=230 AND id_havrik_main < 100"));
    // Sets the locator in lower case on purpose. The square loader has to return it as JO60
    // further down.
    Run(S("UPDATE havrik_main SET dok='Z99', iota='EU-042', loc='jo60aa' WHERE adif=230 AND id_havrik_main >= 100"));
    // Puts one contest name on several contacts, which ContestNamesSql has to return once and
    // without the empty names of the rest.
    Run(S("UPDATE havrik_main SET contestname='CQ-WW-CW' WHERE id_havrik_main % 100 = 0"));

    const QString main = S("havrik_main");
    const QString cfm = S("((qsl_r = 'Q') or (lotw_qslr = 'L') or (eqsl_qsl_rcvd = 'E'))");
    // Ends after "where ", so it is no statement by itself; each use below adds its condition.
    const QString all = S("select count(*) from havrik_main where ");

    // Counts against independent queries.
    EXPECT_EQ(Stat.CountWorkedDxcc(), 4);
    EXPECT_EQ(Stat.CountWorkedDxcc(S("(adif not in (230,291))")), 2);
    EXPECT_EQ(Stat.CountDxccRefsWhere(cfm), 4);
    EXPECT_EQ(Stat.CountDxccStatWhere(S("(dxcc_ref NOT LIKE '%*') AND (qsl_r = 'Q')")), 4);
    EXPECT_EQ(Stat.CountIota(S("where iota <> ''")), 2);
    EXPECT_EQ(Stat.CountWorkedFields(main), 2);
    EXPECT_EQ(Stat.CountWorkedSquares(main), 2);
    EXPECT_EQ(Stat.CountCounties(main), 2);
    for (const int adif : {230, 291, 503, 339})
        for (const char *band : {"20M", "40M", "15M", "80M"}) {
            const QString b = S(band);
            // Picks the mode asked for on each band: CW on 20M, SSB on 40M and FT8 on the other
            // two.
            const QString m = b == S("20M") ? S("CW") : b == S("40M") ? S("SSB") : S("FT8");
            const QString e = S("adif=%1 AND band='%2'").arg(adif).arg(b);
            // Repeats the order of the status check with four counts: paper card on band and mode
            // gives 0, worked on both gives 1, worked on the band 2 and nothing on the band 3.
            // Only qsl_r is asked for because the call below leaves LoTW out. As plain numbers
            // these also pin the values of the status constants.
            const int expected = Count(all + e + S(" AND mode='%1' AND qsl_r='Q'").arg(m)) > 0 ? 0
                                 : Count(all + e + S(" AND mode='%1'").arg(m)) > 0          ? 1
                                 : Count(all + e) > 0                                        ? 2
                                                                                              : 3;
            EXPECT_EQ(Stat.DxccBandModeStatus(adif, b, m, false), expected) << adif << " " << band;
            // A status below 3 means there is a contact on the band, so this text has to hit in
            // exactly those cases.
            EXPECT_EQ(Hits(Stat.WorkedBandInDbSql(LogDb(), QString::number(adif), b)), expected < 3);
        }

    // Lists: row counts against independent queries, and the station lists' order.
    const auto groups = [&](const char *sql) { return Count(S("select count(*) from (%1) as g").arg(S(sql))); };
    // One row is expected for each distinct group of the log. The numbers can only agree while no
    // generated entity is hidden for its prefix.
    EXPECT_EQ(Walk(Stat.OpenDxccStatusGrid(false)).size(),
              groups("select adif,band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main group by "
                     "adif,band,mode,qsl_r,lotw_qslr,eqsl_qsl_rcvd"));
    // CW contacts are found on 20M only, and leaving out 339 lowers the four entities to three.
    EXPECT_EQ(Walk(Stat.OpenWorkedDxccByBand(false, S("(adif not in (339))"), S("(mode in ('CW'))"))),
              QStringList{S("20M|3")});
    EXPECT_EQ(Sorted(Stat.OpenConfirmedDxccByBand(cfm, true, QString())),
              (QStringList{S("15M|4"), S("20M|4"), S("40M|4")}));
    EXPECT_EQ(Walk(Stat.OpenWazStat(QString())).size(),
              groups("select waz,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main group by "
                     "waz,band,qsl_r,lotw_qslr,eqsl_qsl_rcvd"));
    // The reference query leaves out the band. The numbers agree as long as the CW contacts of
    // each group lie on one band.
    EXPECT_EQ(Walk(Stat.OpenItuStat(S("where (mode='CW')"))).size(),
              groups("select itu,qsl_r,lotw_qslr,eqsl_qsl_rcvd from havrik_main where mode='CW' group by "
                     "itu,qsl_r,lotw_qslr,eqsl_qsl_rcvd"));
    QStringList continents = Column(Stat.OpenContinentStat(QString()));
    // The list has a row for each band and combination of marks, so a continent repeats. Equal
    // names are merged before the comparison.
    continents.removeDuplicates();
    EXPECT_EQ(continents, (QStringList{S("AS"), S("EU"), S("NA")}));
    EXPECT_EQ(Column(Stat.OpenStateStat(S("where ((adif=291) or (adif=6) or (adif=110))"))).first(), S("CT"));
    EXPECT_EQ(Column(Stat.OpenDokStat(S("where (adif=230)"))).first(), S("A01"));
    EXPECT_EQ(Walk(Stat.OpenDokList()), (QStringList{S("A01"), S("Z99")}));
    EXPECT_EQ(Column(Stat.OpenIotaList(S("where iota <> ''"))), (QStringList{S("EU-001"), S("EU-042")}));
    const std::function<TSQLQuery *()> stations[] = {
        [&] { return Stat.OpenWazStations(cfm); },
        [&] { return Stat.OpenItuStations(cfm, S("(mode <> 'FT8')")); },
        [&] { return Stat.OpenContinentStations(cfm, S("(profile=0)")); },
        [&] { return Stat.OpenStateStations(cfm); },
        [&] { return Stat.OpenStateStations(cfm, S("profile=0")); },
        [&] { return Stat.OpenDokStations(cfm); },
        [&] { return Stat.OpenDokStations(cfm, S("(mode='CW')")); },
    };
    // The column with the frequency is the second in each of the station lists, so one loop can
    // check the order for all of them.
    for (const auto &open : stations) {
        const QStringList rows = Walk(open());
        // Without rows the loop below would check nothing and the test would pass.
        ASSERT_FALSE(rows.isEmpty());
        double last = 0;
        for (const QString &row : rows) {
            const double freq = row.section(QLatin1Char('|'), 1, 1).toDouble();
            // The statements sort by the rounded frequency. Within one whole number the order may
            // follow the last column, so 14.074 can come before 14.025, and comparing the exact
            // values would fail on a correct list.
            EXPECT_GE(qRound(freq), qRound(last)) << row.toStdString();
            last = freq;
        }
    }
    // The newest QSO of each zone, band and paper flag.
    const QStringList waz = Walk(Stat.OpenWazStations(S("(qsl_r = 'Q')"), S("(waz = 14)")));
    EXPECT_EQ(waz.size(), 3) << "one per band";
    // The inner select picks the highest id of the group, and the join fetches the other columns
    // of that contact. The reference finds the same id with its own query, so the whole row has to
    // match and not just the call.
    EXPECT_EQ(Walk(Stat.OpenContinentStations(S("(qsl_r = 'Q')"), S("(cont = 'NA') and (band = '40M')"))),
              Rows(S("select callsign,freq,mode,cont from havrik_main where id_havrik_main = (select max(id_havrik_main) "
                     "from havrik_main where cont='NA' and band='40M' and qsl_r='Q')")));

    TSquareStatuses squares;
    Stat.LoadSquareStatus(squares, main, TdmSqlStat::BandExtraSql(S("20M")), cfm);
    ASSERT_EQ(squares.size(), 2);
    // Checks two things at once: the squares come sorted, and the locators stored as jo60aa are
    // folded to upper case.
    EXPECT_EQ(squares[0].Square + squares[1].Square, S("JN58JO60"));
    TCountyQsoCounts counties;
    Stat.LoadCountyCounts(counties, main, QString(), S("qsl_r='Q'"));
    ASSERT_EQ(counties.size(), 2);
    EXPECT_EQ(counties[0].County, S("FAIRFIELD"));
    // The loader returns the folded name, but the reference has to ask for the spelling stored by
    // the update above.
    EXPECT_EQ(counties[0].Worked, Count(all + S("county='Fairfield'")));
    EXPECT_EQ(counties[0].Confirmed, Count(all + S("county='Fairfield' and qsl_r='Q'")));

    // The texts other modules run.
    if (!IsSqlite())
        Run(Stat.SetCharsetSql());
    EXPECT_EQ(Rows(Stat.ContestNamesSql()), QStringList{S("CQ-WW-CW")});
    const QString since = TdmSqlStat::SinceDateExtraSql(QDate(2025, 1, 1));
    // The condition of "since" written out by hand, so that the date text is checked as well. Both
    // start with "and" and can only follow another condition.
    const QString recent = S(" and qsodate >= '2025-01-01'");
    // The rows narrow down to band and mode, then band, then the locator alone. The parts are
    // joined with "union all" because a plain union would merge equal counts, for example when all
    // contacts of a square on the band are CW, and the rows could no longer be told apart by
    // position.
    EXPECT_EQ(Rows(Stat.LocatorCountsSql(main, S("JN58"), S("20M"), S("CW"), since)),
              (QStringList{Scalar(all + S("loc like 'JN58%' and band='20M' and mode='CW'") + recent),
                           Scalar(all + S("loc like 'JN58%' and band='20M'") + recent),
                           Scalar(all + S("loc like 'JN58%'") + recent)}));
    // Two locators with three counts each. The first three rows belong to the first locator.
    EXPECT_EQ(Rows(Stat.TwoLocatorCountsSql(main, S("JN58"), S("JO"), S("40M"), S("SSB"), QString())).size(), 6);
    const QStringList calls = Rows(Stat.CallCountsSql(main, S("K1XYZ"), S("40M"), S("SSB"), QString()));
    // The last number is fixed: K1XYZ has 300 of the 1200 generated contacts. The other two are
    // taken from plain queries.
    EXPECT_EQ(calls, (QStringList{Scalar(all + S("callsign='K1XYZ' and band='40M' and mode='SSB'")),
                                  Scalar(all + S("callsign='K1XYZ' and band='40M'")), S("300")}));
    EXPECT_EQ(Rows(Stat.StateCountsSql(main, S("CT"), S("20M"), S("CW"), since)).size(), 3);
    EXPECT_EQ(Rows(Stat.WorkedSquaresOnBandSql(main, S("15M"), QString())).size(), 2);
    EXPECT_EQ(Rows(Stat.WorkedSquaresSql(main, since)).size(),
              Count(S("select count(distinct upper(substr(loc,1,4))) from havrik_main where loc<>''") + recent));
    // One row with two columns, fields and squares, which the helper joins with a bar. The
    // expected text is put together in the same form.
    EXPECT_EQ(Rows(Stat.FieldSquareCountsSql(S(" from havrik_main where loc<>''"), since)),
              QStringList{Scalar(S("select count(distinct upper(substr(loc,1,2))) from havrik_main where loc<>''") + recent)
                          + S("|") + Scalar(S("select count(distinct upper(substr(loc,1,4))) from havrik_main where loc<>''") + recent)});
    // The date limit goes into both counts, the extra condition only into the second.
    EXPECT_EQ(Rows(Stat.QsoCountsSql(since, S(" and mode='CW'"))),
              (QStringList{Scalar(all + S("callsign<>''") + recent),
                           Scalar(all + S("callsign<>'' and mode='CW'") + recent)}));
    EXPECT_FALSE(CommandOpen());
}

// Tests written with TEST_P do not run until their suite is instantiated. This line does that for
// the fixture, so removing it would silence the database tests and leave only the text tests.
HAVRIK_BOTH_ENGINES(SqlStatTest);

} // namespace
