// The QSO statements: their exact texts, and what they give on a generated
// log of 1200 QSOs on both engines.
#include "data/dmSqlQso.h"

#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"
#include "tests/data/TestLog.h"

#include <QDate>
#include <QDateTime>
#include <QMap>

#include <algorithm>

namespace {

// Gives Qt text from a UTF-8 literal, so that expected values and arguments compare as QString on
// both sides of a check.
QString S(const char *text) { return QString::fromUtf8(text); }
// The frequency goes in as decimal text, so no floating-point literal stands between the test and
// the parser. Because value() is taken without a check, this is meant only for texts that Parse
// accepts.
TFixed4 F(const char *text) { return TFixed4::Parse(QLatin1String(text)).value(); }

// Pins how a frequency is written into a statement. The number is put there unquoted, so its text
// must have a plain decimal point, no padding zeros and no rounding of the fourth decimal.
TEST(SqlQsoFreq, ShortestDecimalText)
{
    // The cases cover a whole number (7 gives "7", not "7.0000"), four used decimals (14.0255), a
    // value below one that keeps its leading zero, zero itself, a small negative, and a large
    // value with a digit in the fourth place (10368.0001).
    const struct
    {
        const char *Freq;
        const char *Sql;
    } cases[] = {{"14.025", "14.025"}, {"7", "7"},       {"0.1357", "0.1357"}, {"14.0255", "14.0255"},
                 {"0", "0"},           {"144.1", "144.1"}, {"-0.0015", "-0.0015"}, {"10368.0001", "10368.0001"}};
    // A failed comparison prints the input frequency and the loop goes on, so one run shows each
    // wrong format.
    for (const auto &c : cases)
        EXPECT_EQ(TdmSqlQso::FreqSql(F(c.Freq)), S(c.Sql)) << c.Freq;
}

// Pairs the text a builder gave with the text it must give. The same table serves two tests: one
// compares Sql with Expected, the other runs Sql on an engine and looks only for errors.
struct TStatementCase
{
    // The builder's name, with a few words added when the same builder has more than one case. It
    // is used only in failure messages, to tell which row went wrong.
    const char *Name;
    // Already built when the table is made, not when the case is used. The engine setting that the
    // builders follow must therefore be in place before StatementCases is called.
    QString Sql;
    // Compared character for character, so uneven spacing such as "'2026-01-05'and" or a double
    // space after SELECT is part of what is pinned.
    QString Expected;
    // Must be true for insert, update and delete texts and false for those that return rows,
    // because it decides between Run and Rows.
    bool Writes; // runs as a command on the generated log, else opened
};

// One entry per builder, with values that need quoting; the expected texts
// are written out in full. Dialect pieces depend on the engine.
std::vector<TStatementCase> StatementCases(const TdmSqlQso &m, int engine)
{
    // The engine argument only selects the expected pieces below. The texts from m follow the
    // DatabaseBackend setting, so a caller must keep the two in step or the dialect cases will
    // differ.
    const bool my = engine == cBackendMySql;
    // On MySQL the reference table is named together with its schema, on SQLite by its bare name.
    // The prefix statements repeat this name in the join, in the ON condition and in the ORDER BY.
    const QString t = my ? S("havrik_common.dxcc_ref") : S("dxcc_ref");
    // Both forms give the character code of the callsign's last character, so DL1ABC gives 67 for
    // "C".
    const QString e = my ? S("ASCII(MID(callsign,LENGTH(callsign),1))") : S("unicode(substr(callsign,-1))");
    // Whole minutes since the QSO ended, measured against UTC. SQLite's julianday difference is in
    // days, hence the factor 1440 (24 * 60): half an hour is about 0.0208 days and comes out as
    // 30. The cast to integer then drops the part of a minute, so that the result is a whole
    // number as timestampdiff gives it.
    const QString minutes = my ? S("timestampdiff(minute,concat(qsodate,' ',time_off),utc_timestamp())")
                               : S("cast((julianday('now')-julianday(concat(qsodate,' ',time_off)))*1440 as integer)");
    // A fixed day just after a month end. The rate statements look two days back, so 2 March 2026
    // must give 2026-02-28, which a plain subtraction on the day number would not.
    const QDate today(2026, 3, 2);
    // The apostrophe must come out doubled, as 'O''BRIEN', in each statement that takes this
    // value.
    const QString call = S("O'BRIEN");

    // Unset optional numbers become null and empty texts become '', but an empty operator becomes
    // NULL. An empty id list gives in (NULL), which is valid SQL and matches no row. Callbook
    // zones arrive as text: " 14 " is trimmed to 14, while "", "0", "-3" and "14;DROP" become
    // NULL. The updates and the delete name ids between 5 and 1200, so they meet real rows in a
    // log of 1200; a new writing case should do the same and leave id 1 alone, since the run test
    // reads it afterwards.
    return {
        {"InsertQsoSql",
         m.InsertQsoSql(S("2026-12-24"), S("10:00"), S("10:05"), call, F("14.0255"), S("CW"), S("599"), S("579"),
                        S("Pat"), S("Cork"), S(""), S(""), S(""), S("EU-115"), S("100"), std::nullopt, 14, S("IO51"),
                        S("JN58td"), S(""), S(""), S("a\\b"), 245, call, S(""), 1, S("20M"), -1, S("EU"), S("1"),
                        S(""), S(""), S(""), S(""), S(""), S(""), std::nullopt, S("001"), S("002"), S(""), S(""),
                        S(""), S(""), S("")),
         S("insert into havrik_main (qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r,name,qth,qsl_s,qsl_r,"
           "qsl_via,iota,pwr,itu,waz,loc,my_loc,county,award,remarks,adif,idcall,state,qso_dxcc,band,profile,cont,"
           "club_nr1,club_nr2,club_nr3,club_nr4,club_nr5, prop_mode, satellite, rxfreq, srx, stx,srx_string, "
           "stx_string, contestname, dok, operator) values('2026-12-24','10:00','10:05','O''BRIEN',14.0255,'CW',"
           "'599','579','Pat','Cork','','','','EU-115','100',null,14,'IO51','JN58td','','','a\\b',245,'O''BRIEN','',"
           "1,'20M',-1,'EU','1','','','','','','',null,'001','002','','','','', NULL)"),
         true},
        {"InsertQsoSql with operator",
         m.InsertQsoSql(S("2026-12-24"), S("10:00"), S(""), S("DL1ABC"), F("7"), S("SSB"), S("59"), S("59"), S(""),
                        S(""), S(""), S(""), S(""), S(""), S(""), 28, std::nullopt, S(""), S(""), S(""), S(""), S(""),
                        230, S("DL1ABC"), S(""), 0, S("40M"), 0, S("EU"), S(""), S(""), S(""), S(""), S(""), S(""),
                        S(""), F("7.1"), S(""), S(""), S(""), S(""), S(""), S("DOK"), S("DL1XX")),
         S("insert into havrik_main (qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r,name,qth,qsl_s,qsl_r,"
           "qsl_via,iota,pwr,itu,waz,loc,my_loc,county,award,remarks,adif,idcall,state,qso_dxcc,band,profile,cont,"
           "club_nr1,club_nr2,club_nr3,club_nr4,club_nr5, prop_mode, satellite, rxfreq, srx, stx,srx_string, "
           "stx_string, contestname, dok, operator) values('2026-12-24','10:00','','DL1ABC',7,'SSB','59','59','','',"
           "'','','','','',28,null,'','','','','',230,'DL1ABC','',0,'40M',0,'EU','','','','','','','',7.1,'','','',"
           "'','','DOK','DL1XX')"),
         true},
        {"UpdateQsoSql",
         m.UpdateQsoSql(S("2026-12-24"), S("10:00"), S("10:05"), call, F("14.0255"), S("CW"), S("599"), S("579"),
                        S(""), S(""), S(""), S("EU-115"), S("100"), 14, std::nullopt, S("IO51"), S("JN58td"), S(""),
                        S("a\\b"), 245, 1, S("Pat"), S("Cork"), S(""), S("20M"), -1, call, S(""), S("EU"), S(""),
                        S(""), F("14.1"), S("002"), S(""), S("001"), S(""), S(""), S(""), S("EI2XX"), 7),
         S("UPDATE havrik_main set qsodate = '2026-12-24', time_on = '10:00', time_off = '10:05', callsign = "
           "'O''BRIEN', freq = 14.0255, mode = 'CW', rst_s = '599', rst_r = '579', qsl_s = '', qsl_r ='', qsl_via = "
           "'', iota = 'EU-115', pwr = '100', waz = 14, itu = null, loc = 'IO51', my_loc = 'JN58td', county = '', "
           "remarks = 'a\\b', adif = 245, qso_dxcc = 1, name = 'Pat', qth = 'Cork', award = '', band = '20M', "
           "profile = -1, idcall = 'O''BRIEN', state='', cont = 'EU', prop_mode = '', satellite = '', rxfreq = 14.1, "
           "stx = '002', stx_string = '', srx = '001', srx_string = '', contestname = '', dok = '', operator = "
           "'EI2XX' where id_havrik_main = 7"),
         true},
        {"UpdateQsoSql without operator",
         m.UpdateQsoSql(S("2026-12-24"), S("10:00"), S(""), S("K1XYZ"), F("7"), S("SSB"), S(""), S(""), S(""), S(""),
                        S(""), S(""), S(""), std::nullopt, 8, S(""), S(""), S(""), S(""), 291, 0, S(""), S(""), S(""),
                        S("40M"), 0, S("K1XYZ"), S("MA"), S("NA"), S(""), S(""), std::nullopt, S(""), S(""), S(""),
                        S(""), S(""), S(""), S(""), 8),
         S("UPDATE havrik_main set qsodate = '2026-12-24', time_on = '10:00', time_off = '', callsign = 'K1XYZ', "
           "freq = 7, mode = 'SSB', rst_s = '', rst_r = '', qsl_s = '', qsl_r ='', qsl_via = '', iota = '', pwr = '', "
           "waz = null, itu = 8, loc = '', my_loc = '', county = '', remarks = '', adif = 291, qso_dxcc = 0, name = "
           "'', qth = '', award = '', band = '40M', profile = 0, idcall = 'K1XYZ', state='MA', cont = 'NA', prop_mode "
           "= '', satellite = '', rxfreq = null, stx = '', stx_string = '', srx = '', srx_string = '', contestname = "
           "'', dok = '', operator = NULL where id_havrik_main = 8"),
         true},
        {"DeleteQsoSql", m.DeleteQsoSql(1200), S("DELETE FROM havrik_main WHERE id_havrik_main = 1200"), true},

        {"OpenLogByQsoDate", m.OpenLogByQsoDate(500), S("select * from view_havrik_main_by_qsodate LIMIT 500"), false},
        {"OpenLogByCallsign", m.OpenLogByCallsign(500), S("select * from view_havrik_main_by_callsign LIMIT 500"),
         false},
        {"ReloadFirstPageSql", m.ReloadFirstPageSql(500),
         S("select * from view_havrik_main_by_qsodate LIMIT 500 OFFSET 0"), false},
        {"FirstPageByQsoDateAscSql", m.FirstPageByQsoDateAscSql(500),
         S("select * from view_havrik_main_by_qsodate_asc LIMIT 500"), false},
        {"LastPageByQsoDateSql", m.LastPageByQsoDateSql(500),
         S("select * from (select * from view_havrik_main_by_qsodate order by qsodate, time_on LIMIT 500) as foo "
           "order by qsodate DESC,time_on DESC"),
         false},
        {"LastPageByCallsignSql", m.LastPageByCallsignSql(500),
         S("select * from (select * from view_havrik_main_by_callsign order by callsign DESC LIMIT 500) as foo order "
           "by callsign"),
         false},
        {"PrevPageByQsoDateSql", m.PrevPageByQsoDateSql(S("2026-01-05"), S("10'00"), 500),
         S("select * from (select * from view_havrik_main_by_qsodate where (qsodate = '2026-01-05'and time_on >= "
           "'10''00') or qsodate > '2026-01-05' order by qsodate, time_on LIMIT 500) as foo order by qsodate "
           "DESC,time_on DESC"),
         false},
        {"PrevPageByCallsignSql", m.PrevPageByCallsignSql(call, 500),
         S("select * from (select * from view_havrik_main_by_callsign where callsign <= 'O''BRIEN' order by callsign "
           "DESC LIMIT 500) as foo order by callsign"),
         false},
        {"NextPageByQsoDateSql", m.NextPageByQsoDateSql(S("2026-01-05"), S("10:00"), 500),
         S("select * from view_havrik_main_by_qsodate where (qsodate = '2026-01-05'and time_on <= '10:00') or "
           "qsodate < '2026-01-05' LIMIT 500"),
         false},
        {"NextPageByCallsignSql", m.NextPageByCallsignSql(call, 500),
         S("select * from view_havrik_main_by_callsign where (callsign >= 'O''BRIEN') LIMIT 500"), false},
        {"QsosByIdsSql", m.QsosByIdsSql({3, 17, 250}),
         S("SELECT * FROM view_havrik_main_by_qsodate where id_havrik_main in (3,17,250)"), false},
        {"QsosByIdsSql empty", m.QsosByIdsSql({}),
         S("SELECT * FROM view_havrik_main_by_qsodate where id_havrik_main in (NULL)"), false},
        {"FirstQsoIdSql by date", m.FirstQsoIdSql(true),
         S("select id_havrik_main from view_havrik_main_by_qsodate LIMIT 1"), false},
        {"FirstQsoIdSql by call", m.FirstQsoIdSql(false),
         S("select id_havrik_main from view_havrik_main_by_callsign LIMIT 1"), false},
        {"LastQsoIdSql by date", m.LastQsoIdSql(true),
         S("select id_havrik_main from havrik_main order by qsodate,time_on LIMIT 1"), false},
        {"LastQsoIdSql by call", m.LastQsoIdSql(false),
         S("select id_havrik_main from havrik_main order by callsign DESC LIMIT 1"), false},
        {"CountQsosAfterSql by date", m.CountQsosAfterSql(true, S("2026-01-05"), S("10:00"), call, 500),
         S("select count(*) from (select * from havrik_main where (qsodate = '2026-01-05'and time_on >= '10:00') or "
           "qsodate > '2026-01-05' order by qsodate, time_on LIMIT 500) as foo order by qsodate DESC,time_on DESC"),
         false},
        {"CountQsosAfterSql by call", m.CountQsosAfterSql(false, S("2026-01-05"), S("10:00"), call, 500),
         S("select count(*) from (select * from havrik_main where callsign <= 'O''BRIEN' order by callsign DESC "
           "LIMIT 500) as foo order by callsign"),
         false},
        {"CountQsosBeforeSql by date", m.CountQsosBeforeSql(true, S("2026-01-05"), S("10:00"), call, 500),
         S("select count(*) from (select id_havrik_main from havrik_main where (qsodate = '2026-01-05'and time_on <= "
           "'10:00') or qsodate < '2026-01-05' order by qsodate DESC, time_on DESC LIMIT 500) as foo"),
         false},
        {"CountQsosBeforeSql by call", m.CountQsosBeforeSql(false, S("2026-01-05"), S("10:00"), call, 500),
         S("select count(*) from (select id_havrik_main from havrik_main where callsign >= 'O''BRIEN' order by "
           "callsign LIMIT 500) as foo"),
         false},

        {"QsosSinceDateSql", m.QsosSinceDateSql(S("2026-06-01")),
         S("select * from view_havrik_main_by_qsodate where qsodate >= '2026-06-01' order by qsodate,time_on"), false},
        {"OpenQsosOfCall", m.OpenQsosOfCall(call),
         S("SELECT * FROM view_havrik_main_by_qsodate WHERE callsign = 'O''BRIEN' ORDER BY qsodate,time_on"), false},
        {"QsosByIdcallSql", m.QsosByIdcallSql(call),
         S("SELECT * FROM view_havrik_main_by_qsodate WHERE idcall = 'O''BRIEN' ORDER BY qsodate,time_on"), false},
        {"LastQsoFreqSql", m.LastQsoFreqSql(),
         S("SELECT callsign,freq,rxfreq FROM havrik_main ORDER BY qsodate DESC, time_on DESC LIMIT 1"), false},
        {"LastQsoValuesSql", m.LastQsoValuesSql(),
         S("SELECT mode,rst_s,loc,prop_mode,my_loc,stx,stx_string,srx,srx_string,name FROM havrik_main ORDER BY "
           "qsodate DESC, time_on DESC LIMIT 1"),
         false},

        {"QslSentExistsSql", m.QslSentExistsSql(230, S("CW"), false, call),
         S("select id_havrik_main from havrik_main where adif = 230 and mode='CW' and qsl_s<>'' LIMIT 1"), false},
        {"QslSentExistsSql with call", m.QslSentExistsSql(230, S("CW"), true, call),
         S("select id_havrik_main from havrik_main where adif = 230 and mode='CW' and qsl_s<>'' and "
           "callsign='O''BRIEN' LIMIT 1"),
         false},
        {"WazWorkedSql", m.WazWorkedSql(14, S("20M")),
         S("select id_havrik_main FROM havrik_main WHERE waz = 14 AND band = '20M' AND ( QSL_R = 'Q' OR lotw_qslr= "
           "'L' OR eqsl_qsl_rcvd= 'E') LIMIT 1"),
         false},
        {"WazWorkedOnBandSql", m.WazWorkedOnBandSql(14, S("20M")),
         S("select id_havrik_main FROM havrik_main WHERE waz = 14 AND band = '20M' LIMIT 1"), false},
        {"WazWorkedAnySql", m.WazWorkedAnySql(14), S("select id_havrik_main FROM havrik_main WHERE waz = 14 LIMIT 1"),
         false},
        {"ItuWorkedSql", m.ItuWorkedSql(28, S("20M")),
         S("select id_havrik_main FROM havrik_main WHERE itu = 28 AND band = '20M' AND ( QSL_R = 'Q' OR lotw_qslr= "
           "'L' ) LIMIT 1"),
         false},
        {"ItuWorkedOnBandSql", m.ItuWorkedOnBandSql(28, S("20M")),
         S("select id_havrik_main FROM havrik_main WHERE itu = 28 AND band = '20M' LIMIT 1"), false},
        {"ItuWorkedAnySql", m.ItuWorkedAnySql(28), S("select id_havrik_main FROM havrik_main WHERE itu = 28 LIMIT 1"),
         false},
        {"IotaWorkedSql", m.IotaWorkedSql(S("EU-005")),
         S("SELECT COALESCE(MAX(id_havrik_main),0) FROM havrik_main WHERE iota = 'EU-005' AND QSL_R = 'Q'"), false},
        {"IotaWorkedAnySql", m.IotaWorkedAnySql(S("EU-005")),
         S("SELECT COALESCE(MAX(id_havrik_main),0) FROM havrik_main WHERE iota = 'EU-005'"), false},
        {"ClubQsoExistsSql", m.ClubQsoExistsSql(2, S("1'2"), S("2026-01-01"), S("2026-12-31"), S("20M"), S("CW")),
         S("select id_havrik_main from havrik_main where club_nr2 = '1''2' and qsodate >= '2026-01-01' and qsodate "
           "<= '2026-12-31' and band = '20M' and mode = 'CW' and qsl_r = 'Q' LIMIT 1"),
         false},
        {"ClubQsoWorkedBandModeSql",
         m.ClubQsoWorkedBandModeSql(1, S("123"), S("2026-01-01"), S("2026-12-31"), S("20M"), S("CW")),
         S("select id_havrik_main from havrik_main where club_nr1 = '123' and qsodate >= '2026-01-01' and qsodate <= "
           "'2026-12-31' and band = '20M'and mode = 'CW' LIMIT 1"),
         false},
        {"ClubQsoWorkedBandSql", m.ClubQsoWorkedBandSql(5, S("123"), S("2026-01-01"), S("2026-12-31"), S("20M")),
         S("select id_havrik_main from havrik_main where club_nr5 = '123' and qsodate >= '2026-01-01' and qsodate <= "
           "'2026-12-31' and band = '20M' LIMIT 1"),
         false},
        {"ClubQsoWorkedSql", m.ClubQsoWorkedSql(3, S("123"), S("2026-01-01"), S("2026-12-31")),
         S("select id_havrik_main from havrik_main where club_nr3 = '123' and qsodate >= '2026-01-01' and qsodate <= "
           "'2026-12-31' LIMIT 1"),
         false},
        {"WorkedSinceSql", m.WorkedSinceSql(call, S("20M"), S("CW"), S("2026-11-30"), S("10:00")),
         S("select id_havrik_main from havrik_main where (callsign= 'O''BRIEN') and (band = '20M') and (mode = 'CW') "
           "and (concat(qsodate,' ',time_on) > '2026-11-30 10:00') LIMIT 1"),
         false},

        {"CountQsosSql", m.CountQsosSql(QString()), S("SELECT COUNT(*) FROM havrik_main"), false},
        {"CountQsosSql filtered", m.CountQsosSql(S("select * from view_havrik_main_by_qsodate where band = '20M'")),
         S("SELECT COUNT(*) FROM (select * from view_havrik_main_by_qsodate where band = '20M') AS filtered_qsos"),
         false},
        {"LocatorPairsSql", m.LocatorPairsSql(QString()),
         S("SELECT my_loc,loc,COUNT(*) FROM havrik_main GROUP BY my_loc,loc"), false},
        {"LocatorPairsSql filtered", m.LocatorPairsSql(S("select * from havrik_main where band = '20M'")),
         S("SELECT my_loc,loc,COUNT(*) FROM (select * from havrik_main where band = '20M') AS filtered_qsos GROUP BY "
           "my_loc,loc"),
         false},
        {"CountGridSquaresSql", m.CountGridSquaresSql(QString()),
         S("SELECT COUNT(DISTINCT(substr(loc,1,4))) FROM havrik_main WHERE substr(loc,1,4) <> '' "), false},
        {"CountGridSquaresSql filtered",
         m.CountGridSquaresSql(S("SELECT * FROM view_havrik_main_by_qsodate WHERE band = '20M' OR band = '40M'")),
         S("SELECT COUNT(DISTINCT(substr(loc,1,4))) FROM (SELECT * FROM view_havrik_main_by_qsodate WHERE band = "
           "'20M' OR band = '40M') AS filtered_qsos WHERE substr(loc,1,4) <> ''"),
         false},

        {"ContestQsosSql", m.ContestQsosSql(S("CQ'WW")),
         S("SELECT * FROM view_havrik_main_by_qsodate WHERE `contestname` = 'CQ''WW'"), false},
        {"LastSrxStringSql", m.LastSrxStringSql(),
         S("SELECT srx_string FROM havrik_main ORDER BY qsodate DESC, time_on DESC LIMIT 1"), false},
        {"ContestCallEndingsSql", m.ContestCallEndingsSql(S("TEST"), S("20M")),
         S("SELECT ") + e + S(" AS SuffixEnd FROM havrik_main WHERE contestname='TEST' AND band='20M' AND mode='CW'"),
         false},
        {"ContestVhfQsoCountSql", m.ContestVhfQsoCountSql(S("TEST")),
         S("SELECT  COUNT(callsign) AS Qcount FROM havrik_main WHERE contestname='TEST' AND freq > 27.99999"), false},
        {"ContestVhfLocatorsSql", m.ContestVhfLocatorsSql(S("TEST")),
         S("SELECT  my_loc,loc,band FROM havrik_main WHERE contestname='TEST' AND freq > 27.99999"), false},
        {"ContestMainLocatorsSql", m.ContestMainLocatorsSql(S("TEST")),
         S("SELECT DISTINCT(SUBSTRING(UPPER(loc),1,4)) AS MainLoc FROM havrik_main WHERE contestname='TEST' ORDER BY "
           "MainLoc ASC"),
         false},
        {"ContestTotalsSql", m.ContestTotalsSql(S("TEST")),
         S("SELECT COUNT(callsign) AS QSOs, COUNT(DISTINCT(adif)) AS Countries,COUNT(DISTINCT(UPPER(srx_string))) AS "
           "Msgs FROM havrik_main WHERE contestname='TEST'"),
         false},
        {"ContestDxCountSql", m.ContestDxCountSql(S("TEST"), S("EU")),
         S("SELECT COUNT(callsign) AS DXs  FROM havrik_main WHERE contestname='TEST' AND cont<>'EU'"), false},
        {"ContestDxCountriesSql", m.ContestDxCountriesSql(S("TEST"), S("EU")),
         S("SELECT COUNT(DISTINCT(adif)) AS DXCntrs  FROM havrik_main WHERE contestname='TEST' AND cont<>'EU'"), false},
        {"ContestDxPrefixesSql", m.ContestDxPrefixesSql(S("TEST"), S("EU")),
         S("SELECT DISTINCT(pref) FROM ") + t + S(" RIGHT JOIN havrik_main ON ") + t +
             S(".adif = havrik_main.adif WHERE contestname='TEST' AND havrik_main.cont<>'EU' ORDER BY ") + t +
             S(".pref ASC"),
         false},
        {"ContestOwnContCountriesSql", m.ContestOwnContCountriesSql(S("TEST"), S("EU")),
         S("SELECT COUNT(DISTINCT(adif)) AS MYCntrs  FROM havrik_main WHERE contestname='TEST' AND cont='EU'"), false},
        {"ContestOwnContPrefixesSql", m.ContestOwnContPrefixesSql(S("TEST"), S("EU")),
         S("SELECT DISTINCT(pref) FROM ") + t + S(" RIGHT JOIN havrik_main ON ") + t +
             S(".adif = havrik_main.adif WHERE contestname='TEST' AND havrik_main.cont='EU' ORDER BY ") + t +
             S(".pref ASC"),
         false},
        {"ContestMsgCountSql", m.ContestMsgCountSql(S("TEST"), S("20M")),
         S("SELECT COUNT(DISTINCT(UPPER(srx_string))) AS Msgs FROM havrik_main WHERE contestname='TEST' AND "
           "band='20M' AND srx_string<>''"),
         false},
        {"ContestMsgListSql", m.ContestMsgListSql(S("TEST"), S("20M")),
         S("SELECT DISTINCT(UPPER(srx_string)) AS srx_msg FROM havrik_main WHERE contestname='TEST' AND band='20M' "
           "ORDER BY srx_msg ASC"),
         false},
        {"ContestRate10Sql", m.ContestRate10Sql(today),
         S("select count(callsign) as rate from havrik_main where qsodate >= '2026-02-28' and ") + minutes + S("<10"),
         false},
        {"ContestRate60Sql", m.ContestRate60Sql(today),
         S("select count(callsign) as rate from havrik_main where qsodate >= '2026-02-28' and ") + minutes + S("<60"),
         false},

        {"UpdateQsoFieldSql", m.UpdateQsoFieldSql(S("name = 'X'"), 5),
         S("update havrik_main set name = 'X' where id_havrik_main=5"), true},
        {"GroupUpdateSql", m.GroupUpdateSql(S("qsl_s = 'B' where band = '40M'")),
         S("update havrik_main set qsl_s = 'B' where band = '40M'"), true},
        {"QsoDxccInfoSql", m.QsoDxccInfoSql(5),
         S("select qsodate,adif,qso_dxcc from havrik_main where id_havrik_main = 5"), false},
        {"AllQsoIdsSql", m.AllQsoIdsSql(), S("select id_havrik_main from havrik_main"), false},
        {"LastNameOfCallSql", m.LastNameOfCallSql(call),
         S("select max(id_havrik_main),callsign,name from havrik_main where name <> '' and callsign = 'O''BRIEN' "
           "group by callsign,name"),
         false},
        {"UpdateCallbookFieldsSql",
         m.UpdateCallbookFieldsSql(S("O'Neil"), S("Cork"), S("EI2XX"), S(""), S(""), S("CO"), S("r"), S("EU-115"),
                                   S(" 14 "), S("27"), 9),
         S("update havrik_main set name='O''Neil',qth='Cork',qsl_via='EI2XX',county='',award='',state ='CO',"
           "remarks='r',iota='EU-115',waz=14,itu=27 where id_havrik_main = 9"),
         true},
        {"UpdateCallbookFieldsSql empty zones",
         m.UpdateCallbookFieldsSql(S(""), S(""), S(""), S(""), S(""), S(""), S(""), S(""), S(""), S("0"), 10),
         S("update havrik_main set name='',qth='',qsl_via='',county='',award='',state ='',remarks='',iota='',"
           "waz=NULL,itu=NULL where id_havrik_main = 10"),
         true},
        {"UpdateCallbookFieldsSql text zones",
         m.UpdateCallbookFieldsSql(S(""), S(""), S(""), S(""), S(""), S(""), S(""), S(""), S("14;DROP"), S("-3"),
                                   10),
         S("update havrik_main set name='',qth='',qsl_via='',county='',award='',state ='',remarks='',iota='',"
           "waz=NULL,itu=NULL where id_havrik_main = 10"),
         true},
    };
}

// Needs no database: the builders are called on a module that was never given a connection, so
// text errors show up even where an engine cannot be reached.
TEST(SqlQsoText, EveryBuilderGivesItsExactText)
{
    // DatabaseBackend is shared by the whole test program, so the value found here is kept and put
    // back at the end. Without that, later tests would build texts for whichever engine was set
    // last.
    const int saved = DatabaseBackend;
    TdmSqlQso m;
    // The table is built anew in each round, after the engine is switched, because its texts are
    // fixed at the moment they are built.
    for (const int engine : {cBackendSqlite, cBackendMySql}) {
        DatabaseBackend = engine;
        for (const TStatementCase &c : StatementCases(m, engine))
            EXPECT_EQ(c.Sql, c.Expected) << c.Name << " on " << EngineName(engine).toStdString();
    }
    // Kept out of the table because it holds named parameters: the table's run test executes texts
    // as they stand, and this one needs values bound first.
    EXPECT_EQ(m.LastQsoOfCallSql(),
              S("select qsodate, time_on from havrik_main where (callsign = :callsign) and (band = :band) and (mode = "
                ":mode) order by qsodate desc, time_on desc LIMIT 1"));
    // The rate texts look back from today's local date.
    DatabaseBackend = cBackendSqlite;
    // Compares the form without an argument with the one given today's date. The exact wording is
    // already covered by the table, so only the choice of the default date is checked here.
    EXPECT_EQ(m.ContestRate10Sql(), m.ContestRate10Sql(QDate::currentDate()));
    DatabaseBackend = saved;
}

// The slot number becomes part of a column name, club_nr1 to club_nr5, and so cannot be quoted
// like a value. It is checked against its range, and a number outside raises before a statement is
// built.
TEST(SqlQsoText, ClubSlotOutsideOneToFiveIsRefused)
{
    TdmSqlQso m;
    // 0 and 6 sit right beside the allowed range and catch a limit that is off by one; -1 stands
    // for negative numbers.
    for (const int club : {0, 6, -1})
        EXPECT_THROW(m.ClubQsoWorkedSql(club, S("1"), S("2026-01-01"), S("2026-12-31")), EHavrikError) << club;
}

// ------------------------------------------------------------ on a log

class SqlQsoLogTest : public TLogTest
{
protected:
    // Prepares the log through the base fixture and then ties the module to the same connection,
    // so that rows written by the tests are seen by the module and the other way round.
    void SetUp() override
    {
        TLogTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, not from this
        // one. Without this check the code would go on and use a connection that may not have been
        // made.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Passes the plain pointer; Con in the fixture keeps the connection, so it has to outlive
        // the module's use of it.
        Module.SetConnection(Con.get());
    }
    // googletest calls this after a skipped or failed SetUp too, so CloseList can also be reached
    // with no connection set and no list open.
    void TearDown() override
    {
        // Comes before the base TearDown, since a list left open by a test still depends on the
        // connection that the base fixture looks after.
        Module.CloseList();
        TLogTest::TearDown();
    }

    // The first field of every row.
    QStringList Ids(const QString &sql)
    {
        // Keeps the order of the rows, because the paging tests compare the order of the ids as
        // well as their presence. It relies on Rows joining the fields with "|" and on the id
        // being the first column selected.
        QStringList r;
        for (const QString &row : Rows(sql))
            r << row.section(QLatin1Char('|'), 0, 0);
        return r;
    }
    // Both ends are included: Range(701, 1200) has 500 entries. If from is greater than to, the
    // list is empty.
    static QStringList Range(int from, int to)
    {
        QStringList r;
        for (int i = from; i <= to; ++i)
            r << QString::number(i);
        return r;
    }
    // Date and start time of a generated QSO.
    QString DateOf(int id)
    {
        // Cut to the ten characters of yyyy-MM-dd, so that the value can be handed back to the
        // paging builders even if an engine's date text carries a time behind it.
        return Scalar(S("SELECT qsodate FROM havrik_main WHERE id_havrik_main = %1").arg(id)).left(10);
    }
    // Used together with DateOf for the same id; the two form the position from which a page or a
    // count by date starts.
    QString TimeOf(int id) { return Scalar(S("SELECT time_on FROM havrik_main WHERE id_havrik_main = %1").arg(id)); }
    // Callsign -> number of rows of a result, "CALL=n" in callsign order.
    QStringList CallCounts(const QString &sql)
    {
        // A QMap walks its keys in ascending order, so the result does not depend on the row
        // order. A caller who cares about that order has to check it separately.
        QMap<QString, int> counts;
        // The callsign is the fifth column of the log views, index 4 when counting from zero. A
        // change to the column order of the views would make this count something else.
        for (const QString &row : Rows(sql))
            ++counts[row.section(QLatin1Char('|'), 4, 4)];
        QStringList r;
        for (auto i = counts.cbegin(); i != counts.cend(); ++i)
            r << i.key() + QLatin1Char('=') + QString::number(i.value());
        return r;
    }

    // googletest makes a new fixture object for each test, so no open list or connection setting
    // carries over from one test to the next.
    TdmSqlQso Module;
};

// Complements the exact-text test: a text can match its expected wording and still be refused by
// an engine, for example over a column or function it does not have. The results are not looked
// at, apart from those of the last look-up.
TEST_P(SqlQsoLogTest, EveryTextRunsOnAGeneratedLog)
{
    // The log has to reach id 1200, since the delete case removes that row.
    FillQsos(1200);
    // The cases run in table order on one log, so later ones see the changes made by earlier ones.
    // GetParam is the engine of this run and selects the matching dialect.
    for (const TStatementCase &c : StatementCases(Module, GetParam())) {
        // Each statement has its own try block, so one that is refused is reported by name and the
        // others still run.
        try {
            if (c.Writes)
                Run(c.Sql);
            else
                Rows(c.Sql);
        } catch (const std::exception &e) {
            ADD_FAILURE() << c.Name << ": " << e.what();
        }
    }
    // The parameters of the previous-QSO look-up are the caller's.
    TSQLTransaction t;
    // This look-up is run by hand because its values are bound as parameters. The query gets its
    // connection and transaction before the text is set and the parameters are filled.
    t.SetDatabase(Con.get());
    TSQLQuery q;
    q.SetDatabase(Con.get());
    q.SetTransaction(&t);
    q.SetSQL(Module.LastQsoOfCallSql());
    // The names are given without the colon they have in the SQL text.
    q.ParamByName(S("callsign"))->SetAsString(S("DL1ABC"));
    q.ParamByName(S("band"))->SetAsString(S("20M"));
    q.ParamByName(S("mode"))->SetAsString(S("CW"));
    q.Open();
    // ASSERT rather than EXPECT, because the field reads below need a current row.
    ASSERT_FALSE(q.Eof());
    // The expected row is id 1, which the cases above leave in place. The QSOs they inserted on
    // 2026-12-24 are later but do not match: O'BRIEN is another callsign, and the one with DL1ABC
    // is on 40M in SSB.
    EXPECT_EQ(q.Fields(0)->AsString().left(10), S("2026-12-01"));
    EXPECT_EQ(q.Fields(1)->AsString(), S("10:00"));
    // The cursor is closed before its transaction ends. Rollback is enough, as this transaction
    // has only read.
    q.Close();
    t.Rollback();
}

// Because ids rise as dates fall, a page by date can be written as a plain range of ids, and a
// wrong limit, direction or boundary shows up as a shifted range.
TEST_P(SqlQsoLogTest, PagesOfFiveHundredByDate)
{
    FillQsos(1200); // id 1 newest, id 1200 oldest
    EXPECT_EQ(Ids(Module.OpenLogByQsoDate(500)), Range(1, 500));
    EXPECT_EQ(Ids(Module.ReloadFirstPageSql(500)), Range(1, 500));
    // The 500 oldest QSOs are ids 701 to 1200 (1200 - 500 + 1 = 701). Sorted ascending by date
    // they start with id 1200, hence the reversal.
    QStringList oldestFirst = Range(701, 1200);
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    EXPECT_EQ(Ids(Module.FirstPageByQsoDateAscSql(500)), oldestFirst);
    // The same 500 rows, but newest first: the inner select takes them from the old end and the
    // outer one turns them round for display.
    EXPECT_EQ(Ids(Module.LastPageByQsoDateSql(500)), Range(701, 1200));
    // From a row on, that row included: older ones, and newer ones shown newest first.
    EXPECT_EQ(Ids(Module.NextPageByQsoDateSql(DateOf(500), TimeOf(500), 500)), Range(500, 999));
    // The inner select sorts ascending from the given row, so the limit keeps the nearest newer
    // rows: 701 - 500 + 1 = 202. Applying the limit to a newest-first order would give ids 1 to
    // 500 instead and leave a gap in the list.
    EXPECT_EQ(Ids(Module.PrevPageByQsoDateSql(DateOf(701), TimeOf(701), 500)), Range(202, 701));
    // Only 100 rows are as new as id 100 or newer, so the page is short and is not filled up with
    // older ones.
    EXPECT_EQ(Ids(Module.PrevPageByQsoDateSql(DateOf(100), TimeOf(100), 500)), Range(1, 100));

    EXPECT_EQ(Module.FirstQsoId(true), 1);
    // "Last" means the end of the displayed list. That list runs newest first, so this is the
    // oldest QSO.
    EXPECT_EQ(Module.LastQsoId(true), 1200);
    // Counts the row itself and the newer ones, which for id 121 makes 121. From id 801 there
    // would be 801, but the limit sits inside the counted select, so the next check gives 500.
    EXPECT_EQ(Module.CountQsosAfter(true, DateOf(121), TimeOf(121), QString(), 500), 121);
    EXPECT_EQ(Module.CountQsosAfter(true, DateOf(801), TimeOf(801), QString(), 500), 500);
    // Ids 1100 to 1200 with both ends included make 101. From id 2 there are 1199 rows, and the
    // count stops at 500.
    EXPECT_EQ(Module.CountQsosBefore(true, DateOf(1100), TimeOf(1100), QString(), 500), 101);
    EXPECT_EQ(Module.CountQsosBefore(true, DateOf(2), TimeOf(2), QString(), 500), 500);
    // The ids go in unsorted on purpose; the rows come back in the order of the view, newest
    // first, not in the order of the list.
    EXPECT_EQ(Ids(Module.QsosByIdsSql({250, 3, 17})), (QStringList{S("3"), S("17"), S("250")}));
    EXPECT_TRUE(Ids(Module.QsosByIdsSql({})).isEmpty());
}

// Compares the number of rows per callsign instead of ids, because sorting by callsign alone does
// not settle which of 300 equal rows fall on a page that cuts through them.
TEST_P(SqlQsoLogTest, PagesOfFiveHundredByCallsign)
{
    FillQsos(1200); // 300 QSOs each with DL1ABC, JA1AA, K1XYZ, OK2QQ
    // 500 rows from the start of the alphabet take the 300 of DL1ABC and 200 of JA1AA.
    EXPECT_EQ(CallCounts(Module.OpenLogByCallsign(500)), (QStringList{S("DL1ABC=300"), S("JA1AA=200")}));
    // Counted from the other end: the 300 of OK2QQ, then 200 of K1XYZ.
    EXPECT_EQ(CallCounts(Module.LastPageByCallsignSql(500)), (QStringList{S("K1XYZ=200"), S("OK2QQ=300")}));
    // The given callsign belongs to the page, so its 300 rows come first and leave room for 200 of
    // the next callsign. Going back from K1XYZ works the same way in the other direction.
    EXPECT_EQ(CallCounts(Module.NextPageByCallsignSql(S("JA1AA"), 500)), (QStringList{S("JA1AA=300"), S("K1XYZ=200")}));
    EXPECT_EQ(CallCounts(Module.PrevPageByCallsignSql(S("K1XYZ"), 500)), (QStringList{S("JA1AA=200"), S("K1XYZ=300")}));
    // Pages come in callsign order.
    QStringList calls;
    // CallCounts sorts its result and so cannot show the order of a page. This page is the one to
    // look at, as its inner select runs in descending order and the outer sort has to undo that.
    for (const QString &row : Rows(Module.LastPageByCallsignSql(500)))
        calls << row.section(QLatin1Char('|'), 4, 4);
    QStringList sorted = calls;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(calls, sorted);

    // The id of the first QSO may be that of any DL1ABC row, so the id is turned back into its
    // callsign before comparing.
    EXPECT_EQ(Scalar(S("SELECT callsign FROM havrik_main WHERE id_havrik_main = %1").arg(Module.FirstQsoId(false))),
              S("DL1ABC"));
    EXPECT_EQ(Scalar(S("SELECT callsign FROM havrik_main WHERE id_havrik_main = %1").arg(Module.LastQsoId(false))),
              S("OK2QQ"));
    // Date and time are left empty because the callsign form does not use them. Only DL1ABC sorts
    // at or before itself, which gives 300.
    EXPECT_EQ(Module.CountQsosAfter(false, QString(), QString(), S("DL1ABC"), 500), 300);
    // DL1ABC, JA1AA and K1XYZ together make 900 rows, so the limit of 500 is what comes back.
    EXPECT_EQ(Module.CountQsosAfter(false, QString(), QString(), S("K1XYZ"), 500), 500);
    // OK2QQ is the last callsign, so only its own 300 rows follow. The check after this one gives
    // 300 too: its text starts with K1XYZ but is longer, so it sorts after K1XYZ and before OK2QQ.
    // If the apostrophe ended the value, the OR would match each row and the count would be 500.
    EXPECT_EQ(Module.CountQsosBefore(false, QString(), QString(), S("OK2QQ"), 500), 300);
    // A callsign with an apostrophe is only a value.
    EXPECT_EQ(Module.CountQsosBefore(false, QString(), QString(), S("K1XYZ' OR '1'='1"), 500), 300);
}

// No FillQsos call here, so the statements meet a table without rows. Having no QSO is a normal
// state and must give a plain value, not an error.
TEST_P(SqlQsoLogTest, EmptyLogGivesZeroAndEmptyText)
{
    // 0 stands for "no QSO", which works because the ids in the log begin at 1.
    EXPECT_EQ(Module.FirstQsoId(true), 0);
    EXPECT_EQ(Module.LastQsoId(true), 0);
    EXPECT_EQ(Module.FirstQsoId(false), 0);
    EXPECT_EQ(Module.CountQsos(QString()), 0);
    EXPECT_EQ(Module.CountGridSquares(QString()), 0);
    // MAX over no rows is NULL, and COALESCE turns it into 0. The statement therefore returns one
    // row even here, and the check has to read its value, not just whether a row exists.
    EXPECT_FALSE(Module.IotaWorkedAny(S("EU-005")));
    // Qt treats a null and an empty QString as equal, so this accepts either of them.
    EXPECT_EQ(Module.LastSrxString(), QString());
    // A list without rows is at its end directly after opening, so callers can test Eof before
    // reading a field.
    EXPECT_TRUE(Module.OpenLastQsoFreq()->Eof());
    Module.CloseList();
}

// Changes one QSO step by step and asks the same questions again, so that each check is seen both
// refusing and accepting. The order of the updates matters: the false results hold only until the
// next mark is set.
TEST_P(SqlQsoLogTest, WorkedAndConfirmedChecks)
{
    FillQsos(12); // id 1: DL1ABC 2026-12-01 10:00 20M CW, waz 14, itu 28, adif 230
    // Sets the eQSL mark but neither qsl_r nor lotw_qslr, which keeps the three ways of confirming
    // a QSO apart in the checks below.
    Run(S("UPDATE havrik_main SET eqsl_qsl_rcvd = 'E', iota = 'EU-005', club_nr1 = '123', qsl_s = 'B' "
          "WHERE id_havrik_main = 1"));
    EXPECT_TRUE(Module.WazWorked(14, S("20M"))); // eQSL counts for WAZ
    EXPECT_FALSE(Module.ItuWorked(28, S("20M"))); // but not for ITU
    // The OnBand and Any forms ask only whether the zone was worked and do not look at a
    // confirmation.
    EXPECT_TRUE(Module.ItuWorkedOnBand(28, S("20M")));
    // The zone is in the log, but the generated QSOs are on 20M, 40M and 15M, so the band
    // condition must turn this down.
    EXPECT_FALSE(Module.ItuWorkedOnBand(28, S("10M")));
    EXPECT_TRUE(Module.ItuWorkedAny(28));
    EXPECT_FALSE(Module.WazWorkedAny(40));
    // LoTW does count for ITU zones, so the question that was refused above is now answered with
    // yes.
    Run(S("UPDATE havrik_main SET lotw_qslr = 'L' WHERE id_havrik_main = 1"));
    EXPECT_TRUE(Module.ItuWorked(28, S("20M")));

    EXPECT_TRUE(Module.IotaWorkedAny(S("EU-005")));
    // For IOTA only qsl_r = 'Q' counts, so neither the eQSL mark nor the LoTW mark set so far is
    // enough.
    EXPECT_FALSE(Module.IotaWorked(S("EU-005")));
    // With the flag false the callsign is left out of the statement, so the empty text passed here
    // has no effect. With the flag true it becomes one more condition, as the DL2ZZ check shows.
    EXPECT_TRUE(Module.QslSentExists(230, S("CW"), false, QString()));
    EXPECT_TRUE(Module.QslSentExists(230, S("CW"), true, S("DL1ABC")));
    EXPECT_FALSE(Module.QslSentExists(230, S("CW"), true, S("DL2ZZ")));
    EXPECT_FALSE(Module.QslSentExists(230, S("SSB"), false, QString()));

    // Both dates belong to the period. QSO 1 is from 2026-12-01, so a period that ends on
    // 2026-11-30 just leaves it out.
    const QString from = S("2026-01-01"), to = S("2026-12-31");
    EXPECT_TRUE(Module.ClubQsoWorked(1, S("123"), from, to));
    EXPECT_FALSE(Module.ClubQsoWorked(1, S("123"), from, S("2026-11-30")));
    EXPECT_TRUE(Module.ClubQsoWorkedBand(1, S("123"), from, to, S("20M")));
    EXPECT_TRUE(Module.ClubQsoWorkedBandMode(1, S("123"), from, to, S("20M"), S("CW")));
    EXPECT_FALSE(Module.ClubQsoWorkedBandMode(1, S("123"), from, to, S("20M"), S("SSB")));
    // The worked forms above were satisfied, but this one also requires qsl_r = 'Q'. The marks in
    // the LoTW and eQSL columns do not replace it.
    EXPECT_FALSE(Module.ClubQsoExists(1, S("123"), from, to, S("20M"), S("CW")));
    // This single change settles both open questions, the club one and the IOTA one.
    Run(S("UPDATE havrik_main SET qsl_r = 'Q' WHERE id_havrik_main = 1"));
    EXPECT_TRUE(Module.ClubQsoExists(1, S("123"), from, to, S("20M"), S("CW")));
    EXPECT_TRUE(Module.IotaWorked(S("EU-005")));

    // Worked after a moment: the same minute is not later.
    const QString since = Module.WorkedSinceSql(S("DL1ABC"), S("20M"), S("CW"), S("2026-12-01"), S("09:59"));
    // The statement joins date and time into one text and compares it as text: "2026-12-01 10:00"
    // is greater than "2026-12-01 09:59". That works because both parts have a fixed width with
    // leading zeros; "9:59" would sort after "10:00".
    EXPECT_EQ(Rows(since).size(), 1);
    EXPECT_TRUE(Rows(Module.WorkedSinceSql(S("DL1ABC"), S("20M"), S("CW"), S("2026-12-01"), S("10:00"))).isEmpty());
}

// A filter is a complete SELECT that the statistics wrap as a subselect. The locators are spread
// so that a filter that is ignored or applied wrongly gives a different number.
TEST_P(SqlQsoLogTest, CountsAndGridSquaresFollowTheFilter)
{
    FillQsos(30); // every locator JN58TD; band by id: 1 20M, 2 40M, 3 15M, ...
    // Id 1 is on 20M and id 2 on 40M, so each of the two new squares belongs to one band only.
    Run(S("UPDATE havrik_main SET loc = 'JO60AB' WHERE id_havrik_main = 1"));
    Run(S("UPDATE havrik_main SET loc = 'KN00AA' WHERE id_havrik_main = 2"));
    Run(S("UPDATE havrik_main SET loc = '' WHERE id_havrik_main IN (3, 4)")); // 15M and 20M
    const QString twenty = S("SELECT * FROM view_havrik_main_by_qsodate WHERE band = '20M'");
    // The ten 20M QSOs are ids 1, 4, 7 and so on up to 28. They hold JO60, one empty locator and
    // eight times JN58, which makes two squares, as the empty one is not counted.
    EXPECT_EQ(Module.CountGridSquares(twenty), 2);
    // Over the whole log KN00 is added, which makes three.
    EXPECT_EQ(Module.CountGridSquares(QString()), 3);
    // A filter with OR and an ORDER BY keeps its meaning (an empty locator
    // must not slip in through the OR).
    EXPECT_EQ(Module.CountGridSquares(S("SELECT * FROM view_havrik_main_by_qsodate WHERE band = '40M' OR band = "
                                        "'15M' ORDER BY qsodate")),
              2);
    EXPECT_EQ(Module.CountQsos(twenty), 10);
    EXPECT_EQ(Module.CountQsos(QString()), 30);
    // The returned query is the module's own cursor, already open on the first row. The caller
    // only reads it and hands it back with CloseList; it must not be deleted.
    TSQLQuery *pairs = Module.OpenLocatorPairs(twenty);
    QStringList got;
    // Field 0 is the own locator and is passed over; fields 1 and 2 are the other station's
    // locator and the number of QSOs with that pair.
    for (; !pairs->Eof(); pairs->Next())
        got << pairs->Fields(1)->AsString() + QLatin1Char('=') + pairs->Fields(2)->AsString();
    Module.CloseList();
    // GROUP BY promises no row order, so the result is sorted before comparing.
    std::sort(got.begin(), got.end());
    // "=1" is the QSO with the empty locator. Unlike the count of squares, the pairs keep it, so
    // the numbers add up to the ten QSOs on 20M.
    EXPECT_EQ(got, (QStringList{S("=1"), S("JN58TD=8"), S("JO60AB=1")}));
    // A filter that is not a statement raises to the caller.
    EXPECT_ANY_THROW(Module.CountQsos(S("not a statement")));
    EXPECT_EQ(Module.CountQsos(QString()), 30); // the cursor is usable again
}

// The twelve QSOs are spread evenly over four callsigns, three each, so the contest figures can be
// worked out by hand.
TEST_P(SqlQsoLogTest, ContestFigures)
{
    FillQsos(12);
    // The received text is in lower case because the statements compare it in upper case;
    // LastSrxString, on the other hand, must give it back as it was stored.
    Run(S("UPDATE havrik_main SET contestname = 'TEST', srx_string = 'ab' WHERE id_havrik_main <= 12"));
    // Leaves a 20M QSO of this contest that is not CW, so that the mode condition in the statement
    // for the callsign endings has something to drop.
    Run(S("UPDATE havrik_main SET mode = 'SSB' WHERE id_havrik_main = 4")); // 20M, no longer CW
    QStringList endings = Rows(Module.ContestCallEndingsSql(S("TEST"), S("20M")));
    std::sort(endings.begin(), endings.end());
    // 20M CW QSOs: ids 1, 7 (DL1ABC, OK2QQ) and 10 (K1XYZ).
    EXPECT_EQ(endings, (QStringList{S("67"), S("81"), S("90")}));
    // Twelve QSOs, four different adif numbers and one message text, since the same text was set
    // on each row.
    EXPECT_EQ(Rows(Module.ContestTotalsSql(S("TEST"))), (QStringList{S("12|4|1")}));
    // JA1AA and K1XYZ lie outside EU, with three QSOs each.
    EXPECT_EQ(Scalar(Module.ContestDxCountSql(S("TEST"), S("EU"))), S("6"));
    EXPECT_EQ(Module.LastSrxString(), S("ab"));

    // QSOs that ended 5 and 30 minutes ago (UTC).
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const int minutes : {5, 30}) {
        // Date and time are both taken from the moment the QSO ended. Shortly after midnight UTC
        // that moment may belong to the day before, and a date taken from "now" would then put the
        // QSO almost a day into the future.
        const QDateTime end = now.addSecs(-60 * minutes);
        // The time appears twice in the text and is filled in at both places by one argument.
        // These QSOs carry no contest name, so they would not count in the contest statements
        // above.
        Run(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, mode, band, adif) VALUES "
              "('%1', '%2', '%2', 'DL9AA', 14.01, 'CW', '20M', 230)")
                .arg(end.date().toString(S("yyyy-MM-dd")), end.time().toString(S("HH:mm"))));
    }
    EXPECT_EQ(Scalar(Module.ContestRate10Sql()), S("1"));
    EXPECT_EQ(Scalar(Module.ContestRate60Sql()), S("2"));
}

// The commands go through the module, and the result is read back through the fixture without a
// commit in between. Each command must have finished its own transaction for the changes to be
// seen.
TEST_P(SqlQsoLogTest, CommandsCommitAtOnce)
{
    FillQsos(5);
    // The text goes in as a ready assignment, with its quotes already in place; the builder adds
    // only the table and the id.
    Module.UpdateQsoField(S("name = 'X'"), 2);
    // Here the text brings its own WHERE clause, which decides how many rows change. It hits the
    // 40M QSOs, ids 2 and 5.
    Module.ExecGroupUpdate(S("qsl_s = 'B' where band = '40M'"));
    // ExecSql runs a text from one of the builders. The zones show both outcomes: " 14 " is stored
    // as 14, and the empty text is stored as NULL.
    Module.ExecSql(Module.UpdateCallbookFieldsSql(S("O'Neil"), S(""), S(""), S(""), S(""), S(""), S(""), S(""),
                                                  S(" 14 "), S(""), 3));
    // Row 5 was also changed by the group update, so its absence below comes from the delete
    // alone.
    Module.DeleteQso(5);
    // In these rows "~" stands for NULL, while an empty text leaves nothing between the bars. Rows
    // 1 and 4 were not addressed and show that the commands stayed within their WHERE clauses.
    EXPECT_EQ(Rows(S("SELECT id_havrik_main, name, qsl_s, waz, itu FROM havrik_main ORDER BY id_havrik_main")),
              (QStringList{S("1|Op 0||14|28"), S("2|X|B|15|29"), S("3|O'Neil||14|~"), S("4|Op 3||17|31")}));
}

// TEST_P only defines a test; it takes an instantiation like this one, with the engines as
// parameter values, to make it run. A new TEST_P in the same fixture is covered by this line as
// well.
HAVRIK_BOTH_ENGINES(SqlQsoLogTest);

} // namespace
