/*
 * Checks the satellite part of the QSO window in two layers. The static lookups of TdmSatellite
 * (letters, modes, short names, report periods and report names) run from tables of input and
 * expected text; those that start from a frequency get their band table through the global
 * dmUtils. The window tests drive the combos, the list files in the home folder and the status
 * report, with a local HTTP server in place of the real service. Reports run in the background, so
 * these tests first wait for the request at the server and then for the running count to fall to
 * zero.
 */
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "logging/SatStatusReportThread.h"
#include "logging/dmSatellite.h"
#include "tests/logging/QsoWindowFixture.h"
#include "tests/support/LocalHttpServer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QUrlQuery>

namespace {

// The band lookups of the default band plan, without a log.
class TSatBandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The functions under test are static and find the band table through the global dmUtils,
        // so the old pointer is kept and the fixture's own object takes its place.
        Saved = dmUtils;
        Utils.LoadBandTable();
        dmUtils = &Utils;
    }
    // Utils is a member and dies with the fixture, so the global has to point back to the old
    // object before that or it would dangle.
    void TearDown() override { dmUtils = Saved; }
    TdmUtils Utils;
    TdmUtils *Saved = nullptr;
};

// Each row is the uplink in MHz, the downlink in MHz and the expected mode. 435.0 up lies in 70CM
// (U) and 145.9 down in 2M (V), which gives "UV". One side without a letter empties the whole
// result, so no half mode such as "V" comes back.
TEST_F(TSatBandTest, SatModeIsUplinkThenDownlinkLetter)
{
    const struct {
        const char *tx, *rx, *mode;
    } cases[] = {
        {"435.0", "145.9", "UV"},    {"145.9", "29.4", "VA"},     {"21.2", "29.4", "HA"},
        {"1268.0", "435.5", "LU"},   {"2400.1", "10489.5", "SX"}, {"5668.0", "2401.0", "CS"},
        {"24048.0", "47088.0", "KR"}, {"14.2", "145.9", "" /* 20M has no letter */},
        {"145.9", "500.0", "" /* no band */}, {"", "145.9", ""}, {"145.9", "", ""}, {"abc", "145.9", ""},
    };
    // Qt treats a null QString as equal to an empty one, so the "" rows accept either.
    for (const auto &c : cases)
        EXPECT_EQ(TdmSatellite::GetSatMode(QString::fromLatin1(c.tx), QString::fromLatin1(c.rx)),
                  QString::fromLatin1(c.mode))
            << c.tx << " up, " << c.rx << " down";
    EXPECT_EQ(TdmSatellite::BandToSatLetter(QStringLiteral("435.0")), QStringLiteral("U"));
    // A valid amateur frequency whose band has no satellite letter gives an empty text, the same
    // as a frequency outside the bands.
    EXPECT_EQ(TdmSatellite::BandToSatLetter(QStringLiteral("7.05")), QString());
}

TEST(TSatellite, LetterOfEveryBand)
{
    // The match is exact and case sensitive: "70CM" gives U, while "70cm" gives nothing. 6M stands
    // for the bands that are known but carry no letter.
    const char *table[][2] = {{"15M", "H"}, {"10M", "A"},  {"2M", "V"},  {"70CM", "U"},   {"23CM", "L"},
                              {"13CM", "S"}, {"6CM", "C"}, {"3CM", "X"}, {"1.25CM", "K"}, {"6MM", "R"},
                              {"6M", ""},    {"70cm", ""}, {"", ""}};
    for (const auto &row : table)
        EXPECT_EQ(TdmSatellite::SatLetterOfBand(QString::fromLatin1(row[0])), QString::fromLatin1(row[1])) << row[0];
}

TEST(TSatellite, ShortNameIsTheTextBeforeTheFirstBar)
{
    EXPECT_EQ(TdmSatellite::GetSatShortName(QStringLiteral("AO-7|AMSAT-OSCAR 7")), QStringLiteral("AO-7"));
    EXPECT_EQ(TdmSatellite::GetSatShortName(QStringLiteral("A|B|C")), QStringLiteral("A"));
    // Without a bar the result is empty, not the whole text. A list line with no bar therefore has
    // no usable short name, and the report code below relies on that to send nothing.
    EXPECT_EQ(TdmSatellite::GetSatShortName(QStringLiteral("AO-7")), QString());
    EXPECT_EQ(TdmSatellite::GetPropShortName(QStringLiteral("SAT|Satellite")), QStringLiteral("SAT"));
    EXPECT_EQ(TdmSatellite::GetPropShortName(QString()), QString());
}

TEST(TSatellite, ReportPeriodIsTheQuarterOfTheHour)
{
    // The pairs sit on both sides of each border. Minute 15 still counts to period 0 and minute 16
    // opens period 1, so the first period has 16 minutes and the last, 46 to 59, has 14.
    const std::pair<int, const char *> cases[] = {{0, "0"},  {15, "0"}, {16, "1"}, {30, "1"},
                                                  {31, "2"}, {45, "2"}, {46, "3"}, {59, "3"}};
    for (const auto &[minute, period] : cases)
        EXPECT_EQ(TdmSatellite::SatPeriod(minute), QString::fromLatin1(period)) << minute;
}

TEST(TSatellite, ReportNameOfTheStatusForm)
{
    // The receive band comes before the transmit band here, the reverse of GetSatMode. AO-7 needs
    // the exact pair: 10M down with 2M up is "[A]_AO-7", but 10M down with 70CM up keeps the plain
    // name. PO-101 goes by the mode, and anything but PACKET in these rows ends as "[FM]". AO-92
    // and AO-95 get a suffix only when the downlink is 2M, chosen by the uplink.
    const char *cases[][5] = {
        // name, rx band, tx band, mode, identifier
        {"AO-7", "10M", "2M", "SSB", "[A]_AO-7"},
        {"AO-7", "2M", "70CM", "CW", "[B]_AO-7"},
        {"AO-7", "10M", "70CM", "SSB", "AO-7"},
        {"AO-7", "", "", "SSB", "AO-7"},
        {"PO-101", "70CM", "2M", "FM", "PO-101[FM]"},
        {"PO-101", "70CM", "2M", "PACKET", "PO-101[APRS]"},
        {"PO-101", "70CM", "2M", "SSB", "PO-101[FM]"},
        {"AO-92", "2M", "70CM", "FM", "AO-92_U/v"},
        {"AO-92", "2M", "23CM", "FM", "AO-92_L/v"},
        {"AO-92", "70CM", "2M", "FM", "AO-92"},
        {"AO-95", "2M", "70CM", "FM", "AO-95_U/v"},
        {"AO-95", "2M", "23CM", "FM", "AO-95_L/v"},
        {"QO-100", "3CM", "13CM", "SSB", "QO-100_NB"},
        {"SO-50", "70CM", "2M", "FM", "SO-50"},
        {"", "70CM", "2M", "FM", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TdmSatellite::SatReportName(QString::fromLatin1(c[0]), QString::fromLatin1(c[1]),
                                              QString::fromLatin1(c[2]), QString::fromLatin1(c[3])),
                  QString::fromLatin1(c[4]))
            << c[0] << " rx " << c[1] << " tx " << c[2] << " " << c[3];
}

class TSatelliteWindowTest : public TQsoWindowTest
{
protected:
    void WriteHomeFile(const QString &name, const QByteArray &content)
    {
        // HomeDir is joined without a separator, so it must already end with one. The file is
        // closed when the helper returns, so a load right after it sees the full content.
        QFile file(dmData->HomeDir + name);
        // A failed ASSERT leaves only this helper; the calling test would go on with the old file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    static QStringList Items(QComboBox *combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    void WaitForReports()
    {
        // Events are handled in slices of up to 10 ms so that work queued for this thread still
        // gets done while a report runs. After 30 seconds the loop gives up and the check below
        // fails instead of hanging. If nothing is running it returns at once, so it does not prove
        // that a report was ever started.
        QElapsedTimer clock;
        clock.start();
        while (TSatStatusReportThread::Running() > 0 && clock.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(TSatStatusReportThread::Running(), 0);
    }
};

TEST_F(TSatelliteWindowTest, CombosHoldTheShippedLists)
{
    ASSERT_NE(dmSatellite, nullptr);
    auto *satellites = Widget<QComboBox>("cmbSatellite");
    auto *propagation = Widget<QComboBox>("cmbPropagation");
    // The start-up copied both shipped files into the home folder.
    EXPECT_GT(dmSatellite->Satellites().size(), 50);
    // Item 0 is the empty choice, meaning no satellite, so entry n of the list sits at combo index
    // n + 1.
    EXPECT_EQ(satellites->count(), dmSatellite->Satellites().size() + 1);
    EXPECT_EQ(satellites->itemText(0), QString());
    EXPECT_EQ(satellites->currentIndex(), 0);
    EXPECT_TRUE(Items(satellites).contains(QStringLiteral("AO-7|AMSAT-OSCAR 7")));
    EXPECT_EQ(propagation->itemText(0), QString());
    EXPECT_EQ(propagation->currentIndex(), 0);
    EXPECT_TRUE(Items(propagation).contains(QStringLiteral("SAT|Satellite")));
    // Turns a stored short name back into the full list line; an unknown or empty name gives an
    // empty text.
    EXPECT_EQ(dmSatellite->GetPropModeLine(QStringLiteral("SAT")), QStringLiteral("SAT|Satellite"));
    EXPECT_EQ(dmSatellite->GetPropModeLine(QStringLiteral("XYZ")), QString());
    EXPECT_EQ(dmSatellite->GetPropModeLine(QString()), QString());
}

TEST_F(TSatelliteWindowTest, ListsFollowTheFilesAndTheSelectionTheShortName)
{
    auto *satellites = Widget<QComboBox>("cmbSatellite");
    // CR LF, a line without a bar, a name that is a prefix of another.
    WriteHomeFile(QStringLiteral("sat_name.tab"), "AO-92|Fox-1D\r\nAO-9|Nine\r\nno bar here\r\nQO-100|Es'hail-2\r\n");
    // Two steps in this order: the load reads the file into the list, and the fill copies the list
    // into the combos.
    dmSatellite->LoadSatellites();
    frmNewQSO->FillSatelliteLists();
    EXPECT_EQ(Items(satellites), (QStringList{QString(), QStringLiteral("AO-92|Fox-1D"), QStringLiteral("AO-9|Nine"),
                                              QStringLiteral("no bar here"), QStringLiteral("QO-100|Es'hail-2")}));
    EXPECT_EQ(satellites->currentIndex(), 0);

    // AO-92 stands before AO-9 and begins with the same text, so a search by prefix would stop at
    // index 1. Index 2 shows that the whole short name is compared.
    TdmSatellite::SetSatellite(satellites, QStringLiteral("AO-9"));
    EXPECT_EQ(satellites->currentIndex(), 2);
    TdmSatellite::SetSatellite(satellites, QStringLiteral("SO-50")); // not listed: stays
    EXPECT_EQ(satellites->currentIndex(), 2);
    TdmSatellite::SetSatellite(satellites, QStringLiteral("ao-92")); // exact only
    EXPECT_EQ(satellites->currentIndex(), 2);
    TdmSatellite::SetSatellite(satellites, QStringLiteral("QO-100"));
    EXPECT_EQ(satellites->currentIndex(), 4);
    // An empty name selects the empty item, unlike an unlisted name, which leaves the selection
    // alone.
    TdmSatellite::SetSatellite(satellites, QString());
    EXPECT_EQ(satellites->currentIndex(), 0);

    // Without the file only the empty item is left.
    ASSERT_TRUE(QFile::remove(dmData->HomeDir + QStringLiteral("sat_name.tab")));
    // Loading with the file gone also has to drop the entries read before, or the old satellites
    // would stay on offer.
    dmSatellite->LoadSatellites();
    frmNewQSO->FillSatelliteLists();
    EXPECT_EQ(Items(satellites), QStringList{QString()});
    EXPECT_TRUE(dmSatellite->Satellites().isEmpty());

    auto *propagation = Widget<QComboBox>("cmbPropagation");
    WriteHomeFile(QStringLiteral("prop_mode.tab"), "EME|Earth-Moon-Earth\nSAT|Satellite\n");
    dmSatellite->LoadPropModes();
    dmSatellite->SetListOfPropModes(propagation);
    TdmSatellite::SetPropMode(propagation, QStringLiteral("SAT"));
    EXPECT_EQ(propagation->currentText(), QStringLiteral("SAT|Satellite"));
}

TEST_F(TSatelliteWindowTest, ClearAllEmptiesThePage)
{
    auto *satellites = Widget<QComboBox>("cmbSatellite");
    auto *propagation = Widget<QComboBox>("cmbPropagation");
    auto *rxFreq = Widget<QLineEdit>("edtRXFreq");
    auto *pages = Widget<QTabWidget>("pgDetails");
    auto *clear = Widget<QPushButton>("btnClearSatellite");
    ASSERT_TRUE(satellites && propagation && rxFreq && pages && clear);
    EXPECT_EQ(clear->text(), QStringLiteral("Clear all"));
    const int tab = pages->indexOf(Widget<QWidget>("tabSatellite"));
    // Taken before anything is chosen, as the colour the tab must return to after the clearing.
    const QColor plain = pages->tabBar()->tabTextColor(tab);

    // A satellite brings the satellite propagation with it and marks the page.
    satellites->setCurrentIndex(satellites->findText(QStringLiteral("AO-7|AMSAT-OSCAR 7")));
    // The handler is called directly, so the test does not depend on which combo signal is
    // connected to it.
    frmNewQSO->cmbSatelliteChange();
    rxFreq->setText(QStringLiteral("29.450"));
    // These are ASSERTs because the checks after the click would also pass on a page that had
    // never been filled.
    ASSERT_EQ(propagation->currentText(), QStringLiteral("SAT|Satellite"));
    ASSERT_EQ(frmNewQSO->SatelliteName, QStringLiteral("AO-7"));
    ASSERT_EQ(frmNewQSO->PropMode, QStringLiteral("SAT"));
    ASSERT_EQ(pages->tabBar()->tabTextColor(tab), QColor(255, 0, 0));

    clear->click();
    EXPECT_EQ(satellites->currentIndex(), 0);
    EXPECT_EQ(propagation->currentIndex(), 0);
    EXPECT_EQ(rxFreq->text(), QString());
    EXPECT_EQ(frmNewQSO->SatelliteName, QString());
    EXPECT_EQ(frmNewQSO->PropMode, QString());
    EXPECT_EQ(pages->tabBar()->tabTextColor(tab), plain);
}

TEST_F(TSatelliteWindowTest, HeardReportGoesToTheStatusForm)
{
    TLocalHttpServer http([](const TLocalHttpServer::TRequest &) {
        return TLocalHttpServer::TResponse{200, {{"Content-Type", "text/html"}}, "Thank you"};
    });
    // The host ends with a slash here, and the request path checked below must still arrive with a
    // single one.
    ConfigIni->WriteString(QStringLiteral("NewQSO"), QStringLiteral("AMSATHost"), http.BaseUrl() + QStringLiteral("/"));

    // The transmit frequency comes first. 145.950 up is 2M and 29.450 down is 10M, which makes the
    // name "[A]_AO-7"; minute 16 makes the period 1.
    dmSatellite->SendSatStatusReport(QStringLiteral("2024-03-05"), QStringLiteral("07:16"),
                                     QStringLiteral("AO-7|AMSAT-OSCAR 7"), QStringLiteral("145.950"),
                                     QStringLiteral("29.450"), QStringLiteral("SSB"));
    ASSERT_TRUE(http.WaitForRequests(1, 20000));
    WaitForReports();
    const auto request = http.Requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/status/submit.php");
    const auto items = request.QueryItems().queryItems(QUrl::FullyDecoded);
    const QList<QPair<QString, QString>> expected = {
        {"SatSubmit", "yes"},   {"Confirm", "yes"}, {"SatName", "[A]_AO-7"}, {"SatYear", "2024"},
        {"SatMonth", "03"},     {"SatDay", "05"},   {"SatHour", "07"},       {"SatPeriod", "1"},
        {"SatCall", "OK1XYZ"}, {"SatReport", "Heard"}, {"SatGridSquare", "JO70FD"},
    };
    // Comparing the whole list also fixes the order of the items and rules out extra ones.
    EXPECT_EQ(items, expected);
    // The items above were decoded, so only the raw query can show that the brackets travelled
    // percent-encoded.
    EXPECT_TRUE(request.query.contains("SatName=%5BA%5D_AO-7"));

    // A name out of the user's file cannot add query items of its own.
    const QString url = dmSatellite->SatStatusReportUrl(QStringLiteral("2024-03-05"), QStringLiteral("07:50"),
                                                        QStringLiteral("X&SatCall=N0CALL#|odd"), QStringLiteral("145.9"),
                                                        QStringLiteral("435.3"), QStringLiteral("FM"));
    // The query is split while still encoded and decoded afterwards. Decoded first, the & inside
    // the name would cut it into two items.
    const QUrlQuery query(QUrl(url).query(QUrl::FullyEncoded));
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("SatName"), QUrl::FullyDecoded),
              QStringList{QStringLiteral("X&SatCall=N0CALL#")});
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("SatCall")), QStringList{QStringLiteral("OK1XYZ")});
    EXPECT_EQ(query.queryItemValue(QStringLiteral("SatPeriod")), QStringLiteral("3"));

    // Nothing is sent without a satellite or with a broken date.
    EXPECT_EQ(dmSatellite->SatStatusReportUrl(QStringLiteral("2024-03-05"), QStringLiteral("07:16"), QString(),
                                              QStringLiteral("145.9"), QStringLiteral("435.3"), QStringLiteral("FM")),
              QString());
    EXPECT_EQ(dmSatellite->SatStatusReportUrl(QStringLiteral("05.03.2024"), QStringLiteral("07:16"),
                                              QStringLiteral("SO-50|Saudi-OSCAR 50"), QStringLiteral("145.9"),
                                              QStringLiteral("435.3"), QStringLiteral("FM")),
              QString());
    // "no bar" has an empty short name, so no request may follow; the count of 1 below is the
    // report from the start of the test.
    dmSatellite->SendSatStatusReport(QStringLiteral("2024-03-05"), QStringLiteral("07:16"), QStringLiteral("no bar"),
                                     QStringLiteral("145.9"), QStringLiteral("435.3"), QStringLiteral("FM"));
    WaitForReports();
    EXPECT_EQ(http.Requests().size(), 1);
}

TEST_F(TSatelliteWindowTest, FailedReportIsIgnored)
{
    TLocalHttpServer http([](const TLocalHttpServer::TRequest &) {
        TLocalHttpServer::TResponse r;
        // The server records the request and then drops the connection, so the client has sent its
        // report but gets no answer.
        r.dropConnection = true;
        return r;
    });
    ConfigIni->WriteString(QStringLiteral("NewQSO"), QStringLiteral("AMSATHost"), http.BaseUrl());
    dmSatellite->SendSatStatusReport(QStringLiteral("2024-03-05"), QStringLiteral("07:16"),
                                     QStringLiteral("QO-100|Es'hail-2"), QStringLiteral("2400.2"),
                                     QStringLiteral("10489.7"), QStringLiteral("SSB"));
    ASSERT_TRUE(http.WaitForRequests(1, 20000));
    WaitForReports();
    EXPECT_TRUE(http.Requests().at(0).query.contains("SatName=QO-100_NB"));
    // The failure stays silent: no message box may interrupt the user over a lost report.
    EXPECT_TRUE(Boxes.Calls().empty());
}

} // namespace
