// The fldigi link against the real fldigi (Debian's package) on a virtual
// display: the QSO window of a fresh configuration follows fldigi's call,
// mode and frequency. fldigi and Xvfb run in namespaces of their own with
// this test: loopback only (fldigi's servers take fixed ports), a private
// /tmp (Xvfb's socket and lock files) and a private process tree, so that
// whatever happens both end with the test and nothing is left behind.
#include "tests/logging/QsoWindowFixture.h"

#include "contest/frmxfldigi.h"
#include "core/MyIni.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Requirement.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <unistd.h>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

const char cInsideVar[] = "HAVRIK_FLDIGI_NAMESPACE";
const char cDisplay[] = ":1";

// One XML-RPC call to fldigi with the given <param> elements; the value of
// the answer, or nullopt when fldigi did not answer.
std::optional<QString> CallFldigi(const QString &method, const QString &params = QString())
{
    const QByteArray body = "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method.toUtf8()
                            + "</methodName><params>" + params.toUtf8() + "</params></methodCall>\r\n";
    QTcpSocket socket;
    socket.connectToHost(S("127.0.0.1"), 7362);
    if (!socket.waitForConnected(5000))
        return std::nullopt;
    socket.write("POST /RPC2 HTTP/1.0\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\n\r\n" + body);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    const qsizetype open = answer.indexOf("<value>");
    const qsizetype close = answer.lastIndexOf("</value>");
    if (answer.contains("<fault>") || open < 0 || close < open)
        return std::nullopt;
    return QString::fromUtf8(answer.mid(open + 7, close - open - 7)).trimmed();
}

QString Text(const QString &value) { return S("<param><value><string>%1</string></value></param>").arg(value); }
QString MHz(const QString &khz) { return QString::number(khz.toDouble() / 1000.0, 'f', 5); }
QString Hertz(double value) { return S("<param><value><double>%1</double></value></param>").arg(value, 0, 'f', 0); }

// Xvfb and fldigi for the length of a test; killed with their process
// groups however the test ends.
class TRealFldigi
{
public:
    // Empty when fldigi answers over XML-RPC, else why not.
    QString Start()
    {
        if (!Dir.isValid())
            return S("no temporary folder");
        // A configuration file as fldigi writes it on exit, cut down to the
        // server's address: with no file at all fldigi's first-start wizard
        // holds the start and no server listens.
        QDir(Dir.path()).mkpath(S("config"));
        QDir(Dir.path()).mkpath(S("home"));
        QFile defs(Dir.filePath(S("config/fldigi_def.xml")));
        if (!defs.open(QIODevice::WriteOnly)
            || defs.write("<FLDIGI_DEFS>\n<XMLRPC_ADDRESS>127.0.0.1</XMLRPC_ADDRESS>\n"
                          "<XMLRPC_PORT>7362</XMLRPC_PORT>\n</FLDIGI_DEFS>\n")
                   < 0)
            return S("cannot write fldigi's configuration");
        defs.close();

        QString error;
        if (!Display.Start(TChildProcess::FindProgram({S("Xvfb")}),
                           {S(cDisplay), S("-nolisten"), S("tcp"), S("-screen"), S("0"), S("1280x1024x24")},
                           Dir.filePath(S("xvfb.log")), &error))
            return S("Xvfb did not start: ") + error;
        const QString socket = S("/tmp/.X11-unix/X") + QString::fromLatin1(cDisplay + 1);
        if (!QTest::qWaitFor([&] { return QFile::exists(socket) || !Display.IsRunning(); }, 60000)
            || !Display.IsRunning())
            return S("Xvfb did not come up: ") + QString::fromUtf8(ReadTestFile(Dir.filePath(S("xvfb.log"))));

        const QString home = Dir.filePath(S("home"));
        if (!Modem.Start(TChildProcess::FindProgram({S("env")}),
                         {S("HOME=") + home, S("DISPLAY=") + S(cDisplay), TChildProcess::FindProgram({S("fldigi")}),
                          S("--config-dir"), Dir.filePath(S("config")) + S("/"), S("--home-dir"), home + S("/")},
                         Dir.filePath(S("fldigi.log")), &error))
            return S("fldigi did not start: ") + error;
        // The first start on a loaded machine takes a while.
        std::optional<QString> version;
        const bool up = QTest::qWaitFor(
            [&] {
                if (!Modem.IsRunning())
                    return true;
                version = CallFldigi(S("fldigi.version"));
                return version.has_value();
            },
            120000);
        if (!up || !version)
            return S("fldigi does not answer on 127.0.0.1:7362: ") + Log();
        return QString();
    }
    QString Log() const { return QString::fromUtf8(ReadTestFile(Dir.filePath(S("fldigi.log"))).right(4000)); }

    // Sets fldigi's call, modem and frequency; fldigi's log frequency (kHz)
    // once it has moved, or empty when it did not.
    QString Set(const char *call, const char *modem, double hertz)
    {
        const QString before = CallFldigi(S("log.get_frequency")).value_or(QString());
        if (!CallFldigi(S("log.set_call"), Text(S(call))) || !CallFldigi(S("modem.set_by_name"), Text(S(modem)))
            || !CallFldigi(S("main.set_frequency"), Hertz(hertz)))
            return QString();
        // fldigi applies the frequency on its own thread, a moment later.
        QString khz;
        (void)QTest::qWaitFor(
            [&] {
                khz = CallFldigi(S("log.get_frequency")).value_or(QString());
                return !khz.isEmpty() && khz != before && CallFldigi(S("modem.get_name")) == S(modem);
            },
            30000);
        return khz == before ? QString() : khz;
    }

    QTemporaryDir Dir;
    // Declared after Dir: ended before their folder goes.
    TChildProcess Display;
    TChildProcess Modem;
};

class TRealFldigiTest : public TQsoWindowTest
{
protected:
    // The window caught up with fldigi within a generous time; the
    // frequency is fldigi's at that moment (it may still move a little
    // after a change of modem).
    bool Follows(const QString &call, const QString &mode, QString &khz)
    {
        return QTest::qWaitFor(
            [&] {
                khz = CallFldigi(S("log.get_frequency")).value_or(QString());
                return Widget<QLineEdit>("edtCall")->text() == call && Widget<QComboBox>("cmbMode")->currentText() == mode
                       && Widget<QComboBox>("cmbFreq")->currentText() == MHz(khz);
            },
            60000);
    }
    std::string Shown()
    {
        return (Widget<QLineEdit>("edtCall")->text() + S(" | ") + Widget<QComboBox>("cmbMode")->currentText() + S(" | ")
                + Widget<QComboBox>("cmbFreq")->currentText() + S(" | ") + Widget<QLineEdit>("edtRemQSO")->text())
            .toStdString();
    }
};

// Runs only inside the namespaces RealFldigiFollowedOnAFreshConfiguration makes.
TEST_F(TRealFldigiTest, DISABLED_InsideNamespace)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet(cInsideVar)) << "runs only inside the namespaces of the outer test";
    TRealFldigi fldigi;
    const QString failure = fldigi.Start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_FALSE(fldigi.Set("OK1ABC", "BPSK31", 7040000).isEmpty()) << fldigi.Log().toStdString();

    // Nothing saved but the answer to the one question the mode asks.
    EXPECT_FALSE(ConfigIni->ReadBool(S("fldigi"), S("xmlrpc"), false));
    Boxes.Answer({mrYes});
    QuietStdout([] { frmNewQSO->EnableRemoteMode(0); });
    ASSERT_TRUE(frmNewQSO->mnuRemoteMode->isChecked()) << frmNewQSO->RemoteLinkReport().toStdString();
    EXPECT_EQ(Boxes.Calls().size(), 1u);
    EXPECT_TRUE(ConfigIni->ReadBool(S("fldigi"), S("xmlrpc"), false));
    QString shown;
    EXPECT_TRUE(Follows(S("OK1ABC"), S("PSK31"), shown)) << Shown() << " / fldigi " << shown.toStdString();
    EXPECT_TRUE(MHz(shown).startsWith(S("7.04"))) << shown.toStdString();

    // A new QSO in fldigi: the window follows it on the timer.
    ASSERT_FALSE(fldigi.Set("DL2XYZ", "RTTY", 14080000).isEmpty()) << fldigi.Log().toStdString();
    EXPECT_TRUE(Follows(S("DL2XYZ"), S("RTTY"), shown)) << Shown() << " / fldigi " << shown.toStdString();
    EXPECT_TRUE(MHz(shown).startsWith(S("14.08"))) << shown.toStdString();
    EXPECT_NE(Widget<QLineEdit>("edtRemQSO")->text(), S("Socket error, check fldigi!"));
    frmNewQSO->DisableRemoteMode();
}

TEST(RealFldigi, FollowedOnAFreshConfiguration)
{
    for (const char *program : {"fldigi", "Xvfb", "unshare"}) {
        if (TChildProcess::FindProgram({S(program)}).isEmpty())
            HAVRIK_REQUIRE(TRequirement::Missing(std::string(program) + " is not installed (packages fldigi, xvfb)"));
    }
    // As root the namespaces need nothing more; otherwise a user namespace
    // maps the caller to root inside them. The test process is the first of
    // its process namespace: when it ends, fldigi and Xvfb end with it.
    QStringList prefix{S("--net"), S("--mount"), S("--pid"), S("--fork"), S("--kill-child")};
    if (::geteuid() != 0)
        prefix << S("--map-root-user");
    const QString setup = S("ip link set lo up && mount -t tmpfs -o mode=1777 tmpfs /tmp");
    if (QProcess::execute(S("unshare"), prefix + QStringList{S("sh"), S("-c"), setup}) != 0)
        HAVRIK_REQUIRE(TRequirement::Missing("namespaces with loopback and a private /tmp cannot be made here (unshare)"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S(cInsideVar), S("1"));
    env.insert(S("TMPDIR"), S("/tmp"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(S("unshare"), prefix + QStringList{S("sh"), S("-c"), setup + S(" && exec \"$0\" \"$@\""),
                                                   QCoreApplication::applicationFilePath(),
                                                   S("--gtest_filter=TRealFldigiTest.DISABLED_InsideNamespace"),
                                                   S("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished(10000);
        FAIL() << "the test inside the namespaces did not end: " << child.readAll().toStdString();
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(S("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
