// The data module's reference lists on a real open log: LoTW and eQSL
// users, super check partial, QSL managers by date, ZIP-code counties, the
// default QSL-sent mark, the profile helpers, the old-QSO colours, and the
// LoTW/eQSL lists reloaded while another thread looks calls up.
#include "tests/data/OpenDataModule.h"

#include <QComboBox>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Feeds the data module's reference lists from small files, settings and table rows, then checks
// the look-ups against tables of cases. The file-based lists stay in memory until their loader
// runs again, so a test writes or removes the file first and then loads. ZIP-code rules and colour
// settings also need their load call after a change, while the QSL default and the profile texts
// follow a changed setting at once. The last test shares the LoTW and eQSL lists between two
// threads.
class RefListsTest : public TOpenDataModuleTest
{
protected:
    // Switches and numbers are written as text too, such as "1" or "255".
    void Set(const char *section, const char *key, const QString &value)
    {
        ConfigIni->WriteString(QLatin1String(section), QLatin1String(key), value);
    }
    // Goes past SaveQSO, with a fixed time and band. The two texts are filled in by one arg call,
    // so a percent sign in the first is not taken for the second's placeholder; adif and the mark
    // follow as %3 and %4.
    void AddQso(const QString &call, int adif, const QString &mode, const QString &qsl_s)
    {
        Exec(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, adif, "
                            "qsl_s) VALUES ('2026-01-01', '10:00', '10:00', %1, 14.025, '20M', %2, %3, %4)")
                 .arg(QuoteSqlString(call), QuoteSqlString(mode))
                 .arg(adif)
                 .arg(QuoteSqlString(qsl_s)));
    }
};

TEST_P(RefListsTest, LotwUsersFindTheBaseCallInTheSortedList)
{
    // Sorted; the long line is kept to its first 20 characters.
    WriteHomeFile(QStringLiteral("lotw1.txt"), "AA1A\r\nDL1ABC\nDL2XYZ\nK1ABC\nOK1ABCDEFGHIJKLMNOPQRSTU\nW1AW\n");
    Dm->LoadLoTWUsers();
    // Six lines give six entries: the final line break adds no empty one.
    EXPECT_EQ(Dm->LotwUsers.size(), 6u);
    // The look-up ignores case and reduces DL1ABC/P to DL1ABC. It needs a whole match, so DL1AB
    // fails. The call asked for is not cut like the entries: the 23-character one fails, while its
    // first 20 characters match.
    const struct
    {
        const char *call;
        bool uses;
    } cases[] = {
        {"DL1ABC", true},
        {"dl1abc", true},
        {"DL1ABC/P", true},
        {"W1AW/4", true},
        {"OK1ABCDEFGHIJKLMNOPQRST", false},
        {"OK1ABCDEFGHIJKLMNOPQ", true}, // the cut entry
        {"DL1AB", false},
        {"A1ZZ", false},
        {"0ABC", false}, // smaller than every entry: stops at the first
        {"ZZ9Z", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Dm->UsesLoTW(QLatin1String(c.call)), c.uses) << c.call;

    // An empty line ends every look-up at that point.
    WriteHomeFile(QStringLiteral("lotw1.txt"), "DL1ABC\n\nK1ABC\n");
    // K1ABC is in the file behind the empty line, so it must not be found.
    Dm->LoadLoTWUsers();
    EXPECT_TRUE(Dm->UsesLoTW(QStringLiteral("DL1ABC")));
    EXPECT_FALSE(Dm->UsesLoTW(QStringLiteral("K1ABC")));

    // A missing file empties this list on the next load, unlike the super check partial list,
    // which is kept.
    QFile::remove(Dm->HomeDir + QStringLiteral("lotw1.txt"));
    Dm->LoadLoTWUsers();
    EXPECT_TRUE(Dm->LotwUsers.empty());
    EXPECT_FALSE(Dm->UsesLoTW(QStringLiteral("DL1ABC")));
}

TEST_P(RefListsTest, EqslUsersAreTrimmedUpperCasedAndSearchedExactly)
{
    WriteHomeFile(QStringLiteral("eqsl.txt"), " k1abc \r\nDL1ABC\n\tdl1abc\nAA1A\n");
    Dm->LoadeQSLUsers();
    // Four lines give three entries: they are trimmed, put in upper case and sorted, and the two
    // spellings of DL1ABC become one.
    EXPECT_EQ(*Dm->EqslUsers, (QStringList{QStringLiteral("AA1A"), QStringLiteral("DL1ABC"), QStringLiteral("K1ABC")}));
    // The entries are in upper case but the call is compared as passed, so dl1abc fails here
    // although UsesLoTW accepts it. Callers have to pass upper case.
    const struct
    {
        const char *call;
        bool uses;
    } cases[] = {
        {"DL1ABC", true}, {"K1ABC", true}, {"AA1A", true}, {"dl1abc", false}, {"DL1AB", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Dm->UseseQSL(QLatin1String(c.call)), c.uses) << c.call;

    // With the file gone, a reload must forget the old users.
    QFile::remove(Dm->HomeDir + QStringLiteral("eqsl.txt"));
    Dm->LoadeQSLUsers();
    EXPECT_FALSE(Dm->UseseQSL(QStringLiteral("DL1ABC")));
}

TEST_P(RefListsTest, ScpCallsAreJoinedAfterALeadingBlank)
{
    WriteHomeFile(QStringLiteral("MASTER.SCP"), "# list\nDL1ABC\nK1XYZ\nDL2ABC\n");
    Dm->LoadSCPCalls();
    // The partial may stand anywhere in a call, and the hits come in file order with a blank
    // before each: ABC gives " DL1ABC DL2ABC". An empty partial gives nothing rather than the
    // whole list, and lower case finds nothing.
    const struct
    {
        const char *partial, *calls;
    } cases[] = {
        {"ABC", " DL1ABC DL2ABC"}, {"K1X", " K1XYZ"}, {"QQQ", ""}, {"", ""}, {"abc", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Dm->GetSCPCalls(QLatin1String(c.partial)), QLatin1String(c.calls)) << c.partial;
    // A missing file keeps the list that is there.
    QFile::remove(Dm->HomeDir + QStringLiteral("MASTER.SCP"));
    Dm->LoadSCPCalls();
    EXPECT_EQ(Dm->GetSCPCalls(QStringLiteral("K1X")), QStringLiteral(" K1XYZ"));
}

TEST_P(RefListsTest, QslManagerOfTheLatestEntryNotAfterTheDate)
{
    const QString table = CommonTableName(QStringLiteral("qslmgr"));
    // Emptied first, so that entries already in the table cannot answer for the ones below.
    Exec(QStringLiteral("DELETE FROM ") + table);
    Exec(QStringLiteral("INSERT INTO %1 (callsign, qsl_via, fromdate) VALUES ('DL1ABC', ' DL9AA ', '2010-01-01'), "
                        "('DL1ABC', 'DL8BB', '2020-01-01'), ('O''NEIL', 'EI1Q', '2000-01-01')")
             .arg(table));
    // An entry holds from its own date on. DL1ABC has one from 2010 and one from 2020: 2015 gives
    // DL9AA, trimmed of its blanks, 2021 gives DL8BB, and the day before the first gives none.
    // O'NEIL checks the quoting of the call.
    const struct
    {
        const char *call, *date;
        bool found;
        const char *via;
    } cases[] = {
        {"DL1ABC", "2015-06-01", true, "DL9AA"},
        {"DL1ABC", "2010-01-01", true, "DL9AA"},
        {"DL1ABC", "2021-03-04", true, "DL8BB"},
        {"DL1ABC", "2009-12-31", false, ""},
        {"O'NEIL", "2026-01-01", true, "EI1Q"},
        {"K1XYZ", "2026-01-01", false, ""},
        {"", "2026-01-01", false, "untouched"},
        {"DL1ABC", "", false, "untouched"},
    };
    for (const auto &c : cases) {
        // The preset tells two failures apart: a search without a hit clears via, while an empty
        // call or date returns before touching it.
        QString via = QStringLiteral("untouched");
        EXPECT_EQ(Dm->FindQSLManager(QLatin1String(c.call), QLatin1String(c.date), via), c.found)
            << c.call << " " << c.date;
        EXPECT_EQ(via, QLatin1String(c.via)) << c.call << " " << c.date;
    }
    // Checked after hits, misses and early returns alike: neither the query nor its transaction
    // may stay open.
    EXPECT_FALSE(Dm->qQSLMgr->Active());
    EXPECT_FALSE(Dm->trQSLMgr->Active());
}

TEST_P(RefListsTest, ZipCodeRulesGiveTheCountyOfTheirEntities)
{
    // The name ends at the semicolon, so this one is loaded as Postcodes.
    Set("ZipCode", "First", QStringLiteral("Postcodes;whatever"));
    Set("ZipCode", "FirstSaveTo", QStringLiteral("county"));
    // Position 0 takes the code from the start of the QTH; the second rule's 1 takes it from the
    // end, as in Hartford 06001.
    Set("ZipCode", "FirstPos", QStringLiteral("0"));
    Set("ZipCode", "FirstDXCC", QStringLiteral("DL;OE"));
    Set("ZipCode", "Second", QStringLiteral("Zip"));
    Set("ZipCode", "SecondSaveTo", QStringLiteral("state"));
    Set("ZipCode", "SecondPos", QStringLiteral("1"));
    Set("ZipCode", "SecondDXCC", QStringLiteral("K"));
    Set("ZipCode", "Third", QString()); // no name: never used
    Set("ZipCode", "ThirdSaveTo", QStringLiteral("award"));
    Set("ZipCode", "ThirdDXCC", QStringLiteral("DL"));
    // Has to come after the settings above, since the look-ups work with the loaded rules.
    Dm->LoadZipCodeSettings();
    EXPECT_EQ(Dm->ZipCodeRules.First.Name, QStringLiteral("Postcodes"));
    // Loading adds the closing separator, so the last entity in the list ends like the ones before
    // it.
    EXPECT_EQ(Dm->ZipCodeRules.First.DXCC, QStringLiteral("DL;OE;"));
    // Each rule reads its own table. The third table holds a matching code with the county
    // "wrong", so a look-up by the unnamed rule would show up.
    Exec(QStringLiteral("INSERT INTO zipcode1 (zip, county) VALUES ('12345', 'Kreis A'), ('O''1', 'Quote')"));
    Exec(QStringLiteral("INSERT INTO zipcode2 (zip, county) VALUES ('06001', 'CT')"));
    Exec(QStringLiteral("INSERT INTO zipcode3 (zip, county) VALUES ('12345', 'wrong')"));

    // A query with its own transaction on the same connection, passed in the cases marked
    // ownQuery; the others pass null. The transaction is declared first because the query refers
    // to it and must be destroyed before it.
    TSQLTransaction t;
    t.SetDatabase(Dm->MainCon);
    TSQLQuery own;
    own.SetDatabase(Dm->MainCon);
    own.SetTransaction(&t);
    // The code ends at a blank or a hyphen: 12345-678 Wien is looked up as 12345. If the entity
    // matches but the code is unknown, the county is empty and saveTo is still set; if the entity
    // does not match, saveTo is left alone. D is no match for DL.
    const struct
    {
        int rule;
        const char *qth, *dxcc;
        bool ownQuery;
        const char *county, *saveTo;
    } cases[] = {
        {1, "12345 Berlin", "DL", false, "Kreis A", "county"},
        {1, "12345-678 Wien", "OE", true, "Kreis A", "county"},
        {1, "O'1 Town", "DL", false, "Quote", "county"},
        {1, "99999 Berlin", "DL", false, "", "county"},
        {1, "12345 Berlin", "F", false, "", "untouched"},
        {1, "12345 Berlin", "D", false, "", "untouched"},
        {2, "Hartford 06001", "K", true, "CT", "state"},
        {2, "Hartford 06001", "DL", false, "", "untouched"},
        {3, "12345 Berlin", "DL", false, "", "untouched"},
    };
    for (const auto &c : cases) {
        QString saveTo = QStringLiteral("untouched");
        TSQLQuery *dataset = c.ownQuery ? &own : nullptr;
        const QString qth = QLatin1String(c.qth), dxcc = QLatin1String(c.dxcc);
        // The three look-ups take the same arguments, so one table of cases serves them all.
        const QString county = c.rule == 1   ? Dm->LookupZipCode1(qth, dxcc, saveTo, dataset)
                               : c.rule == 2 ? Dm->LookupZipCode2(qth, dxcc, saveTo, dataset)
                                             : Dm->LookupZipCode3(qth, dxcc, saveTo, dataset);
        EXPECT_EQ(county, QLatin1String(c.county)) << c.rule << " " << c.qth << " " << c.dxcc;
        EXPECT_EQ(saveTo, QLatin1String(c.saveTo)) << c.rule << " " << c.qth << " " << c.dxcc;
    }
}

TEST_P(RefListsTest, DefaultQslSentFollowsTheAutoSwitches)
{
    // Both QSOs are with entity 230, but just the CW one carries a sent mark. That difference
    // decides the cases below.
    AddQso(QStringLiteral("DL1ABC"), 230, QStringLiteral("CW"), QStringLiteral("B"));
    AddQso(QStringLiteral("DL2NEW"), 230, QStringLiteral("SSB"), QString());
    // The mark needs AutoQSLS on and a non-empty QSL_S. The entity switch then withholds it if a
    // QSL went to that entity in the same mode: 230 in CW gives nothing, 230 in SSB gives B. The
    // call switch does the same per call, and with both on either one is enough to withhold it.
    const struct
    {
        const char *autoQsls, *mark, *byEntity, *byCall;
        const char *call;
        quint16 adif;
        const char *mode, *result;
    } cases[] = {
        {"1", "B", "0", "0", "DL1ABC", 230, "CW", "B"}, // no rule: every QSO
        {"1", "B", "0", "0", "K1XYZ", 291, "FT8", "B"},
        {"0", "B", "0", "0", "K1XYZ", 291, "CW", ""},
        {"1", "", "0", "0", "K1XYZ", 291, "CW", ""},
        {"1", "B", "1", "0", "DL3ZZ", 230, "CW", ""},   // entity already sent in CW
        {"1", "B", "1", "0", "DL3ZZ", 230, "SSB", "B"}, // DL2NEW's QSO has no QSL sent
        {"1", "B", "1", "0", "K1XYZ", 291, "CW", "B"},
        {"1", "B", "0", "1", "DL3ZZ", 230, "CW", "B"}, // not to this call
        {"1", "B", "0", "1", "DL1ABC", 230, "CW", ""},
        {"1", "B", "1", "1", "DL3ZZ", 230, "CW", ""}, // the entity rule wins
    };
    for (const auto &c : cases) {
        Set("NewQSO", "AutoQSLS", QLatin1String(c.autoQsls));
        Set("NewQSO", "QSL_S", QLatin1String(c.mark));
        Set("NewQSO", "AutoDQSLS", QLatin1String(c.byEntity));
        Set("NewQSO", "AutoQQSLS", QLatin1String(c.byCall));
        EXPECT_EQ(Dm->GetDefaultQSLSent(QLatin1String(c.call), QLatin1String(c.mode), c.adif), QLatin1String(c.result))
            << c.call << " " << c.mode << " auto " << c.autoQsls << c.byEntity << c.byCall;
    }
}

TEST_P(RefListsTest, ProfileHelpersOfTheDataModule)
{
    // Profile 12 goes in before 3, and 3 is not visible, so the lists below show both the sorting
    // and the filter.
    Exec(QStringLiteral("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) VALUES "
                        "(12, 'JN58TD', 'Home', 'IC-7300', '', 1), (3, 'AB12', 'Hill', 'Rig A', '', 0)"));
    // The number is what stands before the first dash. Without a dash, with a non-number, or with
    // nothing before it as in "-5-", the result is -1.
    const struct
    {
        const char *caption;
        int nr;
    } numbers[] = {{"12-JN58TD;Home;", 12}, {"3-", 3}, {"", -1}, {"Home", -1}, {"x-1", -1}, {"-5-", -1}};
    for (const auto &c : numbers)
        EXPECT_EQ(Dm->GetNrFromProfile(QLatin1String(c.caption)), c.nr) << c.caption;

    QComboBox combo;
    combo.addItem(QStringLiteral("old"));
    // The old item is dropped, an empty one comes first, and profiles that are not visible are
    // included. The order is by number, 3 before 12, where a sort by text would turn them round.
    Dm->InsertProfiles(&combo, true); // default flags: locator and QTH
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), QString());
    EXPECT_EQ(combo.itemText(1), QStringLiteral("3-AB12;Hill;"));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("12-JN58TD;Home;"));
    // Leaves out the invisible profile 3 and shows the rig alone, so the empty item and profile 12
    // remain.
    Dm->FillProfileCombo(&combo, false, false, false, true);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("12-IC-7300;"));

    Set("Profiles", "RIG", QStringLiteral("1"));
    Set("Profiles", "Locator", QStringLiteral("0"));
    // The parts keep the order locator, QTH, rig, whichever are switched on. The locator is off
    // now, so QTH and rig are left.
    EXPECT_EQ(Dm->GetProfileText(12), QStringLiteral("12-Home;IC-7300;"));
    EXPECT_EQ(Dm->GetProfileText(0), QString());
    EXPECT_EQ(Dm->GetDefaultProfileText(), QString()); // "Selected" 0
    Set("Profiles", "Selected", QStringLiteral("3"));
    // The selected profile is used even though it is not visible.
    EXPECT_EQ(Dm->GetDefaultProfileText(), QStringLiteral("3-Hill;Rig A;"));
    // The caption does not contain the locator. Its leading number, 12, is enough to find it in
    // the table.
    EXPECT_EQ(Dm->GetProfileLocator(QStringLiteral("12-Home;IC-7300;")), QStringLiteral("JN58TD"));
    EXPECT_EQ(Dm->GetProfileLocator(QString()), QString());
}

TEST_P(RefListsTest, OldQsoColourDateFallsBackTo2050)
{
    Set("Program", "QSODiffColor", QStringLiteral("1"));
    Set("Program", "QSOColor", QStringLiteral("255"));
    // A month 13, another date format and an empty text all fall back to the last day of 2050
    // rather than to an invalid date.
    const struct
    {
        const char *text;
        QDate date;
    } cases[] = {
        {"2020-05-17", QDate(2020, 5, 17)},
        {"2020-13-01", QDate(2050, 12, 31)},
        {"17.05.2020", QDate(2050, 12, 31)},
        {"", QDate(2050, 12, 31)},
    };
    for (const auto &c : cases) {
        Set("Program", "QSOColorDate", QLatin1String(c.text));
        // The settings are read here and not at each use, so every case loads them again.
        Dm->LoadQSOColorSettings();
        EXPECT_TRUE(Dm->QsoDiffColor);
        EXPECT_EQ(Dm->QsoColor, 255);
        EXPECT_EQ(Dm->QsoColorDate, c.date.startOfDay()) << c.text;
    }
    Set("Program", "QSODiffColor", QStringLiteral("0"));
    // With the colour switched off the date becomes the moment of loading. That cannot be compared
    // exactly, so it is fenced between a time taken before and one taken after.
    const QDateTime before = QDateTime::currentDateTime();
    Dm->LoadQSOColorSettings();
    EXPECT_FALSE(Dm->QsoDiffColor);
    EXPECT_GE(Dm->QsoColorDate, before);
    EXPECT_LE(Dm->QsoColorDate, QDateTime::currentDateTime());
}

HAVRIK_DATA_MODULE_ENGINES(RefListsTest);

// One thread looks calls up while the GUI thread reloads both lists from
// alternating files: every answer is that of a whole list, nothing crashes
// (and ThreadSanitizer sees every access under the lists' locks).
class RefListsThreadTest : public RefListsTest
{
};

TEST_P(RefListsThreadTest, ListsReloadWhileAnotherThreadLooksCallsUp)
{
    // Both files hold DL1ABC; only the second holds K1NEW.
    QByteArray lotwA, lotwB, eqslA, eqslB;
    // 150 calls, DL100AA to DL249AA, the same in both files. They make the lists longer without
    // changing any answer the reader checks.
    for (int i = 0; i < 150; ++i) {
        const QByteArray call = "DL" + QByteArray::number(100 + i) + "AA\n";
        lotwA += call;
        lotwB += call;
    }
    lotwA += "DL1ABC\n";
    lotwB += "DL1ABC\nK1NEW\n";
    eqslA = "DL1ABC\nW1AW\n";
    eqslB = "DL1ABC\nK1NEW\nW1AW\n";
    // Called from the test's own thread alone, so the files are not rewritten while another load
    // reads them.
    auto load = [&](bool second) {
        WriteHomeFile(QStringLiteral("lotw1.txt"), second ? lotwB : lotwA);
        WriteHomeFile(QStringLiteral("eqsl.txt"), second ? eqslB : eqslA);
        Dm->LoadLoTWUsers();
        Dm->LoadeQSLUsers();
    };
    // Must come before the thread starts, or the first look-ups would meet an empty list and count
    // as wrong.
    load(false);

    constexpr int cLookups = 100000;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<int> errors{0};
    // A plain pointer is enough: the join below comes before the fixture gives up the data module.
    TdmData *dm = Dm.get();
    std::thread reader([&] {
        // An exception that leaves a thread's function ends the whole program, so it is counted
        // and reported after the join instead.
        try {
            for (int i = 0; i < cLookups; ++i) {
                // DL1ABC is in both files and ZZ9ZZ in neither, so these answers hold whichever
                // list is loaded. A wrong one means a half-filled list was seen.
                if (!dm->UsesLoTW(QStringLiteral("DL1ABC")) || dm->UsesLoTW(QStringLiteral("ZZ9ZZ")))
                    ++wrong;
                // The answer depends on which file is loaded, so it is not checked; the call just
                // adds a search for a name that comes and goes.
                dm->UsesLoTW(QStringLiteral("K1NEW/P"));
                // One eQSL look-up for 16 rounds, 6250 in total. W1AW is in both eQSL files.
                if (i % 16 == 0 && !dm->UseseQSL(QStringLiteral("W1AW")))
                    ++wrong;
            }
        } catch (...) {
            ++errors;
        }
        // Set after the catch, so the reload loop also ends when the reader failed early.
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int reloads = 0;
    // Reloads until the reader is done, so the overlap does not depend on the speed of the
    // machine. Even rounds load the first pair of files, odd rounds the second.
    for (; !done.load(); ++reloads) {
        load(reloads % 2 == 1);
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the look-ups did not finish";
            std::abort(); // the thread cannot be joined
        }
    }
    // The counters are read after the join, when the reader can no longer change them.
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(errors.load(), 0);
    // Without a reload beside the look-ups the other checks would prove nothing about sharing.
    EXPECT_GT(reloads, 0);
}

// Runs on one engine; the test body works with files and memory and issues no SQL of its own.
INSTANTIATE_TEST_SUITE_P(Engines, RefListsThreadTest, ::testing::Values(cBackendSqlite),
                         [](const ::testing::TestParamInfo<int> &) { return std::string("Sqlite"); });

} // namespace
