// ADIF mode of the QSO window: N1MM+ contact messages, JS8Call log messages
// and plain ADIF sent from loopback UDP senders are logged through the
// window's save.
#include "tests/logging/QsoWindowFixture.h"

#include "core/MyIni.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUdpSocket>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

class TRemoteAdifTest : public TQsoWindowTest
{
protected:
    void BeforeStart() override
    {
        // Any free port: the senders send to the port the link got.
        ConfigIni->WriteString(S("n1mm"), S("port"), S("0"));
    }
    void TearDown() override
    {
        TfrmNewQSO::AdifBindRetryWait = nullptr;
        TQsoWindowTest::TearDown();
    }
    void Start()
    {
        QuietStdout([] { frmNewQSO->EnableRemoteMode(2); });
        ASSERT_TRUE(frmNewQSO->mnuRemoteModeADIF->isChecked());
        ASSERT_NE(frmNewQSO->AdifSocket, nullptr);
    }
    void Send(const QByteArray &datagram, const char *from = "127.0.0.1")
    {
        QUdpSocket sender;
        ASSERT_TRUE(sender.bind(QHostAddress(S(from)), 0));
        ASSERT_EQ(sender.writeDatagram(datagram, frmNewQSO->AdifSocket->localAddress(),
                                       frmNewQSO->AdifSocket->localPort()),
                  datagram.size());
    }
    QStringList Stored(const char *columns)
    {
        return Rows(S("select %1 from havrik_main order by id_havrik_main").arg(S(columns)));
    }
    // Lets tmrADIF read what was sent until the log holds count QSOs.
    bool Logged(int count)
    {
        return QTest::qWaitFor(
            [&] {
                QuietStdout([] { QCoreApplication::processEvents(); });
                return Stored("callsign").size() >= count;
            },
            20000);
    }
    // A last record after the others: once it is logged, they were read.
    void Marker(int count)
    {
        Send("<ADIF_VER:5>3.1.0<EOH><CALL:5>W1END<MODE:2>CW<EOR>");
        ASSERT_TRUE(Logged(count));
        EXPECT_EQ(Stored("callsign").last(), S("W1END"));
    }
};

QByteArray N1mmContact(const char *isOriginal)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<contactinfo>\n\t<app>N1MM</app>\n"
                      "\t<contestname>DARC-10M</contestname>\n\t<timestamp>2026-11-23 14:05:09</timestamp>\n"
                      "\t<mycall>OK1XYZ</mycall>\n\t<band>28</band>\n\t<rxfreq>2802510</rxfreq>\n"
                      "\t<txfreq>2802510</txfreq>\n\t<operator>OK1OP</operator>\n\t<mode>CW</mode>\n"
                      "\t<call>OE1XYZ</call>\n\t<snt>599</snt>\n\t<sntnr>5</sntnr>\n\t<rcv>599</rcv>\n"
                      "\t<rcvnr>17</rcvnr>\n\t<isoriginal>")
           + isOriginal + "</isoriginal>\n</contactinfo>\n";
}

TEST_F(TRemoteAdifTest, RecordsOfEverySenderAreLogged)
{
    Start();
    // With [n1mm] ip unset only 127.0.0.1 listens.
    EXPECT_EQ(frmNewQSO->AdifSocket->localAddress(), QHostAddress(S("127.0.0.1")));
    const QString today = QDate::currentDate().toString(S("yyyy-MM-dd"));

    // Two records in one datagram, the second glued to the first one's end
    // of record, then a third after a line break; the second has no date.
    Send("<ADIF_VER:5>3.1.0<EOH>\r\n"
         "<CALL:6>OK2ABC<QSO_DATE:8>20261220<TIME_ON:4>1830<TIME_OFF:6>183512<FREQ:6>14.025<MODE:2>CW"
         "<RST_SENT:3>579<RST_RCVD:3>559<NAME_INTL:4>Jiri<NAME:5>Georg<STATE:2>MA<STATE:2>NY"
         "<OPERATOR:6>ok1xyz<EOR><CALL:6>DL1ABC<MODE:3>MFSK<SUBMODE:3>FT4<FREQ:5>7.047<EOR>\r\n"
         "<call:6>SP5ABC<qso_date:8>20261221<mode:3>SSB<operator:5>ok1op<gridsquare:4>ko02<eor>\r\n");
    ASSERT_TRUE(Logged(3));
    EXPECT_EQ(Stored("callsign||'|'||qsodate||'|'||time_on||'|'||time_off||'|'||freq||'|'||mode||'|'||rst_s||'|'||"
                     "rst_r||'|'||name||'|'||state||'|'||ifnull(operator,'')||'|'||ifnull(loc,'')")
                  .join(S("\n"))
                  .toStdString(),
              // The start time stands in the window from the first record;
              // a record without an end time ended when it started.
              ("OK2ABC|2026-12-20|18:30|18:35|14.025|CW|579|559|Georg|MA||\n"
               "DL1ABC|" + today + "|18:30|18:30|7.047|FT4|599|599||||\n"
               "SP5ABC|2026-12-21|18:30|18:30|7.047|SSB|599|599|||OK1OP|KO02").toStdString());
    EXPECT_EQ(frmNewQSO->OperatorCall, QString());
    EXPECT_EQ(Widget<QLabel>("lblCall")->text(), S("REMOTE ADIF"));

    // N1MM+: only the original contact is logged, also from another
    // local sender.
    Send(N1mmContact("False"), "127.0.0.2");
    Send(N1mmContact("TRUE"), "127.0.0.2");
    ASSERT_TRUE(Logged(4));
    EXPECT_EQ(Stored("callsign||'|'||freq||'|'||contestname||'|'||stx||'|'||srx||'|'||operator").last(),
              S("OE1XYZ|28.0251|DARC-10M|5|17|OK1OP"));
    EXPECT_EQ(Widget<QLabel>("lblCall")->text(), S("rmt ADIF N1MM+"));
    Marker(5);
}

TEST_F(TRemoteAdifTest, HeaderlessRecordsEndWithTheFirstJs8CallMessage)
{
    Start();
    Send("<CALL:6>OK2ABC<MODE:2>CW<EOR>");
    ASSERT_TRUE(Logged(1));
    EXPECT_EQ(Widget<QLabel>("lblCall")->text(), S("rmt ADIF hdless"));

    Send("{\"params\":{\"_ID\":-1},\"type\":\"LOG.QSO\",\"value\":\"<call:5>DL1AB <mode:4>MFSK <submode:3>JS8 "
         "<eor>\"}");
    ASSERT_TRUE(Logged(2));
    EXPECT_EQ(Stored("callsign||'|'||mode").last(), S("DL1AB|JS8"));
    EXPECT_TRUE(frmNewQSO->Js8CallSeen);
    Send("<CALL:6>SP5ABC<MODE:2>CW<EOR>");
    Marker(3);
    EXPECT_EQ(Stored("callsign"), (QStringList{S("OK2ABC"), S("DL1AB"), S("W1END")}));

    // A new start of the mode accepts them again.
    frmNewQSO->DisableRemoteMode();
    Start();
    EXPECT_FALSE(frmNewQSO->Js8CallSeen);
    Send("<CALL:6>SP5ABC<MODE:2>CW<EOR>");
    ASSERT_TRUE(Logged(4));
}

TEST_F(TRemoteAdifTest, BindRetriesWaitAndAFailureStopsTheMode)
{
    // The port is held by another socket without address sharing.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress(S("127.0.0.1")), 0, QAbstractSocket::DontShareAddress));
    ConfigIni->WriteString(S("n1mm"), S("port"), QString::number(holder.localPort()));
    int waits = 0;
    TfrmNewQSO::AdifBindRetryWait = [&](int ms) {
        EXPECT_EQ(ms, 1000);
        ++waits;
    };
    QuietStdout([] { frmNewQSO->EnableRemoteMode(2); });
    EXPECT_EQ(waits, 10);
    EXPECT_FALSE(frmNewQSO->mnuRemoteModeADIF->isChecked());
    EXPECT_EQ(Widget<QLineEdit>("edtRemQSO")->text(), S("Could not bind socket for ADIF!"));

    // Free after the third wait: the mode runs.
    waits = 0;
    TfrmNewQSO::AdifBindRetryWait = [&](int) {
        if (++waits == 3)
            holder.close();
    };
    QuietStdout([] { frmNewQSO->EnableRemoteMode(2); });
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(frmNewQSO->mnuRemoteModeADIF->isChecked());
}

} // namespace
