// The QSO window's UDP links (WSJT-X and ADIF over UDP) under bad input:
// other programs' datagrams on the port, cut or invalid QSOs, and a port
// that another running copy holds. Real sockets on loopback.
#include "tests/logging/FakeWsjtx.h"
#include "tests/logging/QsoWindowFixture.h"

#include "core/MyIni.h"
#include "logging/UdpBind.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QUdpSocket>

#include <functional>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

enum class TLink { Wsjtx, Adif };

// The number in each tag is the length of its value, 5 for W1AAA and 6 for 14.074; change both
// together, or the record is read wrongly.
const QByteArray cValidAdif = "<ADIF_VER:5>3.1.0<EOH><CALL:5>W1AAA<QSO_DATE:8>20261220<TIME_ON:4>1830"
                              "<TIME_OFF:4>1832<FREQ:6>14.074<MODE:2>CW<NAME:3>Bob<EOR>";

// Runs the same steps against either link: TLink picks the mode, the socket and the timer handler.
// Start has to come before Send, which takes address and port from the bound socket.
class TRemoteLinksTest : public TQsoWindowTest
{
protected:
    void BeforeStart() override
    {
        // Any free port: the senders send to the port the link got.
        ConfigIni->WriteString(S("wsjt"), S("port"), S("0"));
        ConfigIni->WriteString(S("n1mm"), S("port"), S("0"));
        ConfigIni->WriteInteger(S("wsjt"), S("freq"), 1);
        ConfigIni->WriteInteger(S("wsjt"), S("mode"), 1);
    }
    void TearDown() override
    {
        // The hooks are static and outlive the window; one left set would still replace the waits
        // in the next test.
        TfrmNewQSO::WsjtBindRetryWait = nullptr;
        TfrmNewQSO::AdifBindRetryWait = nullptr;
        TQsoWindowTest::TearDown();
    }
    // The numbers that EnableRemoteMode takes; 0 is fldigi.
    static int Kind(TLink link) { return link == TLink::Wsjtx ? 1 : 2; }
    static QUdpSocket *Socket(TLink link)
    {
        return link == TLink::Wsjtx ? frmNewQSO->WsjtSocket : frmNewQSO->AdifSocket;
    }
    // One poll of the link, as its timer runs it.
    static void Tick(TLink link)
    {
        QuietStdout([link] {
            if (link == TLink::Wsjtx)
                frmNewQSO->tmrWsjtxTimer();
            else
                frmNewQSO->tmrADIFTimer();
        });
    }
    void Start(TLink link)
    {
        QuietStdout([link] { frmNewQSO->EnableRemoteMode(Kind(link)); });
        ASSERT_NE(Socket(link), nullptr);
        // A socket can exist without being bound, and then it has no port to send to.
        ASSERT_EQ(Socket(link)->state(), QAbstractSocket::BoundState);
    }
    void Send(TLink link, const QByteArray &datagram)
    {
        Sender.writeDatagram(datagram, Socket(link)->localAddress(), Socket(link)->localPort());
    }
    QStringList Stored(const char *columns)
    {
        return Rows(S("select %1 from havrik_main order by id_havrik_main").arg(S(columns)));
    }
    // Runs the event loop, the links' own timers included, until the log
    // holds count QSOs; false when it does not within ms of clock's start.
    bool LoggedBy(int count, const QElapsedTimer &clock, int ms, const std::function<void()> &poll = {})
    {
        bool logged = false;
        // A modal dialog would block the loop inside processEvents. Modals is handed over here so
        // that ExpectNoBox can check afterwards that it stayed empty.
        RunClosingModals(
            [&] {
                while (clock.elapsed() <= ms) {
                    // Read before the log, so the time the query itself takes is not held against
                    // the link: with ms at 2000 a query begun at 1995 and done at 2010 still
                    // counts.
                    const qint64 seen = clock.elapsed();
                    if (Stored("callsign").size() >= count) {
                        logged = seen <= ms;
                        return;
                    }
                    QuietStdout([&] {
                        // Bounded to about 10 ms, so that the log and the clock are looked at
                        // again even when events keep coming.
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                        if (poll)
                            poll();
                    });
                }
            },
            Modals);
        return logged;
    }
    QByteArray ErrorFile(const char *name) { return ReadTestFile(dmData->HomeDir + S(name)); }
    void ExpectNoBox()
    {
        // Three places are checked: the boxes the fixture recorded, the modal windows met by
        // LoggedBy, and a modal window still open now.
        EXPECT_TRUE(Boxes.Calls().empty()) << (Boxes.Calls().empty() ? std::string() : Boxes.Last().Text.toStdString());
        EXPECT_TRUE(Modals.isEmpty()) << Modals.join(S(", ")).toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    QUdpSocket Sender;
};

TEST_F(TRemoteLinksTest, AJunkFloodDoesNotHoldUpTheNextQso)
{
    ASSERT_TRUE(Sender.bind(QHostAddress::LocalHost, 0));
    TFakeWsjtx wsjtx;
    ASSERT_TRUE(wsjtx.Bound);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(2237);
    // Plain text, a header without a record, a record without its end, JSON of another type, and a
    // WSJT-X message without its first four bytes: each comes close to something a link might
    // accept.
    QList<QByteArray> junk = {"hello 123", "<ADIF_VER:5>3.1.0<EOH>no record here", "<CALL:5>K1ABC and no end",
                              "{\"type\":\"STATION.STATUS\",\"value\":\"\"}", wsjtx.Message(0).mid(4)};
    for (int i = 0; i < 3; ++i) {
        QByteArray bytes(40 + 30 * i, '\0');
        // fillRange writes whole 32-bit words: of the sizes 40, 70 and 100 the middle one gets 70
        // / 4 = 17 words, 68 bytes, and keeps two zero bytes at its end.
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        junk << bytes;
    }
    for (TLink link : {TLink::Adif, TLink::Wsjtx}) {
        SCOPED_TRACE(link == TLink::Wsjtx ? "WSJT-X" : "ADIF");
        Start(link);
        // In bursts the socket's buffer takes, each read by one poll as the
        // link's timer would meanwhile.
        for (int sent = 0; sent < 20000;) {
            // The inner loop advances sent as well, so this makes 200 bursts of 100. With eight
            // kinds of junk each is sent 2500 times.
            for (int i = 0; i < 100; ++i, ++sent)
                Send(link, junk[sent % junk.size()]);
            Tick(link);
        }
        QElapsedTimer afterFlood;
        afterFlood.start();
        // The log is not emptied between the links: the second pass starts with the QSO of the
        // first.
        const int before = Stored("callsign").size();
        if (link == TLink::Wsjtx)
            wsjtx.Send(wsjtx.QsoLogged("SP5ABC"));
        else
            Send(link, cValidAdif);
        // The links' own timers read on from here.
        ASSERT_TRUE(LoggedBy(before + 1, afterFlood, 2000)) << afterFlood.elapsed() << " ms";
        EXPECT_EQ(Stored("callsign").last(), link == TLink::Wsjtx ? S("SP5ABC") : S("W1AAA"));
        ExpectNoBox();
        frmNewQSO->DisableRemoteMode();
    }
}

TEST_F(TRemoteLinksTest, ACutQsoLoggedIsKeptAsideWithoutABox)
{
    TFakeWsjtx wsjtx;
    ASSERT_TRUE(wsjtx.Bound);
    Start(TLink::Wsjtx);
    // 60 bytes still hold the call but not a complete date, so the QSO can be named in the report
    // yet not logged.
    const QByteArray cut = wsjtx.QsoLogged("DL1XYZ").left(60);
    wsjtx.Send(cut);
    wsjtx.Send(wsjtx.QsoLogged("SP5ABC"));
    QElapsedTimer clock;
    clock.start();
    // The handler is called in each round besides the link's own timer, so the test need not wait
    // for the timer's interval.
    ASSERT_TRUE(LoggedBy(1, clock, 20000, [] { frmNewQSO->tmrWsjtxTimer(); }));
    ExpectNoBox();
    // The valid one has its own fields, none of the cut one's.
    EXPECT_EQ(Stored("callsign||'|'||qsodate||'|'||time_on||'|'||time_off||'|'||name||'|'||remarks"),
              QStringList{S("SP5ABC|2026-12-20|18:30|18:32|Jan|fine signal")});
    const QString report = frmNewQSO->RemoteLinkReport();
    EXPECT_TRUE(report.contains(S("WSJT-X: QSO with DL1XYZ not logged: You must enter correct date!")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(frmNewQSO->RemoteErrorFilePath())) << report.toStdString();
    const QByteArray kept = ErrorFile("remote_wsjtx_errors.adi");
    EXPECT_TRUE(kept.contains("<CALL:6>DL1XYZ")) << kept.toStdString();
    // The raw bytes are kept in hex, since the fields alone would not show where the datagram was
    // cut.
    EXPECT_TRUE(kept.contains("ERROR: You must enter correct date!\r\nDatagram: " + cut.toHex())) << kept.toStdString();

    // Close switches the mode off and says so.
    wsjtx.Send(6);
    ASSERT_TRUE(WsjtPollUntil([] { return !frmNewQSO->mnuRemoteModeWsjt->isChecked(); }));
    EXPECT_EQ(frmNewQSO->RemoteLinkReport(), S("WSJT-X sent Close: the remote mode for WSJT-X is off."));
}

TEST_F(TRemoteLinksTest, AdifRecordsAreCheckedWithoutABox)
{
    ASSERT_TRUE(Sender.bind(QHostAddress::LocalHost, 0));
    Start(TLink::Adif);
    // A date that is none; then, with no end time in the window yet, a record
    // without one, whose start is its end; then a valid one.
    const QByteArray bad = "<CALL:5>G4BAD<QSO_DATE:8>2026XX20<TIME_ON:4>0920<TIME_OFF:4>0921<FREQ:5>7.025"
                           "<MODE:2>CW<EOR>";
    Send(TLink::Adif, "<ADIF_VER:5>3.1.0<EOH>" + bad);
    Send(TLink::Adif, "<ADIF_VER:5>3.1.0<EOH><CALL:5>K1ABC<QSO_DATE:8>20261220<TIME_ON:4>0915<FREQ:5>7.025"
                      "<MODE:2>CW<EOR>");
    Send(TLink::Adif, cValidAdif);
    QElapsedTimer clock;
    clock.start();
    // Two of the three are expected. The valid one was sent last, so once it is logged the bad one
    // has been dealt with and its report can be checked.
    ASSERT_TRUE(LoggedBy(2, clock, 20000));
    ExpectNoBox();
    EXPECT_EQ(Stored("callsign||'|'||qsodate||'|'||time_on||'|'||time_off||'|'||name"),
              (QStringList{S("K1ABC|2026-12-20|09:15|09:15|"), S("W1AAA|2026-12-20|18:30|18:32|Bob")}));
    const QByteArray kept = ErrorFile("remote_adif_errors.adi");
    EXPECT_TRUE(kept.contains(bad + "\r\nERROR: You must enter correct date!")) << kept.toStdString();
    EXPECT_TRUE(frmNewQSO->RemoteLinkReport().contains(S("ADIF over UDP: QSO with G4BAD not logged")))
        << frmNewQSO->RemoteLinkReport().toStdString();
    EXPECT_TRUE(Widget<QCheckBox>("cbOffline")->isChecked());
}

TEST_F(TRemoteLinksTest, ASecondCopyIsToldThatThePortIsTaken)
{
    struct TCase
    {
        TLink link;
        QAbstractSocket::BindMode holder; // how the first copy bound the port
        const char *setting;
    };
    // A holder that allows sharing is the harder case: a link that also bound with sharing could
    // join the port, and the two copies would compete for the datagrams without a message.
    const auto shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    const TCase cases[] = {
        {TLink::Wsjtx, cUdpUnicastBind, "Wsjt port ([wsjt] port)"},
        {TLink::Wsjtx, shared, "Wsjt port ([wsjt] port)"},
        {TLink::Adif, cUdpUnicastBind, "ADIF port ([n1mm] port)"},
        {TLink::Adif, shared, "ADIF port ([n1mm] port)"},
    };
    // Empty waits let the retries run through at once; for ADIF they would otherwise ask for 1000
    // ms each time.
    TfrmNewQSO::WsjtBindRetryWait = [](int) {};
    TfrmNewQSO::AdifBindRetryWait = [](int) {};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.holder == shared ? " shared" : " exclusive"));
        QUdpSocket first;
        ASSERT_TRUE(first.bind(QHostAddress::LocalHost, 0, c.holder));
        const QString port = QString::number(first.localPort());
        ConfigIni->WriteString(c.link == TLink::Wsjtx ? S("wsjt") : S("n1mm"), S("port"), port);
        // QuietStdout returns what was printed, so the report can be looked for on the console as
        // well as in the window.
        const QString console = QString::fromStdString(QuietStdout([&] { frmNewQSO->EnableRemoteMode(Kind(c.link)); }));
        const QString report = frmNewQSO->RemoteLinkReport();
        EXPECT_TRUE(report.contains(S("UDP port %1 on 127.0.0.1 is in use by another program").arg(port)))
            << report.toStdString();
        EXPECT_TRUE(report.contains(S("Preferences \u2192 fldigi/wsjt interface \u2192 ") + S(c.setting)))
            << report.toStdString();
        EXPECT_TRUE(console.contains(report)) << console.toStdString();
        // Both outcomes are allowed, no socket or one that is not bound; what matters is that the
        // link does not hold the port.
        EXPECT_TRUE(Socket(c.link) == nullptr || Socket(c.link)->state() != QAbstractSocket::BoundState);
        frmNewQSO->DisableRemoteMode();
    }
    ExpectNoBox();

    // The other way round: the port a link holds is nobody else's.
    ConfigIni->WriteString(S("wsjt"), S("port"), S("0"));
    // The setting is back at 0 for this, as the cases above left the number of a port they had
    // held.
    Start(TLink::Wsjtx);
    QUdpSocket second;
    // Tried with sharing on purpose: it must fail even so, because the link's own bind does not
    // share.
    EXPECT_FALSE(second.bind(QHostAddress::LocalHost, frmNewQSO->WsjtSocket->localPort(), shared));
}

} // namespace
