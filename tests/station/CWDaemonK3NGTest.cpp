// The cwdaemon keyer against a UDP recorder and the real cwdaemon, and the
// K3NG keyer on a pseudo-terminal.
#include "platform/ui/MessageDlgRecorder.h"
#include "station/CWDaemon.h"
#include "station/CWK3NG.h"
#include "tests/station/KeyerPeers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Requirement.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Lead byte of a cwdaemon command. The character after it selects the command and the rest is its
// value, so ESC, 2, 30 sets a speed of 30.
const QByteArray cEsc("\x1B");

// Makes the ESC byte readable, so that expected values can be written as plain text and a failed
// comparison prints legibly.
QStringList Printable(const QList<QByteArray> &datagrams)
{
    QStringList out;
    // Each datagram is copied because replace() edits the array in place and the list is const.
    for (QByteArray d : datagrams)
        out << QString::fromLatin1(d.replace('\x1B', "<ESC>"));
    return out;
}

// The bar keeps datagram borders visible: "TU" is one datagram and "T|U" is two. An empty list
// gives an empty string, which the tests use for "nothing was sent".
std::string Joined(const QList<QByteArray> &datagrams)
{
    return Printable(datagrams).join(QLatin1Char('|')).toStdString();
}

TEST(CWDaemonTest, DatagramsOfTextsAndCommands)
{
    struct TCase
    {
        const char *text;
        int speed;
        const char *datagrams; // "|" between datagrams, <ESC> for 1B
    };
    // Text without speed signs goes out trimmed and in upper case as one datagram; with signs it
    // goes letter by letter. Each sign moves the speed by 5 and the old speed is restored at the
    // end: "tu+5nn" at 25 sends 30 after the U and 25 after the last N. Steps stay within 5 to 60:
    // "-" at 3 would give -2 and sends 5, and the second "+" from 55 sends 60 again. Blanks alone
    // send nothing.
    const TCase cases[] = {
        {" cq test ", 25, "CQ TEST"},
        {"tu+5nn", 25, "T|U|<ESC>230|5|N|N|<ESC>225"},
        {"-", 3, "<ESC>25|<ESC>23"}, // SetSpeed does not clamp; a step does
        {"++ ", 55, "<ESC>260|<ESC>260|<ESC>255"},
        {" \t ", 25, ""},
    };
    TUdpRecorder recorder;
    ASSERT_TRUE(recorder.Listen());
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.text);
        TCWDaemon keyer;
        keyer.Device = QStringLiteral("127.0.0.1");
        keyer.Port = QString::number(recorder.Port());
        keyer.Speed = uint16_t(c.speed);
        keyer.Open();
        ASSERT_TRUE(keyer.Active);
        // Open announces the speed by itself. That datagram has to be taken off the recorder
        // before the text, or it would head the list compared below.
        EXPECT_EQ(Joined(recorder.Settled()), "<ESC>2" + std::to_string(c.speed));
        recorder.Clear();
        keyer.SendText(QString::fromLatin1(c.text));
        EXPECT_EQ(Joined(recorder.Settled()), c.datagrams);
        // The steps inside a text are temporary, so the stored speed is the one from before the
        // text.
        EXPECT_EQ(keyer.GetSpeed(), c.speed);
        recorder.Clear();
    }

    TCWDaemon keyer;
    // A host name in place of an address has to work too.
    keyer.Device = QStringLiteral("localhost");
    keyer.Port = QString::number(recorder.Port());
    keyer.Open();
    recorder.Settled();
    recorder.Clear();
    keyer.SetSpeed(32);
    keyer.StopSending();
    keyer.TuneOn();
    keyer.TuneOff();
    keyer.SendHex(QStringLiteral("01")); // not a cwdaemon command
    // Tuning on and off are one command with the values 10 and 0. SendHex adds no datagram, so the
    // list ends with the tuning.
    EXPECT_EQ(Joined(recorder.Settled()), "<ESC>232|<ESC>4|<ESC>c10|<ESC>c0");
}

TEST(CWDaemonTest, PortThatIsNoNumberLeavesItInactiveAndSilent)
{
    TUdpRecorder recorder;
    ASSERT_TRUE(recorder.Listen());
    TCWDaemon keyer;
    keyer.Device = QStringLiteral("127.0.0.1");
    keyer.Port = QStringLiteral("cw");
    keyer.Speed = 25;
    keyer.Open();
    EXPECT_FALSE(keyer.Active);
    keyer.SetSpeed(30);
    keyer.SendText(QStringLiteral("CQ"));
    keyer.StopSending();
    keyer.TuneOn();
    EXPECT_EQ(Joined(recorder.Settled()), "");
    // An inactive keyer still stores a new speed, although it sends nothing.
    EXPECT_EQ(keyer.GetSpeed(), 30);
}

// Brings the loopback interface of a fresh network namespace up.
bool LoopbackUp()
{
    // The socket serves only as a handle for the interface requests; no data passes through it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    // The request is zeroed and one byte less than the field is copied, so the name stays
    // terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The present flags are read first, so that setting the two below keeps the others. If the
    // read fails, the short circuit skips the write and the function returns false.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

// Set by RealCwdaemonKeysText for its child process and checked by the test that runs there.
const char cInsideVar[] = "HAVRIK_CWDAEMON_NAMESPACE";

// cwdaemon binds every address, so it runs in a network namespace of its own
// with this test's client: RealCwdaemonKeysText runs this test there.
TEST(CWDaemonNamespace, DISABLED_InsideNamespace)
{
    // The DISABLED_ prefix alone does not stop a run that includes disabled tests. Without this
    // check such a run would change the loopback interface and start a daemon outside the
    // namespace.
    ASSERT_TRUE(qEnvironmentVariableIsSet(cInsideVar)) << "runs only inside the namespace RealCwdaemonKeysText makes";
    ASSERT_TRUE(LoopbackUp());
    const QString program = TChildProcess::FindProgram({QStringLiteral("cwdaemon")});
    ASSERT_FALSE(program.isEmpty());
    QTemporaryDir dir;
    TChildProcess daemon;
    QString error;
    const QString log = dir.filePath(QStringLiteral("cwdaemon.log"));
    // -n keeps cwdaemon in the foreground, so IsRunning() follows the daemon itself. The null
    // device and the sound system "n" let it run without keying hardware or a sound card.
    ASSERT_TRUE(daemon.Start(program,
                             {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("null"), QStringLiteral("-x"),
                              QStringLiteral("n"), QStringLiteral("-p"), QStringLiteral("6789")},
                             log, &error))
        << error.toStdString();

    TCWDaemon keyer;
    keyer.Device = QStringLiteral("127.0.0.1");
    keyer.Port = QStringLiteral("6789");
    keyer.Open();
    ASSERT_TRUE(keyer.Active);
    // Until the daemon listens the datagrams are lost: ask again.
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    // Ends with a reply, after 20 seconds, or as soon as the daemon has exited. Each round waits
    // at most one second.
    while (reply.isEmpty() && timer.elapsed() < 20000 && daemon.IsRunning()) {
        keyer.SetSpeed(30);
        // Asks the daemon to send this text back once the next text has been keyed, so it must go
        // before SendText. It uses the keyer's own socket because the reply returns to the
        // sender's port.
        keyer.Socket->writeDatagram(cEsc + "hdone", QHostAddress::LocalHost, 6789);
        keyer.SendText(QStringLiteral("e"));
        (void)QTest::qWaitFor([&] { return keyer.Socket->hasPendingDatagrams(); }, 1000);
        while (keyer.Socket->hasPendingDatagrams())
            reply = keyer.Socket->receiveDatagram().data();
    }
    QFile logFile(log);
    logFile.open(QIODevice::ReadOnly);
    // The daemon returns the text with its h and a line end, which trimmed() removes. On a
    // mismatch the daemon's log is printed.
    EXPECT_EQ(reply.trimmed(), QByteArray("hdone")) << logFile.readAll().toStdString();
}

TEST(CWDaemonNamespace, RealCwdaemonKeysText)
{
    if (TChildProcess::FindProgram({QStringLiteral("cwdaemon")}).isEmpty()) {
        HAVRIK_REQUIRE(TRequirement::Missing("cwdaemon is not installed (package cwdaemon)"));
    }
    // As root the namespace needs nothing more; otherwise a user namespace
    // maps the caller to root inside it.
    QStringList prefix{QStringLiteral("--net")};
    if (::geteuid() != 0)
        prefix << QStringLiteral("--map-root-user");
    // A trial run with a harmless command tells a system that refuses namespaces apart from a
    // failing keyer test.
    if (QProcess::execute(QStringLiteral("unshare"), prefix + QStringList{QStringLiteral("true")}) != 0) {
        HAVRIK_REQUIRE(TRequirement::Missing("a network namespace cannot be made here (unshare --net failed)"));
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(cInsideVar), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again inside the namespace, limited to the one disabled test.
    child.start(QStringLiteral("unshare"),
                prefix + QStringList{QCoreApplication::applicationFilePath(),
                                     QStringLiteral("--gtest_filter=CWDaemonNamespace.DISABLED_InsideNamespace"),
                                     QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    // Leaves room for the 20 seconds the inner test may spend waiting for the daemon.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches nothing also ends with exit code 0, so this line proves that the inner
    // test ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

QByteArray K3NGSpeed(int wpm)
{
    return "\\W" + QByteArray::number(wpm) + '\r';
}

TEST(CWK3NGTest, WritesOfTextsAndCommands)
{
    TPtyKeyerPeer peer;
    ASSERT_TRUE(peer.Open());
    TMessageDlgRecorder boxes;
    TCWK3NG keyer;
    keyer.Device = peer.DeviceName();
    keyer.PortSpeed = 115200;
    keyer.Speed = 20;
    keyer.Open();
    ASSERT_TRUE(keyer.Active) << keyer.LastErrorDesc.toStdString();
    EXPECT_EQ(peer.Settled(), K3NGSpeed(20));

    struct TCase
    {
        const char *text;
        int speed;
        QByteArray written;
    };
    // The serial line shows one stream of bytes, so "TU" has no border between its letters. "-" at
    // 7 would give 2, is raised to 5, and 7 is restored afterwards.
    const TCase cases[] = {
        {" cq test ", 20, "CQ TEST"},
        {"-", 7, K3NGSpeed(5) + K3NGSpeed(7)},
        {"tu+5", 25, "TU" + K3NGSpeed(30) + "5" + K3NGSpeed(25)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.text);
        keyer.SetSpeed(uint16_t(c.speed));
        // The speed command just sent must have arrived before the bytes are cleared, or it would
        // count as part of the text.
        peer.Settled();
        peer.ClearBytes();
        keyer.SendText(QString::fromLatin1(c.text));
        EXPECT_EQ(peer.Settled(), c.written);
    }

    peer.ClearBytes();
    keyer.SendHex(QStringLiteral("01,ZZ,02"));
    // One bad item rejects the whole list: even the valid 01 before ZZ is not written.
    EXPECT_EQ(peer.Settled(), QByteArray());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Last().Text.startsWith(QStringLiteral(" Hex error: ZZ "))) << boxes.Last().Text.toStdString();
    keyer.SendHex(QStringLiteral("01,0X1F"));
    keyer.StopSending();
    keyer.TuneOn();
    keyer.TuneOff();
    // In order: 01 and 1F from the hex text, whose 0X prefix is accepted, two backslashes from
    // StopSending, backslash and T from TuneOn, and two backslashes from TuneOff.
    EXPECT_EQ(HexBytes(peer.Settled()), HexBytes(QByteArray("\x01\x1F\\\\\\T\\\\", 8)));

    // The commands that are not guarded go out from an inactive keyer too.
    peer.ClearBytes();
    // Only the flag is cleared; the port stays open, so whatever is still written reaches the
    // peer.
    keyer.Active = false;
    keyer.SendText(QStringLiteral("CQ"));
    keyer.StopSending();
    keyer.TuneOff();
    keyer.TuneOn();
    keyer.SetSpeed(22);
    EXPECT_EQ(peer.Settled(), "\\T" + K3NGSpeed(22));
}

TEST(CWK3NGTest, MissingDeviceLeavesItInactive)
{
    TCWK3NG keyer;
    keyer.Device = QStringLiteral("/dev/havrik-no-such-keyer");
    keyer.PortSpeed = 115200;
    keyer.Open();
    EXPECT_FALSE(keyer.Active);
    EXPECT_NE(keyer.LastError, 0);
    EXPECT_FALSE(keyer.LastErrorDesc.isEmpty());
    // These two calls have no check of their own: they must simply return when no port was opened.
    keyer.SendText(QStringLiteral("CQ"));
    keyer.TuneOn();
}

} // namespace
