// The QSO window's remote modes and its WSJT-X link, with a fake WSJT-X on
// loopback UDP that builds its messages as WSJT-X does (QDataStream) and
// records what it is sent; the rig poll against the real rigctld dummy.
#include "tests/logging/QsoWindowFixture.h"

#include "core/MyIni.h"
#include "data/dmData.h"
#include "logging/WsjtxMessages.h"
#include "station/RigControl.h"
#include "station/frmTRXControl.h"
#include "tests/support/HamlibDaemon.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

#include <functional>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }
std::string T(const QStringList &list) { return list.join(QStringLiteral("|")).toStdString(); }

using TBody = std::function<void(QDataStream &)>;

// A WSJT-X peer on a loopback address.
class TFakeWsjtx
{
public:
    explicit TFakeWsjtx(const char *address = "127.0.0.1", QByteArray id = "WSJT-X") : Id(std::move(id))
    {
        Bound = Socket.bind(QHostAddress(S(address)), 0);
    }
    QByteArray Message(quint32 type, const TBody &body = {}) const
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_4);
        out << cWsjtMagic << quint32(2) << type << Id;
        if (body)
            body(out);
        return bytes;
    }
    void Send(const QByteArray &message)
    {
        Socket.writeDatagram(message, frmNewQSO->WsjtSocket->localAddress(), frmNewQSO->WsjtSocket->localPort());
    }
    void Send(quint32 type, const TBody &body = {}) { Send(Message(type, body)); }
    // Status: dial Hz, mode, DX call, special operation.
    void Status(quint64 hz, const char *mode, const char *dxCall, quint8 special = 0)
    {
        Send(1, [&](QDataStream &out) {
            out << hz << QByteArray(mode) << QByteArray(dxCall) << QByteArray("-07") << QByteArray(mode) << false
                << false << true << qint32(1200) << qint32(1500) << QByteArray("OK1XYZ") << QByteArray("JO70")
                << QByteArray() << false << QByteArray() << false << special;
        });
    }
    // What the QSO window sent so far.
    QList<QByteArray> Received()
    {
        QList<QByteArray> list;
        while (Socket.hasPendingDatagrams())
            list << Socket.receiveDatagram().data();
        return list;
    }
    QUdpSocket Socket;
    QByteArray Id;
    bool Bound = false;
};

QDateTime Utc(const char *iso) { return QDateTime::fromString(S(iso), Qt::ISODate).toUTC(); }

class TRemoteModesTest : public TQsoWindowTest
{
protected:
    void BeforeStart() override
    {
        // Any free port: the tests send to the port the link got.
        ConfigIni->WriteString(S("wsjt"), S("port"), S("0"));
        ConfigIni->WriteInteger(S("wsjt"), S("freq"), 1);
        ConfigIni->WriteInteger(S("wsjt"), S("mode"), 1);
    }
    void TearDown() override
    {
        TfrmNewQSO::WsjtBindRetryWait = nullptr;
        TfrmNewQSO::WsjtClock = nullptr;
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
    bool Until(const std::function<bool()> &condition, int ms = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                QuietStdout([] { frmNewQSO->tmrWsjtxTimer(); });
                return condition();
            },
            ms);
    }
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
    void QsoLogged(TFakeWsjtx &peer, const char *call, const TBody &tail)
    {
        peer.Send(5, [&](QDataStream &out) {
            out << Utc("2026-12-20T18:32:15Z") << QByteArray(call) << QByteArray("KO02") << quint64(144174000)
                << QByteArray("FT8") << QByteArray("-07") << QByteArray("+03") << QByteArray("50")
                << QByteArray(" fine signal ") << QByteArray("Jan") << Utc("2026-12-20T18:30:40Z");
            tail(out);
        });
    }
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

TEST_F(TRemoteModesTest, RigPollFillsTheFrequencyOutsideWsjtxMode)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    TfrmTRXControl::PrepareRadio = [](TRigControl &radio) { radio.ConnectStepMs = 10; };
    const QString trx = S("TRX1");
    ConfigIni->WriteString(trx, S("model_win"), S("1"));
    ConfigIni->WriteString(trx, S("host_win"), daemon.Host());
    ConfigIni->WriteInteger(trx, S("RigCtldPort_win"), daemon.Port());
    ConfigIni->WriteInteger(trx, S("poll_win"), 100);
    ConfigIni->WriteBool(trx, S("RunRigCtld_win"), false);
    ConfigIni->WriteBool(trx, S("ChkVfo_win"), false);
    ConfigIni->WriteInteger(S("TRX"), S("RigInUse_win"), 1);
    frmTRXControl->cmbRigGetItems();
    frmTRXControl->cmbRigCloseUp();
    ASSERT_TRUE(frmTRXControl->InitializeRig()) << frmTRXControl->RigInitError.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmTRXControl->DisplayShowsFreq(); }, 10000));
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
    TfrmTRXControl::PrepareRadio = nullptr;
    frmTRXControl->CloseRigs();
}

} // namespace
