// The log's small answers: worked before, last worked, spot DXCC status,
// club membership, zone and IOTA status, IOTA lists and band and mode of a
// spot frequency, on a crafted log, against a brute-force count over a
// generated one, and from spot threads while the club settings reload.
#include "platform/HavrikError.h"
#include "spots/RbnLogCache.h"
#include "tests/data/OpenDataModule.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

// One row for havrik_main. An empty confirmation field means not confirmed; the tests write "Q"
// for paper, "L" for LoTW and "E" for eQSL.
struct TQso
{
    QString date, time, call, band, mode;
    int adif = 0;
    QString qsl_r, lotw, eqsl;
};

class AnswersTest : public TOpenDataModuleTest
{
protected:
    // Builds one VALUES tuple in the column order of AddQsos, so the two must change together. The
    // time fills both time_on and time_off. The frequency is 14.025 whatever the band, so a 40M
    // row is a 40M QSO by its band column alone.
    static QString Row(const TQso &s)
    {
        // Each arg() call fills the lowest markers still open: the first takes %1 to %5, the
        // number takes %6 and the last call %7 to %9. The order of the calls therefore has to
        // follow the markers.
        return QStringLiteral("(%1,%2,%2,%3,14.025,%4,%5,%6,%7,%8,%9)")
            .arg(QuoteSqlString(s.date), QuoteSqlString(s.time), QuoteSqlString(s.call), QuoteSqlString(s.band),
                 QuoteSqlString(s.mode))
            .arg(s.adif)
            .arg(QuoteSqlString(s.qsl_r), QuoteSqlString(s.lotw), QuoteSqlString(s.eqsl));
    }
    void AddQsos(const QList<TQso> &qsos)
    {
        // Rows go in by blocks of 400 to bound the length of a statement; 1500 rows make three
        // full blocks and one of 300. An empty list runs no statement.
        for (qsizetype i = 0; i < qsos.size(); i += 400) {
            QStringList rows;
            for (qsizetype j = i; j < qsos.size() && j < i + 400; ++j)
                rows << Row(qsos[j]);
            Exec(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, adif, "
                                "qsl_r, lotw_qslr, eqsl_qsl_rcvd) VALUES ")
                 + rows.join(QLatin1Char(',')));
        }
    }
    void AddQso(const QString &date, const QString &time, const QString &call, const QString &band,
                const QString &mode, int adif = 230, const QString &qsl_r = QString(), const QString &lotw = QString(),
                const QString &eqsl = QString())
    {
        AddQsos({TQso{date, time, call, band, mode, adif, qsl_r, lotw, eqsl}});
    }
    // Changes every QSO of the call, so add the QSOs first. The zones go into the SQL unquoted and
    // have to be numbers; an empty one would break the statement.
    void SetZonesAndIota(const QString &call, const QString &waz, const QString &itu, const QString &iota)
    {
        Exec(QStringLiteral("UPDATE havrik_main SET waz=%1, itu=%2, iota=%3 WHERE callsign=%4")
                 .arg(waz, itu, QuoteSqlString(iota), QuoteSqlString(call)));
    }
    QString Common(const char *table) const { return CommonTableName(QLatin1String(table)); }
};

// The answer reads the call's QSOs from the spot's day on; a moment given
// in another form still compares as text against every QSO.
TEST_P(AnswersTest, WorkedBeforeOnTheDayBoundaryAndForAMomentInAnotherForm)
{
    const QString call = QStringLiteral("DL1ABC"), b = QStringLiteral("20M"), m = QStringLiteral("CW");
    AddQso(QStringLiteral("2026-03-01"), QStringLiteral("10:00"), call, b, m);
    // Compared as text, "2026-03-01 10:00" and "2026-03 00:00" first differ after the month, where
    // the dash sorts after the blank. The QSO therefore counts as later.
    EXPECT_TRUE(Dm->BandMapWorkedBefore(call, b, m, QStringLiteral("2026-03"), QStringLiteral("00:00")));
    EXPECT_FALSE(Dm->BandMapWorkedBefore(call, b, m, QStringLiteral("2026-03-02"), QStringLiteral("00:00")));
    // Without a time the spot's moment is just the day and a blank, which sorts before any QSO
    // time on that day.
    EXPECT_TRUE(Dm->BandMapWorkedBefore(call, b, m, QStringLiteral("2026-03-01"), QString()));
    EXPECT_TRUE(Dm->BandMapWorkedBefore(call, b, m, QStringLiteral("2026-02-28"), QStringLiteral("23:59")));
}

// A QSO date an SQLite log holds as a number (a date written without
// dashes) still makes the call worked before as its text compares.
TEST_P(AnswersTest, WorkedBeforeSeesADateHeldAsANumber)
{
    if (GetParam() != cBackendSqlite)
        GTEST_SKIP() << "a DATE column of MariaDB holds dates only";
    // In SQLite a DATE column has numeric affinity, so text made only of digits is stored as an
    // integer. The dashes normally prevent this.
    AddQso(QStringLiteral("20260301"), QStringLiteral("10:00"), QStringLiteral("DL1ABC"), QStringLiteral("20M"),
           QStringLiteral("CW"));
    // The rest only means something if the date really became a number, so the test stops here
    // otherwise.
    ASSERT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT typeof(qsodate) FROM havrik_main")), QStringLiteral("integer"));
    EXPECT_TRUE(Dm->BandMapWorkedBefore(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"),
                                        QStringLiteral("2026-01-01"), QStringLiteral("00:00")))
        << "\"20260301 10:00\" sorts after \"2026-01-01 00:00\"";
    // The fourth digit decides here: 2026 sorts before 2027, whatever follows it in either form.
    EXPECT_FALSE(Dm->BandMapWorkedBefore(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"),
                                         QStringLiteral("2027-01-01"), QStringLiteral("00:00")));
}

TEST_P(AnswersTest, WorkedBeforeIsStrictlyLaterAndLastWorkedIsTheNewest)
{
    const QString call = QStringLiteral("DL1ABC"), b = QStringLiteral("20M"), m = QStringLiteral("CW");
    AddQso(QStringLiteral("2026-02-01"), QStringLiteral("09:00"), call, b, m);
    AddQso(QStringLiteral("2026-03-01"), QStringLiteral("10:00"), call, b, m);
    // This QSO is the newest of the call but in another mode. Counting it would turn the CW
    // answers below wrong, both the last moment and the worked-before check.
    AddQso(QStringLiteral("2026-05-01"), QStringLiteral("08:00"), call, b, QStringLiteral("SSB"));
    // The apostrophe checks that calls reach the SQL quoted, in the insert as well as in the
    // questions.
    AddQso(QStringLiteral("2026-05-01"), QStringLiteral("08:00"), QStringLiteral("O'NEIL"), b, m);

    // A QSO at the very moment of the spot is not later, while one minute earlier in the next
    // check is enough.
    EXPECT_FALSE(Dm->BandMapWorkedBefore(call, b, m, QStringLiteral("2026-03-01"), QStringLiteral("10:00")));
    EXPECT_TRUE(Dm->BandMapWorkedBefore(call, b, m, QStringLiteral("2026-03-01"), QStringLiteral("09:59")));
    EXPECT_TRUE(Dm->BandMapWorkedBefore(call, b, m, QStringLiteral("2026-02-28"), QStringLiteral("23:59")));
    EXPECT_FALSE(Dm->BandMapWorkedBefore(call, QStringLiteral("40M"), m, QStringLiteral("2000-01-01"), QStringLiteral("00:00")));
    EXPECT_TRUE(Dm->BandMapWorkedBefore(QStringLiteral("O'NEIL"), b, m, QStringLiteral("2026-04-30"), QStringLiteral("00:00")));

    EXPECT_EQ(Dm->RbnWorkedInfo(call, b, m), QStringLiteral("2026-03-01 10:00"));
    EXPECT_EQ(Dm->RbnWorkedInfo(QStringLiteral("O'NEIL"), b, m), QStringLiteral("2026-05-01 08:00"));
    EXPECT_EQ(Dm->RbnWorkedInfo(call, QStringLiteral("40M"), m), QString());
    // Through the spot log cache, as the spot windows ask.
    EXPECT_TRUE(Dm->RbnLogCache->IsWorkedWith(call, b, m, QStringLiteral("2026-02-01"), QStringLiteral("09:00")));
    // The cache has to keep the same strict comparison as the direct question, and may not reuse
    // the answer for the earlier moment.
    EXPECT_FALSE(Dm->RbnLogCache->IsWorkedWith(call, b, m, QStringLiteral("2026-03-01"), QStringLiteral("10:00")));
}

TEST_P(AnswersTest, SpotDxccStatusCountsOnlyPaperQslAsConfirmed)
{
    // The 20M QSO has a paper card. The 40M one has only the electronic confirmations, so it must
    // still ask for a QSL.
    AddQso(QStringLiteral("2026-01-01"), QStringLiteral("10:00"), QStringLiteral("DL1ABC"), QStringLiteral("20M"),
           QStringLiteral("CW"), 230, QStringLiteral("Q"));
    AddQso(QStringLiteral("2026-01-02"), QStringLiteral("10:00"), QStringLiteral("DL2ABC"), QStringLiteral("40M"),
           QStringLiteral("CW"), 230, QString(), QStringLiteral("L"), QStringLiteral("E"));
    // The status names the widest thing still missing: entity, then band, then mode on that band,
    // then the card. 15M was never worked with 230, so it reports a new band although CW is known.
    // Entity 0 counts as confirmed, so such a spot is never shown as new.
    struct
    {
        quint16 adif;
        const char *band, *mode;
        int status;
    } cases[] = {
        {230, "20M", "CW", TdmData::cSpotDxccConfirmed},
        {230, "40M", "CW", TdmData::cSpotDxccQslNeeded}, // LoTW and eQSL do not confirm here
        {230, "40M", "SSB", TdmData::cSpotDxccNewMode},
        {230, "15M", "CW", TdmData::cSpotDxccNewBand},
        {291, "20M", "CW", TdmData::cSpotDxccNewEntity},
        {0, "20M", "CW", TdmData::cSpotDxccConfirmed},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Dm->RbnDxccStatus(c.adif, QLatin1String(c.band), QLatin1String(c.mode)), c.status)
            << c.adif << ' ' << c.band << ' ' << c.mode;
        // The cached answer has to equal the direct one for every case.
        EXPECT_EQ(Dm->RbnLogCache->DxccStatus(c.adif, QLatin1String(c.band), QLatin1String(c.mode)), c.status);
    }
}

// Club settings live in ConfigIni and members in one table per slot. Neither takes part in an
// answer until LoadClubSettings has read the settings, so tests define everything first and load
// last.
class ClubAnswersTest : public AnswersTest
{
protected:
    // Writes the name and description as one value, split at the semicolon. Empty field lists are
    // not written at all, so loading falls back to its defaults.
    void DefineClub(int slot, const QString &name, const QString &mainFields, const QString &clubFields = QString())
    {
        const QString key = ClubSlotKey(slot);
        ConfigIni->WriteString(QStringLiteral("Clubs"), key, name + QStringLiteral(";Long name"));
        if (!mainFields.isEmpty())
            ConfigIni->WriteString(key + QStringLiteral("Club"), QStringLiteral("MainFields"), mainFields);
        if (!clubFields.isEmpty())
            ConfigIni->WriteString(key + QStringLiteral("Club"), QStringLiteral("ClubFields"), clubFields);
    }
    // Needs only the table of the slot, not a defined club, so a member can be added to a slot
    // without settings.
    void AddMember(int slot, const QString &call, const QString &from, const QString &to)
    {
        Exec(QStringLiteral("INSERT INTO club%1 (club_nr, clubcall, fromdate, todate) VALUES ('1', %2, %3, %4)")
                 .arg(slot)
                 .arg(QuoteSqlString(call), QuoteSqlString(from), QuoteSqlString(to)));
    }
};

// A club is named only if it is defined, lists the call on the given day and is matched through
// the call. BBB matches by qth, slot 5 has no settings, and DDD starts in 2027, so 2026 gives
// "AAA, CCC" and 2028 adds DDD.
TEST_P(ClubAnswersTest, MembershipNamesTheListingClubsWithCallOrIdcallOnly)
{
    DefineClub(1, QStringLiteral("AAA"), QString()); // default MainFields "call"
    DefineClub(2, QStringLiteral("BBB"), QStringLiteral("qth"));
    DefineClub(3, QStringLiteral("CCC"), QStringLiteral("idcall"));
    DefineClub(4, QStringLiteral("DDD"), QStringLiteral("call"));
    for (int slot : {1, 2, 3})
        AddMember(slot, QStringLiteral("DL1ABC"), QStringLiteral("2000-01-01"), QStringLiteral("2030-12-31"));
    AddMember(4, QStringLiteral("DL1ABC"), QStringLiteral("2027-01-01"), QStringLiteral("2030-12-31"));
    AddMember(5, QStringLiteral("DL1ABC"), QStringLiteral("2000-01-01"), QStringLiteral("2030-12-31")); // no club 5
    Dm->LoadClubSettings();

    // The setting "call", here the default, is loaded as "idcall". That is why "DL1ABC/P" finds
    // the membership of DL1ABC below.
    EXPECT_EQ(Dm->GetClub(1).MainFields, QStringLiteral("idcall"));
    EXPECT_EQ(Dm->GetClub(2).MainFields, QStringLiteral("qth"));
    EXPECT_EQ(Dm->GetClub(1).ClubFields, QStringLiteral("clubcall"));
    EXPECT_EQ(Dm->GetClub(1).Description, QStringLiteral("Long name"));
    EXPECT_EQ(Dm->RbnMemberInfo(QStringLiteral("DL1ABC"), QStringLiteral("2026-06-01")), QStringLiteral("AAA, CCC"));
    EXPECT_EQ(Dm->RbnMemberInfo(QStringLiteral("DL1ABC/P"), QStringLiteral("2026-06-01")), QStringLiteral("AAA, CCC"));
    EXPECT_EQ(Dm->RbnMemberInfo(QStringLiteral("DL1ABC"), QStringLiteral("2028-06-01")), QStringLiteral("AAA, CCC, DDD"));
    EXPECT_EQ(Dm->RbnMemberInfo(QStringLiteral("K1XYZ"), QStringLiteral("2026-06-01")), QString());

    // A reload drops the cache's club answers, so new settings show at once.
    EXPECT_EQ(Dm->RbnLogCache->MemberInfo(QStringLiteral("DL1ABC"), QStringLiteral("2026-06-01")), QStringLiteral("AAA, CCC"));
    // An empty entry removes the first club. Until the reload it has no effect.
    ConfigIni->WriteString(QStringLiteral("Clubs"), QStringLiteral("First"), QString());
    Dm->LoadClubSettings();
    // The same question was just answered with "AAA, CCC" and cached, so this fails if the reload
    // leaves that answer in place.
    EXPECT_EQ(Dm->RbnLogCache->MemberInfo(QStringLiteral("DL1ABC"), QStringLiteral("2026-06-01")), QStringLiteral("CCC"));
}

TEST_P(ClubAnswersTest, AColumnSettingThatIsNoPlainNameFailsAndLeavesTheLockFree)
{
    // The setting is meant to hold a column name, but this one is an expression. Loading accepts
    // it; the error comes only when a question uses it.
    DefineClub(1, QStringLiteral("AAA"), QString(), QStringLiteral("clubcall = clubcall or 1=1 --"));
    AddMember(1, QStringLiteral("DL1ABC"), QStringLiteral("2000-01-01"), QStringLiteral("2030-12-31"));
    Dm->LoadClubSettings();
    // The call is no member, so a condition taken over as written could name the club here instead
    // of raising the error.
    EXPECT_THROW(Dm->RbnMemberInfo(QStringLiteral("K1XYZ"), QStringLiteral("2026-06-01")), EHavrikError);
    // The lock is free again and the connection usable.
    EXPECT_EQ(Dm->RbnDxccStatus(230, QStringLiteral("20M"), QStringLiteral("CW")), TdmData::cSpotDxccNewEntity);
    // The failed question leaves the loaded club settings as they were.
    EXPECT_FALSE(Dm->GetClub(1).Name.isEmpty());
}

// Each kind accepts other proofs: WAZ takes paper or eQSL, while ITU and IOTA take paper but not
// eQSL. The first station is confirmed only by eQSL, the second only by paper and the third not at
// all, which tells the rules apart.
TEST_P(AnswersTest, ZoneAndIotaStatusFollowTheirConfirmations)
{
    AddQso(QStringLiteral("2026-01-01"), QStringLiteral("10:00"), QStringLiteral("DL1ABC"), QStringLiteral("20M"),
           QStringLiteral("CW"), 230, QString(), QString(), QStringLiteral("E"));
    SetZonesAndIota(QStringLiteral("DL1ABC"), QStringLiteral("14"), QStringLiteral("28"), QStringLiteral("EU-005"));
    AddQso(QStringLiteral("2026-01-01"), QStringLiteral("11:00"), QStringLiteral("G1ABC"), QStringLiteral("40M"),
           QStringLiteral("CW"), 223, QStringLiteral("Q"));
    SetZonesAndIota(QStringLiteral("G1ABC"), QStringLiteral("15"), QStringLiteral("27"), QStringLiteral("EU-006"));
    AddQso(QStringLiteral("2026-01-01"), QStringLiteral("12:00"), QStringLiteral("JA1AA"), QStringLiteral("15M"),
           QStringLiteral("SSB"), 339);
    SetZonesAndIota(QStringLiteral("JA1AA"), QStringLiteral("25"), QStringLiteral("45"), QStringLiteral("AS-007"));

    // The codes run 0 invalid zone, 1 new, 2 new on this band, 3 QSL needed and 4 confirmed. The
    // frequency in MHz only selects the band: ITU 28 was worked on 20M, so 14.025 gives 3 and
    // 7.010 gives 2. Zone 41 is beyond WAZ but valid for ITU, and 76 is beyond both.
    struct
    {
        const char *zone, *freq;
        int waz, itu;
    } zones[] = {
        {"41", "14.025", 0, 1},   // above the WAZ range, a valid ITU zone
        {"76", "14.025", 0, 0},
        {"ab", "14.025", 0, 0},
        {"0", "14.025", 0, 0},
        {"", "14.025", 0, 0},
        {"14", "14.025", 4, 1},   // WAZ 14 confirmed by eQSL on 20M
        {"28", "14.025", 1, 3},   // ITU 28 confirmed by eQSL only: worked
        {"28", "7.010", 1, 2},
        {"15", "7.010", 4, 1},    // paper QSL
        {"27", "7.010", 1, 4},
        {"15", "21.010", 2, 1},
        {"25", "21.010", 3, 1},   // worked, never confirmed
    };
    for (const auto &z : zones) {
        EXPECT_EQ(Dm->GetWAZStatus(QLatin1String(z.zone), QLatin1String(z.freq)), z.waz) << z.zone << ' ' << z.freq;
        EXPECT_EQ(Dm->GetITUStatus(QLatin1String(z.zone), QLatin1String(z.freq)), z.itu) << z.zone << ' ' << z.freq;
    }
    // IOTA codes have no band step, so 2 means QSL needed and 3 confirmed. A reference with an
    // unknown continent gives 0.
    EXPECT_EQ(Dm->GetIOTAStatus(QStringLiteral("XX-005")), 0);
    EXPECT_EQ(Dm->GetIOTAStatus(QStringLiteral("EU-006")), 3);
    EXPECT_EQ(Dm->GetIOTAStatus(QStringLiteral("EU-005")), 2); // eQSL does not confirm an IOTA
    EXPECT_EQ(Dm->GetIOTAStatus(QStringLiteral("EU-007")), 1);

    // The position in each list is the status code. The last entries lie beyond the valid codes
    // and have to give an empty text, as does the negative code below.
    const QStringList waz = {QString(), QStringLiteral("New WAZ zone!"), QStringLiteral("New band WAZ zone!"),
                             QStringLiteral("QSL needed for WAZ!"), QStringLiteral("WAZ zone already confirmed"), QString()};
    const QStringList itu = {QString(), QStringLiteral("New ITU zone!"), QStringLiteral("New band ITU zone!"),
                             QStringLiteral("QSL needed for ITU!"), QStringLiteral("ITU zone already confirmed"), QString()};
    const QStringList iota = {QString(), QStringLiteral("New IOTA!"), QStringLiteral("QSL needed for IOTA!"),
                              QStringLiteral("IOTA already confirmed"), QString(), QString()};
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(Dm->GetWAZStatusText(s), waz[s]);
        EXPECT_EQ(Dm->GetITUStatusText(s), itu[s]);
        EXPECT_EQ(Dm->GetIOTAStatusText(s), iota[s]);
    }
    EXPECT_EQ(Dm->GetWAZStatusText(-1), QString());
}

TEST_P(AnswersTest, IotaListsNamesAndTheMatchingReference)
{
    // The counts and the order checked below hold only if these four rows are the whole list.
    Exec(QStringLiteral("DELETE FROM ") + Common("iota_list"));
    Exec(QStringLiteral("INSERT INTO ") + Common("iota_list")
         + QStringLiteral(" (iota_nr, island_name, dxcc_ref, pref) VALUES "
                          "('NA-002','Long Island','K','^W2'),('NA-001','Isle','K','^K.*/4$'),"
                          "('NA-003','Broken','K','[('),('EU-005','Great Britain','G','')"));
    EXPECT_EQ(Dm->GetIOTAName(QStringLiteral("NA-002")), QStringLiteral("Long Island"));
    EXPECT_EQ(Dm->GetIOTAName(QStringLiteral("NA-009")), QString());
    // The lookup goes by the exact reference and does not search the names.
    EXPECT_EQ(Dm->GetIOTAName(QStringLiteral("Long")), QString());

    // The old item and the typed text differ, so the test can see that a refused entity clears the
    // items but keeps what the user typed.
    QComboBox combo;
    combo.setEditable(true);
    combo.addItem(QStringLiteral("OC-001"));
    combo.setEditText(QStringLiteral("typed"));
    for (const char *none : {"!", "#", "?", ""}) {
        EXPECT_FALSE(Dm->GetIOTAForDXCC(QStringLiteral("W2AB"), QLatin1String(none), &combo)) << none;
        EXPECT_EQ(combo.count(), 0);
        EXPECT_EQ(combo.currentText(), QStringLiteral("typed"));
    }
    // The result says whether the entity has references at all, not whether a pattern fitted; N1AB
    // below also gets true.
    EXPECT_TRUE(Dm->GetIOTAForDXCC(QStringLiteral("W2AB"), QStringLiteral("K"), &combo));
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("NA-001")); // ordered by reference
    EXPECT_EQ(combo.currentText(), QStringLiteral("NA-002"));
    EXPECT_TRUE(Dm->GetIOTAForDXCC(QStringLiteral("K1AB/4"), QStringLiteral("K"), &combo));
    EXPECT_EQ(combo.currentText(), QStringLiteral("NA-001"));
    // Without a match the first entry in order is selected.
    EXPECT_TRUE(Dm->GetIOTAForDXCC(QStringLiteral("N1AB"), QStringLiteral("K"), &combo)); // no pattern matches
    EXPECT_EQ(combo.currentText(), QStringLiteral("NA-001"));
    EXPECT_FALSE(Dm->GetIOTAForDXCC(QStringLiteral("N1AB"), QStringLiteral("ZZ"), &combo));
    EXPECT_EQ(combo.count(), 0);
}

TEST_P(AnswersTest, BandAndModeOfASpotFrequency)
{
    // The frequency is text in kHz, and blanks around it are allowed. The 20M rows step through
    // the mode ranges: 14070 is still CW, 14080 is RTTY and 14112 is SSB.
    struct
    {
        const char *khz, *band, *mode;
    } cases[] = {
        {"14025", "20M", "CW"}, {"14070", "20M", "CW"},   {"14200", "20M", "SSB"}, {"14112", "20M", "SSB"},
        {"14080", "20M", "RTTY"}, {" 7010.5 ", "40M", "CW"},
    };
    for (const auto &c : cases) {
        QString mode, band;
        EXPECT_TRUE(Dm->BandModFromFreq(QLatin1String(c.khz), mode, band)) << c.khz;
        EXPECT_EQ(band, QLatin1String(c.band)) << c.khz;
        EXPECT_EQ(mode, QLatin1String(c.mode)) << c.khz;
    }
    for (const char *bad : {"abc", "", "14,025", "99999999", "inf", "-14025"}) {
        // Refused input, such as a decimal comma, an infinite or negative value or one outside the
        // bands, must leave the caller's values alone; the presets show any write.
        QString mode = QStringLiteral("m"), band = QStringLiteral("b");
        EXPECT_FALSE(Dm->BandModFromFreq(QLatin1String(bad), mode, band)) << bad;
        EXPECT_EQ(mode, QStringLiteral("m"));
        EXPECT_EQ(band, QStringLiteral("b"));
    }
}

// A random log and random questions: every answer equals a count by hand.
TEST_P(AnswersTest, AnswersMatchABruteForceCountOverAGeneratedLog)
{
    // The seed is fixed and the standard defines the generator's sequence, so a failure repeats
    // with the same log and questions.
    std::mt19937 rng(20261201);
    const QStringList calls = {QStringLiteral("DL1ABC"), QStringLiteral("K1XYZ"), QStringLiteral("OK2QQ"),
                               QStringLiteral("JA1AA"), QStringLiteral("G4AAA"), QStringLiteral("F5BB"),
                               QStringLiteral("VK2CC"), QStringLiteral("DL2DD")};
    // Matched to the calls by position. 230 stands twice, for DL1ABC and DL2DD, so entity answers
    // have to count over both calls.
    const int adifs[] = {230, 291, 503, 339, 223, 227, 150, 230};
    const QStringList bands = {QStringLiteral("20M"), QStringLiteral("40M"), QStringLiteral("15M"), QStringLiteral("80M")};
    const QStringList modes = {QStringLiteral("CW"), QStringLiteral("SSB"), QStringLiteral("FT8")};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Sixty days and quarter hours leave few distinct moments, so questions also hit the exact
    // time of a QSO and test the strict comparison.
    auto date = [&] { return QDate(2024, 1, 1).addDays(pick(60)).toString(QStringLiteral("yyyy-MM-dd")); };
    auto time = [&] { return QStringLiteral("%1:%2").arg(pick(24), 2, 10, QLatin1Char('0')).arg(pick(4) * 15, 2, 10, QLatin1Char('0')); };
    QList<TQso> log;
    for (int i = 0; i < 1500; ++i) {
        const int c = pick(calls.size());
        const int conf = pick(6);
        // Braces evaluate the members from left to right, so the random draws keep a fixed order;
        // a function call would not promise that. One QSO in six gets each kind of confirmation,
        // and half get none.
        log << TQso{date(), time(), calls[c], bands[pick(bands.size())], modes[pick(modes.size())], adifs[c],
                    conf == 0 ? QStringLiteral("Q") : QString(), conf == 1 ? QStringLiteral("L") : QString(),
                    conf == 2 ? QStringLiteral("E") : QString()};
    }
    AddQsos(log);

    for (int i = 0; i < 300; ++i) {
        const int c = pick(calls.size() + 1); // one call more: never worked
        const QString call = c < calls.size() ? calls[c] : QStringLiteral("ZZ9ZZ");
        // The extra call has entity 0, whose expected status is 0 although no QSO in the log has
        // it.
        const quint16 adif = c < calls.size() ? adifs[c] : 0;
        const QString band = bands[pick(bands.size())], mode = modes[pick(modes.size())];
        const QString d = date(), t = time();
        bool later = false, entity = false, onBand = false, onBandMode = false, paper = false;
        QString newest;
        for (const TQso &q : log) {
            // Date and time have fixed widths, so comparing the joined text also compares the
            // moments in time.
            const QString moment = q.date + QLatin1Char(' ') + q.time;
            if (q.call == call && q.band == band && q.mode == mode) {
                later = later || moment > d + QLatin1Char(' ') + t;
                newest = std::max(newest, moment);
            }
            // The entity is matched by number and not by call, so QSOs with other calls count too.
            // Only paper cards confirm, as in the status test above.
            if (q.adif == adif) {
                entity = true;
                onBand = onBand || q.band == band;
                onBandMode = onBandMode || (q.band == band && q.mode == mode);
                paper = paper || (q.band == band && q.mode == mode && q.qsl_r == QLatin1String("Q"));
            }
        }
        // The first match decides, from best to worst: confirmed 0, QSL needed 4, new mode 3, new
        // band 2 and new entity 1. The numbers are written out so that the expected value does not
        // come from the tested class.
        const int status = adif == 0 ? 0 : paper ? 0 : onBandMode ? 4 : onBand ? 3 : entity ? 2 : 1;
        ASSERT_EQ(Dm->BandMapWorkedBefore(call, band, mode, d, t), later) << call.toStdString() << band.toStdString()
                                                                           << mode.toStdString() << d.toStdString() << t.toStdString();
        // For a combination never worked newest stays empty, which is also the answer expected
        // from the log.
        ASSERT_EQ(Dm->RbnWorkedInfo(call, band, mode), newest) << call.toStdString() << band.toStdString() << mode.toStdString();
        ASSERT_EQ(Dm->RbnDxccStatus(adif, band, mode), status) << adif << band.toStdString() << mode.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AnswersTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &i) {
                             // gtest allows only letters, digits and underscores in these names,
                             // hence "MariaDb" without any punctuation.
                             return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });
// Tests of a derived fixture form a suite of their own and would not run under the instantiation
// of the base.
INSTANTIATE_TEST_SUITE_P(Engines, ClubAnswersTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

// Spot threads ask while the GUI thread reloads the club settings: every
// answer stays right, nothing deadlocks (and ThreadSanitizer sees no race).
class AnswersThreadTest : public ClubAnswersTest
{
};

TEST_P(AnswersThreadTest, SpotThreadsAskWhileTheClubSettingsReload)
{
    // The threads ask about this data while only the club settings change, so the QSO answers have
    // one right value throughout.
    AddQso(QStringLiteral("2026-03-01"), QStringLiteral("10:00"), QStringLiteral("DL1ABC"), QStringLiteral("20M"),
           QStringLiteral("CW"), 230, QStringLiteral("Q"));
    AddQso(QStringLiteral("2026-03-02"), QStringLiteral("10:00"), QStringLiteral("DL1ABC"), QStringLiteral("40M"),
           QStringLiteral("CW"));
    DefineClub(1, QStringLiteral("AAA"), QString());
    DefineClub(2, QStringLiteral("BBB"), QString());
    AddMember(1, QStringLiteral("DL1ABC"), QStringLiteral("2000-01-01"), QStringLiteral("2030-12-31"));
    AddMember(2, QStringLiteral("DL1ABC"), QStringLiteral("2000-01-01"), QStringLiteral("2030-12-31"));
    Dm->LoadClubSettings();

    constexpr int cRounds = 150;
    // Counts the threads still working. Both lower it after their catch block, so an error also
    // ends the reload loop.
    std::atomic<int> running{2};
    std::atomic<int> wrong{0};
    std::atomic<int> errors{0};
    TdmData *dm = Dm.get();
    std::thread rbn([&] {
        // An exception that leaves a thread function ends the whole program, so it is counted here
        // and checked after the join.
        try {
            for (int i = 0; i < cRounds; ++i) {
                if (dm->RbnWorkedInfo(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"))
                    != QLatin1String("2026-03-01 10:00"))
                    ++wrong;
                if (dm->RbnDxccStatus(230, QStringLiteral("40M"), QStringLiteral("CW")) != TdmData::cSpotDxccQslNeeded)
                    ++wrong;
                // The club set is swapped whole: either both names or, while
                // a reload with club 2 removed is in, only the first.
                const QString clubs = dm->RbnLogCache->MemberInfo(QStringLiteral("DL1ABC"), QStringLiteral("2026-06-01"));
                if (clubs != QLatin1String("AAA, BBB") && clubs != QLatin1String("AAA"))
                    ++wrong;
                // Drops the cached club answers so that the next round has to ask again and meets
                // the reload, instead of repeating the first answer.
                dm->RbnLogCache->InvalidateMembers();
            }
        } catch (...) {
            ++errors;
        }
        --running;
    });
    // The second thread asks for one minute before the 40M QSO, so every answer has to be true.
    std::thread bandMap([&] {
        try {
            for (int i = 0; i < cRounds; ++i)
                if (!dm->BandMapWorkedBefore(QStringLiteral("DL1ABC"), QStringLiteral("40M"), QStringLiteral("CW"),
                                             QStringLiteral("2026-03-02"), QStringLiteral("09:59")))
                    ++wrong;
        } catch (...) {
            ++errors;
        }
        --running;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // This thread plays the GUI thread and reloads until both others have finished. Even rounds
    // remove the second club and odd ones restore it, so a reader may see either state but no
    // other.
    for (int i = 0; running.load() > 0; ++i) {
        ConfigIni->WriteString(QStringLiteral("Clubs"), QStringLiteral("Second"),
                               i % 2 ? QStringLiteral("BBB;Long") : QString());
        Dm->LoadClubSettings();
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the answers did not finish: deadlock";
            std::abort(); // the threads cannot be joined
        }
    }
    // Both threads use the fixture's objects and the local counters, so they have to end before
    // the counters are read and the test returns.
    rbn.join();
    bandMap.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(errors.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, AnswersThreadTest, ::testing::Values(cBackendSqlite),
                         [](const ::testing::TestParamInfo<int> &) { return std::string("Sqlite"); });

} // namespace
