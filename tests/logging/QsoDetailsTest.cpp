// The details window beside the QSO window on a real SQLite log.
#include "tests/logging/QsoWindowFixture.h"

#include "data/SqlCursor.h"
#include "logging/frmQSODetails.h"
#include "platform/ui/PlaceholderWindow.h"
#include "qsl/Club.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Feeds zones, IOTA references and club memberships to the details window and compares the
// coloured lines of its memo, the club numbers it keeps and the fields it fills in the QSO window.
// Settings and table rows are written first; club settings count only after LoadClubSettings, and
// a Set call then looks up the value and rebuilds the lines. The last test follows a club number
// through a save into the log and out of the window again.
QString S(const char *text) { return QString::fromUtf8(text); }

} // namespace

class TQsoDetailsTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        Details = frmQSODetails;
        ASSERT_NE(Details, nullptr);
        Details->show();
        RunEvents(50);
        // The tests read their results from the memo, so the window is shown and events are run
        // before it is looked for.
        ASSERT_NE(Details->Memo(), nullptr);
        // Frequency, mode and date describe the QSO being entered. Rows added by the tests are on
        // 20M, the band of 14.025, so they count as worked before on the same band.
        Details->Freq = S("14.025");
        Details->Mode = S("CW");
        Details->QsoDate = S("2026-12-24");
    }
    QStringList Lines() const
    {
        QStringList lines;
        TcolorMemo *memo = Details->Memo();
        // LastLineIndex is the index of the last line and not a count, hence the <=.
        for (int i = 0; i <= memo->LastLineIndex(); ++i) {
            QString text;
            TColor color = 0, back = 0;
            qint32 tag = 0;
            memo->ReadLine(text, color, back, tag, i);
            // Text and colour are joined into one string so that a single comparison covers both.
            // The colour is plain hex without leading zeros: 0x00FF00 reads "#ff00".
            lines << text + S(" #") + QString::number(color, 16);
        }
        return lines;
    }
    void DefineClub(int slot, const QString &name)
    {
        // One entry holds the short and the long name split by a semicolon, for example "DIG;DIG
        // long".
        ConfigIni->WriteString(S("Clubs"), ClubSlotKey(slot), name + S(";") + name + S(" long"));
    }
    void ClubSetting(int slot, const char *key, const QString &value)
    {
        ConfigIni->WriteString(ClubSlotKey(slot) + S("Club"), S(key), value);
    }
    void AddMember(int slot, const QString &nr, const QString &call)
    {
        // The membership runs from 2000 to 2099 and so covers the QSO date set in SetUp. The slot
        // number is filled in first and picks the table, club1 to club5 in the loops below.
        Exec(S("INSERT INTO club%1 (club_nr, clubcall, fromdate, todate) VALUES ('%2', '%3', '2000-01-01', "
               "'2099-12-31')")
                 .arg(slot)
                 .arg(nr, call));
    }
    QLineEdit *Edit(const char *name) { return Widget<QLineEdit>(name); }
    TfrmQSODetails *Details = nullptr;
};

TEST_F(TQsoDetailsTest, TheMenuEntryShowsTheRealWindowAndItsHooksAreSet)
{
    // Hidden first, so that being visible afterwards is the work of the menu entry.
    Details->hide();
    frmNewQSO->findChild<QAction *>(S("acDetails"))->trigger();
    RunEvents(50);
    EXPECT_TRUE(Details->isVisible());
    EXPECT_FALSE(IsPlaceholderWindow(Details));
    EXPECT_EQ(Details->windowTitle(), S("Details"));
    EXPECT_TRUE(TfrmNewQSO::QSODetailsClubNr && TfrmNewQSO::QSODetailsSetClub && TfrmNewQSO::QSODetailsZones
                && TfrmNewQSO::QSODetailsIOTA && TfrmNewQSO::ClearQSODetails);
    EXPECT_TRUE(Boxes.Calls().empty());
}

TEST_F(TQsoDetailsTest, ZoneAndIotaLinesCarryTheirSentencesAndColours)
{
    ConfigIni->WriteInteger(S("Zones"), S("NewWAZ"), 0x0000FF);
    ConfigIni->WriteInteger(S("Zones"), S("NewITU"), 0x00FF00);
    ConfigIni->WriteInteger(S("IOTA"), S("NewIOTA"), 0xFF0000);
    // Emptied first, so that the row added next is the only one EU-005 can be found in.
    Exec(S("DELETE FROM ") + CommonTableName(S("iota_list")));
    Exec(S("INSERT INTO ") + CommonTableName(S("iota_list"))
         + S(" (iota_nr, island_name, dxcc_ref, pref) VALUES ('EU-005','Great Britain','G','')"));
    Details->SetWAZ(S("14"));
    Details->SetITU(S("27"));
    Details->SetIOTA(S("EU-005"));
    // The IOTA reference takes two lines in the same colour, the sentence and the island's name.
    EXPECT_EQ(Lines(), (QStringList{S("New WAZ zone! #ff"), S("New ITU zone! #ff00"), S("New IOTA! #ff0000"),
                                    S("Great Britain #ff0000")}));

    // A zone worked on the band and confirmed by paper.
    Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, idcall, freq, band, mode, rst_s, rst_r, "
           "waz, itu, qsl_r, adif) VALUES ('2020-01-01', '10:00', '10:01', 'G3AAA', 'G3AAA', 14.025, '20M', 'CW', "
           "'599', '599', 14, 27, 'Q', 223)"));
    // The same zone is set once more, now that the log holds a confirmed QSO for it; the line must
    // be worked out afresh.
    Details->SetWAZ(S("14"));
    EXPECT_EQ(Lines().first(), S("WAZ zone already confirmed #80000008"));

    // Without the WAZ line the others keep their order.
    ConfigIni->WriteBool(S("Zones"), S("ShowWAZInfo"), false);
    Details->SetWAZ(S("14"));
    Details->SetITU(S("27"));
    EXPECT_EQ(Lines(), (QStringList{S("ITU zone already confirmed #80000008"), S("New IOTA! #ff0000"),
                                    S("Great Britain #ff0000")}));
}

TEST_F(TQsoDetailsTest, AMemberOfClubTwoGetsOneLineAndOnlyItsNumber)
{
    DefineClub(1, S("AGCW"));
    DefineClub(2, S("DIG"));
    // The placeholders take the short name, the call, the member number and the long name, which
    // gives "NEW DIG MEMBER DL1ABC #4711 (DIG long)".
    ClubSetting(2, "NewInfo", S("NEW %S MEMBER %C #%N (%L)"));
    dmData->LoadClubSettings();
    AddMember(2, S("4711"), S("DL1ABC"));
    // All five slots are asked, though only club 2 has this member; the others must add neither a
    // line nor a number.
    for (int nr = 1; nr <= 5; ++nr)
        Details->SetClub(nr, S("DL1ABC"));
    // No zones set: the two zone lines are empty.
    EXPECT_EQ(Lines(), (QStringList{S(" #80000008"), S(" #80000008"), S("NEW DIG MEMBER DL1ABC #4711 (DIG long) #ff")}));
    for (int nr = 1; nr <= 5; ++nr)
        EXPECT_EQ(Details->ClubNr(nr), nr == 2 ? S("4711") : QString()) << nr;
    EXPECT_EQ(TfrmNewQSO::QSODetailsClubNr(2), S("4711"));

    // Worked on this band before with the member's number: the band is no longer new.
    Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, idcall, freq, band, mode, rst_s, rst_r, "
           "club_nr2, adif) VALUES ('2020-01-01', '10:00', '10:01', 'DL1ABC', 'DL1ABC', 14.025, '20M', 'SSB', "
           "'59', '59', '4711', 230)"));
    ClubSetting(2, "NewInfo", S("New %s member! (%c #%n)"));
    dmData->LoadClubSettings();
    Details->SetClub(2, S("DL1ABC"));
    // The earlier QSO was SSB on 20M and the current one is CW on 20M, so only the mode is new.
    // The first two lines, for the zones, are skipped.
    EXPECT_EQ(Lines().mid(2), QStringList{S("New mode DIG member! (DL1ABC #4711) #ff00")});
}

TEST_F(TQsoDetailsTest, StoreTextGoesToTheNamedFieldAndAClubWithoutTextsOnlyStoresItsNumber)
{
    DefineClub(1, S("DOK"));
    ClubSetting(1, "StoreFields", S("remarks"));
    // With the short name DOK and member number 12 this text becomes "DOK-12", and StoreFields
    // sends it to the remarks.
    ClubSetting(1, "StoreText", S("%s-%N"));
    DefineClub(3, S("SILENT"));
    // An empty NewInfo keeps the membership from adding a line, while the number is still stored.
    ClubSetting(3, "NewInfo", QString());
    dmData->LoadClubSettings();
    AddMember(1, S("12"), S("DL1ABC"));
    AddMember(3, S("99"), S("DL1ABC"));
    Edit("edtRemQSO")->clear();
    Details->SetClub(1, S("DL1ABC"));
    EXPECT_EQ(Edit("edtRemQSO")->text(), S("DOK-12"));
    const QStringList before = Lines();
    const QString remarks = Edit("edtRemQSO")->text();
    Details->SetClub(3, S("DL1ABC"));
    EXPECT_EQ(Details->ClubNr3, S("99"));
    EXPECT_EQ(Lines(), before);
    EXPECT_EQ(Edit("edtRemQSO")->text(), remarks);
}

TEST_F(TQsoDetailsTest, HiddenOrInRemoteModeTheMemoStaysAndTheNextRefreshComputesWhatIsMissing)
{
    Details->SetITU(S("27"));
    const QStringList shown = Lines();
    Details->hide();
    Details->SetWAZ(S("14"));
    // While hidden the window keeps the zone it was given but works out no sentence for it.
    EXPECT_TRUE(Details->WazInfo.Text.isEmpty());
    EXPECT_EQ(Details->Waz, S("14"));

    Details->show(); // a new, empty memo
    RunEvents(50);
    EXPECT_TRUE(Lines().isEmpty());
    frmNewQSO->RemoteModeActive = true;
    Details->SetITU(S("27"));
    EXPECT_TRUE(Lines().isEmpty());
    frmNewQSO->RemoteModeActive = false;
    // Only ITU was set since the window came back, yet the refresh must also bring the WAZ line
    // for the zone kept while hidden.
    Details->Refresh();
    EXPECT_EQ(Lines().value(0), S("New WAZ zone! #80000008"));
    EXPECT_EQ(Details->WazInfo.Text, S("New WAZ zone!"));
    EXPECT_EQ(Lines().size(), 2) << shown.join(S("|")).toStdString();
}

TEST_F(TQsoDetailsTest, ASaveStoresTheClubNumbersFoundAndTheResetDropsThem)
{
    DefineClub(2, S("DIG"));
    dmData->LoadClubSettings();
    AddMember(2, S("4711"), S("DL1ABC"));
    Edit("edtCall")->setText(S("DL1ABC"));
    Edit("edtDate")->setText(S("2026-12-24"));
    Edit("edtStartTime")->setText(S("10:00"));
    Edit("edtEndTime")->setText(S("10:05"));
    Widget<QComboBox>("cmbFreq")->setEditText(S("14.025"));
    Widget<QComboBox>("cmbMode")->setEditText(S("CW"));
    Edit("edtHisRST")->setText(S("599"));
    Edit("edtMyRST")->setText(S("579"));
    Details->SetClub(2, S("DL1ABC"));
    frmNewQSO->btnSaveClick();
    // Joining a null with || gives null in SQLite, so coalesce keeps the row readable when slot 1
    // was stored as null. "|4711" means nothing in slot 1 and the number in slot 2.
    EXPECT_EQ(Rows(S("select coalesce(club_nr1, '') || '|' || club_nr2 from havrik_main where callsign = 'DL1ABC'")),
              QStringList{S("|4711")});
    // The number is gone once the save is done, so the next QSO cannot inherit the membership of
    // DL1ABC.
    EXPECT_EQ(Details->ClubNr2, QString());
}
