// fldigi mode of the QSO window against a fake fldigi: an XML-RPC server on
// 127.0.0.1 in a thread of its own (the link's calls block the GUI thread)
// that records each request and answers from a script with a value, a
// fault or nothing.
#include "tests/logging/QsoWindowFixture.h"
#include "tests/logging/QsoWindowRig.h"

#include "contest/frmxfldigi.h"
#include "core/MyIni.h"
#include "platform/ui/PlaceholderWindow.h"
#include "tests/support/HamlibDaemon.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// The server and its sockets live on the stack of Run, so one thread alone touches them; the
// test's thread reaches Answers and FRequests through Lock. Connections are served one after the
// other, and each gets at most one reply before it is closed.
class TFakeFldigi
{
public:
    // An answer of "!fault" is an XML-RPC fault; a method without an
    // answer gets the connection closed unanswered.
    TFakeFldigi()
    {
        // Started in the body of the constructor: by then the mutex, the condition and the
        // containers that Run uses are constructed.
        Thread = std::thread([this] { Run(); });
        std::unique_lock lock(Lock);
        // The predicate also covers a thread that listens before this wait starts, whose
        // notification would be missed. Afterwards Port no longer changes, so tests read it
        // without the lock; 0 then means that listening failed.
        Ready.wait(lock, [this] { return Port != 0 || Failed; });
    }
    ~TFakeFldigi()
    {
        // Run looks at Stop between connections: an idle server ends within about 20 ms, one that
        // still waits for the rest of a request can hold the join for seconds.
        Stop = true;
        Thread.join();
    }
    void Answer(const QString &method, const QString &value)
    {
        // A second answer for the same method replaces the first and counts from the next request
        // that is looked up, also while the server runs.
        std::lock_guard lock(Lock);
        Answers[method] = value;
    }
    void Forget(const QString &method)
    {
        // Not the same as an empty answer: an empty string sends a full reply with an empty value,
        // a forgotten method sends not one byte.
        std::lock_guard lock(Lock);
        Answers.erase(method);
    }
    QList<QByteArray> Requests()
    {
        // The caller gets a copy made under the lock, so it can walk through the list while the
        // server appends.
        std::lock_guard lock(Lock);
        return FRequests;
    }
    QStringList Methods()
    {
        QStringList names;
        for (const QByteArray &r : Requests()) {
            // 12 is the length of the opening tag, so from is the first character of the name; the
            // second search gives its end. The names come in order of arrival, repeats included.
            const qsizetype from = r.indexOf("<methodName>") + 12;
            names << QString::fromUtf8(r.mid(from, r.indexOf("</methodName>") - from));
        }
        return names;
    }
    void ClearRequests()
    {
        std::lock_guard lock(Lock);
        FRequests.clear();
    }
    quint16 Port = 0;
    bool Failed = false;

private:
    void Run()
    {
        QTcpServer server;
        {
            // Port or Failed is set under the lock that the constructor's wait holds while it
            // checks them; without it the change could fall between check and sleep, and the
            // notification would be lost.
            std::lock_guard lock(Lock);
            if (server.listen(QHostAddress(S("127.0.0.1")), 0))
                Port = server.serverPort();
            else
                Failed = true;
        }
        Ready.notify_all();
        while (!Stop) {
            if (!server.waitForNewConnection(20))
                continue;
            // nextPendingConnection gives a child of the server, which would otherwise live until
            // the server ends. The pointer deletes it after each round, which also closes a socket
            // that Serve left early.
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            Serve(*socket);
        }
    }
    void Serve(QTcpSocket &socket)
    {
        QByteArray request;
        // TCP may deliver the request in pieces, so it is collected until header and body are
        // there. With the header's end found at index 100 and a Content-Length of 150 the loop
        // stops at 100 + 4 + 150 = 254 bytes; without a Content-Length it stops at the blank line.
        for (;;) {
            const qsizetype end = request.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype at = request.indexOf("Content-Length: ");
                // 16 is the length of the header's name with its colon and space. The search is
                // case-sensitive, which fits the spelling that the first test demands of the link.
                const int length = at < 0 ? 0 : request.mid(at + 16, request.indexOf("\r\n", at) - at - 16).toInt();
                if (request.size() >= end + 4 + length)
                    break;
            }
            // A request that stays incomplete for 5 s is dropped: it is neither recorded nor
            // answered.
            if (!socket.waitForReadyRead(5000))
                return;
            request += socket.readAll();
        }
        const qsizetype from = request.indexOf("<methodName>") + 12;
        const QString method = QString::fromUtf8(request.mid(from, request.indexOf("</methodName>") - from));
        std::optional<QString> answer;
        {
            // Recorded before anything is written back, so a caller that has its reply finds the
            // request in Requests(). The answer is copied out, which lets the slow socket writes
            // run without the lock.
            std::lock_guard lock(Lock);
            FRequests << request;
            if (const auto found = Answers.find(method); found != Answers.end())
                answer = found->second;
        }
        if (answer) {
            // The value goes in as it is, without escaping, so a test can send a typed value with
            // its tags.
            const QByteArray body =
                *answer == S("!fault")
                    ? QByteArray("<?xml version=\"1.0\"?>\n<methodResponse><fault><value><struct><member><name>"
                                 "faultCode</name><value><i4>1</i4></value></member></struct></value></fault>"
                                 "</methodResponse>\n")
                    : "<?xml version=\"1.0\"?>\n<methodResponse><params><param>\n<value>" + answer->toUtf8()
                          + "</value>\n</param></params></methodResponse>\n";
            socket.write("HTTP/1.1 200 OK\r\nServer: XMLRPC++ 0.8\r\nContent-Type: text/xml\r\nContent-length: "
                         + QByteArray::number(body.size()) + "\r\n\r\n");
            socket.waitForBytesWritten(2000);
            // In two pieces: the link reads until the connection closes.
            socket.write(body);
            socket.waitForBytesWritten(2000);
        }
        socket.disconnectFromHost();
        // A socket that is already disconnected must not be waited on, Qt only warns about it. One
        // with bytes left to write closes later, and deleting it before that could cut the reply.
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(2000);
    }

    std::mutex Lock;
    std::condition_variable Ready;
    std::map<QString, QString> Answers;
    QList<QByteArray> FRequests;
    // Atomic since the destructor sets it in the test's thread while Run reads it without the
    // lock.
    std::atomic<bool> Stop{false};
    std::thread Thread;
};

// The fake is a member, so it already listens when BeforeStart writes its port to the
// configuration. A test fills the answers with Entry, changes single ones with Fldigi.Answer after
// that, and runs the polls itself with Poll, so that their number is exact.
class TRemoteFldigiTest : public TQsoWindowTest
{
protected:
    void BeforeStart() override
    {
        ConfigIni->WriteBool(S("fldigi"), S("xmlrpc"), true);
        ConfigIni->WriteString(S("fldigi"), S("port"), QString::number(Fldigi.Port));
        // 1 takes the value from fldigi; further down 0 stands for the rig and 2 for the defaults.
        ConfigIni->WriteInteger(S("fldigi"), S("freq"), 1);
        ConfigIni->WriteInteger(S("fldigi"), S("mode"), 1);
    }
    void Start()
    {
        QuietStdout([] { frmNewQSO->EnableRemoteMode(0); });
        ASSERT_TRUE(frmNewQSO->mnuRemoteMode->isChecked());
        // Polled by the test only.
        frmNewQSO->tmrFldigi->stop();
    }
    void Poll()
    {
        QuietStdout([] { frmxfldigi->GetFldigiData(); });
        // Stopped again in case the poll started it: a poll by the timer in between would shift
        // the counts that the save button and the error limit depend on.
        frmNewQSO->tmrFldigi->stop();
    }
    // A complete log entry of fldigi.
    void Entry(const char *call, const char *trx)
    {
        // The whole set is written anew, so a single answer changed before the call is lost.
        // Frequencies are in kHz, dates and times without separators: 7040 is shown as 7.04000 and
        // 1830 as 18:30. log.get_rst_in ends up in the log's rst_r, log.get_rst_out in rst_s.
        const std::pair<const char *, const char *> values[] = {
            {"log.get_frequency", "7040"},   {"modem.get_mode", "RTTY"},      {"modem.get_submode", ""},
            {"log.get_date_on", "20261227"}, {"log.get_time_on", "1830"},     {"log.get_time_off", "1834"},
            {"log.get_call", call},          {"log.get_name", "Jan"},         {"log.get_rst_in", "599"},
            {"log.get_rst_out", "579"},      {"log.get_state", ""},           {"log.get_province", ""},
            {"log.get_qth", "Praha"},        {"log.get_notes", "nice rtty"}, {"log.get_locator", "JO70FD"},
            {"main.get_trx_state", trx},
        };
        for (const auto &[method, value] : values)
            Fldigi.Answer(S(method), S(value));
    }
    QString Text(const char *name) { return Widget<QLineEdit>(name)->text(); }
    // The monitor shares names such as edtDate with the QSO window, but there they are labels.
    // Text looks in the window, this one in the monitor.
    QLabel *Monitor(const char *name) { return frmxfldigi->findChild<QLabel *>(S(name)); }
    QPushButton *SaveButton() { return frmxfldigi->findChild<QPushButton *>(S("btSaveQSO")); }

    TFakeFldigi Fldigi;
};

TEST_F(TRemoteFldigiTest, RequestIsFixedAndTheFirstValueIsTaken)
{
    ASSERT_NE(Fldigi.Port, 0);
    ASSERT_NE(frmxfldigi, nullptr);
    EXPECT_FALSE(IsPlaceholderWindow(frmxfldigi));
    const struct
    {
        const char *What;
        const char *Answer; // nullptr: closed unanswered
        const char *Value;
    } cases[] = {
        {"plain value", "K1ABC", "K1ABC"},
        {"typed value keeps its inner tags", "<string>OK1XYZ</string>", "<string>OK1XYZ</string>"},
        {"fault", "!fault", ""},
        {"no answer", nullptr, ""},
    };
    for (const auto &c : cases) {
        if (c.Answer)
            Fldigi.Answer(S("log.get_call"), S(c.Answer));
        else
            Fldigi.Forget(S("log.get_call"));
        Fldigi.ClearRequests();
        // Starts with a text, so that a call that leaves the value alone is told from one that
        // empties it.
        QString value = S("old");
        bool ok = false;
        QuietStdout([&] { ok = frmxfldigi->XmlRpcCall(S("log.get_call"), value); });
        // A fault and a connection closed without a reply still count as a call that went through,
        // just with an empty value. False comes further down, when no connection can be made.
        EXPECT_TRUE(ok) << c.What;
        EXPECT_EQ(value, S(c.Value)) << c.What;
        // Byte for byte, with the Host line whatever port is set.
        const QByteArray body = "<?xml version=\"1.0\"?>\r\n<methodCall>\r\n<methodName>log.get_call</methodName>\r\n"
                                "<params>\r\n</params>\r\n</methodCall>\r\n";
        // One request per call: an empty result does not make the link ask again.
        ASSERT_EQ(Fldigi.Requests().size(), 1) << c.What;
        EXPECT_EQ(Fldigi.Requests().at(0), "POST /RPC2 HTTP/1.0\r\nHost: localhost:7362\r\nContent-Type: text/xml\r\n"
                                            "Content-Length: "
                                                + QByteArray::number(body.size()) + "\r\n\r\n" + body)
            << c.What;
    }

    // Nothing listening: a failed call.
    TClosedLoopbackPort closed;
    // The new port counts for the very next call, with no restart of the mode.
    ConfigIni->WriteString(S("fldigi"), S("port"), QString::number(closed.Port()));
    QString value = S("old");
    bool ok = true;
    QuietStdout([&] { ok = frmxfldigi->XmlRpcCall(S("log.get_call"), value); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, QString());
}

TEST_F(TRemoteFldigiTest, PollsFillTheWindowAndSaveClearsFldigi)
{
    ASSERT_NE(Fldigi.Port, 0);
    Start();
    EXPECT_TRUE(frmxfldigi->isVisible());
    EXPECT_EQ(frmxfldigi->windowTitle(), S("fldigi xmlrpc monitor"));
    EXPECT_FALSE(SaveButton()->isVisible());

    Entry("OK2ABC", "RX");
    Poll();
    EXPECT_EQ(Widget<QComboBox>("cmbFreq")->currentText(), S("7.04000"));
    EXPECT_EQ(Widget<QComboBox>("cmbMode")->currentText(), S("RTTY"));
    EXPECT_EQ(Text("edtCall"), S("OK2ABC"));
    EXPECT_EQ(Text("edtDate"), S("2026-12-27"));
    EXPECT_EQ(Text("edtStartTime"), S("18:30"));
    EXPECT_EQ(Text("edtEndTime"), S("18:34"));
    EXPECT_EQ(Text("edtMyRST"), S("599"));
    EXPECT_EQ(Text("edtHisRST"), S("579"));
    EXPECT_EQ(Text("edtRemQSO"), S("nice rtty"));
    EXPECT_EQ(Monitor("edtDate")->text(), S("2026-12-27"));
    EXPECT_EQ(Monitor("edtTimeOn")->text(), S("18:30"));
    EXPECT_EQ(Monitor("edtRig")->text(), S("RX"));
    EXPECT_FALSE(SaveButton()->isVisible());

    // A frequency outside every band keeps the last one; the same call
    // only refreshes the fields.
    Fldigi.Answer(S("log.get_frequency"), S("99999"));
    // Entry gives nothing for the award, so this text is a marker: it stays while the polls bring
    // the same call and must be gone once DL1ABC starts a new QSO.
    Widget<QLineEdit>("edtAward")->setText(S("kept"));
    Fldigi.Answer(S("main.get_trx_state"), S("TX"));
    Poll();
    EXPECT_EQ(Widget<QComboBox>("cmbFreq")->currentText(), S("7.04000"));
    EXPECT_EQ(Text("edtAward"), S("kept"));
    // The button comes on the poll after the one in TX.
    EXPECT_FALSE(SaveButton()->isVisible());
    Poll();
    ASSERT_TRUE(SaveButton()->isVisible());

    // Emptied so that Methods() below holds just what the save sends, not the requests of the
    // polls.
    Fldigi.ClearRequests();
    QuietStdout([this] { SaveButton()->click(); });
    EXPECT_EQ(Rows(S("select callsign||'|'||qsodate||'|'||time_on||'|'||freq||'|'||mode||'|'||rst_s||'|'||rst_r "
                     "from havrik_main"))
                  .join(S(";"))
                  .toStdString(),
              "OK2ABC|2026-12-27|18:30|7.04|RTTY|579|599");
    EXPECT_EQ(Fldigi.Methods(), QStringList{S("log.clear")});

    // An empty call on two polls in a row hides the button; a new call
    // starts a new QSO.
    Entry("", "RX");
    Poll();
    Poll();
    EXPECT_FALSE(SaveButton()->isVisible());
    Entry("DL1ABC", "RX");
    // With this setting both reports are 599 whatever fldigi says; its answers 339 and 579 differ
    // from that, so a value taken from it would show.
    ConfigIni->WriteInteger(S("fldigi"), S("rst"), 1);
    Fldigi.Answer(S("log.get_rst_in"), S("339"));
    Poll();
    EXPECT_EQ(Text("edtCall"), S("DL1ABC"));
    EXPECT_EQ(Text("edtAward"), QString());
    EXPECT_EQ(Text("edtMyRST"), S("599"));
    EXPECT_EQ(Text("edtHisRST"), S("599"));
}

TEST_F(TRemoteFldigiTest, SavesAreCheckedWithoutABox)
{
    Start();
    // Entry comes first because it resets the date and the end time. Two polls in TX are needed,
    // since the button appears with the second.
    auto save = [this](const char *call, const char *date, const char *timeOff) {
        Entry(call, "TX");
        Fldigi.Answer(S("log.get_date_on"), S(date));
        Fldigi.Answer(S("log.get_time_off"), S(timeOff));
        Poll();
        Poll();
        ASSERT_TRUE(SaveButton()->isVisible());
        QuietStdout([this] { SaveButton()->click(); });
    };
    save("OK2ABC", "20261227", "1834");
    // No end time: the start, not the end time of the QSO before.
    save("DL1ABC", "20261227", "");
    // The letters make the date invalid. The QSO must stay out of the log, yet its data must
    // survive in the error file with the reason beside it, and no box may wait for an answer.
    save("G4BAD", "2026XX27", "1840");
    EXPECT_EQ(Rows(S("select callsign||'|'||time_on||'|'||time_off from havrik_main order by id_havrik_main")),
              (QStringList{S("OK2ABC|18:30|18:34"), S("DL1ABC|18:30|18:30")}));
    EXPECT_TRUE(Boxes.Calls().empty()) << Boxes.Last().Text.toStdString();
    const QByteArray kept = ReadTestFile(dmData->HomeDir + S("remote_fldigi_errors.adi"));
    EXPECT_TRUE(kept.contains("<CALL:5>G4BAD")) << kept.toStdString();
    EXPECT_TRUE(kept.contains("ERROR: You must enter correct date!")) << kept.toStdString();
    EXPECT_TRUE(frmNewQSO->RemoteLinkReport().contains(S("fldigi: QSO with G4BAD not logged")))
        << frmNewQSO->RemoteLinkReport().toStdString();
}

TEST_F(TRemoteFldigiTest, FourthFailedPollInARowStopsTheMode)
{
    Start();
    TClosedLoopbackPort closed;
    ConfigIni->WriteString(S("fldigi"), S("port"), QString::number(closed.Port()));
    for (int poll = 1; poll <= 3; ++poll) {
        Poll();
        EXPECT_TRUE(frmNewQSO->mnuRemoteMode->isChecked()) << poll;
        EXPECT_EQ(Text("edtRemQSO"), S("Socket error, check fldigi!")) << poll;
        EXPECT_EQ(Monitor("edtComment")->text(), S("Socket error, check fldigi!")) << poll;
    }
    // The three failures before only showed the message; this one switches the mode off and hides
    // the monitor.
    Poll();
    EXPECT_FALSE(frmNewQSO->mnuRemoteMode->isChecked());
    EXPECT_FALSE(frmNewQSO->RemoteModeActive);
    EXPECT_FALSE(frmxfldigi->isVisible());

    // A fault answer is no failure: the count starts again.
    ConfigIni->WriteString(S("fldigi"), S("port"), QString::number(Fldigi.Port));
    Start();
    // Had the fault counted as a failure, this poll would be the fourth and stop the mode. Instead
    // the count goes back to 0.
    frmxfldigi->FldigiErrorCount = 3;
    Entry("OK2ABC", "RX");
    Fldigi.Answer(S("log.get_call"), S("!fault"));
    Poll();
    EXPECT_EQ(frmxfldigi->FldigiErrorCount, 0);
    EXPECT_TRUE(frmNewQSO->mnuRemoteMode->isChecked());

    // Closing the monitor ends the mode.
    frmxfldigi->close();
    EXPECT_FALSE(frmNewQSO->mnuRemoteMode->isChecked());
}

// The reply is read whole before it is looked at: without a limit a peer
// that keeps sending fills the memory while the window waits.
TEST_F(TRemoteFldigiTest, AnAnswerAboveTheLimitIsRefusedWithItsReason)
{
    ASSERT_NE(Fldigi.Port, 0);
    // The limit is static and outlives the window, so the last line puts it back. The checks in
    // between are EXPECTs, which do not leave the test early; an ASSERT there could carry the
    // small limit into later tests.
    const qint64 saved = Tfrmxfldigi::MaxReplyBytes;
    Tfrmxfldigi::MaxReplyBytes = 4096;
    const QString why = S("fldigi's answer to log.get_call is larger than 4 KiB: refused, check fldigi!");
    // 5000 characters are above 4096 even without headers and tags; the message gives the limit in
    // KiB, 4096 / 1024 = 4.
    Fldigi.Answer(S("log.get_call"), QString(5000, QLatin1Char('K')));
    QString value = S("old");
    bool ok = true;
    QuietStdout([&] { ok = frmxfldigi->XmlRpcCall(S("log.get_call"), value); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, QString());
    EXPECT_EQ(frmxfldigi->LastCallError, why);

    // A poll shows the reason where it shows a failed link.
    Start();
    Entry("OK2ABC", "RX");
    // Set after Entry, which would put the short call back.
    Fldigi.Answer(S("log.get_call"), QString(5000, QLatin1Char('K')));
    Poll();
    EXPECT_EQ(Monitor("edtComment")->text(), why);
    EXPECT_EQ(frmxfldigi->FldigiErrorCount, 1);

    // Below the limit the answer is taken as before.
    Fldigi.Answer(S("log.get_call"), QString(3000, QLatin1Char('K')));
    // 3000 characters with the fake's headers and tags, a few hundred bytes at most, stay under
    // 4096. The success also clears LastCallError.
    QuietStdout([&] { ok = frmxfldigi->XmlRpcCall(S("log.get_call"), value); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(value.size(), 3000);
    EXPECT_EQ(frmxfldigi->LastCallError, QString());
    Tfrmxfldigi::MaxReplyBytes = saved;
}

TEST_F(TRemoteFldigiTest, FrequencyIsFldigisOnAFreshConfigurationAndWhenTheRigIsSilent)
{
    ConfigIni->DeleteKey(S("fldigi"), S("freq"));
    Start();
    Entry("OK2ABC", "RX");
    // Differs from fldigi's frequency, so the 7.04000 below shows that the poll wrote the field.
    Widget<QComboBox>("cmbFreq")->setEditText(S("3.525"));
    Poll();
    EXPECT_EQ(Widget<QComboBox>("cmbFreq")->currentText(), S("7.04000"));
    EXPECT_FALSE(frmNewQSO->RemoteLinkReport().contains(S("did not answer")))
        << frmNewQSO->RemoteLinkReport().toStdString();

    // The rig chosen, none answering: fldigi's frequency, said so.
    ConfigIni->WriteInteger(S("fldigi"), S("freq"), 0);
    // A new value, so that a field merely left at 7.04000 would not pass for one taken from
    // fldigi.
    Fldigi.Answer(S("log.get_frequency"), S("14070"));
    Poll();
    EXPECT_EQ(Widget<QComboBox>("cmbFreq")->currentText(), S("14.07000"));
    EXPECT_EQ(frmNewQSO->RemoteLinkReport(),
              S("fldigi: the rig did not answer, the frequency 14.07000 MHz is taken from fldigi."));
}

// fldigi is read over XML-RPC only: the mode asks to switch it on rather
// than lock the window and follow nothing.
TEST_F(TRemoteFldigiTest, WithoutXmlRpcTheModeAsksToSwitchItOn)
{
    ConfigIni->WriteBool(S("fldigi"), S("xmlrpc"), false);
    Entry("OK2ABC", "RX");
    const QString need = S("The fldigi link needs \"Use XmlRpc\" (Preferences \u2192 fldigi/wsjt interface).");
    // Set before the mode starts, since the question is asked inside EnableRemoteMode.
    Boxes.Answer({mrNo});
    QuietStdout([] { frmNewQSO->EnableRemoteMode(0); });
    ASSERT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_EQ(Boxes.Last().Text, need + S("\r\n\r\nSwitch \"Use XmlRpc\" on now?"));
    EXPECT_EQ(Boxes.Last().Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(frmNewQSO->RemoteLinkReport(), S("Remote mode for fldigi is off: ") + need);
    EXPECT_FALSE(frmNewQSO->mnuRemoteMode->isChecked());
    EXPECT_TRUE(Widget<QLineEdit>("edtCall")->isEnabled());
    EXPECT_FALSE(ConfigIni->ReadBool(S("fldigi"), S("xmlrpc"), false));
    // Entry had answers ready, so the empty list shows that the refused mode asked fldigi for
    // nothing.
    EXPECT_TRUE(Fldigi.Requests().isEmpty());

    Boxes.Answer({mrYes});
    Start();
    // The count includes the box answered with No above.
    EXPECT_EQ(Boxes.Calls().size(), 2u);
    EXPECT_TRUE(ConfigIni->ReadBool(S("fldigi"), S("xmlrpc"), false));
    EXPECT_TRUE(frmNewQSO->RemoteLinkReport().startsWith(S("\"Use XmlRpc\" is on now")))
        << frmNewQSO->RemoteLinkReport().toStdString();
    EXPECT_TRUE(frmxfldigi->isVisible());
    // Runs the timer's own handler, not GetFldigiData as Poll does, so the way from the timer to
    // the window is covered too.
    QuietStdout([] { frmNewQSO->tmrFldigiTimer(); });
    EXPECT_EQ(Text("edtCall"), S("OK2ABC"));
}

TEST_F(TRemoteFldigiTest, RigOrDefaultsGiveFrequencyAndMode)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    // A fatal failure in the helper leaves only the helper; the macro ends the test here instead
    // of going on without a rig.
    ASSERT_NO_FATAL_FAILURE(ConnectQsoWindowRig(daemon));
    frmTRXControl->SetModeFreq(S("USB"), S("14074"));
    // The rig's new frequency may be read back with a delay; a poll before that could fill the
    // window with the old one.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            QString mode, freq;
            return frmTRXControl->GetModeFreqNewQSO(mode, freq) && freq == S("14.07400");
        },
        10000));
    ConfigIni->WriteInteger(S("fldigi"), S("freq"), 0);
    ConfigIni->WriteInteger(S("fldigi"), S("mode"), 0);
    Start();
    Entry("OK2ABC", "RX");
    Poll();
    EXPECT_EQ(Widget<QComboBox>("cmbFreq")->currentText(), S("14.07400"));
    EXPECT_EQ(Monitor("edtMode")->text(), S("SSB"));
    // With the rig as the source, fldigi is not even asked for these two.
    EXPECT_FALSE(Fldigi.Methods().contains(S("log.get_frequency")));
    EXPECT_FALSE(Fldigi.Methods().contains(S("modem.get_mode")));

    ConfigIni->WriteInteger(S("fldigi"), S("freq"), 2);
    ConfigIni->WriteInteger(S("fldigi"), S("mode"), 2);
    Poll();
    // Neither the rig's 14.07400 nor fldigi's 7.04000, so this is the default.
    EXPECT_EQ(Widget<QComboBox>("cmbFreq")->currentText(), S("3.600"));
    EXPECT_EQ(Widget<QComboBox>("cmbMode")->currentText(), S("RTTY"));
}

} // namespace
