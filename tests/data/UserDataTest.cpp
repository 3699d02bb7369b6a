// The user-data statements on a real open log (both engines): callsign
// notes, the long note, callsign alerts, QTH profiles with their captions
// and cache, and the stand-alone profile operations on their own
// connections.
#include "data/QthProfiles.h"
#include "platform/HavrikError.h"
#include "tests/data/OpenDataModule.h"

namespace {

// Rows are put in and read back with plain SQL on the fixture's connection, so the statements
// under test are checked against the tables themselves and not only against each other.
class UserDataTest : public TOpenDataModuleTest
{
protected:
    // The texts are quoted here, so they may contain apostrophes. They must not contain a percent
    // sign followed by a digit, because the visible flag is filled in after them. Remarks stay
    // empty.
    void AddProfile(int nr, const QString &locator, const QString &qth, const QString &rig, int visible = 1)
    {
        Exec(QStringLiteral("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) VALUES (%1, %2, %3, %4, '', %5)")
                 .arg(nr)
                 .arg(QuoteSqlString(locator), QuoteSqlString(qth), QuoteSqlString(rig))
                 .arg(visible));
    }
    // The profile number is stored as given and needs no row in profiles; a test below uses number
    // 3 without one.
    void AddQso(const QString &call, int profile)
    {
        Exec(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, adif, "
                            "profile) VALUES ('2026-01-01', '10:00', '10:00', %1, 14.025, '20M', 'CW', 230, %2)")
                 .arg(QuoteSqlString(call))
                 .arg(profile));
    }
    // Sorted by callsign, so the lists compare the same whatever order the rows are stored in.
    QStringList ProfilesOfQsos() { return Rows(QStringLiteral("SELECT callsign, profile FROM havrik_main ORDER BY callsign")); }
};

TEST_P(UserDataTest, CallsignNotesRoundTripQuotesAndABlankNoteDeletes)
{
    // The apostrophe in the call runs through each read, write and delete below, so a statement
    // that fails to quote it would break.
    const QString call = QStringLiteral("O'NEIL");
    EXPECT_EQ(UserData.GetCallsignNote(call), QString());
    EXPECT_FALSE(UserData.NoteExists(call));

    // Blanks only and nothing stored: nothing is written.
    UserData.SaveCallsignNote(call, QStringLiteral(" \t\r\n "));
    EXPECT_TRUE(Rows(QStringLiteral("SELECT callsign FROM notes")).isEmpty());

    const QString note = QStringLiteral("Bob's rig: 100 W; call at 10:00");
    // Blanks and line ends around a note are dropped before it is stored, while the quote, colons
    // and semicolon inside it must come back unchanged.
    UserData.SaveCallsignNote(call, QStringLiteral("  ") + note + QStringLiteral("\n"));
    EXPECT_EQ(UserData.GetCallsignNote(call), note);
    EXPECT_TRUE(UserData.NoteExists(call));
    UserData.SaveCallsignNote(call, QStringLiteral("It's changed"));
    // A single row shows that the second save replaced the first note instead of adding to it.
    EXPECT_EQ(Rows(QStringLiteral("SELECT callsign, longremarks FROM notes")),
              QStringList{QStringLiteral("O'NEIL|It's changed")});

    // A blank note deletes every row of the callsign, and only those.
    Exec(QStringLiteral("INSERT INTO notes (callsign, longremarks) VALUES ('O''NEIL', 'second row'), ('K1XYZ', 'keep')"));
    UserData.SaveCallsignNote(call, QStringLiteral("   "));
    EXPECT_EQ(Rows(QStringLiteral("SELECT callsign, longremarks FROM notes")), QStringList{QStringLiteral("K1XYZ|keep")});
    EXPECT_FALSE(UserData.NoteExists(call));

    // A NUL (pasted, or from a web answer) would end the statement early on
    // SQLite: it is left out and the rest is stored.
    UserData.SaveCallsignNote(call, QStringLiteral("before") + QChar(0) + QStringLiteral("after's"));
    EXPECT_EQ(UserData.GetCallsignNote(call), QStringLiteral("beforeafter's"));
    // Here the NUL comes first, where cutting the text at it would leave nothing at all.
    UserData.SaveCallsignNote(call, QString(QChar(0)) + QStringLiteral("x"));
    EXPECT_EQ(UserData.GetCallsignNote(call), QStringLiteral("x"));
    UserData.SaveCallsignNote(call, QStringLiteral("   "));
    // After all these reads, writes and deletes neither the query nor its transaction may remain
    // open.
    EXPECT_FALSE(UserData.qUserData->Active());
    EXPECT_FALSE(UserData.trUserData->Active());
}

TEST_P(UserDataTest, AllNotesSkipEmptyNotesAndDeleteByIdRemovesOneRow)
{
    // DL1ABC has two notes and K1XYZ an empty one, so four rows give a map of two callsigns.
    Exec(QStringLiteral("INSERT INTO notes (callsign, longremarks) VALUES ('DL1ABC', 'first'), ('K1XYZ', ''), "
                        "('DL1ABC', 'later'), ('OK2QQ', 'x')"));
    QMap<QString, QString> notes;
    UserData.GetAllNotes(notes);
    EXPECT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.value(QStringLiteral("OK2QQ")), QStringLiteral("x"));
    // The map holds one note per callsign. Which of the two rows wins is left open, so either text
    // passes.
    EXPECT_TRUE(notes.value(QStringLiteral("DL1ABC")) == QLatin1String("first")
                || notes.value(QStringLiteral("DL1ABC")) == QLatin1String("later"));
    EXPECT_FALSE(notes.contains(QStringLiteral("K1XYZ")));

    // The id is given by the database, so it is read back instead of assumed.
    const int id = Rows(QStringLiteral("SELECT id_notes FROM notes WHERE callsign = 'OK2QQ'")).value(0).toInt();
    UserData.DeleteNote(id);
    EXPECT_FALSE(UserData.NoteExists(QStringLiteral("OK2QQ")));
    // Both DL1ABC rows and the empty K1XYZ row remain of the four.
    EXPECT_EQ(Rows(QStringLiteral("SELECT callsign FROM notes")).size(), 3);
}

TEST_P(UserDataTest, LongNoteIsInsertedAsRowOneAndUpdatedThere)
{
    // The old text shows that reading a missing note clears the variable instead of leaving it as
    // it was.
    QString note = QStringLiteral("stale");
    bool isNew = false;
    UserData.GetLongNote(note, isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(note, QString());

    // The text holds quotes and a word shaped like a query parameter; both must be stored as plain
    // characters.
    const QString text = QStringLiteral("Don't forget: QSL's for 'DX' :note");
    // The flag from GetLongNote goes straight into the save: true inserts the row, false updates
    // it. It must be read again after the first save, or the second would try to insert once more.
    UserData.SaveLongNote(text, isNew);
    UserData.GetLongNote(note, isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(note, text);
    UserData.SaveLongNote(QStringLiteral("second"), isNew);
    UserData.SaveLongNote(QStringLiteral("third\nline"), false);
    // Three saves leave one row with id 1, holding the last text with its line break.
    EXPECT_EQ(Rows(QStringLiteral("SELECT id_long_note, note FROM long_note")), QStringList{QStringLiteral("1|third\nline")});
}

TEST_P(UserDataTest, CallAlertsAreFoundEditedByIdAndDeleted)
{
    // An id of 0 means that there is no such alert, so real ids have to be above it.
    EXPECT_EQ(UserData.CallAlertId(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW")), 0);
    UserData.AddCallAlert(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"));
    // An empty band is stored as such, and the alert is found again only by asking for the empty
    // band too.
    UserData.AddCallAlert(QStringLiteral("O'K1"), QString(), QStringLiteral("SSB"));
    const int first = UserData.CallAlertId(QStringLiteral("DL1ABC"), QStringLiteral("20M"), QStringLiteral("CW"));
    const int second = UserData.CallAlertId(QStringLiteral("O'K1"), QString(), QStringLiteral("SSB"));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    // Band and mode go to their own columns.
    EXPECT_EQ(UserData.CallAlertId(QStringLiteral("DL1ABC"), QStringLiteral("CW"), QStringLiteral("20M")), 0);

    // All three columns change under the same id, and the other alert keeps its values.
    UserData.EditCallAlert(first, QStringLiteral("DL2XX"), QStringLiteral("40M"), QStringLiteral("FT8"));
    EXPECT_EQ(Rows(QStringLiteral("SELECT callsign, band, mode FROM call_alert ORDER BY id")),
              (QStringList{QStringLiteral("DL2XX|40M|FT8"), QStringLiteral("O'K1||SSB")}));
    UserData.DeleteCallAlert(second);
    EXPECT_EQ(Rows(QStringLiteral("SELECT callsign FROM call_alert")), QStringList{QStringLiteral("DL2XX")});
}

TEST_P(UserDataTest, ProfileCaptionsListsAndLocator)
{
    // The blank after Hilltop is stored on purpose: the captions below must come without it.
    AddProfile(3, QStringLiteral("AB12"), QStringLiteral("Hilltop "), QStringLiteral("Rig A"));
    AddProfile(12, QStringLiteral("JN58TD"), QStringLiteral("Home"), QStringLiteral("IC-7300"), 0);
    // A caption is the number and a dash, then each chosen part followed by a semicolon. With
    // locator and rig chosen, profile 3 gives 3-AB12;Rig A; and with nothing chosen just 3-.
    struct
    {
        bool loc, qth, rig;
        const char *caption;
    } cases[] = {
        {true, true, true, "3-AB12;Hilltop;Rig A;"},
        {false, true, false, "3-Hilltop;"},
        {false, false, false, "3-"},
        {true, false, true, "3-AB12;Rig A;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UserData.GetProfileText(3, c.loc, c.qth, c.rig), QLatin1String(c.caption)) << c.caption;
    // A number without a profile gives an empty text, not a bare 7-.
    EXPECT_EQ(UserData.GetProfileText(7, true, true, true), QString());

    QStringList all, visible;
    // The first flag asks for hidden profiles as well, the next three choose the parts of the
    // caption as in GetProfileText.
    UserData.LoadProfiles(all, true, true, true, false);
    UserData.LoadProfiles(visible, false, true, true, false);
    // Profile 3 comes before 12, so the order is by number; sorted as text, 12 would be first.
    EXPECT_EQ(all, (QStringList{QStringLiteral("3-AB12;Hilltop;"), QStringLiteral("12-JN58TD;Home;")}));
    EXPECT_EQ(visible, QStringList{QStringLiteral("3-AB12;Hilltop;")});

    // Profile 12 is hidden, but its locator can still be looked up.
    EXPECT_EQ(UserData.GetProfileLocator(12), QStringLiteral("JN58TD"));
    EXPECT_EQ(UserData.GetProfileLocator(-1), QString());
}

TEST_P(UserDataTest, ProfileCacheHoldsEveryNumberUpToTheHighest)
{
    UserData.LoadProfileCache();
    EXPECT_TRUE(UserData.ProfileCache.isEmpty());
    // The higher number goes in first and with blanks around its texts, so neither the order of
    // the rows nor their blanks may show in the cache.
    AddProfile(4, QStringLiteral("JN58TD "), QStringLiteral(" Home"), QStringLiteral("Rig"));
    AddProfile(1, QStringLiteral("AB12"), QStringLiteral("Hill"), QString());
    UserData.LoadProfileCache();
    // The number is the index, so a highest number of 4 needs the five places 0 to 4, with 0, 2
    // and 3 left empty.
    EXPECT_EQ(UserData.ProfileCache.size(), 5);
    // Number, locator, QTH, rig and remarks are joined by bars. Empty fields keep their bar, so
    // the missing rig and remarks leave two at the end.
    EXPECT_EQ(UserData.GetCachedProfile(1), QStringLiteral("1|AB12|Hill||"));
    EXPECT_EQ(UserData.GetCachedProfile(4), QStringLiteral("4|JN58TD|Home|Rig|"));
    // Gaps inside the cache and numbers outside its range both give an empty text, so a caller
    // need not check the number first.
    for (int nr : {-1, 0, 2, 3, 5, 100})
        EXPECT_EQ(UserData.GetCachedProfile(nr), QString()) << nr;
    // Not refreshed by later changes until loaded again.
    AddProfile(9, QStringLiteral("KN00"), QString(), QString());
    EXPECT_EQ(UserData.GetCachedProfile(9), QString());
    UserData.ClearProfileCache();
    // The profile is still in the table; only the cache has been emptied.
    EXPECT_EQ(UserData.GetCachedProfile(1), QString());
}

TEST_P(UserDataTest, StandAloneProfileOperations)
{
    // The next number is one above the highest in use: 1 for an empty table, 3 once profile 2
    // exists.
    EXPECT_EQ(QthProfileNextNumber(), 1);
    QthProfileInsert(QStringLiteral("2"), QStringLiteral("JN58TD"), QStringLiteral("O'Hara's"), QStringLiteral("Rig"),
                     QStringLiteral("r"), 1);
    // Profile 0 stays in the table to the end and has to be unaffected by the operations on 2 and
    // 5.
    AddProfile(0, QStringLiteral("AA00"), QString(), QString());
    EXPECT_EQ(QthProfileNextNumber(), 3);
    EXPECT_TRUE(QthProfileExists(QStringLiteral("2")));
    EXPECT_FALSE(QthProfileExists(QStringLiteral("7")));
    EXPECT_FALSE(QthProfileExists(QStringLiteral("0"))); // stored, but 0

    AddQso(QStringLiteral("DL1ABC"), 2);
    AddQso(QStringLiteral("K1XYZ"), 2);
    // This QSO belongs to number 3 and serves as the control: it must keep its number when profile
    // 2 is renumbered.
    AddQso(QStringLiteral("OK2QQ"), 3);
    EXPECT_TRUE(QthProfileInUse(QStringLiteral("2")));
    EXPECT_FALSE(QthProfileInUse(QStringLiteral("4")));

    // Keeping the number changes the row only.
    QthProfileUpdate(QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("JO60"), QStringLiteral("Q"),
                     QStringLiteral("R"), QStringLiteral(""), 0);
    EXPECT_EQ(Rows(QStringLiteral("SELECT nr, locator, qth, rig, visible FROM profiles WHERE nr = 2")),
              QStringList{QStringLiteral("2|JO60|Q|R|0")});
    EXPECT_EQ(ProfilesOfQsos(),
              (QStringList{QStringLiteral("DL1ABC|2"), QStringLiteral("K1XYZ|2"), QStringLiteral("OK2QQ|3")}));

    // 2 -> 5 moves the QSOs of profile 2 along.
    QthProfileUpdate(QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("JO60"), QStringLiteral("Q"),
                     QStringLiteral("R"), QString(), 1);
    EXPECT_EQ(ProfilesOfQsos(),
              (QStringList{QStringLiteral("DL1ABC|5"), QStringLiteral("K1XYZ|5"), QStringLiteral("OK2QQ|3")}));
    EXPECT_FALSE(QthProfileExists(QStringLiteral("2")));

    QthProfileSetVisible(QStringLiteral("5"), false);
    EXPECT_EQ(Rows(QStringLiteral("SELECT visible FROM profiles WHERE nr = 5")), QStringList{QStringLiteral("0")});
    QthProfileDelete(QStringLiteral("5"));
    EXPECT_FALSE(QthProfileExists(QStringLiteral("5")));
    // Profile 0 is the one row left, so the delete took number 5 alone.
    EXPECT_EQ(Rows(QStringLiteral("SELECT nr FROM profiles")), QStringList{QStringLiteral("0")});
}

TEST_P(UserDataTest, AProfileNumberThatIsNoIntegerNeverReachesTheDatabase)
{
    // Two profiles, so that a delete or update reaching further than one row would show.
    AddProfile(1, QStringLiteral("AA00"), QString(), QString());
    AddProfile(2, QStringLiteral("BB00"), QString(), QString());
    // In the text of a statement the first of these would match each row. The last starts with a
    // valid number, so reading only the leading digits is not enough to accept it.
    for (const char *bad : {"1 or 1=1", "", "x", "2;"}) {
        EXPECT_THROW(QthProfileDelete(QLatin1String(bad)), EHavrikError) << bad;
        // The present number is valid here and only the new one is bad, so the new number has to
        // be checked as well.
        EXPECT_THROW(QthProfileUpdate(QStringLiteral("1"), QLatin1String(bad), QString(), QString(), QString(),
                                      QString(), 1),
                     EHavrikError)
            << bad;
    }
    // Neither row has changed, so the exception came before any of the work took effect.
    EXPECT_EQ(Rows(QStringLiteral("SELECT nr, locator FROM profiles ORDER BY nr")),
              (QStringList{QStringLiteral("1|AA00"), QStringLiteral("2|BB00")}));
}

HAVRIK_DATA_MODULE_ENGINES(UserDataTest);

// Statement texts that differ by engine or mode group.
TEST(UserDataTextTest, LimitOneOnlyOnMySqlAndFreqMemModeGroups)
{
    // The backend is a global that other tests read, so it is put back below. The checks in
    // between do not end the test when they fail, so that line is still reached.
    const int saved = DatabaseBackend;
    TdmSqlUserData texts;
    DatabaseBackend = cBackendMySql;
    EXPECT_EQ(texts.SqlDeleteProfile(), QStringLiteral("delete from profiles where nr = :profile_number limit 1"));
    EXPECT_EQ(texts.SqlSetProfileVisible(),
              QStringLiteral("update profiles set visible = :visible where nr = :profile_number limit 1"));
    // SQLite accepts a limit on delete and update only when built with that option, so its texts
    // go without one.
    DatabaseBackend = cBackendSqlite;
    EXPECT_EQ(texts.SqlDeleteProfile(), QStringLiteral("delete from profiles where nr = :profile_number"));
    EXPECT_EQ(texts.SqlSetProfileVisible(), QStringLiteral("update profiles set visible = :visible where nr = :profile_number"));
    DatabaseBackend = saved;

    // A mode from the voice or the data group selects the whole group: USB also lists the LSB, FM
    // and AM memories.
    const QString head = QStringLiteral("select id,freq,mode,bandwidth,info from freqmem");
    const QString voice = head + QStringLiteral(" where (mode = 'LSB') or (mode = 'USB') or (mode = 'FM') or (mode = 'AM') order by id");
    const QString data = head + QStringLiteral(" where (mode = 'RTTY') or (mode = 'PKTLSB') or (mode = 'PKTUSB') or "
                                               "(mode = 'PKTFM') or (mode = 'DATA') order by id");
    // No mode means no condition. A mode outside both groups is compared by itself, and so is usb,
    // because the groups are matched with regard to case. The mode becomes a literal in the
    // statement, so the apostrophe in C'W must be doubled.
    const struct
    {
        const char *mode;
        QString sql;
    } cases[] = {
        {"", head + QStringLiteral(" order by id")},
        {"USB", voice},
        {"AM", voice},
        {"PKTFM", data},
        {"DATA", data},
        {"usb", head + QStringLiteral(" where (mode = 'usb') order by id")},
        {"CW", head + QStringLiteral(" where (mode = 'CW') order by id")},
        {"C'W", head + QStringLiteral(" where (mode = 'C''W') order by id")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texts.SqlFreqMemByMode(QLatin1String(c.mode)), c.sql) << c.mode;
}

} // namespace
