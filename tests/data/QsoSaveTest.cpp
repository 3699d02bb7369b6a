// Saving and editing QSOs through the data module on both engines: the
// stored columns, the change journal, and the sent-mark resets that stay
// out of it.
#include "core/Fixed4.h"
#include "spots/RbnLogCache.h"
#include "tests/data/OpenDataModule.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Saves, edits and deletes QSOs through the data module on a real log, then reads the raw rows
// back by SQL and compares them with literal expectations. TQso holds one QSO's arguments and
// passes them on by position; the fixture turns rows into joined text that reads the same on both
// engines, so one expected list serves both. The journal tests switch online log support on before
// their first save, because the triggers that fill log_changes must already be there. Id, journal
// and trigger list are read afresh from the database at each call, so a test takes a snapshot
// before the step it wants to judge.
QString S(const char *text) { return QString::fromUtf8(text); }
// The literal must parse: value() is taken without a check.
TFixed4 F(const char *text) { return TFixed4::Parse(QLatin1String(text)).value(); }
// Lists compared as one readable text.
std::string T(const QStringList &list) { return list.join(QStringLiteral("\n")).toStdString(); }

// One QSO as the QSO window hands it over; defaults are a plain CW QSO.
struct TQso
{
    // Tests change just the fields they are about, so these defaults are part of the expected
    // rows: 14.025 gives band 20M, and the zero rxfreq is stored as NULL.
    QDate date{2026, 12, 24};
    QString time_on = S("10:00"), time_off = S("10:05"), call = S("DL1ABC");
    TFixed4 freq = F("14.025");
    QString mode = S("CW"), rst_s = S("599"), rst_r = S("579"), name, qth, qsl_s, qsl_r, qsl_via, iota, pwr;
    qint32 itu = 28, waz = 14;
    QString loc, my_loc, county, award, remarks;
    qint32 adif = 230;
    QString idcall = S("DL1ABC"), state, dok, cont = S("EU");
    bool qso_dxcc = true;
    qint32 profile = 0;
    QString club_nr1, club_nr2, club_nr3, club_nr4, club_nr5, prop_mode, satellite;
    TFixed4 rxfreq;
    QString srx, stx, srx_string, stx_string, contestname, operator_;

    // The arguments go by position and many neighbours are strings, so a swapped pair still
    // compiles. The first test gives most text fields different values to catch that.
    void Save() const
    {
        dmData->SaveQSO(date, time_on, time_off, call, freq, mode, rst_s, rst_r, name, qth, qsl_s, qsl_r, qsl_via,
                        iota, pwr, itu, waz, loc, my_loc, county, award, remarks, adif, idcall, state, dok, cont,
                        qso_dxcc, profile, club_nr1, club_nr2, club_nr3, club_nr4, club_nr5, prop_mode, satellite,
                        rxfreq, srx, stx, srx_string, stx_string, contestname, operator_);
    }
    // Differs from Save in more than the id: the club numbers are left out, adif is narrowed to 16
    // bits, and the id sits between rxfreq and srx.
    void Edit(qint32 id) const
    {
        dmData->EditQSO(date, time_on, time_off, call, freq, mode, rst_s, rst_r, name, qth, qsl_s, qsl_r, qsl_via,
                        iota, pwr, itu, waz, loc, my_loc, county, award, remarks, static_cast<quint16>(adif), idcall,
                        state, dok, cont, qso_dxcc, profile, prop_mode, satellite, rxfreq, id, srx, stx, srx_string,
                        stx_string, contestname, operator_);
    }
};

// The tests pick fields by their position in this list, counted from 0: 3 callsign, 8 name, 12
// qsl_via, 17 loc, 26 band, 29 to 33 the club numbers, 36 rxfreq, 42 dok, 43 operator. A column
// put in the middle shifts those indexes and both full expected rows.
const QString cColumns = S("qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r,name,qth,qsl_s,qsl_r,qsl_via,iota,"
                           "pwr,itu,waz,loc,my_loc,county,award,remarks,adif,idcall,state,qso_dxcc,band,profile,cont,"
                           "club_nr1,club_nr2,club_nr3,club_nr4,club_nr5,prop_mode,satellite,rxfreq,srx,stx,"
                           "srx_string,stx_string,contestname,dok,operator");

// The data module with log 1 open on the engine of the parameter, and the
// modules it works with.
class QsoSaveTest : public TOpenDataModuleTest
{
protected:
    // Every row, fields joined by "|", NULL as "~", decimals without
    // trailing zeros on both engines.
    QStringList Rows(const QString &sql)
    {
        // Needs a decimal point, so 100 keeps its zeros. The lazy group leaves the zeros to the
        // tail: 14.0250 becomes 14.025, and 13.0000 becomes "13." with the point still to be
        // removed. Text columns go through it too, so a text such as 1.50 would also be shortened.
        static const QRegularExpression trailing(S("^(-?\\d+\\.\\d*?)0+$"));
        QStringList r = TOpenDataModuleTest::Rows(sql);
        for (QString &line : r) {
            QStringList row = line.split(QLatin1Char('|'));
            for (QString &v : row) {
                v.replace(trailing, S("\\1"));
                // Finishes whole numbers: "13." becomes 13. A text value that ends in a full stop
                // loses it as well.
                if (v.endsWith(QLatin1Char('.')))
                    v.chop(1);
            }
            line = row.join(QLatin1Char('|'));
        }
        return r;
    }
    QStringList Stored(int id)
    {
        // With no such row, value(0) is an empty string and the split gives one empty field, so a
        // comparison fails instead of reading out of range. A stored "|" would shift the fields
        // after it.
        return Rows(S("select ") + cColumns + S(" from havrik_main where id_havrik_main = %1").arg(id))
            .value(0)
            .split(QLatin1Char('|'));
    }
    // On an empty log max() is NULL, which reads as "~" and converts to 0; the refused-save test
    // relies on that.
    int LastId() { return Rows(S("select max(id_havrik_main) from havrik_main")).value(0).toInt(); }
    QStringList Journal()
    {
        // Ordered by id, so the rows come in the order they were journaled. The old_ columns show
        // the QSO before the change and are NULL for an insert.
        return Rows(S("select cmd, id_havrik_main, callsign, mode, band, freq, time_on, old_callsign, old_band, "
                      "old_freq, old_time_on from log_changes where cmd <> 'ALLDONE' order by id"));
    }
    QStringList Triggers()
    {
        // Both queries sort by name, so the result can be compared with a fixed list. The MariaDB
        // one is limited to the current database, as information_schema covers the whole server.
        return Rows(GetParam() == cBackendSqlite
                        ? S("select name from sqlite_master where type = 'trigger' order by name")
                        : S("select trigger_name from information_schema.triggers where trigger_schema = database() "
                            "order by trigger_name"));
    }
    // Changes the setting alone; the triggers are switched by the Upload calls in the tests.
    void SetUploadEnabled(bool on) { ConfigIni->WriteBool(S("OnlineLog"), S("ZoUp"), on); }

    // The kept QSO count's triggers stay whatever the journal does.
    const QStringList CountTriggers{S("qso_count_ad"), S("qso_count_ai")};
    // In name order, because Triggers() returns them sorted.
    const QStringList AllTriggers{S("havrik_main_ai"), S("havrik_main_bd"), S("havrik_main_bu"), S("qso_count_ad"),
                                  S("qso_count_ai")};
};

TEST_P(QsoSaveTest, SaveStoresEveryColumnAsMapped)
{
    // The spot log cache forgets the call and every DXCC status, not clubs.
    Dm->RbnLogCache->Store(S("W|DL1ABC|20M|CW"), S("DL1ABC"), 0, S("2026-12-01 10:00"));
    // Entity 230, while the QSO saved below has adif 245: the entry must go although the entity
    // differs.
    Dm->RbnLogCache->Store(S("D|230|20M|CW"), QString(), 2, QString());
    Dm->RbnLogCache->Store(S("M|DL1ABC|2026-12-24"), QString(), 0, S("AGCW"));

    TQso a;
    a.call = S("dl1abc");
    a.freq = F("14.0255");
    a.name = S(" O'Brien \\ Jürgen\t");
    // The stored value is the 55 letters alone. The cut falls at the run of blanks, and the trim
    // has to follow it, or blanks would remain at the end.
    a.qth = QString(55, QLatin1Char('Q')) + S("     ") + S("0123456789"); // 70 characters
    a.qsl_s = S("B");
    // 4 + 31 = 35 characters, of which the first 30 are stored.
    a.qsl_via = S("VIA-") + QString(31, QLatin1Char('V'));
    a.iota = S("EU-115");
    a.pwr = S("100");
    // Zero means no zone and is stored as NULL; the second QSO checks the same for waz.
    a.itu = 0;
    // A save puts the first four characters of a locator in upper case and the rest in lower case:
    // jn58td becomes JN58td, and jo60AB below becomes JO60ab.
    a.loc = S("jn58td");
    a.my_loc = S("jo60AB");
    a.county = S(" Cork ");
    a.award = QString(49, QLatin1Char('A')) + S(" BBBBB");
    // The trailing blank and line break are trimmed, while the backslashes must come back
    // unchanged on both engines, whatever their rules for escapes in SQL text.
    a.remarks = S("C:\\path\\ \r\n");
    a.adif = 245;
    a.idcall = S("O'BRIEN");
    // Cut to four characters, ABCD. Two fields further on, eur is cut to two and put in upper
    // case, EU.
    a.state = S("ABCDE");
    // Put in upper case and cut to 12 characters: DOK-ABCDEFGH.
    a.dok = S("dok-abcdefghijk");
    a.cont = S("eur");
    // Kept as -1: unlike the zones, the profile has no value here that turns into NULL.
    a.profile = -1;
    a.club_nr1 = S("c1"), a.club_nr2 = S("c2"), a.club_nr3 = S("c3"), a.club_nr4 = S("c4"), a.club_nr5 = S("c5");
    a.prop_mode = S("ES");
    a.srx = S("001"), a.stx = S("002"), a.srx_string = S("ab"), a.stx_string = S("cd");
    a.contestname = S("Ünïcode ✓");
    a.Save();
    // In the order of cColumns. Band 20M is derived from 14.0255, and the unset receive frequency
    // and operator are NULL, whereas other unset texts are empty strings.
    const QStringList first = {S("2026-12-24"), S("10:00"), S("10:05"), S("dl1abc"), S("14.0255"), S("CW"), S("599"),
                               S("579"), S("O'Brien \\ Jürgen"), QString(55, QLatin1Char('Q')), S("B"), S(""),
                               (S("VIA-") + QString(31, QLatin1Char('V'))).left(30), S("EU-115"), S("100"), S("~"),
                               S("14"), S("JN58td"), S("JO60ab"), S("Cork"), QString(49, QLatin1Char('A')),
                               S("C:\\path\\"), S("245"), S("O'BRIEN"), S("ABCD"), S("1"), S("20M"), S("-1"), S("EU"),
                               S("c1"), S("c2"), S("c3"), S("c4"), S("c5"), S("ES"), S(""), S("~"), S("001"), S("002"),
                               S("ab"), S("cd"), S("Ünïcode ✓"), S("DOK-ABCDEFGH"), S("~")};
    EXPECT_EQ(T(Stored(LastId())), T(first));

    int number = 0;
    QString text;
    EXPECT_FALSE(Dm->RbnLogCache->Lookup(S("W|DL1ABC|20M|CW"), number, text));
    EXPECT_FALSE(Dm->RbnLogCache->Lookup(S("D|230|20M|CW"), number, text));
    // The key starting with M is the club entry, which a save leaves in place.
    EXPECT_TRUE(Dm->RbnLogCache->Lookup(S("M|DL1ABC|2026-12-24"), number, text));

    // Outside every band, a receive frequency, no WAZ, an operator.
    TQso b;
    // 13 lies in no band, so the QSO is stored with an empty band and is not refused.
    b.freq = F("13");
    b.rxfreq = F("14.0255");
    b.waz = 0;
    b.qso_dxcc = false;
    b.cont = S("e");
    b.operator_ = S("DL1XX");
    b.Save();
    const QStringList second = {S("2026-12-24"), S("10:00"), S("10:05"), S("DL1ABC"), S("13"), S("CW"), S("599"),
                                S("579"), S(""), S(""), S(""), S(""), S(""), S(""), S(""), S("28"), S("~"), S(""),
                                S(""), S(""), S(""), S(""), S("230"), S("DL1ABC"), S(""), S("0"), S(""), S("0"), S("E"),
                                S(""), S(""), S(""), S(""), S(""), S(""), S(""), S("14.0255"), S(""), S(""), S(""),
                                S(""), S(""), S(""), S("DL1XX")};
    EXPECT_EQ(T(Stored(LastId())), T(second));
}

TEST_P(QsoSaveTest, EditRewritesButKeepsClubsAndLocatorsAsPassed)
{
    TQso q;
    q.club_nr2 = S("member");
    q.loc = S("jn58td");
    q.Save();
    const int id = LastId();
    q.name = S("  Zoë ");
    // Save stored this as JN58td; the edit writes it back as jn58td, since an edit does not change
    // the case of locators.
    q.loc = S("jn58td");
    q.my_loc = S("jo60ab");
    q.qsl_via = S("  via  ");
    q.award = S(" award ");
    q.county = S(" county ");
    q.club_nr2 = S("ignored"); // an edit has no club numbers
    q.freq = F("7.012");
    q.rxfreq = F("7.0125");
    q.dok = S("abc");
    q.operator_ = S("OK1ZZ");
    q.Edit(id);
    const QStringList row = Stored(id);
    EXPECT_EQ(row.mid(8, 1), QStringList{S("Zoë")});
    // Fields 17 to 21: loc, my_loc, county, award, remarks. County and award keep their outer
    // blanks here, though a save trims them; the name above is trimmed in both.
    EXPECT_EQ(row.mid(17, 5), (QStringList{S("jn58td"), S("jo60ab"), S(" county "), S(" award "), S("")}));
    EXPECT_EQ(row.value(12), S("  via  "));
    EXPECT_EQ(row.value(26), S("40M"));
    // The club number from the save survives, as the edit passes none.
    EXPECT_EQ(row.mid(29, 5), (QStringList{S(""), S("member"), S(""), S(""), S("")}));
    EXPECT_EQ(row.value(36), S("7.0125"));
    EXPECT_EQ(row.value(42), S("ABC"));
    EXPECT_EQ(row.value(43), S("OK1ZZ"));
    // Back to no operator: NULL again.
    q.operator_.clear();
    q.Edit(id);
    EXPECT_EQ(Stored(id).value(43), S("~"));
}

TEST_P(QsoSaveTest, SaveEditAndDeleteAreJournaled)
{
    SetUploadEnabled(true);
    Quiet([&] { Upload->EnableOnlineLogSupport(false); });
    TQso q;
    q.Save();
    const QString id = QString::number(LastId());
    // Call and frequency both change, so the update row must show different old and new values,
    // with the band following from 20M to 40M.
    q.call = S("DL2ABC");
    q.freq = F("7.012");
    q.Edit(id.toInt());
    dmSqlQso->DeleteQso(id.toInt());
    // The insert has new values alone, the update both sets, and the delete just the old ones. The
    // old values of the delete are those of the edit, not of the first save.
    EXPECT_EQ(T(Journal()), T(QStringList{
                             S("INSERT|") + id + S("|DL1ABC|CW|20M|14.025|10:00|~|~|~|~"),
                             S("UPDATE|") + id + S("|DL2ABC|CW|40M|7.012|10:00|DL1ABC|20M|14.025|10:00"),
                             S("DELETE|") + id + S("|~|~|~|~|~|DL2ABC|40M|7.012|10:00"),
                         }));
}

// A start time changed: both sent marks are cleared and the journal keeps
// neither reset. The triggers are never dropped, on either engine: other
// stations, or this station's own remote-mode saves, may be filling the log.
TEST_P(QsoSaveTest, SentMarkResetsAreNeverJournaled)
{
    // The resets must stay out of the journal whether or not an upload is enabled in the settings.
    for (const bool uploadEnabled : {true, false}) {
        SCOPED_TRACE(uploadEnabled ? "upload enabled" : "no upload enabled");
        // Off and on again before each pass: the second pass also expects exactly three journal
        // rows, so those of the first must be gone.
        Quiet([&] {
            Upload->DisableOnlineLogSupport();
            Upload->EnableOnlineLogSupport(true);
        });
        SetUploadEnabled(uploadEnabled);
        TQso q;
        q.Save();
        const int id = LastId();
        // Set by plain SQL, so this update is journaled like a foreign change and counts as the
        // second of the three rows.
        Exec(S("update havrik_main set eqsl_qsl_sent = 'Y', eqsl_qslsdate = '2026-12-25', lotw_qsls = 'Y', "
               "lotw_qslsdate = '2026-12-25' where id_havrik_main = %1")
                .arg(id));
        q.time_on = S("10:01");
        q.Edit(id);
        // Taken after the edit, so the comparison below covers the two resets alone, by content
        // and not just by count.
        const QStringList journal = Journal();
        Dm->ReseteQSLQSLSent(id);
        Dm->ResetLoTWQSLSent(id);
        EXPECT_EQ(Journal(), journal);
        EXPECT_EQ(Journal().size(), 3); // insert, the marks, the edit
        // A reset leaves the mark as an empty string and its date as NULL, hence "" and "~" twice,
        // followed by the edited start time.
        EXPECT_EQ(Rows(S("select eqsl_qsl_sent, eqsl_qslsdate, lotw_qsls, lotw_qslsdate, time_on from havrik_main "
                         "where id_havrik_main = %1")
                           .arg(id)),
                  QStringList{S("|~||~|10:01")});
        EXPECT_EQ(Triggers(), AllTriggers);
    }
}

TEST_P(QsoSaveTest, FailedResetRaisesAndKeepsTheTriggers)
{
    SetUploadEnabled(true);
    Quiet([&] { Upload->EnableOnlineLogSupport(false); });
    TQso q;
    q.Save();
    const int id = LastId();
    // Marked before the trigger exists, so there is something to reset and the row's later updates
    // carry 'Y' unless they clear it.
    Exec(S("update havrik_main set lotw_qsls = 'Y' where id_havrik_main = %1").arg(id));
    // A trigger of its own refuses the LoTW reset.
    Exec(GetParam() == cBackendSqlite
            ? S("create trigger refuse_reset before update on havrik_main for each row when new.lotw_qsls = '' "
                "begin select raise(abort, 'refused'); end")
            : S("create trigger refuse_reset before update on havrik_main for each row begin if new.lotw_qsls = '' "
                "then signal sqlstate '45000' set message_text = 'refused'; end if; end"));
    const int journal = Journal().size();
    EXPECT_ANY_THROW(Dm->ResetLoTWQSLSent(id));
    // The refused reset must leave the mark as it was, not half cleared.
    EXPECT_EQ(Rows(S("select lotw_qsls from havrik_main where id_havrik_main = %1").arg(id)), QStringList{S("Y")});
    EXPECT_EQ(Journal().size(), journal);
    // refuse_reset sorts after the qso_count names, so appending it keeps the list in name order.
    EXPECT_EQ(Triggers(), AllTriggers + QStringList{S("refuse_reset")});
    // The eQSL reset is unaffected.
    Exec(S("update havrik_main set eqsl_qsl_sent = 'Y' where id_havrik_main = %1").arg(id));
    // Passes the trigger because lotw_qsls is still 'Y' in the new row. It also shows that a reset
    // works after the failed one.
    Dm->ReseteQSLQSLSent(id);
    EXPECT_EQ(Rows(S("select eqsl_qsl_sent from havrik_main where id_havrik_main = %1").arg(id)), QStringList{S("")});
}

TEST_P(QsoSaveTest, RefusedSaveRaisesAndLeavesNoTransactionOpen)
{
    Exec(GetParam() == cBackendSqlite
            ? S("create trigger refuse_save before insert on havrik_main for each row when new.callsign = 'BAD' "
                "begin select raise(abort, 'refused'); end")
            : S("create trigger refuse_save before insert on havrik_main for each row begin if new.callsign = 'BAD' "
                "then signal sqlstate '45000' set message_text = 'refused'; end if; end"));
    // Filed under the call about to be saved, so the look-up after the failure shows whether the
    // cache was cleared although no row was written.
    Dm->RbnLogCache->Store(S("W|BAD|20M|CW"), S("BAD"), 0, S("2026-12-01 10:00"));
    TQso q;
    q.call = S("BAD");
    EXPECT_ANY_THROW(q.Save());
    // The exception must not leave the command cursor's transaction active.
    EXPECT_FALSE(dmSqlQso->CommandCursor()->Transaction()->Active());
    int number = 0;
    QString text;
    EXPECT_FALSE(Dm->RbnLogCache->Lookup(S("W|BAD|20M|CW"), number, text)); // dropped before the insert
    EXPECT_EQ(LastId(), 0);
    // The trigger refuses BAD alone, so this save shows that the module still works after the
    // failure.
    q.call = S("GOOD");
    q.Save();
    EXPECT_EQ(Stored(LastId()).value(3), S("GOOD"));
}

// Runs each test once per engine; the lambda turns the parameter into a readable suffix, so that
// one engine can be picked with a test filter. The suffixes must differ from each other.
INSTANTIATE_TEST_SUITE_P(Engines, QsoSaveTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

} // namespace
