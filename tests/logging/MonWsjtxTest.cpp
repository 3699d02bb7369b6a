// The WSJT-X decode monitor: how decodes are taken apart, the cells and
// colours of its lines on a crafted SQLite log, what it sends to a fake
// WSJT-X on loopback UDP, alerts through a recording script, and its window.
#include "tests/logging/FakeWsjtx.h"
#include "tests/logging/QsoWindowFixture.h"

#include "core/MyIni.h"
#include "data/dmData.h"
#include "logging/frmMonWsjtx.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Needs no window, as the function is static. A call may begin with a digit, be in small letters
// or carry a part before or after a slash. FN42 and QX1 are refused because no letter follows the
// digit, and QX1/ABC although its two sides together would make up a call.
TEST(MonWsjtxPieces, CallsignTest)
{
    for (const char *call : {"QX1ABC", "QX1ABC/P", "DL/QX1ABC", "3QX0AB", "k1abc", "QX1A/7"})
        EXPECT_TRUE(TfrmMonWsjtx::IsCallsign(S(call))) << call;
    for (const char *word : {"RR73", "73", "-12", "R-12", "R+05", "FN42", "QX1", "DX", "NA", "", "QX1ABC+", "ABCDEF",
                             "123456", "12ABC", "QX1/ABC"})
        EXPECT_FALSE(TfrmMonWsjtx::IsCallsign(S(word))) << word;
}

TEST(MonWsjtxPieces, MessageCleaningAndModeCodes)
{
    // The first pair loses only its angle brackets. In the second the run of blanks starts at the
    // fifteenth character, so the text is cut there and one blank stays. In the third it starts at
    // the seventh and is left alone.
    const std::pair<const char *, const char *> messages[] = {
        {"<QX1ABC> QX2XYZ R-12", "QX1ABC QX2XYZ R-12"},
        {"CQ QX1ABC FN42    a1", "CQ QX1ABC FN42 "}, // the padding starts after position 11
        {"CQ QX1    FN42", "CQ QX1    FN42"},        // it starts before: not cut
        {"QX1ABC QX2XYZ", "QX1ABC QX2XYZ"},
    };
    for (const auto &[in, out] : messages)
        EXPECT_EQ(TfrmMonWsjtx::FilterMessage(S(in)), S(out)) << in;

    struct TCase
    {
        // The same code can mean different modes depending on the sending program: ":" is QRA64
        // from WSJT-X but FT4 from JTDX, and "+" is FT4 from the one and T10 from the other.
        const char *Code, *WsjtxMode, *OtherMode;
    };
    // A mode name passes through unchanged only in capitals: "ft8" gives an empty string. Nothing
    // is trimmed either, so "~ " is unknown although "~" is FT8.
    const TCase codes[] = {{"$", "JT4", "JT4"},    {"#", "JT65", "JT65"}, {"@", "JT9", "JT9"},
                           {"&", "MSK144", "MSK144"}, {":", "QRA64", "FT4"}, {"+", "FT4", "T10"},
                           {"~", "FT8", "FT8"},    {"`", "FST4", "FST4"}, {"*", "FT2", "FT2"},
                           {"FT4", "FT4", "FT4"},  {"FT8", "FT8", "FT8"}, {"ft8", "", ""},
                           {"~ ", "", ""},         {"", "", ""}};
    for (const TCase &c : codes) {
        EXPECT_EQ(TfrmMonWsjtx::ModeFromCode(S(c.Code), S("WSJT-X")), S(c.WsjtxMode)) << c.Code;
        EXPECT_EQ(TfrmMonWsjtx::ModeFromCode(S(c.Code), S("JTDX")), S(c.OtherMode)) << c.Code;
    }
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    const QByteArray bytes("\xAD\xBC\x00\x02\xff", 5);
    EXPECT_EQ(TfrmMonWsjtx::DatagramToHex(bytes), S("ADBC0002FF"));
    EXPECT_EQ(TfrmMonWsjtx::HexToDatagram(S("adBC0002Ff")), bytes);
    // The pairs are AD, BC and x0; the third is not hex, so two bytes remain and the valid digits
    // after it are ignored.
    EXPECT_EQ(TfrmMonWsjtx::HexToDatagram(S("ADBCx00002")), QByteArray("\xAD\xBC", 2)) << "stops at a non-hex pair";
}

// Feeds the monitor in two ways. Cq, Mine and Other call its message methods directly, for tests
// of cells and colours. StartWsjtx turns on the remote mode for a fake peer instead, whose
// datagrams take the whole way through the socket; Handled then waits until they are read and Got
// collects what came back. Cell, Line and Colour read the result from the grid and the colour
// table.
class TMonWsjtxTest : public TQsoWindowTest
{
protected:
    void BeforeStart() override
    {
        // Binding to port 0 lets the system choose a free one, so the test does not depend on a
        // fixed port being unused.
        ConfigIni->WriteString(S("wsjt"), S("port"), S("0"));
        ConfigIni->WriteInteger(S("wsjt"), S("freq"), 1);
        ConfigIni->WriteInteger(S("wsjt"), S("mode"), 1);
        // The colours depend on what is in the log, so each test starts without contacts and adds
        // the ones it needs through Qso.
        Exec(S("DELETE FROM havrik_main"));
    }
    void TearDown() override
    {
        // The hook is static and would otherwise stay set for later tests.
        TfrmNewQSO::WsjtBindRetryWait = nullptr;
        TQsoWindowTest::TearDown();
    }
    // The monitor shown on 20 m FT8, without the remote mode.
    void OpenMonitor()
    {
        frmNewQSO->acMonitorWsjtxExecute();
        ASSERT_NE(frmMonWsjtx, nullptr);
        ASSERT_TRUE(frmMonWsjtx->isVisible());
        // The pointers behind M() are null until this has run, so it must follow the creation of
        // the monitor.
        FindControls();
        // Decodes are judged against this band and mode: a contact logged on 20M in FT8 counts as
        // worked here, one on 40M as worked elsewhere.
        frmMonWsjtx->NewBandMode(S("20M"), S("FT8"));
    }
    // Each field bears the object name of its control, which is how FindControls fills it.
    struct TMonUi
    {
        QLineEdit *EditAlert = nullptr;
        QPushButton *btFtxtName = nullptr;
        QCheckBox *cbflw = nullptr;
        QCheckBox *chkDx = nullptr;
        QCheckBox *chkMap = nullptr;
        QCheckBox *chkStopTx = nullptr;
        QCheckBox *chkdB = nullptr;
        QCheckBox *chknoHistory = nullptr;
        QCheckBox *chknoTxt = nullptr;
        QLineEdit *edtFollow = nullptr;
        QLineEdit *edtFollowCall = nullptr;
        QLabel *lblInfo = nullptr;
        QWidget *pnlFollow = nullptr;
        QTableWidget *sgMonitor = nullptr;
        QPushButton *tbAlert = nullptr;
        QPushButton *tbFollow = nullptr;
        QPushButton *tbTCAlert = nullptr;
        QPushButton *tbmyAlrt = nullptr;
    } MonUi;
    TMonUi *M() { return &MonUi; }
    // Uses expectations that are not fatal, so one run names each missing control. The pointer of
    // a missing one stays null, and a test that uses it would crash afterwards.
    void FindControls()
    {
        MonUi.EditAlert = frmMonWsjtx->findChild<QLineEdit *>(S("EditAlert"));
        EXPECT_NE(MonUi.EditAlert, nullptr) << "EditAlert";
        MonUi.btFtxtName = frmMonWsjtx->findChild<QPushButton *>(S("btFtxtName"));
        EXPECT_NE(MonUi.btFtxtName, nullptr) << "btFtxtName";
        MonUi.cbflw = frmMonWsjtx->findChild<QCheckBox *>(S("cbflw"));
        EXPECT_NE(MonUi.cbflw, nullptr) << "cbflw";
        MonUi.chkDx = frmMonWsjtx->findChild<QCheckBox *>(S("chkDx"));
        EXPECT_NE(MonUi.chkDx, nullptr) << "chkDx";
        MonUi.chkMap = frmMonWsjtx->findChild<QCheckBox *>(S("chkMap"));
        EXPECT_NE(MonUi.chkMap, nullptr) << "chkMap";
        MonUi.chkStopTx = frmMonWsjtx->findChild<QCheckBox *>(S("chkStopTx"));
        EXPECT_NE(MonUi.chkStopTx, nullptr) << "chkStopTx";
        MonUi.chkdB = frmMonWsjtx->findChild<QCheckBox *>(S("chkdB"));
        EXPECT_NE(MonUi.chkdB, nullptr) << "chkdB";
        MonUi.chknoHistory = frmMonWsjtx->findChild<QCheckBox *>(S("chknoHistory"));
        EXPECT_NE(MonUi.chknoHistory, nullptr) << "chknoHistory";
        MonUi.chknoTxt = frmMonWsjtx->findChild<QCheckBox *>(S("chknoTxt"));
        EXPECT_NE(MonUi.chknoTxt, nullptr) << "chknoTxt";
        MonUi.edtFollow = frmMonWsjtx->findChild<QLineEdit *>(S("edtFollow"));
        EXPECT_NE(MonUi.edtFollow, nullptr) << "edtFollow";
        MonUi.edtFollowCall = frmMonWsjtx->findChild<QLineEdit *>(S("edtFollowCall"));
        EXPECT_NE(MonUi.edtFollowCall, nullptr) << "edtFollowCall";
        MonUi.lblInfo = frmMonWsjtx->findChild<QLabel *>(S("lblInfo"));
        EXPECT_NE(MonUi.lblInfo, nullptr) << "lblInfo";
        MonUi.pnlFollow = frmMonWsjtx->findChild<QWidget *>(S("pnlFollow"));
        EXPECT_NE(MonUi.pnlFollow, nullptr) << "pnlFollow";
        MonUi.sgMonitor = frmMonWsjtx->findChild<QTableWidget *>(S("sgMonitor"));
        EXPECT_NE(MonUi.sgMonitor, nullptr) << "sgMonitor";
        MonUi.tbAlert = frmMonWsjtx->findChild<QPushButton *>(S("tbAlert"));
        EXPECT_NE(MonUi.tbAlert, nullptr) << "tbAlert";
        MonUi.tbFollow = frmMonWsjtx->findChild<QPushButton *>(S("tbFollow"));
        EXPECT_NE(MonUi.tbFollow, nullptr) << "tbFollow";
        MonUi.tbTCAlert = frmMonWsjtx->findChild<QPushButton *>(S("tbTCAlert"));
        EXPECT_NE(MonUi.tbTCAlert, nullptr) << "tbTCAlert";
        MonUi.tbmyAlrt = frmMonWsjtx->findChild<QPushButton *>(S("tbmyAlrt"));
        EXPECT_NE(MonUi.tbmyAlrt, nullptr) << "tbmyAlrt";
    }
    QTableWidget *Grid() { return M()->sgMonitor; }
    // A cell without an item and a row that does not exist both give an empty string, so tests
    // check the row count before they rely on an empty cell.
    QString Cell(int row, int col)
    {
        const auto *item = Grid()->item(row, col);
        return item ? item->text() : QString();
    }
    // Cells 2 to 6 of a row, joined by "|".
    QString Line(int row)
    {
        QStringList cells;
        // Columns 0 and 1 are left out because their content depends on the layout, column 7
        // because it is checked by itself. "|K1ABC|FN|42|" reads: no mark, the call, the locator's
        // field, its square, and no country.
        for (int col = 2; col <= 6; ++col)
            cells << Cell(row, col);
        return cells.join(QLatin1Char('|'));
    }
    // Takes the column first, the other way round from Cell, because the colour table is indexed
    // that way.
    const TfrmMonWsjtx::TCellColour &Colour(int col, int row) { return frmMonWsjtx->CellColours[col][row]; }
    // The fixed 1234 and -12 are the audio frequency and the level, which appear as the first two
    // cells in no-history mode. Without a datagram the line has nothing that could be answered.
    void Cq(const char *message, const char *time = "183015", const QByteArray &datagram = {})
    {
        frmMonWsjtx->AddCQCallMessage(S(time), S("~"), S("20M"), S(message), datagram, 1234, -12);
    }
    void Mine(const char *message, const char *time = "183015")
    {
        frmMonWsjtx->AddMyCallMessage(S(time), S("~"), S("20M"), S(message), {}, 1234, -12);
    }
    // Uses 800 and -5, different from the two helpers above, so the follow line and the map's
    // level cell can be told from theirs.
    void Other(const char *message, const char *time = "183015", const QByteArray &datagram = {})
    {
        frmMonWsjtx->AddOtherMessage(S(time), S(message), datagram, 800, -5);
    }
    void Qso(const char *call, const char *band, const char *mode, const char *loc, int adif = 0)
    {
        // The three confirmation columns are empty, so a logged country counts as worked but
        // unconfirmed. The frequency is the same for every row, and the band column is what makes
        // a 40M contact one on another band. The four strings are put in by one call and the
        // number then takes the remaining placeholder.
        Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, band, mode, loc, adif, qsl_r, "
               "lotw_qslr, eqsl_qsl_rcvd) VALUES ('2026-01-10', '10:00', '10:01', '%1', 14.074, '%2', '%3', '%4', %5, "
               "'', '', '')")
                 .arg(S(call), S(band), S(mode), S(loc))
                 .arg(adif));
    }
    void StartWsjtx(TFakeWsjtx &peer)
    {
        // Without a bound socket the peer could neither send nor receive, and later waits would
        // only run into their time limits.
        ASSERT_TRUE(peer.Bound);
        QuietStdout([] { frmNewQSO->EnableRemoteMode(1); });
        ASSERT_NE(frmNewQSO->WsjtSocket, nullptr);
    }
    bool Until(const std::function<bool()> &condition, int ms = 10000) { return WsjtPollUntil(condition, ms); }
    // A heartbeat after the messages: once it is read, they were too.
    bool Handled(TFakeWsjtx &peer)
    {
        auto *label = Widget<QLabel>("lblCall");
        // Cleared first, since the text left by an earlier heartbeat would otherwise end the wait
        // at once.
        label->setText(QString());
        peer.Send(0);
        return Until([&] { return label->text() == S("Wsjt-x remote #0"); });
    }
    // What the peer got, once it got at least count datagrams (or the wait ended).
    QList<QByteArray> Got(TFakeWsjtx &peer, int count)
    {
        QList<QByteArray> got;
        // Whether the count was reached is left to the caller, who compares the returned list.
        [[maybe_unused]] const bool reached = QTest::qWaitFor(
            [&] {
                got << peer.Received();
                return got.size() >= count;
            },
            count ? 5000 : 300);
        // Takes in what arrived since the last look, so surplus datagrams show up and break a
        // comparison with an exact list.
        got << peer.Received();
        return got;
    }
};

// Each case feeds one message into an emptied list and compares the single line that results, or
// makes sure that there is none.
TEST_F(TMonWsjtxTest, SampleDecodesInTheCqLayout)
{
    OpenMonitor();
    // Read from the monitor itself, so the expectation does not repeat a colour value. A case that
    // names no colour expects 0.
    const quint32 warn = frmMonWsjtx->extCqCall;
    struct TCase
    {
        const char *What;
        std::function<void()> Feed;
        const char *Cells; // cells 2 to 6; "" for no line
        quint32 CountryColour = 0;
    };
    // The own station is OK1XYZ in Europe, so "CQ DX" from DL1ABC is called to other continents
    // and gets the warning colour, while K1ABC may be answered. The country is padded to sixteen
    // characters; with a CQ word behind it the name is cut to nine, as in "United St". "=" marks a
    // line addressed to the own call. For "OK1XYZ RR73" the call cell holds LOG, whose prefix
    // belongs to Argentina.
    const TCase cases[] = {
        {"directed CQ of another continent", [&] { Cq("CQ DX K1ABC FN42"); }, "|K1ABC|FN|42|"},
        {"directed CQ of my continent", [&] { Cq("CQ DX DL1ABC JO62"); },
         "|DL1ABC|JO|62|Fed. Rep.       CQ:DX", warn},
        {"extension before the call", [&] { Cq("CQ POTA K1ABC FN42"); }, "|K1ABC|FN|42|United St       CQ:POTA", warn},
        {"DX behind the call", [&] { Cq("CQ K1ABC DX"); }, "|K1ABC|||"},
        {"no locator", [&] { Cq("CQ JA1ABC"); }, "|JA1ABC|||Japan           "},
        {"hashed call", [&] { Cq("CQ <JA1ABC> PM95"); }, "|JA1ABC|PM|95|Japan           "},
        {"CQ alone", [&] { Cq("CQ"); }, ""},
        {"five words", [&] { Cq("CQ DX K1ABC FN42 X"); }, ""},
        {"no callsign", [&] { Cq("CQ DX FN42"); }, ""},
        {"own call, report", [&] { Mine("OK1XYZ K1ABC -12"); }, "=|K1ABC|||United States   "},
        {"own call, locator", [&] { Mine("OK1XYZ JA1ABC PM95"); }, "=|JA1ABC|PM|95|Japan           "},
        {"Fox acknowledgement", [&] { Mine("OK1XYZ RR73"); }, "=|LOG|||Argentina       "},
        {"other stations are not listed", [&] { Other("DL2XYZ K1ABC RR73"); }, ""},
    };
    for (const TCase &c : cases) {
        frmMonWsjtx->ClearSgMonitor();
        c.Feed();
        // An empty string in the table means that the message must leave the list empty. There is
        // then no row 0 to read.
        if (!*c.Cells) {
            EXPECT_EQ(Grid()->rowCount(), 0) << c.What;
            continue;
        }
        ASSERT_EQ(Grid()->rowCount(), 1) << c.What;
        EXPECT_EQ(Line(0), S(c.Cells)) << c.What;
        EXPECT_EQ(Colour(6, 0).Text, c.CountryColour) << c.What;
        EXPECT_EQ(Cell(0, 0), S("183015")) << c.What;
        EXPECT_EQ(Cell(0, 1), S("~")) << c.What;
    }
    // "*QSO": no locator text, the square's colour that of a first call.
    frmMonWsjtx->ClearSgMonitor();
    Mine("OK1XYZ K1ABC -12");
    EXPECT_EQ(Colour(5, 0).Text, frmMonWsjtx->wkdnever);

    // "Dx" drops the own continent's CQs.
    frmMonWsjtx->ClearSgMonitor();
    // With both calls sent, one row must remain: DL1ABC is on the own continent and is dropped,
    // K1ABC stays.
    M()->chkDx->setChecked(true);
    Cq("CQ DL1ABC JO62");
    Cq("CQ K1ABC FN42");
    ASSERT_EQ(Grid()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 3), S("K1ABC"));
}

TEST_F(TMonWsjtxTest, SampleDecodesInTheMapLayout)
{
    OpenMonitor();
    // Turning the map on also turns on no-history mode, which is why a new decode time empties the
    // grid further down.
    M()->chkMap->setChecked(true);
    EXPECT_EQ(frmMonWsjtx->windowTitle(), S("Wsjt-x map"));
    EXPECT_TRUE(M()->chknoHistory->isChecked());
    Other("DL2XYZ K1ABC RR73");
    Other("DL2XYZ JA1ABC PM95");
    Other("DL2XYZ K1ABC 73");
    Cq("CQ NA JA1ABC PM95");
    ASSERT_EQ(Grid()->rowCount(), 4);
    // "(" stands before a station that is working another. The last cell is ")" when a locator
    // came with the message and "*" when none did. K1ABC is listed twice, so a repeated station
    // gets a new row. The CQ line has neither sign.
    EXPECT_EQ(Line(0), S("(|K1ABC|||*"));
    EXPECT_EQ(Line(1), S("(|JA1ABC|PM|95|)"));
    EXPECT_EQ(Line(2), S("(|K1ABC|||*"));
    EXPECT_EQ(Line(3), S("|JA1ABC|PM|95|"));
    EXPECT_EQ(Cell(3, 7), S(">NA")) << "directed CQ word, no DXCC status";
    EXPECT_EQ(Colour(7, 3).Text, frmMonWsjtx->extCqCall);
    EXPECT_EQ(Cell(0, 0), S("183015"));
    // The level given by Other; the map shows it where the CQ layout with history shows the mode
    // sign.
    EXPECT_EQ(Cell(0, 1), S("-5"));
    // A new decode time starts a new map.
    Other("DL2XYZ K1ABC RR73", "183030");
    // The four lines of 183015 are gone and only the new one is left.
    EXPECT_EQ(Grid()->rowCount(), 1);
    // The map never holds more rows than the colour table.
    char call[8] = "K1AAA";
    // Sixty different calls, K1AAA to K1ACH, share one decode time, so only the row limit can keep
    // the grid small. The table of colours is indexed by row, and a row beyond its end would be
    // read outside it.
    for (int i = 0; i < 60; ++i) {
        call[3] = char('A' + i / 26);
        call[4] = char('A' + i % 26);
        Other(QByteArray("DL2XYZ ").append(call).append(" -07").constData(), "183045");
        ASSERT_LT(Grid()->rowCount(), TfrmMonWsjtx::cColourRows);
    }
    // The grid stays at 47 rows once it is full, although thirteen more decodes came in.
    EXPECT_EQ(Grid()->rowCount(), 47);
}

TEST_F(TMonWsjtxTest, ColoursFollowTheCraftedLog)
{
    // The log must be filled before decodes arrive. K1ABC is on the monitor's band and mode,
    // DL1ABC in the same mode on another band, and W1NEW and JA1ABC are in no row.
    Qso("K1ABC", "20M", "FT8", "FN42", 291);
    Qso("DL1ABC", "40M", "FT8", "JO62", 230);
    ConfigIni->WriteInteger(S("xplanet"), S("ShowFrom"), 2);
    OpenMonitor();
    const TfrmMonWsjtx &m = *frmMonWsjtx;
    Cq("CQ K1ABC FN42");  // worked on band and mode
    Cq("CQ W1NEW FN43");  // never; new square in a field worked on band and mode
    Cq("CQ DL1ABC JO62"); // on another band
    Cq("CQ JA1ABC PM95"); // a new country
    ASSERT_EQ(Grid()->rowCount(), 4);
    // Small letters mark what was worked on this band and mode, and they apply to the call and the
    // field separately.
    EXPECT_EQ(Cell(0, 3), S("k1abc"));
    EXPECT_EQ(Colour(3, 0).Text, m.wkdhere);
    EXPECT_FALSE(Colour(3, 0).Bold);
    EXPECT_EQ(Cell(0, 4), S("fn"));
    EXPECT_EQ(Colour(5, 0).Text, m.wkdhere);

    EXPECT_EQ(Cell(1, 3), S("W1NEW"));
    EXPECT_EQ(Colour(3, 1).Text, m.wkdnever);
    EXPECT_TRUE(Colour(3, 1).Bold);
    // The field and the square are judged apart: FN is known from K1ABC, but 43 is new. The one
    // locator therefore has two colours and only its second half is bold.
    EXPECT_EQ(Cell(1, 4), S("fn"));
    EXPECT_EQ(Colour(4, 1).Text, m.wkdhere);
    EXPECT_EQ(Cell(1, 5), S("43"));
    EXPECT_EQ(Colour(5, 1).Text, m.wkdnever);
    EXPECT_TRUE(Colour(5, 1).Bold);

    // Worked, but on 40M: the letters stay capital and only the colour tells it from a new
    // station.
    EXPECT_EQ(Cell(2, 3), S("DL1ABC"));
    EXPECT_EQ(Colour(3, 2).Text, m.wkdany);
    EXPECT_EQ(Cell(2, 4), S("JO"));
    EXPECT_EQ(Colour(4, 2).Text, m.wkdany);

    // DXCC status by its first letter: worked but unconfirmed, and new.
    EXPECT_EQ(Cell(0, 7), S("NA:QSL needed "));
    EXPECT_EQ(Colour(7, 0).Text, 0x808000u);
    EXPECT_TRUE(Cell(3, 7).startsWith(S("AS:New "))) << Cell(3, 7).toStdString();
    EXPECT_EQ(Colour(7, 3).Text, m.wkdnever);

    // Every line with a locator marks its station for xplanet.
    QFile marker(dmData->HomeDir + S("xplanet/marker"));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    const QString markers = QString::fromUtf8(marker.readAll());
    for (const char *call : {"K1ABC", "W1NEW", "DL1ABC", "JA1ABC"})
        EXPECT_TRUE(markers.contains(S(call))) << call;
    // FN42 spans 42 to 43 degrees north and 70 to 72 degrees west, so the marker lies near the
    // middle of the square.
    EXPECT_TRUE(markers.contains(S("42.48 -71.04 \"K1ABC\""))) << markers.toStdString();
}

TEST_F(TMonWsjtxTest, HistoryDropsTheOldestRowAndNoHistoryFades)
{
    // Only the first call of the series is in the log, so its colour differs from that of the next
    // one and shows whether the colours move with the rows.
    Qso("K1AAA", "20M", "FT8", "");
    OpenMonitor();
    char call[8] = "K1AAA";
    // Forty-eight calls, one more than the grid keeps. The last index, 47, gives B and V and so
    // K1ABV. The decode time changes halfway, which must not clear the list while history is kept.
    for (int i = 0; i < 48; ++i) {
        call[3] = char('A' + i / 26);
        call[4] = char('A' + i % 26);
        Cq(QByteArray("CQ ").append(call).constData(), i < 24 ? "183000" : "183015");
    }
    // Row 0 (the worked K1AAA) went; the never-worked K1AAB moved up with its colours.
    ASSERT_EQ(Grid()->rowCount(), 47);
    EXPECT_EQ(Cell(0, 3), S("K1AAB"));
    // Had only the texts moved up, this row would still carry the colour of the worked K1AAA.
    EXPECT_EQ(Colour(3, 0).Text, frmMonWsjtx->wkdnever);
    EXPECT_TRUE(Colour(3, 0).Bold);
    EXPECT_EQ(Cell(46, 3), S("K1ABV"));
    // Fading happens in no-history mode only.
    frmMonWsjtx->tmrCqPeriodTimer();
    EXPECT_EQ(Colour(3, 0).Text, frmMonWsjtx->wkdnever);

    M()->chknoHistory->setChecked(true);
    EXPECT_EQ(Grid()->rowCount(), 0);
    Cq("CQ K1ABC FN42", "183100");
    Cq("CQ W1NEW FN43", "183100");
    ASSERT_EQ(Grid()->rowCount(), 2);
    // Without history the first two cells are the frequency and the level, not the time and the
    // mode sign.
    EXPECT_EQ(Cell(0, 0), S("1234"));
    EXPECT_EQ(Cell(0, 1), S("-12"));
    EXPECT_TRUE(frmMonWsjtx->tmrCqPeriod->isActive());
    EXPECT_EQ(frmMonWsjtx->tmrCqPeriod->interval(), 10000);
    // Called directly to spare the wait of ten seconds. It also stops the timer, so the lines fade
    // once per period.
    frmMonWsjtx->tmrCqPeriodTimer();
    EXPECT_FALSE(frmMonWsjtx->tmrCqPeriod->isActive());
    for (int col = 0; col < 8; ++col) {
        // All eight cells of the row turn grey and lose their bold type, whatever status they had.
        EXPECT_EQ(Colour(col, 1).Text, 0xC0C0C0u) << col;
        EXPECT_FALSE(Colour(col, 1).Bold) << col;
    }
    Cq("CQ JA1ABC PM95", "183115");
    ASSERT_EQ(Grid()->rowCount(), 1) << "a new decode time clears the list";
    EXPECT_EQ(Cell(0, 3), S("JA1ABC"));
}

TEST_F(TMonWsjtxTest, RequestsReachTheWsjtxPeerByteForByte)
{
    TFakeWsjtx peer;
    StartWsjtx(peer);
    // [Window] MonWsjtx defaults to true: the mode opened the monitor.
    ASSERT_NE(frmMonWsjtx, nullptr);
    EXPECT_TRUE(frmMonWsjtx->isVisible());
    FindControls();
    // Gives the monitor its band and mode before the first decode, which OpenMonitor does by hand
    // in the other tests.
    peer.Status(14074000, "FT8", "");
    peer.Send(peer.Decode("CQ K1ABC FN42"));
    // One decode with two messages around the semicolon. "OK1XYZ RR73" is for the own call and
    // becomes the LOG line; the half for DL1ABC is not listed, so two rows result in all.
    peer.Send(peer.Decode("OK1XYZ RR73; DL1ABC <K1FOX> -12"));
    // Datagrams are read asynchronously, so the rows may be counted only after this.
    ASSERT_TRUE(Handled(peer));
    ASSERT_EQ(Grid()->rowCount(), 2);
    EXPECT_EQ(Cell(0, 3), S("K1ABC"));
    EXPECT_EQ(Cell(1, 3), S("LOG"));
    // Discards what the peer has got so far, so the next comparison sees the reply alone.
    peer.Received();

    // A double-click answers the decode and fills the QSO window.
    Grid()->setCurrentCell(0, 3);
    QuietStdout([] { frmMonWsjtx->sgMonitorDblClick(); });
    // A reply of type 4 repeats the fields of the decode it answers: time, level, time offset,
    // frequency, mode sign and text. They must match what Decode puts in for K1ABC.
    const QByteArray reply = peer.Message(4, [](QDataStream &out) {
        out << QTime(18, 30, 15) << qint32(-12) << 0.2 << quint32(1234) << QByteArray("~") << QByteArray("CQ K1ABC FN42");
    });
    EXPECT_EQ(Got(peer, 1), QList<QByteArray>{reply});
    EXPECT_EQ(Widget<QLineEdit>("edtCall")->text(), S("K1ABC"));
    EXPECT_EQ(frmMonWsjtx->DoubleClickedCall, S("K1ABC"));
    // A half of a split message has no datagram: nothing goes out.
    Grid()->setCurrentCell(1, 3);
    QuietStdout([] { frmMonWsjtx->sgMonitorDblClick(); });
    EXPECT_TRUE(Got(peer, 0).isEmpty());

    // Print-back: highlight requests in the status colours.
    frmMonWsjtx->wkdnever = 0xFF0000;
    M()->chknoTxt->setChecked(true);
    EXPECT_TRUE(M()->lblInfo->isVisibleTo(frmMonWsjtx));
    EXPECT_FALSE(M()->sgMonitor->isVisibleTo(frmMonWsjtx));
    peer.Send(peer.Decode("CQ W1NEW", QTime(18, 30, 30)));
    ASSERT_TRUE(Handled(peer));
    // Type 13 carries the call, the background, the text colour and a flag. W1NEW is in no log
    // row, so it gets the never-worked colour set above.
    const QByteArray highlight = peer.Message(13, [](QDataStream &out) {
        out << QByteArray("W1NEW") << QColor(255, 255, 255) << QColor(0, 0, 255) << true;
    });
    EXPECT_EQ(Got(peer, 1), QList<QByteArray>{highlight});
    M()->chknoTxt->setChecked(false);

    // Name73: the free text with Send 00; a long name hides the button.
    Widget<QLineEdit>("edtName")->setText(S("Ann"));
    peer.Send(peer.Decode("CQ JA1ABC PM95", QTime(18, 30, 45)));
    ASSERT_TRUE(Handled(peer));
    EXPECT_TRUE(M()->btFtxtName->isVisibleTo(frmMonWsjtx));
    // Empties the peer's list before the click, so that the free text is the only datagram
    // compared.
    peer.Received();
    M()->btFtxtName->click();
    // Type 9 with the name in capitals. The false flag puts the text into WSJT-X without sending
    // it.
    const QByteArray freeText =
        peer.Message(9, [](QDataStream &out) { out << QByteArray("TU ANN 73") << false; });
    EXPECT_EQ(Got(peer, 1), QList<QByteArray>{freeText});
    // Ten letters would make "TU ANNABELLEA 73" sixteen characters long, while an FT8 free text
    // holds thirteen.
    Widget<QLineEdit>("edtName")->setText(S("Annabellea"));
    M()->btFtxtName->click();
    EXPECT_FALSE(M()->btFtxtName->isVisibleTo(frmMonWsjtx));
    EXPECT_TRUE(Got(peer, 0).isEmpty());

    // "sTx": Halt Tx once when the called station answers another.
    M()->chkStopTx->setChecked(true);
    Widget<QLineEdit>("edtName")->clear();
    // The newest decode, JA1ABC, is in the last row. The double-click makes it the station whose
    // answers are watched.
    Grid()->setCurrentCell(Grid()->rowCount() - 1, 3);
    QuietStdout([] { frmMonWsjtx->sgMonitorDblClick(); });
    ASSERT_EQ(frmMonWsjtx->DoubleClickedCall, S("JA1ABC"));
    peer.Received();
    // JA1ABC answers DL2XYZ twice. The first decode stops the transmission and forgets the called
    // station, so the second finds nothing to stop.
    peer.Send(peer.Decode("DL2XYZ JA1ABC R-05", QTime(18, 31, 0)));
    peer.Send(peer.Decode("DL2XYZ JA1ABC RR73", QTime(18, 31, 15)));
    ASSERT_TRUE(Handled(peer));
    const QByteArray halt = peer.Message(8, [](QDataStream &out) { out << false; });
    const QList<QByteArray> got = Got(peer, 1);
    EXPECT_EQ(got.count(halt), 1);
    // The count above proves one halt; the size proves that nothing else went out with it.
    EXPECT_EQ(got.size(), 1);
    EXPECT_TRUE(frmMonWsjtx->DoubleClickedCall.isEmpty());

    // Stopping the mode frees the monitor.
    frmNewQSO->DisableRemoteMode();
    // The controls stored behind M() went with the monitor and must not be used from here on.
    EXPECT_EQ(frmMonWsjtx, nullptr);
}

TEST_F(TMonWsjtxTest, AlertsRunTheScriptOncePerPeriodWithTheLineAsItIs)
{
    const QString dir = dmData->HomeDir + S("voice_keyer");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString record = dir + S("/record.txt");
    QFile script(dir + S("/voice_alert.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("printf '%s|%s\\n' \"$1\" \"$2\" >> '%1'\n").arg(record).toUtf8());
    script.close();
    OpenMonitor();
    // Switches from text to call matching, which also puts the patterns in capitals.
    M()->tbTCAlert->setChecked(true);
    M()->EditAlert->setText(S("qx1*, *ABC, QX2XYZ"));
    M()->tbAlert->setChecked(true);
    EXPECT_EQ(frmMonWsjtx->AlertText, S("QX1*, *ABC, QX2XYZ"));
    // "QX1*" asks for the start and "*ABC" for the end of a call, so ABC1QX does not match. A
    // pattern without a star still matches when a part before or after a slash is added, as in
    // QX2XYZ/P and DL/QX2XYZ.
    const std::pair<const char *, bool> calls[] = {{"QX1ZZ", true},   {"QX9ABC", true},     {"QX9XYZ", false},
                                                   {"QX2XYZ/P", true}, {"ABC1QX", false},    {"QX3ABD", false},
                                                   {"DL/QX2XYZ", true}};
    int second = 0;
    for (const auto &[call, alert] : calls) {
        // Gives each call a decode time of its own, 183000 to 183006, so that the limit of one run
        // per period does not hold back a match.
        const QString time = QStringLiteral("1830%1").arg(second++, 2, 10, QLatin1Char('0'));
        Cq(QByteArray("CQ ").append(call).constData(), time.toLatin1().constData());
        // A decode that does not match has to clear the reason, or that of the call before would
        // remain.
        EXPECT_EQ(frmMonWsjtx->AlertReason, alert ? S("call") : QString()) << call;
    }
    // Four alerting periods, each run once; two more matches in one period add one run.
    Cq("CQ QX1AB", "183100");
    Cq("CQ QX1CD", "183100");
    // Reads the file anew on each call and gives an empty list while it does not exist, since the
    // script runs beside the test.
    const auto lines = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                              : QStringList();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() >= 5; }, 10000)) << lines().join(S("\n")).toStdString();
    // A sixth run would be an error but could come late, so it gets a moment to show.
    QTest::qWait(200);
    ASSERT_EQ(lines().size(), 5);
    EXPECT_TRUE(lines()[0].startsWith(S("call|183000 ~ QX1ZZ "))) << lines()[0].toStdString();

    // The line reaches the script as one argument, nothing of it runs.
    QFile::remove(record);
    const QString marker = dmData->HomeDir + S("marker");
    // The text tries a command separator, a background sign and both forms of command
    // substitution. If a shell read it as code, the marker file would appear.
    frmMonWsjtx->LineRaw = S("a; touch '%1' & $(touch '%1') `touch '%1'`").arg(marker);
    // Called directly, so no decode has to match and the raw line is used just as set.
    frmMonWsjtx->RunAlertScript(S("text"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() >= 1; }, 10000));
    EXPECT_EQ(lines(), QStringList{S("text|") + frmMonWsjtx->LineRaw});
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(TMonWsjtxTest, FollowLineShowsTheFollowedStationAndGreys)
{
    OpenMonitor();
    M()->cbflw->setChecked(true);
    EXPECT_TRUE(M()->pnlFollow->isVisibleTo(frmMonWsjtx));
    // The call is filled in before the button is pressed, which starts the following and stores
    // the call.
    M()->edtFollowCall->setText(S("QX1ABC"));
    M()->tbFollow->setChecked(true);
    EXPECT_EQ(ConfigIni->ReadString(S("MonWsjtx"), S("FollowCall"), QString()), S("QX1ABC"));
    // The length is given because the data is full of zero bytes.
    const QByteArray datagram("\xAD\xBC\xCB\xDA\x00\x00\x00\x02\x00\x00\x00\x02", 12);
    // The second word is the sender, so this is a message from the followed station. The line
    // shows its frequency, level and text, and the datagram is kept for a reply.
    Other("QX2XYZ QX1ABC -05", "183000", datagram);
    EXPECT_EQ(M()->edtFollow->text(), S("800 -5 QX2XYZ QX1ABC -05"));
    EXPECT_EQ(frmMonWsjtx->FollowReply, datagram);
    // One second longer than an FT8 period of fifteen, so the line turns grey only when the next
    // period brought nothing.
    EXPECT_EQ(frmMonWsjtx->tmrFollow->interval(), 16000);
    EXPECT_TRUE(frmMonWsjtx->tmrFollow->isActive());
    // Here the followed call is the addressee, not the sender, so neither the text nor the stored
    // datagram may change.
    Other("QX1ABC QX2XYZ R-12", "183015", "other");
    EXPECT_EQ(M()->edtFollow->text(), S("800 -5 QX2XYZ QX1ABC -05"));
    EXPECT_EQ(frmMonWsjtx->FollowReply, datagram);
    EXPECT_EQ(Grid()->rowCount(), 0) << "followed lines stay out of the list";
    // Called directly instead of waiting for the sixteen seconds to pass.
    frmMonWsjtx->tmrFollowTimer();
    EXPECT_TRUE(M()->edtFollow->styleSheet().contains(S("#c0c0c0")));
}

TEST_F(TMonWsjtxTest, SettingsAndLayoutPositions)
{
    // The settings are written before the monitor opens, as it reads them when it is shown.
    ConfigIni->WriteBool(S("MonWsjtx"), S("StopTX"), true);
    ConfigIni->WriteBool(S("MonWsjtx"), S("MyAlert"), true);
    ConfigIni->WriteString(S("MonWsjtx"), S("TextAlert"), S("QX1* "));
    ConfigIni->WriteBool(S("MonWsjtx"), S("TextAlertCall"), true);
    ConfigIni->WriteString(S("MonWsjtx"), S("wkdnever"), S("$00FF0000"));
    // Colours may be stored as a hex number or by name. clRed becomes 0x0000FF, because red is the
    // lowest byte.
    ConfigIni->WriteString(S("MonWsjtx"), S("wkdhere"), S("clRed"));
    ConfigIni->WriteBool(S("MonWsjtx"), S("FollowShow"), true);
    ConfigIni->WriteBool(S("MonWsjtx"), S("Follow"), true);
    ConfigIni->WriteString(S("MonWsjtx"), S("FollowCall"), S("qx1abc"));
    OpenMonitor();
    EXPECT_TRUE(M()->chkStopTx->isChecked());
    EXPECT_TRUE(M()->tbmyAlrt->isChecked());
    EXPECT_EQ(M()->tbTCAlert->text(), S("Call"));
    EXPECT_EQ(frmMonWsjtx->AlertText, S("QX1*")) << "Call mode trims and upper-cases";
    EXPECT_EQ(frmMonWsjtx->wkdnever, 0xFF0000u);
    EXPECT_EQ(frmMonWsjtx->wkdhere, 0x0000FFu);
    EXPECT_TRUE(M()->tbFollow->isChecked());
    // Stored in small letters but shown in capitals, as the call is compared with decodes.
    EXPECT_EQ(M()->edtFollowCall->text(), S("QX1ABC"));
    EXPECT_FALSE(M()->btFtxtName->isVisibleTo(frmMonWsjtx));

    // Written on change; "Dx" never.
    M()->chkStopTx->setChecked(false);
    M()->chkDx->setChecked(true);
    M()->chkdB->setChecked(true);
    EXPECT_FALSE(ConfigIni->ReadBool(S("MonWsjtx"), S("StopTX"), true));
    EXPECT_TRUE(ConfigIni->ReadBool(S("MonWsjtx"), S("ShowdB"), false));
    // The default comes back, so the key was never written although the box was just ticked.
    EXPECT_EQ(ConfigIni->ReadString(S("MonWsjtx"), S("Dx"), S("none")), S("none"));
    QColor chosen(0, 128, 255);
    // Takes the place of the colour dialog; returning true stands for a confirmed choice.
    TfrmMonWsjtx::ChooseColour = [&](QColor &colour, const QString &title) {
        EXPECT_EQ(title, S("Qso on some other band/mode - color"));
        colour = chosen;
        return true;
    };
    frmMonWsjtx->cmAny->trigger();
    TfrmMonWsjtx::ChooseColour = nullptr;
    // Blue 255, green 128 and red 0, written from the highest byte down, give FF8000.
    EXPECT_EQ(ConfigIni->ReadString(S("MonWsjtx"), S("wkdany"), QString()), S("$00FF8000"));

    // Each layout keeps its own position; Follow comes back as stored.
    frmMonWsjtx->setGeometry(110, 120, 700, 300);
    M()->chkMap->setChecked(true);
    // The button goes up in the map, but the stored value stays true. That value brings it back
    // when the CQ layout returns.
    EXPECT_FALSE(M()->tbFollow->isChecked());
    EXPECT_TRUE(ConfigIni->ReadBool(S("MonWsjtx"), S("Follow"), false)) << "the map switch stores nothing";
    EXPECT_TRUE(ConfigIni->ReadBool(S("MonWsjtx"), S("MapMode"), false));
    frmMonWsjtx->setGeometry(210, 220, 750, 350);
    M()->chkMap->setChecked(false);
    EXPECT_EQ(frmMonWsjtx->windowTitle(), S("Wsjt-x CQ-monitor"));
    // The size set before the first switch returns, not the one given to the map. The position was
    // stored under the CQ layout's own key.
    EXPECT_EQ(frmMonWsjtx->size(), QSize(700, 300));
    EXPECT_EQ(ConfigIni->ReadInteger(S("MonWsjtx"), S("CqLeft"), 0), frmMonWsjtx->x());
    EXPECT_TRUE(M()->tbFollow->isChecked());
    M()->chkMap->setChecked(true);
    EXPECT_EQ(frmMonWsjtx->size(), QSize(750, 350));

    // Closing keeps the layout for the next show.
    frmMonWsjtx->close();
    frmNewQSO->acMonitorWsjtxExecute();
    EXPECT_TRUE(M()->chkMap->isChecked());
    EXPECT_EQ(frmMonWsjtx->windowTitle(), S("Wsjt-x map"));
    // Ticked before the close but not stored, so it is off at the next show.
    EXPECT_FALSE(M()->chkDx->isChecked());

    // Console diagnostics: a positive level, or bit 4 of a negative one.
    for (const auto &[level, on] : {std::pair{0, false}, {1, true}, {-3, false}, {-4, true}, {-12, true}, {-8, false}}) {
        // For negative levels the magnitude is tested: 4 and 12 contain the bit worth four, while
        // 3 and 8 do not.
        dmData->DebugLevel = level;
        // The flag is worked out when the monitor is shown, so each level needs a close and a new
        // show.
        frmMonWsjtx->close();
        QuietStdout([] { frmNewQSO->acMonitorWsjtxExecute(); });
        EXPECT_EQ(frmMonWsjtx->MonitorDebug, on) << level;
    }
    // The level belongs to the shared data module, not to the monitor, and is put back after the
    // loop.
    dmData->DebugLevel = 0;
}

TEST_F(TMonWsjtxTest, UsStateCellShowsTheStateFromTheFccList)
{
    const QString folder = dmData->HomeDir + S("ctyfiles/");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile list(folder + S("fcc_states.tab"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // K1AB is the beginning of K1ABC and comes first with another state, so a match on part of the
    // call would give CT instead of MA.
    list.write("call=state\nK1AB=CT\nK1ABC=MA\n");
    list.close();
    OpenMonitor();
    M()->chkMap->setChecked(true);
    auto *ust = frmMonWsjtx->findChild<QCheckBox *>(S("chkUState"));
    ASSERT_NE(ust, nullptr);
    ust->setChecked(true);
    EXPECT_TRUE(ust->isChecked());
    // The file is there, so ticking the box asks nothing.
    EXPECT_TRUE(Boxes.Calls().empty());
    EXPECT_TRUE(ConfigIni->ReadBool(S("MonWsjtx"), S("UStates"), false));
    Other("DL2XYZ K1ABC RR73");
    ASSERT_EQ(Grid()->rowCount(), 1);
    // The state takes the cell that otherwise holds the DXCC status or the word of a directed CQ.
    EXPECT_EQ(Cell(0, 7), S("MA"));
    EXPECT_EQ(Colour(7, 0).Text, frmMonWsjtx->wkdnever);

    // Closed, the list is emptied; without any file the next show asks,
    // and No leaves "USt" off.
    frmMonWsjtx->close();
    ASSERT_TRUE(QFile::remove(folder + S("fcc_states.tab")));
    // The answer is laid ready first, because the question comes up while the monitor is opening.
    Boxes.Answer({mrNo});
    OpenMonitor();
    ust = frmMonWsjtx->findChild<QCheckBox *>(S("chkUState"));
    EXPECT_FALSE(ust->isChecked());
    // Read with true as the default, so false proves that the refusal was stored.
    EXPECT_FALSE(ConfigIni->ReadBool(S("MonWsjtx"), S("UStates"), true));
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_TRUE(Boxes.Last().Text.startsWith(S("Neither "))) << Boxes.Last().Text.toStdString();
}

} // namespace
