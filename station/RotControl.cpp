/*
 * Drives an antenna rotator through hamlib's rotctld over TCP, starting the daemon first when
 * RunRotCtld is set. Connect opens the socket and starts the poll timer; from then on each tick
 * either asks for the position or, when commands are waiting, sends those instead. Azimuth
 * settings go through CommandQueue, while stop and the left/right moves are written straight to
 * the socket. Whatever comes back is buffered in Received, cut into replies at their RPRT lines,
 * and turned into a panel colour, a position and azimuth limits, which are passed on by signals.
 * SetAzimuth depends on the limits that such a reply fills in.
 */
#include "station/RotControl.h"
#include "station/EventWait.h"

#include "core/ConsoleLog.h"
#include "core/HamlibArgs.h"
#include "core/MyIni.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>

namespace {

// A reply that never ends would otherwise grow without bound.
constexpr qsizetype cMaxPending = 65536;

QString BoolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// The text after "=" of the line called name, or empty.
QString ValueOf(const QStringList &lines, const QString &name)
{
    // The name must start the line and run up to the "=", so asking for "Azimuth" does not pick up
    // "MinimumAzimuth=-180".
    const QString prefix = name + QLatin1Char('=');
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

} // namespace

QString TRotControl::FormatAzimuth(double az)
{
    // Up to 15 significant digits without trailing zeros: 180.0 gives "180", 22.5 gives "22.5".
    return QString::number(az, 'g', 15);
}

TRotControl::TRotControl(QObject *parent)
    : QObject(parent)
{
    RotSocket = new QTcpSocket(this);
    RotProcess = new QProcess(this);
    RotPollTimer = new QTimer(this);
    // The timer is not started here. RotPoll may still change before Connect, which is why the
    // interval is set again there.
    RotPollTimer->setInterval(RotPoll);
    connect(RotPollTimer, &QTimer::timeout, this, &TRotControl::OnPollTimer);
    connect(RotSocket, &QTcpSocket::readyRead, this, &TRotControl::ParseRotReply);
}

TRotControl::~TRotControl()
{
    // Cut the signals first, so that aborting the socket cannot call back into an object being
    // destroyed.
    RotSocket->disconnect(this);
    RotPollTimer->stop();
    RotSocket->abort();
    if (RunRotCtld && RotProcess->state() != QProcess::NotRunning) {
        Debug(QStringLiteral("RotProcess terminating"));
        // Ask politely, then force: the destructor can block for up to a second on each of the two
        // waits.
        RotProcess->terminate();
        if (!RotProcess->waitForFinished(1000)) {
            RotProcess->kill();
            RotProcess->waitForFinished(1000);
        }
    }
}

void TRotControl::Debug(const QString &line) const
{
    if (DebugMode)
        ConsoleWriteLine(line);
}

bool TRotControl::StartRotCtld()
{
    RotProcess->setProgram(RotCtldPath);
    RotProcess->setArguments(SplitHamlibArguments(RotCtldArgs));
    RotProcess->setStandardInputFile(QProcess::nullDevice());
    RotProcess->setStandardOutputFile(QProcess::nullDevice());
    RotProcess->setStandardErrorFile(QProcess::nullDevice());
    RotProcess->start();
    if (!RotProcess->waitForStarted(5000)) {
        LastError = RotProcess->errorString();
        Debug(QStringLiteral("Starting rotctld E: ") + LastError);
        RotProcess->kill();
        return false;
    }
    QPointer<TRotControl> self(this);
    WaitProcessingEvents(StartWaitMs, RotProcess, SIGNAL(finished(int, QProcess::ExitStatus)));
    if (!self)
        return false;
    // A daemon that ended during the wait (bad arguments, port taken) is
    // no success, whatever its start looked like.
    if (RotProcess->state() != QProcess::Running) {
        LastError = QStringLiteral("rotctld ended at once (exit code %1)").arg(RotProcess->exitCode());
        Debug(QStringLiteral("Starting rotctld E: ") + LastError);
        return false;
    }
    RotPollTimer->setInterval(RotPoll);
    RotPollTimer->start();
    return true;
}

bool TRotControl::Connect()
{
    if (DebugMode) {
        Debug(QStringLiteral("Settings:"));
        Debug(QStringLiteral("-----------------------------------------------------"));
        Debug(QStringLiteral("RotCtldPath:") + RotCtldPath);
        Debug(QStringLiteral("RotCtldArgs:") + RotCtldArgs);
        Debug(QStringLiteral("RunRotCtld: ") + BoolText(RunRotCtld));
        Debug(QStringLiteral("RotDevice:  ") + RotDevice);
        Debug(QStringLiteral("RotCtldPort:") + QString::number(RotCtldPort));
        Debug(QStringLiteral("RotCtldHost:") + RotCtldHost);
        Debug(QStringLiteral("RotPoll:    ") + QString::number(RotPoll));
        Debug(QStringLiteral("RotId:      ") + QString::number(RotId));
    }
    if (RunRotCtld) {
        if (!StartRotCtld()) {
            Debug(QStringLiteral("rotctld failed to start!"));
            return false;
        }
        Debug(QStringLiteral("rotctld started!"));
    } else {
        Debug(QStringLiteral("Not started rotctld process. (Run is set FALSE)"));
    }
    const QString where = RotCtldHost + QLatin1Char(':') + QString::number(RotCtldPort);
    if (RotCtldHost.isEmpty() || RotCtldPort == 0) {
        Debug(QStringLiteral("NOT connected to rotctld @ ") + where);
        return false;
    }
    // This only begins the connection and returns at once, so a true result from Connect means the
    // attempt is under way, not that the daemon has answered.
    RotSocket->connectToHost(RotCtldHost, RotCtldPort);
    Debug(QStringLiteral("Connected to rotctld @ ") + where);
    // Back to the full circle, so limits learned from an earlier connection do not bend azimuths
    // for this one.
    AzMin = 0;
    AzMax = 360;
    UseAzMinMax = false;
    AzClamped = false;
    RotPollTimer->setInterval(RotPoll);
    RotPollTimer->start();
    const QString section = QStringLiteral("ROT") + QString::number(RotNr == 2 ? 2 : 1);
    UseAzMinMax = ConfigIni && ConfigIni->ReadBool(section, QStringLiteral("RotAzMinMax_win"), false);
    // Queued because the socket is still connecting. Until the reply is parsed, the limits stay at
    // 0 to 360.
    if (UseAzMinMax)
        CommandQueue << QStringLiteral("+\\dump_state");
    return true;
}

void TRotControl::SetAzimuth(QString azText)
{
    bool ok = false;
    const double a = azText.trimmed().toDouble(&ok);
    if (ok && std::isfinite(a)) {
        double r = a;
        // One turn is taken off at most: 370 becomes 10, but 800 becomes 440 and is then held at
        // AzMax.
        if (r > 360)
            r -= 360;
        // A rotator whose range goes below zero takes the western half as negative angles: with
        // limits -180 to 180, 270 is sent as -90.
        if (UseAzMinMax && AzMin < 0 && r > 180)
            r -= 360;
        if (r < AzMin)
            r = AzMin;
        if (r > AzMax)
            r = AzMax;
        // Any change sets the flag, a wrap as well as a limit. ParseReply uses it up on the next
        // reply without an error.
        AzClamped = r != a;
        azText = FormatAzimuth(r);
    }
    CommandQueue << QStringLiteral("P ") + azText + QStringLiteral(" 0");
}

void TRotControl::SendLine(const QString &command)
{
    Debug(QStringLiteral("Sending: ") + command);
    RotSocket->write(command.toLatin1() + '\n');
    RotSocket->flush();
}

void TRotControl::StopRot()
{
    // Written at once, so a stop does not wait for the next poll tick.
    SendLine(QStringLiteral("S"));
}

void TRotControl::MoveLeft()
{
    SendLine(QStringLiteral("M 8 -1"));
}

void TRotControl::MoveRight()
{
    SendLine(QStringLiteral("M 16 -1"));
}

void TRotControl::OnPollTimer()
{
    // The gaps between queued commands run the event loop: a tick that
    // comes meanwhile must not send the same commands again.
    if (InTick)
        return;
    if (CommandQueue.isEmpty()) {
        // The "+" asks for the extended response, whose "get_pos:" header ParseReply needs to
        // recognise a position.
        SendLine(QStringLiteral("+p"));
        return;
    }
    InTick = true;
    QPointer<TRotControl> self(this);
    // Work on a copy: commands queued while the gaps run the event loop land in the emptied list
    // and go out on a later tick.
    const QStringList commands = CommandQueue;
    CommandQueue.clear();
    for (const QString &command : commands) {
        WaitProcessingEvents(CommandGapMs);
        // The object may have been deleted during the wait; no member, InTick included, may be
        // touched then.
        if (!self)
            return;
        SendLine(command);
    }
    InTick = false;
}

// TCP hands over whatever has arrived: a reply is parsed once its RPRT line
// is complete, so a reply split across reads is neither lost nor misread.
void TRotControl::ParseRotReply()
{
    Received += RotSocket->readAll();
    // One read can hold several replies, so go on until no complete one is left. With "Azimuth:
    // 10\nRPR" in the buffer, nothing is parsed until the rest of the RPRT line arrives.
    for (;;) {
        qsizetype searchFrom = 0;
        qsizetype end = -1;
        for (;;) {
            const qsizetype lf = Received.indexOf('\n', searchFrom);
            if (lf < 0)
                break;
            const QByteArray line = Received.mid(searchFrom, lf - searchFrom).trimmed();
            searchFrom = lf + 1;
            if (line.startsWith("RPRT")) {
                end = lf + 1;
                break;
            }
        }
        if (end < 0)
            break;
        const QString reply = QString::fromLatin1(Received.left(end));
        // Removed before parsing, because ParseReply emits signals and a slot that leads back here
        // must not find the same reply again.
        Received.remove(0, end);
        ParseReply(reply);
    }
    if (Received.size() > cMaxPending)
        Received.clear();
}

void TRotControl::ParseReply(const QString &reply)
{
    QString text = reply;
    // Bring the text to one form for the comparisons below: "Minimum Azimuth: -180" becomes
    // "MinimumAzimuth=-180", and "RPRT -1" becomes "RPRT-1".
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char(':'), QLatin1Char('='));
    if (text.trimmed().isEmpty())
        return;
    // An error wins over the clamped colour and leaves AzClamped set, so the clamp shows on the
    // next good reply instead.
    if (text.contains(QLatin1String("RPRT-")))
        Colour = TRotPanelColour::Error;
    else if (AzClamped) {
        Colour = TRotPanelColour::Clamped;
        AzClamped = false;
    } else
        Colour = TRotPanelColour::Default;
    emit PanelColourChanged(Colour);

    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line == QLatin1String("get_pos=")) {
            bool ok = false;
            const double az = ValueOf(lines, QStringLiteral("Azimuth")).toDouble(&ok);
            // A reply without a readable azimuth, such as an error, keeps the last known one.
            if (ok)
                Azimuth = az;
            // Sent before the corrections below: listeners get -10 together with the limits, while
            // the Azimuth field ends up as 350.
            emit SynROT(Azimuth, AzMin, AzMax, UseAzMinMax);
            if (UseAzMinMax && AzMin < 0 && Azimuth < 0)
                Azimuth += 360;
            if (Azimuth > 360)
                Azimuth -= 360;
        } else if (line == QLatin1String("dump_state=")) {
            bool ok = false;
            const double mn = ValueOf(lines, QStringLiteral("MinimumAzimuth")).toDouble(&ok);
            if (ok)
                AzMin = mn;
            const double mx = ValueOf(lines, QStringLiteral("MaximumAzimuth")).toDouble(&ok);
            if (ok)
                AzMax = mx;
            // This signal is about the limits: its azimuth is a constant 0, and the next position
            // reply brings the real one.
            emit SynROT(0, AzMin, AzMax, true);
        }
    }
}
