// The DXCC statistics window on both engines: slots and marks per band and
// mode group, the counts that group modes differently, deleted entities,
// bands that are not enabled, the caption per type and the empty log.
#include "statistics/frmDXCCStat.h"
#include "tests/statistics/StatFixture.h"

#include <QPushButton>

namespace {

// Drives the DXCC window through its own widgets and compares what it shows, as text, with results
// counted by hand. A test saves QSOs, opens the window, and then reads the two tables and the
// eight labels back. After changing the log or a setting with the window open, it goes through
// Refresh before reading again. Most expected numbers rest on the one log that CraftedLog saves,
// so a QSO added or changed there shifts the values in several tests. The cell format is also
// checked alone, without a window.
class TDxccStatTest : public TStatTest
{
protected:
    // K: phone paper on 20M, CWR unconfirmed on 20M (digital slot, counted
    // as CW), CWQ by LoTW on 40M (CW slot, counted as digital), FT8 on 2M.
    // DL: CW by eQSL on 20M. JA: phone paper only on 6M, a band that is not
    // enabled: it keeps its row and counts in the labels, not in the bands.
    void CraftedLog()
    {
        // Fields not named come from the fixture; by the expected rows such a QSO belongs to K and
        // lies on 20M. Values are SQL literals, so strings bring their own quotes and numbers have
        // none.
        Qso({{S("band"), S("'20M'")}, {S("mode"), S("'SSB'")}, {S("qsl_r"), S("'Q'")}});
        Qso({{S("band"), S("'20M'")}, {S("mode"), S("'CWR'")}});
        Qso({{S("band"), S("'40M'")}, {S("mode"), S("'CWQ'")}, {S("lotw_qslr"), S("'L'")}});
        Qso({{S("band"), S("'2M'")}, {S("mode"), S("'FT8'")}});
        Qso({{S("callsign"), S("'DL1ABC'")}, {S("adif"), S("230")}, {S("mode"), S("'CW'")},
             {S("eqsl_qsl_rcvd"), S("'E'")}});
        Qso({{S("callsign"), S("'JA1AA'")}, {S("adif"), S("339")}, {S("band"), S("'6M'")}, {S("mode"), S("'SSB'")},
             {S("qsl_r"), S("'Q'")}});
    }

    void Open()
    {
        Window = std::make_unique<TfrmDXCCStat>();
        Window->show();
    }
    void Refresh(int type)
    {
        // Qt emits no change signal when the chosen index is already current. The click is
        // therefore what asks for a rebuild when the type stays the same, as with Refresh(6) twice
        // in a row.
        Child<QComboBox>(Window.get(), "cmbCfmType")->setCurrentIndex(type);
        Child<QPushButton>(Window.get(), "btnRefresh")->click();
    }
    // Row 0 is the header, so the entities start at index 1.
    QStringList Grid() { return GridRows(Child<QTableWidget>(Window.get(), "grdDXCCStat")); }
    QStringList Summary() { return GridRows(Child<QTableWidget>(Window.get(), "grdStatSum")); }
    // Worked and confirmed alternate: phone at 0 and 1, CW at 2 and 3, digital at 4 and 5, mixed
    // at 6 and 7. Tests pick labels by these positions.
    QStringList Labels()
    {
        QStringList texts;
        for (const char *name : {"lblFoneWKD", "lblFoneCmf", "lblCWWKD", "lblCWCmf", "lblDIGIWKD", "lblDIGICmf",
                                 "lblWkdMix", "lblCfmMix"})
            texts << Child<QLabel>(Window.get(), name)->text();
        return texts;
    }

    void TearDown() override
    {
        // Left to the destructor, the window would outlive the base TearDown, because gtest
        // destroys a fixture only after TearDown has run.
        Window.reset();
        TStatTest::TearDown();
    }

    std::unique_ptr<TfrmDXCCStat> Window;
};

TEST_P(TDxccStatTest, SlotsMarksAndCountsOfTheModeGroups)
{
    CraftedLog();
    Open();
    EXPECT_EQ(Window->windowTitle(), S("DXCC statistics - paper, eQSL and LoTW"));
    // A cell holds three slots of two characters: phone, CW, digital. K on 14 has Q for the paper
    // SSB QSO, two blanks for CW and X for the unconfirmed CWR. JA has blank cells because 6M has
    // no column.
    EXPECT_EQ(Grid(), (QStringList{S("DXCC|Country|7|14|144"),
                                   S("DL|Fed. Rep. of Germany|      |  E   |      "),
                                   S("JA|Japan|      |      |      "),
                                   S("K|United States|  L   |Q   X |    X ")}));
    // The last column adds up the bands, so an entity counts once per band: 1 + 2 + 1 = 4. CW on
    // 14 is 2, from the CWR of K and the CW of DL, and DIGI on 7 is 1, from the CWQ of K.
    EXPECT_EQ(Summary(), (QStringList{S("|7|14|144|Total"),
                                      S("DXCC|1|2|1|4"),
                                      S("DXCC CFM|1|2|0|3"),
                                      S("||||"),
                                      S("DXCC PHONE|0|1|0|1"),
                                      S("DXCC CFM PHONE|0|1|0|1"),
                                      S("DXCC CW|0|2|0|2"),
                                      S("DXCC CFM CW|0|1|0|1"),
                                      S("DXCC DIGI|1|0|1|2"),
                                      S("DXCC CFM DIGI|1|0|0|1")}));
    // The labels count an entity once however many bands it has. Phone is K and JA, so 2 although
    // the PHONE row has 1; mixed is K, DL and JA, so 3.
    EXPECT_EQ(Labels(), (QStringList{S("WKD: 2"), S("CFM: 2"), S("WKD: 2"), S("CFM: 1"), S("WKD: 1"), S("CFM: 1"),
                                     S("WKD: 3"), S("CFM: 3")}));

    // Paper only: the LoTW and eQSL marks turn into worked.
    Refresh(0);
    EXPECT_EQ(Window->windowTitle(), S("DXCC statistics - confirmed only"));
    EXPECT_EQ(Grid().value(1), S("DL|Fed. Rep. of Germany|      |  X   |      "));
    EXPECT_EQ(Grid().value(3), S("K|United States|  X   |Q   X |    X "));
    // K and JA have paper QSLs, DL has an eQSL alone, so the mixed count drops from 3 to 2.
    EXPECT_EQ(Labels().value(7), S("CFM: 2"));
    EXPECT_EQ(Get("DXCC", "LastStat"), S("0"));

    // Dots stand for the empty slots.
    Set("Fonts", "GridDotsInsteadSpaces", S("1"));
    Refresh(6);
    // The dot takes the place of the slot character and the blank after it stays, so a cell keeps
    // its six characters.
    EXPECT_EQ(Grid().mid(1), (QStringList{S("DL|Fed. Rep. of Germany|. . . |. E . |. . . "),
                                          S("JA|Japan|. . . |. . . |. . . "),
                                          S("K|United States|. L . |Q . X |. . X ")}));
}

TEST_P(TDxccStatTest, CaptionFollowsTheTypeAndTheTypeIsRemembered)
{
    // Indexed by the combo box entry, which is also the value of CfmType and of the stored
    // LastStat.
    const char *captions[] = {"DXCC statistics - confirmed only",     "DXCC statistics - LoTW and confirmed",
                              "DXCC statistics - LoTW only",          "DXCC statistics - confirmed and eQSL",
                              "DXCC statistics - LoTW and eQSL",      "DXCC statistics - eQSL only",
                              "DXCC statistics - paper, eQSL and LoTW"};
    Window = std::make_unique<TfrmDXCCStat>();
    EXPECT_EQ(Window->windowTitle(), S("DXCC Statistic"));
    // Stored after construction and before show, so the type found below must have been read on
    // showing.
    Set("DXCC", "LastStat", S("3"));
    Window->show();
    EXPECT_EQ(Window->CfmType, 3);
    EXPECT_EQ(Window->windowTitle(), S(captions[3]));
    for (int type = 0; type < 7; ++type) {
        Refresh(type);
        EXPECT_EQ(Window->windowTitle(), S(captions[type]));
        EXPECT_EQ(Window->CfmType, type);
        EXPECT_EQ(Get("DXCC", "LastStat"), QString::number(type));
    }
}

TEST_P(TDxccStatTest, DeletedEntitiesOnlyWithShowDeleted)
{
    CraftedLog();
    const QString prefix = S("VQ9/a*");
    Qso({{S("callsign"), S("'VQ9AA'")}, {S("adif"), S("8")}, {S("mode"), S("'SSB'")}, {S("qsl_r"), S("'Q'")}});
    Open();
    EXPECT_EQ(Grid().size(), 4);
    EXPECT_FALSE(Grid().join(QLatin1Char('\n')).contains(prefix));
    EXPECT_EQ(Summary().value(1), S("DXCC|1|2|1|4"));
    EXPECT_EQ(Labels(), (QStringList{S("WKD: 2"), S("CFM: 2"), S("WKD: 2"), S("CFM: 1"), S("WKD: 1"), S("CFM: 1"),
                                     S("WKD: 3"), S("CFM: 3")}));

    Set("Program", "ShowDeleted", S("1"));
    Refresh(6);
    EXPECT_EQ(Grid().size(), 5);
    // The bar ends the cell, so the match also shows that nothing follows the prefix in it.
    EXPECT_TRUE(Grid().join(QLatin1Char('\n')).contains(prefix + S("|")));
    // The added QSO is phone on 20M: column 14 goes from 2 to 3 and the total from 4 to 5. In the
    // labels only phone and mixed move, by one each.
    EXPECT_EQ(Summary().value(1), S("DXCC|1|3|1|5"));
    EXPECT_EQ(Summary().value(4), S("DXCC PHONE|0|2|0|2"));
    EXPECT_EQ(Labels(), (QStringList{S("WKD: 3"), S("CFM: 3"), S("WKD: 2"), S("CFM: 1"), S("WKD: 1"), S("CFM: 1"),
                                     S("WKD: 4"), S("CFM: 4")}));
}

TEST_P(TDxccStatTest, EmptyLogShowsZeros)
{
    Open();
    EXPECT_EQ(Grid(), QStringList{S("DXCC|Country|7|14|144")});
    const QStringList summary = Summary();
    // An ASSERT, because the indexing below would run past the end of a shorter table.
    ASSERT_EQ(summary.size(), 10);
    for (int row : {1, 2, 4, 5, 6, 7, 8, 9})
        EXPECT_TRUE(summary[row].endsWith(S("|0|0|0|0"))) << summary[row].toStdString();
    EXPECT_EQ(summary[3], S("||||"));
    for (const QString &label : Labels())
        EXPECT_TRUE(label == S("WKD: 0") || label == S("CFM: 0")) << label.toStdString();

    // A refresh rebuilds: QSOs saved meanwhile show, nothing is doubled.
    CraftedLog();
    Refresh(6);
    Refresh(6);
    EXPECT_EQ(Grid().size(), 4);
    // Band columns added again by a rebuild would show in this header but not in the row count.
    EXPECT_EQ(Summary().value(0), S("|7|14|144|Total"));
}

HAVRIK_DATA_MODULE_ENGINES(TDxccStatTest);

// CellText is static, so a plain TEST is enough. An empty slot becomes one space, and three empty
// slots give 3 x 2 = 6 spaces.
TEST(DxccCellTextTest, SlotsEachFollowedByASpace)
{
    EXPECT_EQ(TfrmDXCCStat::CellText(S("Q"), S(""), S("X")), S("Q   X "));
    EXPECT_EQ(TfrmDXCCStat::CellText(S("Q"), S("."), S(".")), S("Q . . "));
    EXPECT_EQ(TfrmDXCCStat::CellText(S(""), S(""), S("")), S("      "));
}

} // namespace
