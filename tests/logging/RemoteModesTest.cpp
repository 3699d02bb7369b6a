// The QSO window's remote modes and its WSJT-X link, with a fake WSJT-X on
// loopback UDP that builds its messages as WSJT-X does (QDataStream) and
// records what it is sent; the rig poll against the real rigctld dummy.
#include "tests/logging/FakeWsjtx.h"
#include "tests/logging/QsoWindowFixture.h"
#include "tests/logging/QsoWindowRig.h"

#include "core/MyIni.h"
#include "data/dmData.h"
#include "logging/WsjtxMessages.h"
#include "station/RigControl.h"
#include "station/frmTRXControl.h"
#include "tests/support/HamlibDaemon.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <functional>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }
std::string T(const QStringList &list) { return list.join(QStringLiteral("|")).toStdString(); }

class TRemoteModesTest : public TQsoWindowTest
{
protected:
    void BeforeStart() override
    {
        // Any free port: the tests send to the port the link got.
        ConfigIni->WriteString(S("wsjt"), S("port"), S("0"));
        ConfigIni->WriteInteger(S("wsjt"), S("freq"), 1);
        ConfigIni->WriteInteger(S("wsjt"), S("mode"), 1);
        // The count alone decides, unless a test says otherwise.
        TfrmNewQSO::WsjtDxCallSettleMs = 600000;
    }
    void TearDown() override
    {
        TfrmNewQSO::WsjtBindRetryWait = nullptr;
        TfrmNewQSO::WsjtClock = nullptr;
        TfrmNewQSO::WsjtDxCallSettleMs = 1000;
        TQsoWindowTest::TearDown();
    }
    QAction *Item(const char *name) { return frmNewQSO->findChild<QAction *>(S(name)); }
    QStringList Checked()
    {
        QStringList on;
        for (const char *name : {"acRemoteMode", "acRemoteWsjt", "acRemoteModeADIF"})
            if (Item(name)->isChecked())
                on << S(name);
        return on;
    }
    void StartWsjtx()
    {
        QuietStdout([] { frmNewQSO->EnableRemoteMode(1); });
        ASSERT_TRUE(frmNewQSO->mnuRemoteModeWsjt->isChecked());
        ASSERT_NE(frmNewQSO->WsjtSocket, nullptr);
    }
    // Polls the link until the condition holds.
    bool Until(const std::function<bool()> &condition, int ms = 10000) { return WsjtPollUntil(condition, ms); }
    QString CallLabel() { return Widget<QLabel>("lblCall")->text(); }
    // A Clear after the messages: once it is read, they were too.
    bool Handled(TFakeWsjtx &peer)
    {
        Widget<QLabel>("lblCall")->setText(QString());
        peer.Send(3);
        return Until([&] { return CallLabel() == S("Wsjt-x remote #3"); });
    }
    QLineEdit *Edit(const char *name) { return Widget<QLineEdit>(name); }
    QStringList Stored(const char *columns)
    {
        return Rows(S("select %1 from havrik_main order by id_havrik_main").arg(S(columns)));
    }
    void QsoLogged(TFakeWsjtx &peer, const char *call, const TBody &tail) { peer.Send(peer.QsoLogged(call, tail)); }
};

TEST_F(TRemoteModesTest, QsoLoggedIsSavedThroughTheSaveFromAnyLocalSender)
{
    TFakeWsjtx wsjtx;
    ASSERT_TRUE(wsjtx.Bound);
    StartWsjtx();
    // With [wsjt] ip unset the link listens on 127.0.0.1 only.
    EXPECT_EQ(frmNewQSO->WsjtSocket->localAddress(), QHostAddress(S("127.0.0.1")));
    EXPECT_FALSE(Widget<QPushButton>("btnSave")->isEnabled());
    EXPECT_FALSE(Edit("edtCall")->isEnabled());

    wsjtx.Status(144174000, "FT8", "", 2); // EU VHF
    QsoLogged(wsjtx, "SP5ABC", [](QDataStream &out) {
        out << QByteArray("ok1op") << QByteArray("OK1XYZ") << QByteArray("JO70FD") << QByteArray("590012 JO70FD")
            << QByteArray("570034 KO02LD") << QByteArray();
    });
    ASSERT_TRUE(Until([&] { return !Stored("callsign").isEmpty(); }, 20000));
    EXPECT_EQ(T(Stored("qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r,pwr,remarks,name,loc,"
                       "contestname,srx,srx_string,stx,stx_string,operator")),
              "2026-12-20|18:30|18:32|SP5ABC|144.174|FT8|-07 |+03 |50|fine signal|Jan|KO02|EU VHF|0034|KO02LD|0012|"
              "JO70FD|OK1OP");

    // A peer whose Id lacks "WSJT", from another loopback address: the field
    // after Date-time on is the propagation mode.
    TFakeWsjtx jtdx("127.0.0.2", "JTDX");
    ASSERT_TRUE(jtdx.Bound);
    QsoLogged(jtdx, "DL1ABC", [](QDataStream &out) { out << QByteArray("TR"); });
    ASSERT_TRUE(Until([&] { return Stored("callsign").size() == 2; }, 20000));
    EXPECT_EQ(Stored("callsign,prop_mode,contestname").value(1).toStdString(), "DL1ABC|TR|");
    // Answers go to the sender heard last.
    wsjtx.Received();
    frmNewQSO->WsjtSendConfigure(S("FT4"), QString(), S("k1abc"), QString(), 1, 2, 3, false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jtdx.Socket.hasPendingDatagrams(); }, 5000));
    const QList<QByteArray> sent = jtdx.Received();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(WsjtReadHeader(sent[0]).Type, 15);
    EXPECT_EQ(WsjtReadHeader(sent[0]).Id, S("JTDX"));
    EXPECT_TRUE(wsjtx.Received().isEmpty());
}

// Nothing saved but the port: the link as a fresh install has it, no rig.
class TRemoteWsjtxFreshTest : public TRemoteModesTest
{
protected:
    void BeforeStart() override { ConfigIni->WriteString(S("wsjt"), S("port"), S("0")); }
    static void Tail(QDataStream &out)
    {
        out << QByteArray("") << QByteArray("OK1XYZ") << QByteArray("JO70FD") << QByteArray() << QByteArray()
            << QByteArray();
    }
    QString Freq() { return Widget<QComboBox>("cmbFreq")->currentText(); }
};

TEST_F(TRemoteWsjtxFreshTest, QsosGoOnWsjtxsFrequencyWhenNoRigAnswers)
{
    TFakeWsjtx wsjtx;
    ASSERT_TRUE(wsjtx.Bound);
    StartWsjtx();
    Widget<QComboBox>("cmbFreq")->setEditText(S("7.025"));
    QsoLogged(wsjtx, "SP5ABC", Tail);
    ASSERT_TRUE(Until([&] { return Stored("callsign").size() == 1; }, 20000));
    EXPECT_EQ(T(Stored("callsign,freq,band")), "SP5ABC|144.174|2M");
    EXPECT_FALSE(frmNewQSO->RemoteLinkReport().contains(S("did not answer")))
        << frmNewQSO->RemoteLinkReport().toStdString();

    // The rig chosen but silent: the message's frequency, and the status
    // line says where it came from.
    ConfigIni->WriteInteger(S("wsjt"), S("freq"), 0);
    Widget<QComboBox>("cmbFreq")->setEditText(S("7.025"));
    wsjtx.Status(14074000, "FT8", "");
    ASSERT_TRUE(Handled(wsjtx));
    EXPECT_EQ(Freq(), S("14.07400"));
    EXPECT_EQ(frmNewQSO->RemoteLinkReport(),
              S("WSJT-X: the rig did not answer, the frequency 14.07400 MHz is taken from WSJT-X."));
    Widget<QComboBox>("cmbFreq")->setEditText(S("7.025"));
    QsoLogged(wsjtx, "DL1ABC", Tail);
    ASSERT_TRUE(Until([&] { return Stored("callsign").size() == 2; }, 20000));
    EXPECT_EQ(Stored("callsign,freq,band").value(1).toStdString(), "DL1ABC|144.174|2M");
    EXPECT_EQ(frmNewQSO->RemoteLinkReport(),
              S("WSJT-X: the rig did not answer, the frequency 144.17400 MHz is taken from WSJT-X."));

    // A QSO the window refuses is kept with its datagram's frequency and
    // band, whatever the window had.
    ConfigIni->WriteInteger(S("wsjt"), S("freq"), 2);
    ConfigIni->WriteString(S("wsjt"), S("deffreq"), S("abc"));
    QsoLogged(wsjtx, "G4BAD", Tail);
    ASSERT_TRUE(Until([&] { return frmNewQSO->RemoteLinkReport().contains(S("G4BAD not logged")); }, 20000))
        << frmNewQSO->RemoteLinkReport().toStdString();
    const QByteArray kept = ReadTestFile(dmData->HomeDir + S("remote_wsjtx_errors.adi"));
    for (const char *field : {"<CALL:5>G4BAD", "<FREQ:9>144.17400", "<BAND:2>2M"})
        EXPECT_TRUE(kept.contains(field)) << field << "\n" << kept.toStdString();
    EXPECT_EQ(Stored("callsign").size(), 2);
}

TEST_F(TRemoteModesTest, StatusFollowsWsjtxAndConfigureFollowsBandChanges)
{
    TFakeWsjtx wsjtx;
    ASSERT_TRUE(wsjtx.Bound);
    StartWsjtx();
    // Before the first Status a heartbeat is answered with a Replay.
    const QByteArray beat = wsjtx.Message(0, [](QDataStream &out) { out << quint32(3) << QByteArray("2.7.0"); });
    wsjtx.Send(beat);
    QByteArray replay = beat;
    replay[cWsjtTypeByte] = 7;
    ASSERT_TRUE(Until([&] { return wsjtx.Socket.hasPendingDatagrams(); }));
    EXPECT_EQ(wsjtx.Received(), QList<QByteArray>{replay});

    // The first Status sets band and mode and empties the call, no Configure.
    Edit("edtCall")->setText(S("G0XYZ"));
    wsjtx.Status(7074000, "FT8", "");
    ASSERT_TRUE(Handled(wsjtx));
    EXPECT_EQ(Widget<QComboBox>("cmbFreq")->currentText(), S("7.07400"));
    EXPECT_EQ(Widget<QComboBox>("cmbMode")->currentText(), S("FT8"));
    EXPECT_EQ(frmNewQSO->WsjtBand, S("40M"));
    EXPECT_EQ(Edit("edtCall")->text(), QString());
    EXPECT_TRUE(wsjtx.Received().isEmpty());
    // Later heartbeats are not answered.
    wsjtx.Send(beat);
    ASSERT_TRUE(Handled(wsjtx));
    EXPECT_TRUE(wsjtx.Received().isEmpty());

    // A band change: exactly Configure, under the peer's schema and Id.
    Edit("edtCall")->setText(S("G0XYZ"));
    wsjtx.Status(14074000, "FT8", "");
    ASSERT_TRUE(Until([&] { return wsjtx.Socket.hasPendingDatagrams(); }));
    QByteArray configure = wsjtx.Message(15);
    configure += QByteArray::fromHex("ffffffff7fffffffffffffff007fffffff7fffffff00000001200000000120"
                                     "01");
    EXPECT_EQ(wsjtx.Received(), QList<QByteArray>{configure});
    EXPECT_EQ(Edit("edtCall")->text(), QString());

    // After a spot was taken the change keeps the call and sends nothing more.
    QuietStdout([] { frmNewQSO->NewQSOFromSpot(S("K1ABC"), S("14074"), S("FT8"), false); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return wsjtx.Socket.hasPendingDatagrams(); }, 5000));
    wsjtx.Received(); // the spot's own Configure with its call
    wsjtx.Status(14074000, "FT4", "");
    ASSERT_TRUE(Handled(wsjtx));
    EXPECT_EQ(Edit("edtCall")->text(), S("K1ABC"));
    EXPECT_FALSE(frmNewQSO->SpotConfigureSent);
    EXPECT_TRUE(wsjtx.Received().isEmpty());

    // A new DX call is taken on the fourth Status in a row; one equal to the
    // call field starts the count again.
    for (int i = 0; i < 2; ++i)
        wsjtx.Status(14074000, "FT4", "DL1ABC");
    wsjtx.Status(14074000, "FT4", "K1ABC");
    for (int i = 0; i < 3; ++i)
        wsjtx.Status(14074000, "FT4", "DL1ABC");
    ASSERT_TRUE(Handled(wsjtx));
    EXPECT_EQ(Edit("edtCall")->text(), S("K1ABC"));
    wsjtx.Status(14074000, "FT4", "DL1ABC");
    ASSERT_TRUE(Handled(wsjtx));
    EXPECT_EQ(Edit("edtCall")->text(), S("DL1ABC"));
}

TEST_F(TRemoteModesTest, TheDxCallTypedLastIntoWsjtxWinsOnceItsStatusesStop)
{
    TfrmNewQSO::WsjtDxCallSettleMs = 300;
    TFakeWsjtx wsjtx;
    ASSERT_TRUE(wsjtx.Bound);
    StartWsjtx();
    wsjtx.Status(14074000, "FT8", "");
    ASSERT_TRUE(Handled(wsjtx));
    // One Status a letter as the operator types; WSJT-X then goes quiet.
    for (const char *typed : {"O", "OK", "OK1", "OK1A", "OK1AB", "OK1ABC"})
        wsjtx.Status(14074000, "FT8", typed);
    ASSERT_TRUE(Handled(wsjtx));
    ASSERT_TRUE(Until([&] { return Edit("edtCall")->text() == S("OK1ABC"); }))
        << Edit("edtCall")->text().toStdString();
    // A later burst ending in the call already shown changes nothing.
    for (const char *typed : {"DL", "OK1ABC"})
        wsjtx.Status(14074000, "FT8", typed);
    ASSERT_TRUE(Handled(wsjtx));
    QTest::qWait(600);
    EXPECT_EQ(Edit("edtCall")->text(), S("OK1ABC"));
    // An emptied DX call is no call to take at once.
    wsjtx.Status(14074000, "FT8", "");
    ASSERT_TRUE(Handled(wsjtx));
    QTest::qWait(600);
    EXPECT_EQ(Edit("edtCall")->text(), S("OK1ABC"));
}

TEST_F(TRemoteModesTest, CloseAndTheWindowCloseEndTheMode)
{
    TFakeWsjtx wsjtx;
    ASSERT_TRUE(wsjtx.Bound);
    Widget<QCheckBox>("chkAutoMode")->setChecked(true);
    ConfigIni->WriteString(S("TMPQSO"), S("Mode"), S("FT8"));
    StartWsjtx();
    EXPECT_TRUE(Widget<QCheckBox>("cbOffline")->isChecked());
    EXPECT_FALSE(Widget<QCheckBox>("chkAutoMode")->isChecked());
    EXPECT_EQ(CallLabel(), S("Wsjtx remote"));
    wsjtx.Send(6);
    ASSERT_TRUE(Until([&] { return !frmNewQSO->mnuRemoteModeWsjt->isChecked(); }));
    EXPECT_EQ(frmNewQSO->WsjtSocket, nullptr);
    EXPECT_FALSE(frmNewQSO->RemoteModeActive);
    EXPECT_TRUE(Edit("edtCall")->isEnabled());
    EXPECT_FALSE(Widget<QCheckBox>("cbOffline")->isChecked());
    EXPECT_TRUE(Widget<QCheckBox>("cbOffline")->isEnabled());
    EXPECT_TRUE(Widget<QCheckBox>("chkAutoMode")->isChecked());
    EXPECT_EQ(CallLabel(), S("Call:"));
    EXPECT_EQ(ConfigIni->ReadString(S("TMPQSO"), S("Mode"), S("x")), QString());

    // The window's close stops a running mode.
    StartWsjtx();
    EXPECT_TRUE(frmNewQSO->close());
    EXPECT_FALSE(frmNewQSO->mnuRemoteModeWsjt->isChecked());
    EXPECT_EQ(frmNewQSO->WsjtSocket, nullptr);
}

TEST_F(TRemoteModesTest, CommandLineOptionAndSwitchingKinds)
{
    struct TCase
    {
        QStringList arguments;
        bool starts;
    };
    const TCase cases[] = {
        {{S("havrik"), S("-r"), S("j")}, true},
        {{S("havrik"), S("--remote=J")}, true},
        {{S("havrik"), S("-r"), S("WJ")}, false},
        {{S("havrik"), S("-r")}, false},
    };
    auto *offline = Widget<QCheckBox>("cbOffline");
    for (const TCase &c : cases) {
        SCOPED_TRACE(T(c.arguments));
        dmData->Arguments = c.arguments;
        frmNewQSO->StartTickCount = 0;
        // Ticks with "Offline" checked are not counted.
        offline->setChecked(true);
        frmNewQSO->tmrStartTimer();
        offline->setChecked(false);
        for (int tick = 1; tick < 10; ++tick)
            frmNewQSO->tmrStartTimer();
        EXPECT_TRUE(Checked().isEmpty());
        QuietStdout([] { frmNewQSO->tmrStartTimer(); });
        EXPECT_EQ(frmNewQSO->mnuRemoteModeWsjt->isChecked(), c.starts);
        // The option is looked at once.
        frmNewQSO->DisableRemoteMode();
        for (int tick = 0; tick < 12; ++tick)
            frmNewQSO->tmrStartTimer();
        EXPECT_TRUE(Checked().isEmpty());
    }

    // One mode at a time; the menu actions toggle.
    Widget<QCheckBox>("chkAutoMode")->setChecked(true);
    Item("acRemoteMode")->trigger();
    EXPECT_EQ(Checked(), QStringList{S("acRemoteMode")});
    EXPECT_EQ(frmNewQSO->RemoteModeName, S("fldigi"));
    QuietStdout([this] { Item("acRemoteWsjt")->trigger(); });
    EXPECT_EQ(Checked(), QStringList{S("acRemoteWsjt")});
    EXPECT_EQ(frmNewQSO->RemoteModeName, S("wsjtx"));
    EXPECT_EQ(ConfigIni->ReadInteger(S("Pref"), S("ActPageIdx"), 0), 20);
    Item("acRemoteWsjt")->trigger();
    EXPECT_TRUE(Checked().isEmpty());
    EXPECT_FALSE(frmNewQSO->RemoteModeActive);
    // The state from before the first mode comes back.
    EXPECT_TRUE(Widget<QCheckBox>("chkAutoMode")->isChecked());
}

TEST_F(TRemoteModesTest, SocketSetUpFailuresAndBindRetries)
{
    // A multicast group that cannot be joined: the mode does not run.
    ConfigIni->WriteString(S("wsjt"), S("ip"), S("239.300.0.1"));
    QuietStdout([] { frmNewQSO->EnableRemoteMode(1); });
    EXPECT_EQ(Edit("edtRemQSO")->text(), S("Could not bind socket for wsjtx!"));
    EXPECT_TRUE(Checked().isEmpty());
    EXPECT_FALSE(frmNewQSO->RemoteModeActive);
    EXPECT_EQ(frmNewQSO->WsjtSocket, nullptr);
    EXPECT_TRUE(Edit("edtCall")->isEnabled());

    // A unicast port held by another socket is tried again after each wait.
    ConfigIni->DeleteKey(S("wsjt"), S("ip"));
    auto holder = std::make_unique<QUdpSocket>();
    ASSERT_TRUE(holder->bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    ConfigIni->WriteString(S("wsjt"), S("port"), QString::number(holder->localPort()));
    int waits = 0;
    TfrmNewQSO::WsjtBindRetryWait = [&](int ms) {
        EXPECT_EQ(ms, 1000);
        if (++waits == 3)
            holder.reset();
    };
    QuietStdout([] { frmNewQSO->EnableRemoteMode(1); });
    EXPECT_EQ(waits, 3);
    ASSERT_NE(frmNewQSO->WsjtSocket, nullptr);
    EXPECT_EQ(frmNewQSO->WsjtSocket->state(), QAbstractSocket::BoundState);
    frmNewQSO->DisableRemoteMode();

    // Ten failed tries: the mode runs on without a bound socket.
    QUdpSocket keeper;
    ASSERT_TRUE(keeper.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    ConfigIni->WriteString(S("wsjt"), S("port"), QString::number(keeper.localPort()));
    waits = 0;
    TfrmNewQSO::WsjtBindRetryWait = [&](int) { ++waits; };
    QuietStdout([] { frmNewQSO->EnableRemoteMode(1); });
    EXPECT_EQ(waits, 10);
    EXPECT_TRUE(frmNewQSO->mnuRemoteModeWsjt->isChecked());
    frmNewQSO->DisableRemoteMode();
}

TEST_F(TRemoteModesTest, PollingSpeedFollowsTheFtPeriods)
{
    struct TCase
    {
        const char *mode;
        int second;
        int before;
        int after;
    };
    const TCase cases[] = {
        {"FT8", 12, 1000, 10}, {"FT8", 17, 10, 1000}, {"FT8", 13, 1000, 1000}, {"FST4", 57, 1000, 10},
        {"FT4", 10, 1000, 10}, {"FT4", 6, 10, 1000},  {"FT4", 5, 10, 10},     {"FT2", 33, 1000, 10},
        {"JT65", 12, 10, 1000},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.second));
        frmNewQSO->WsjtMode = S(c.mode);
        frmNewQSO->tmrWsjtx->setInterval(c.before);
        TfrmNewQSO::WsjtClock = [&] { return QTime(18, 30, c.second); };
        frmNewQSO->tmrWsjtSpdTimer();
        EXPECT_EQ(frmNewQSO->tmrWsjtx->interval(), c.after);
    }
}

TEST_F(TRemoteModesTest, DecodesReachTheMonitorAndItsStopFollowsItsState)
{
    TFakeWsjtx wsjtx;
    ASSERT_TRUE(wsjtx.Bound);
    StartWsjtx();
    QStringList lines;
    QList<QByteArray> images;
    bool showing = true;
    bool exists = true;
    TfrmNewQSO::MonWsjtx.Exists = [&] { return exists; };
    TfrmNewQSO::MonWsjtx.Showing = [&] { return showing; };
    TfrmNewQSO::MonWsjtx.Hide = [&] { lines << S("hide"); showing = false; };
    TfrmNewQSO::MonWsjtx.Free = [&] { lines << S("free"); exists = false; };
    TfrmNewQSO::MonWsjtx.AddCQCallMessage = [&](const QString &time, const QString &code, const QString &band,
                                                const QString &message, const QByteArray &image, quint32 df, qint32 snr) {
        lines << S("cq %1 %2 %3 %4 %5 %6").arg(time, code, band, message).arg(df).arg(snr);
        images << image;
    };
    TfrmNewQSO::MonWsjtx.AddMyCallMessage = [&](const QString &, const QString &, const QString &,
                                                const QString &message, const QByteArray &image, quint32, qint32) {
        lines << S("my ") + message;
        images << image;
    };
    TfrmNewQSO::MonWsjtx.AddOtherMessage = [&](const QString &, const QString &message, const QByteArray &image,
                                               quint32, qint32) {
        lines << S("other ") + message;
        images << image;
    };
    struct TReset
    {
        ~TReset() { TfrmNewQSO::MonWsjtx = {}; }
    } reset;
    auto decode = [&](bool isNew, const char *message) {
        return wsjtx.Message(2, [&](QDataStream &out) {
            out << isNew << QTime(18, 30, 15) << qint32(-12) << 0.2 << quint32(1234) << QByteArray("~")
                << QByteArray(message) << false << false;
        });
    };
    // Before the first Status decodes are not passed on.
    wsjtx.Send(decode(true, "CQ K1ABC FN42"));
    wsjtx.Status(14074000, "FT8", "");
    wsjtx.Send(decode(true, "CQ K1ABC FN42"));
    wsjtx.Send(decode(false, "CQ OLD1 FN42")); // sent again after a Replay
    wsjtx.Send(decode(true, "OK1XYZ K1ABC -07"));
    wsjtx.Send(decode(true, "K1ABC RR73; DL1ABC <OK1XYZ> -12"));
    wsjtx.Send(decode(true, "TNX73"));
    ASSERT_TRUE(Handled(wsjtx));
    EXPECT_EQ(lines.join(QLatin1Char('\n')),
              S("cq 183015 ~ 20M CQ K1ABC FN42 1234 -12\nmy OK1XYZ K1ABC -07\nother K1ABC RR73\n"
                "other DL1ABC <OK1XYZ> -12\nother TNX73"));
    // The reply image: the header through the Id, then Time to Message as sent.
    QByteArray image = decode(true, "CQ K1ABC FN42");
    const TWsjtHeader header = WsjtReadHeader(image);
    image = image.left(header.IdEnd) + image.mid(header.IdEnd + 1, image.size() - header.IdEnd - 3);
    ASSERT_EQ(images.size(), 5);
    EXPECT_EQ(images[0], image);
    EXPECT_EQ(WsjtReplyMessage(images[0]).at(cWsjtTypeByte), 4);
    EXPECT_TRUE(images[2].isEmpty());
    EXPECT_TRUE(images[3].isEmpty());

    // Stopping with the monitor showing hides and frees it; the setting stays.
    ConfigIni->WriteBool(S("Window"), S("MonWsjtx"), true);
    lines.clear();
    frmNewQSO->DisableRemoteMode();
    EXPECT_EQ(lines.join(QLatin1Char(' ')), S("hide free"));
    EXPECT_TRUE(ConfigIni->ReadBool(S("Window"), S("MonWsjtx"), false));
    // With the monitor closed the next start does not open it.
    StartWsjtx();
    exists = true;
    showing = false;
    lines.clear();
    frmNewQSO->DisableRemoteMode();
    EXPECT_EQ(lines.join(QLatin1Char(' ')), S("free"));
    EXPECT_FALSE(ConfigIni->ReadBool(S("Window"), S("MonWsjtx"), true));
}

TEST_F(TRemoteModesTest, ThePartnerProgramStartsWhenConfigured)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString marker = bin.filePath(S("started"));
    const QString script = bin.filePath(S("fakewsjtx"));
    ASSERT_NO_FATAL_FAILURE(WriteTestFile(script, QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    struct TRestore
    {
        QByteArray path;
        ~TRestore() { qputenv("PATH", path); }
    } restore{oldPath};

    ConfigIni->WriteString(S("wsjt"), S("path_win"), S("fakewsjtx"));
    StartWsjtx();
    frmNewQSO->DisableRemoteMode();
    EXPECT_FALSE(QFile::exists(marker)); // [wsjt] run is off by default
    ConfigIni->WriteBool(S("wsjt"), S("run"), true);
    StartWsjtx();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker) && QFileInfo(marker).size() > 0; }, 10000));
    EXPECT_EQ(ReadTestFile(marker).trimmed(), QByteArray("0")); // without parameters
    frmNewQSO->DisableRemoteMode();
}

// Multicast needs a group on the loopback interface only: the test runs
// itself once more in a private network namespace where that is set up.
TEST_F(TRemoteModesTest, MulticastHeartbeatReplayLeavesThroughTheGroupSocket)
{
    const char *inside = "HAVRIK_MULTICAST_NETNS";
    if (qEnvironmentVariableIsEmpty(inside)) {
        QProcess probe;
        probe.start(S("unshare"), {S("--net"), S("sh"), S("-c"),
                                   S("ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo")});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "No private network namespace with a multicast loopback here (unshare --net): "
                         << probe.readAllStandardError().toStdString();
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(S(inside), S("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(S("unshare"),
                    {S("--net"), S("sh"), S("-c"),
                     S("ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo && exec \"$0\" "
                       "--gtest_filter=\"$1\""),
                     QCoreApplication::applicationFilePath(),
                     S("%1.%2").arg(S(test->test_suite_name()), S(test->name()))});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(S("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    // Inside the namespace nothing else holds the port.
    const QHostAddress group(S("239.255.77.1"));
    ConfigIni->WriteString(S("wsjt"), S("ip"), group.toString());
    ConfigIni->WriteString(S("wsjt"), S("port"), S("2237"));
    StartWsjtx();
    ASSERT_NE(frmNewQSO->WsjtMulticastSendSocket, nullptr);
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::AnyIPv4, 2237, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    ASSERT_TRUE(peer.joinMulticastGroup(group));
    TFakeWsjtx wsjtx;
    const QByteArray beat = wsjtx.Message(0);
    peer.writeDatagram(beat, group, 2237);
    QByteArray replay = beat;
    replay[cWsjtTypeByte] = 7;
    QNetworkDatagram answer;
    EXPECT_TRUE(Until([&] {
        while (peer.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = peer.receiveDatagram();
            if (datagram.data() == replay)
                answer = datagram;
        }
        return answer.isValid();
    }));
    EXPECT_EQ(answer.senderPort(), frmNewQSO->WsjtMulticastSendSocket->localPort());
    frmNewQSO->DisableRemoteMode();
    EXPECT_EQ(frmNewQSO->WsjtMulticastSendSocket, nullptr);
}

TEST_F(TRemoteModesTest, RigPollFillsTheFrequencyOutsideWsjtxMode)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    ASSERT_NO_FATAL_FAILURE(ConnectQsoWindowRig(daemon));
    frmTRXControl->SetModeFreq(S("USB"), S("14074"));
    ASSERT_TRUE(QTest::qWaitFor([] { return std::abs(frmTRXControl->GetFreqMHz() - 14.074) < 1e-6; }, 10000));

    auto *freq = Widget<QComboBox>("cmbFreq");
    freq->setEditText(S("3.525"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            frmNewQSO->tmrRadioTimer();
            return freq->currentText() == S("14.07400");
        },
        10000))
        << freq->currentText().toStdString();

    // WSJT-X gives the frequency with [wsjt] freq 1; the rig is not asked.
    StartWsjtx();
    freq->setEditText(S("7.07400"));
    frmNewQSO->tmrRadioTimer();
    EXPECT_EQ(freq->currentText(), S("7.07400"));
    frmNewQSO->DisableRemoteMode();

    // A rig at 0 Hz changes nothing.
    QTcpSocket control;
    control.connectToHost(daemon.Host(), daemon.Port());
    ASSERT_TRUE(control.waitForConnected(5000));
    control.write("F 0\n");
    ASSERT_TRUE(control.waitForReadyRead(5000));
    QString mode, rigFreq;
    // The rig window shows "0.00000" and gives the QSO window no frequency.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frmTRXControl->GetModeFreqNewQSO(mode, rigFreq); }, 10000));
    EXPECT_TRUE(frmTRXControl->DisplayedFreq().toDouble() == 0.0) << frmTRXControl->DisplayedFreq().toStdString();
    freq->setEditText(S("7.07400"));
    frmNewQSO->tmrRadioTimer();
    EXPECT_EQ(freq->currentText(), S("7.07400"));
    TfrmTRXControl::PrepareRadio = nullptr;
    frmTRXControl->CloseRigs();
}

} // namespace
