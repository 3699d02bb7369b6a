/*
 * Keeps a TCP connection to rigctld, started here if so configured, and drives the rig over it.
 * The setters mostly just queue command lines; the poll timer takes one per tick and polls
 * frequency, mode and VFO when the queue is empty. State says what the next tick does, and the
 * reply parser moves it on: VFO check, capability dump, then ready. PendingReplies and
 * CommandDeadline keep a tick from sending while an answer is due, and free it when none comes.
 * Connect and StartRigCtld run nested event loops, so the object may be deleted during their
 * waits.
 */
#include "station/RigControl.h"
#include "station/EventWait.h"

#include "core/ConsoleLog.h"
#include "core/DebugLog.h"
#include "core/HamlibArgs.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <exception>

namespace {

constexpr int cConnectAttempts = 10;
constexpr int cConnectSteps = 10;
// Upper bound for input that holds no line feed; ParseRigReply drops the buffer beyond it.
constexpr qsizetype cMaxLineLength = 65536;

// States of the exchange.
constexpr int32_t stWaiting = -1;
// The next tick may send: a queued command if there is one, else a poll.
constexpr int32_t stReady = 1;
constexpr int32_t stPowerOn = 8;
constexpr int32_t stDumpCaps = 9;
constexpr int32_t stChkVfo = 10;
// From stCountdownLast up to stCountdownTop a state sends nothing and only lets ticks pass: 92
// falls to 91, and 91 to stReady.
constexpr int32_t stCountdownStart = 92;
constexpr int32_t stCountdownLast = 91;
constexpr int32_t stCountdownTop = 99;

// Trims blanks and control characters: a stray CR or NUL at the end of a
// raw command would reach the rig otherwise.
QString TrimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace

// rigctld takes its network password on the command line; the settings
// block goes to the console log, so the password is masked there.
QString TRigControl::MaskPassword(const QString &args)
{
    QString masked = args;
    // The quoted form is tried first, so a password with blanks is masked whole. This pattern
    // takes --password=abc; the next one takes -A or --password followed by blanks and the value.
    masked.replace(QRegularExpression(QStringLiteral("(--password=)(\"[^\"]*\"|\\S+)")),
                   QStringLiteral("\\1***"));
    masked.replace(QRegularExpression(QStringLiteral("((?:^|\\s)(?:-A|--password)\\s+)(\"[^\"]*\"|\\S+)")),
                   QStringLiteral("\\1***"));
    return masked;
}

TRigControl::TRigControl(QObject *parent)
    : QObject(parent)
{
    // Socket, process and timer are children of this object, so Qt frees them with it.
    RigSocket = new QTcpSocket(this);
    RigProcess = new QProcess(this);
    RigPollTimer = new QTimer(this);
    RigPollTimer->setInterval(RigPoll);
    connect(RigPollTimer, &QTimer::timeout, this, &TRigControl::OnRigPollTimer);
    connect(RigSocket, &QTcpSocket::readyRead, this, &TRigControl::ParseRigReply);
    connect(RigSocket, &QTcpSocket::connected, this, &TRigControl::OnRigConnect);
    connect(RigSocket, &QTcpSocket::errorOccurred, this, &TRigControl::OnRigError);
    connect(RigSocket, &QTcpSocket::disconnected, this, [this] {
        Debug(QStringLiteral("Disconnected from rigctld"));
        emit RigDisconnected();
    });
}

TRigControl::~TRigControl()
{
    // Comes before the abort, which would otherwise emit disconnected into an object that is being
    // destroyed.
    RigSocket->disconnect(this);
    RigPollTimer->stop();
    RigSocket->abort();
    // A daemon that was not to be run from here is left alone. The two waits block for at most two
    // seconds together.
    if (RunRigCtld && RigProcess->state() != QProcess::NotRunning) {
        // SIGTERM lets the daemon close the rig's port; a daemon that hangs
        // is killed rather than holding up the GUI thread.
        RigProcess->terminate();
        if (!RigProcess->waitForFinished(1000)) {
            RigProcess->kill();
            RigProcess->waitForFinished(1000);
        }
    }
}

// Milliseconds for the timeouts. The steady clock does not jump when the system time is set;
// Clock, when given, replaces it.
uint64_t TRigControl::Now() const
{
    if (Clock)
        return Clock();
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TRigControl::Debug(const QString &line) const
{
    if (DebugMode)
        ConsoleWriteLine(line);
}

void TRigControl::WriteSettings() const
{
    Debug(QStringLiteral("Settings:"));
    Debug(QStringLiteral("-----------------------------------------------------"));
    Debug(QStringLiteral("RigCtldPath:") + RigCtldPath);
    Debug(QStringLiteral("RigCtldArgs:") + MaskPassword(RigCtldArgs));
    Debug(QStringLiteral("RunRigCtld: ") + BoolText(RunRigCtld));
    Debug(QStringLiteral("RigDevice:  ") + RigDevice);
    Debug(QStringLiteral("RigCtldPort:") + QString::number(RigCtldPort));
    Debug(QStringLiteral("RigCtldHost:") + RigCtldHost);
    Debug(QStringLiteral("RigPoll:    ") + QString::number(RigPoll));
    Debug(QStringLiteral("RigSendCWR: ") + BoolText(RigSendCWR));
    Debug(QStringLiteral("RigChkVfo   ") + BoolText(RigChkVfo));
    Debug(QStringLiteral("RigId:      ") + QString::number(RigId));
}

bool TRigControl::IsConnected() const
{
    // Asks the socket itself, since ConnectedFlag only records that a connection was made.
    return RigSocket->state() == QAbstractSocket::ConnectedState;
}

// ---- start and connect ----

bool TRigControl::StartRigCtld()
{
    // A daemon that is still running is reused, with the arguments it was started with.
    if (RigProcess->state() != QProcess::NotRunning)
        return true;
    RigProcess->setProgram(RigCtldPath);
    // The option is added to RigCtldArgs itself, so a later start finds AUTO_POWER there and does
    // not add it twice. An argument of the user's that names it, in whatever case, wins.
    if (!RigCtldArgs.toUpper().contains(QLatin1String("AUTO_POWER")) && RigId > 10 && RigPowerOn)
        RigCtldArgs += QStringLiteral(" -C auto_power_on=1");
    RigProcess->setArguments(SplitHamlibArguments(RigCtldArgs));
    // Nobody reads the daemon's output; a pipe would only fill memory.
    RigProcess->setStandardInputFile(QProcess::nullDevice());
    RigProcess->setStandardOutputFile(QProcess::nullDevice());
    RigProcess->setStandardErrorFile(QProcess::nullDevice());
    RigProcess->start();
    // Blocks for up to five seconds without processing events, unlike the wait below.
    if (!RigProcess->waitForStarted(5000)) {
        LastError = RigProcess->errorString();
        RigProcess->kill();
        return false;
    }
    // Events run during the wait and may delete this object; no member may be touched until self
    // has been tested.
    QPointer<TRigControl> self(this);
    // Gives the daemon StartWaitMs to settle. Its finished signal ends the wait early, so bad
    // arguments or a busy port show up at once as an exit code.
    WaitProcessingEvents(StartWaitMs, RigProcess, SIGNAL(finished(int, QProcess::ExitStatus)));
    if (!self)
        return false;
    if (RigProcess->state() != QProcess::Running) {
        LastError = QStringLiteral("rigctld ended at once (exit code %1)").arg(RigProcess->exitCode());
        return false;
    }
    return true;
}

bool TRigControl::Connect()
{
    // Connect waits with the event loop running: a second call from a
    // timer or a click meanwhile is turned away.
    if (Connecting)
        return false;
    QPointer<TRigControl> self(this);
    Connecting = true;
    // Each return after this point goes through finish, or is taken when the object is gone. A
    // plain return would leave Connecting set and turn away all later calls.
    auto finish = [&](bool result) {
        if (self)
            Connecting = false;
        return result;
    };

    if (DebugMode)
        WriteSettings();
    if (RunRigCtld) {
        const bool started = StartRigCtld();
        if (!self)
            return false;
        if (!started) {
            Debug(QStringLiteral("rigctld failed to start!"));
            return finish(false);
        }
        Debug(QStringLiteral("rigctld started!"));
    } else {
        Debug(QStringLiteral("Not started rigctld process. (Run is set FALSE)"));
    }

    const QString where = RigCtldHost + QLatin1Char(':') + QString::number(RigCtldPort);
    // Both flags are cleared before the connection is begun, because the socket's signals set them
    // again.
    ConnectError = false;
    ConnectedFlag = false;
    RigSocket->abort();
    // With a blank host or port 0 nothing is begun, so the socket stays unconnected and the test
    // below reports a settings error instead of going through the retries.
    if (!RigCtldHost.trimmed().isEmpty() && RigCtldPort != 0)
        RigSocket->connectToHost(RigCtldHost, RigCtldPort);
    if (RigSocket->state() == QAbstractSocket::UnconnectedState && !ConnectedFlag) {
        LastError = QStringLiteral("Could not connect to rigctld");
        Debug(QStringLiteral("SETTINGS ERROR: *NOT* connected to rigctld @ ") + where);
        return finish(false);
    }

    for (int attempt = 1; attempt <= cConnectAttempts; ++attempt) {
        Debug(QStringLiteral("Waiting for rigctld %1 @ %2").arg(attempt).arg(where));
        // A fresh connection is begun only after the last one failed; one still under way is given
        // more time. This covers a daemon that has started but does not listen yet.
        if (ConnectError) {
            ConnectError = false;
            RigSocket->abort();
            RigSocket->connectToHost(RigCtldHost, RigCtldPort);
        }
        // Ten attempts of ten steps give at most 100 times ConnectStepMs. RigConnected ends a step
        // early, and a socket error does not: the rest of the steps serve as the pause before the
        // next attempt.
        for (int step = 0; step < cConnectSteps && !ConnectedFlag; ++step) {
            WaitProcessingEvents(ConnectStepMs, this, SIGNAL(RigConnected()));
            if (!self)
                return false;
        }
        if (ConnectedFlag)
            return finish(true);
    }
    LastError = QStringLiteral("Could not connect to rigctld");
    Debug(QStringLiteral("RETRY ERROR: *NOT* connected to rigctld @ ") + where);
    return finish(false);
}

void TRigControl::OnRigConnect()
{
    // Set before RigConnected is emitted, because Connect tests it as soon as the signal ends its
    // wait.
    ConnectedFlag = true;
    // What was left from an earlier connection goes: replies that will not come any more, half a
    // line, and commands meant for the old session.
    PendingReplies = 0;
    ReceiveBuffer.clear();
    VfoMode = 0;
    CommandQueue.clear();
    CommandDeadline = 0;
    SkipDumpRprt = false;
    // An interval of 0 would fire continuously: 0 leaves polling off.
    RigPollTimer->setInterval(RigPoll);
    if (RigPoll > 0)
        RigPollTimer->start();
    // Sets the first command only; the next timer tick sends it. Without the VFO check the
    // exchange starts at the capability dump.
    State = RigChkVfo ? stChkVfo : stDumpCaps;
    ChkVfoAnswered = false;
    Debug(QStringLiteral("Connected to rigctld @ %1:%2").arg(RigCtldHost).arg(RigCtldPort));
    emit RigConnected();
}

void TRigControl::OnRigError()
{
    // Only noted here. Connect picks it up at its next attempt, outside the socket's own signal.
    ConnectError = true;
    Debug(QStringLiteral("rigctld socket error: ") + RigSocket->errorString());
}

// ---- setters ----

void TRigControl::Queue(const QString &command)
{
    CommandQueue.append(command);
    // Makes the next tick look at the queue. While poll replies are still pending that tick
    // returns early, so the command goes out after them or after their timeout.
    State = stReady;
}

bool TRigControl::QueueOneLine(const QString &command, const QString &text)
{
    // One line is one command to rigctld, so a line break in a value would let its rest run as a
    // command of its own. The caller gets false and nothing is queued.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        // simplified() turns the line breaks into blanks, which keeps the message on one log line.
        Debug(QStringLiteral("Refused, holds a line break: ") + command.simplified());
        State = stReady;
        return false;
    }
    Queue(command);
    return true;
}

void TRigControl::SetCurrVFO(TVfo vfo)
{
    if (vfo == VfoA)
        CommandQueue.append(QStringLiteral("+\\set_vfo VFOA"));
    else if (vfo == VfoB)
        CommandQueue.append(QStringLiteral("+\\set_vfo VFOB"));
    State = stReady;
}

bool TRigControl::SetModePass(const TRigMode &mode)
{
    QString name = mode.Mode;
    // ParseLines maps the other way, CWR to CW, so callers deal with CW in both directions.
    if (RigSendCWR && name == QLatin1String("CW"))
        name = QStringLiteral("CWR");
    // Gives for example "+\set_mode currVFO CWR 500". The mode name is free text and is what gets
    // checked for line breaks.
    return QueueOneLine(QStringLiteral("+\\set_mode") + VfoArgument + QLatin1Char(' ') + name + QLatin1Char(' ')
                            + QString::number(mode.Pass),
                        name);
}

QString TRigControl::FormatRigFreq(double hz)
{
    // 15 significant digits print 14025000 as it is and drop trailing zeros of a fraction. An
    // exponent appears only from 1e15 upwards or for values below 0.0001.
    QString text = QString::number(hz, 'g', 15);
    if (!text.contains(QLatin1Char('e')))
        return text;
    // Only far outside any rig's range: spell it out without an exponent.
    text = QString::number(hz, 'f', 15);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

void TRigControl::SetFreqKHz(double freqKHz)
{
    // Offsets are in MHz. With a transverter offset of 116, 144050 kHz becomes 28050000 Hz at the
    // rig; an equal RXOffset makes GetFreqKHz return 144050 again.
    const double hz = freqKHz * 1000 - TXOffset * 1000000;
    Queue(QStringLiteral("+\\set_freq") + VfoArgument + QLatin1Char(' ') + FormatRigFreq(hz));
}

void TRigControl::ClearRit()
{
    Queue(QStringLiteral("+\\set_rit") + VfoArgument + QStringLiteral(" 0"));
}

void TRigControl::DisableRit()
{
    Queue(QStringLiteral("+\\set_func") + VfoArgument + QStringLiteral(" RIT 0"));
}

void TRigControl::SetXit(int offsetHz)
{
    // The offset is queued first, so that XIT is not switched on with an old value.
    Queue(QStringLiteral("+\\set_xit") + VfoArgument + QLatin1Char(' ') + QString::number(offsetHz));
    Queue(QStringLiteral("+\\set_func") + VfoArgument + QStringLiteral(" XIT 1"));
}

void TRigControl::ClearXit()
{
    Queue(QStringLiteral("+\\set_xit") + VfoArgument + QStringLiteral(" 0"));
}

void TRigControl::DisableXit()
{
    Queue(QStringLiteral("+\\set_func") + VfoArgument + QStringLiteral(" XIT 0"));
}

void TRigControl::PttOn()
{
    Queue(QStringLiteral("+\\set_ptt") + VfoArgument + QStringLiteral(" 1"));
}

void TRigControl::PttOff()
{
    Queue(QStringLiteral("+\\set_ptt") + VfoArgument + QStringLiteral(" 0"));
}

bool TRigControl::SendVoiceMemory(const QString &memory)
{
    return QueueOneLine(QStringLiteral("+\\send_voice_mem ") + memory, memory);
}

void TRigControl::StopVoiceMemory()
{
    Queue(QStringLiteral("+\\stop_voice_mem"));
}

void TRigControl::PowerOff()
{
    Queue(QStringLiteral("+\\set_powerstat 0"));
    // PollRig sends nothing while this is set. The queued power command still goes out, because
    // the queue is served before polling.
    PowerOffIssued = true;
}

void TRigControl::PowerStandby()
{
    Queue(QStringLiteral("+\\set_powerstat 2"));
    PowerOffIssued = true;
}

void TRigControl::PowerOn()
{
    // Bypasses the queue: the next free tick sends the power command ahead of whatever waits
    // there. PowerOffIssued stays set until the reply names state 1.
    State = stPowerOn;
}

void TRigControl::SendRawCommand(const QString &command)
{
    Queue(command);
}

double TRigControl::GetFreqKHz() const
{
    return (RXOffset * 1000000 + Frequency) / 1000;
}

double TRigControl::GetFreqMHz() const
{
    return (RXOffset * 1000000 + Frequency) / 1000000;
}

// ---- sending ----

void TRigControl::SendLine(const QString &text, const char *terminator)
{
    // After a lost connection the ticks go on (so that the missing replies
    // clear the frequency), but nothing is written to the closed socket.
    if (!IsConnected())
        return;
    RigSocket->write(text.toUtf8() + terminator);
    RigSocket->flush();
}

void TRigControl::SendStateCommand(const QString &command)
{
    Debug(QStringLiteral("Sending: ") + command);
    SendLine(command, "\r\n");
    State = stWaiting;
    // A new command ends the skipping of an old dump, or its own reply would be swallowed.
    SkipDumpRprt = false;
    // Measured from the moment of sending. The tick that finds it passed goes on with
    // StateAfterTimeout, which the caller sets beforehand.
    CommandDeadline = Now() + ReplyTimeoutMs;
}

void TRigControl::PollRig()
{
    if (PowerOffIssued)
        return;
    QStringList commands;
    commands << QStringLiteral("+f") + VfoArgument << QStringLiteral("+m") + VfoArgument;
    // The leading + makes rigctld close each answer with an RPRT line, so the number of commands
    // is the number of RPRT lines to wait for.
    int count = 2;
    if (CanGetVfo) {
        // VfoMode 2 wants the VFO argument on this command too; in the other modes it goes
        // without.
        commands << (VfoMode == 2 ? QStringLiteral("+v") + VfoArgument : QStringLiteral("+v"));
        ++count;
    } else {
        commands << QString();
    }
    // A poll is timed by LastPollTime and PendingReplies instead of the command deadline.
    CommandDeadline = 0;
    SkipDumpRprt = false;
    if (CombinedPoll) {
        SendLine(commands.join(QLatin1Char(' ')), "\n");
    } else {
        for (const QString &command : commands) {
            if (!command.isEmpty())
                SendLine(command, "\n");
            // Holds up the calling thread for 2 ms per list entry, the empty one included: 6 ms
            // for each poll.
            QThread::msleep(2);
        }
    }
    State = stWaiting;
    PendingReplies = count;
    LastPollTime = Now();
}

void TRigControl::OnRigPollTimer()
{
    // Qt does not support exceptions leaving a slot, so they end in the log here.
    try {
        const uint64_t now = Now();
        if (PendingReplies > 0) {
            // Nothing new is sent while poll answers are due, queued commands included.
            if (now - LastPollTime < ReplyTimeoutMs)
                return;
            Debug(QStringLiteral("Poll replies missing: %1, polling again").arg(PendingReplies));
            // A rig that stopped answering shows frequency 0 rather than its last one. Since the
            // state is ready again, the same tick goes on to send or poll.
            SetFrequency(0);
            PendingReplies = 0;
            State = stReady;
        }
        // A deadline of 0 means none is running.
        if (State == stWaiting && CommandDeadline != 0 && now >= CommandDeadline) {
            Debug(QStringLiteral("No reply to the last command, going on"));
            CommandDeadline = 0;
            State = StateAfterTimeout;
        }

        switch (State) {
        case stWaiting:
            break;
        case 0:
            PollRig();
            break;
        case stReady:
            if (CommandQueue.isEmpty()) {
                PollRig();
            } else {
                // One command per tick: three queued commands hold off polling for at least three
                // ticks. Trimming touches only the ends, not the blanks between arguments.
                const QString command = TrimControls(CommandQueue.takeFirst());
                StateAfterTimeout = stReady;
                SendStateCommand(command);
            }
            break;
        case stPowerOn:
            StateAfterTimeout = stReady;
            SendStateCommand(QStringLiteral("+\\set_powerstat 1"));
            break;
        case stDumpCaps:
            StateAfterTimeout = stReady;
            SendStateCommand(QStringLiteral("+\\dump_caps"));
            break;
        case stChkVfo:
            // No VFO-mode answer: go on with the capability dump.
            StateAfterTimeout = stDumpCaps;
            SendStateCommand(QStringLiteral("+\\chk_vfo"));
            break;
        default:
            if (State >= stCountdownStart && State <= stCountdownTop)
                --State;
            else if (State == stCountdownLast)
                State = stReady;
            break;
        }
    } catch (const std::exception &e) {
        LogException(QStringLiteral("RIG"), QStringLiteral("rig poll"), &e);
    } catch (...) {
        LogException(QStringLiteral("RIG"), QStringLiteral("rig poll"), nullptr);
    }
}

// ---- receiving ----

void TRigControl::SetFrequency(double hz)
{
    // Listeners hear only of changes, although a value arrives with each poll. The member is set
    // before the signal, so a listener that reads it gets the new value.
    if (hz == Frequency)
        return;
    Frequency = hz;
    emit FrequencyChanged(hz);
}

void TRigControl::SetVfo(int32_t vfo)
{
    if (vfo == CurrentVfo)
        return;
    CurrentVfo = vfo;
    emit VfoChanged(static_cast<TVfo>(vfo));
}

void TRigControl::ParseRigReply()
{
    try {
        ReceiveBuffer += RigSocket->readAll();
        // Everything up to the last line feed is parsed now; the rest stays in the buffer until
        // its end arrives. That also keeps a UTF-8 character from being cut in two.
        const qsizetype lf = ReceiveBuffer.lastIndexOf('\n');
        if (lf < 0) {
            if (ReceiveBuffer.size() > cMaxLineLength)
                ReceiveBuffer.clear();
            return;
        }
        const QByteArray block = ReceiveBuffer.left(lf + 1);
        ReceiveBuffer.remove(0, lf + 1);
        QString text = QString::fromUtf8(block);
        text.remove(QLatin1Char('\r'));
        // Upper-cased here, so the comparisons in ParseLines are all written in capitals. Tabs
        // become blanks because words are split at blanks.
        text = text.trimmed().toUpper();
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        Debug(QStringLiteral("Msg from rig:") + text);
        ParseLines(text);
    } catch (const std::exception &e) {
        LogException(QStringLiteral("RIG"), QStringLiteral("rig reply"), &e);
    } catch (...) {
        LogException(QStringLiteral("RIG"), QStringLiteral("rig reply"), nullptr);
    }
}

void TRigControl::ParseLines(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool anyLine = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty())
            continue;
        anyLine = true;
        QStringList words = line.split(QLatin1Char(' '));
        // Gives an empty string past the end of the line, so short or damaged lines need no length
        // checks. It refers to words, and so follows the removal of "TX" below.
        auto word = [&words](int n) { return n < words.size() ? words.at(n) : QString(); };

        // The closing RPRT is skipped along with the rest, so it neither counts against
        // PendingReplies nor changes the state.
        if (SkipDumpRprt) {
            if (word(0) == QLatin1String("RPRT"))
                SkipDumpRprt = false;
            continue;
        }

        if (word(0) == QLatin1String("GET_FREQ:"))
            GetFreqPending = true;
        if (word(0) == QLatin1String("FREQUENCY:")) {
            GetFreqPending = false;
            LastFreqTime = Now();
            bool ok = false;
            const double hz = word(1).toDouble(&ok);
            // Text that is no number, as well as infinity and NaN, counts as 0, the same value
            // that stands for an unknown frequency.
            SetFrequency(ok && std::isfinite(hz) ? hz : 0);
            State = stReady;
        }
        // After the removal "TX MODE: USB" reads like "MODE: USB".
        if (word(0) == QLatin1String("TX") && word(1) == QLatin1String("MODE:"))
            words.removeFirst();
        if (word(0) == QLatin1String("MODE:")) {
            const QString raw = word(1).left(10);
            QString mode = raw;
            if (mode == QLatin1String("USB") || mode == QLatin1String("LSB"))
                mode = QStringLiteral("SSB");
            else if (mode == QLatin1String("CWR"))
                mode = QStringLiteral("CW");
            // Going from LSB to USB leaves the mode at SSB, but the raw name differs, so listeners
            // are told.
            const bool changed = mode != CurrentMode.Mode || raw != CurrentMode.Raw;
            CurrentMode.Raw = raw;
            CurrentMode.Mode = mode;
            State = stReady;
            if (changed)
                emit ModeChanged(mode, raw);
        }
        if (word(0) == QLatin1String("VFO:")) {
            static const QStringList vfoB = {QStringLiteral("SUB"), QStringLiteral("MAINB"),
                                             QStringLiteral("SUBB"), QStringLiteral("VFOB")};
            // A name that is not in the list counts as VFO A.
            SetVfo(vfoB.contains(word(1)) ? VfoB : VfoA);
            State = stReady;
        }
        if (word(0) == QLatin1String("CHKVFO:") || word(0) == QLatin1String("CHKVFO")) {
            ChkVfoAnswered = true;
            // The form of the answer tells the two modes apart: with the colon it is 1, without it
            // 2. Both need the argument on later commands.
            if (word(1) == QLatin1String("1"))
                VfoMode = word(0) == QLatin1String("CHKVFO:") ? 1 : 2;
            if (VfoMode > 0)
                VfoArgument = QStringLiteral(" currVFO");
            State = stDumpCaps;
            Debug(QStringLiteral("VfoMode: %1").arg(VfoMode));
        }
        if (line.contains(QLatin1String("HAMLIB VERSION:")))
            NewHamlib = true;
        // The value's index follows from the words before it: "CAN SET POWER STAT: Y" has Y at 4,
        // "CAN GET VFO: Y" at 3.
        if (line.contains(QLatin1String("CAN SET POWER STAT:")))
            CanPowerStat = word(4) == QLatin1String("Y");
        if (line.contains(QLatin1String("CAN GET VFO:")))
            CanGetVfo = word(3) == QLatin1String("Y");
        if (line.contains(QLatin1String("CAN SEND MORSE:")))
            CanSendMorse = word(3) == QLatin1String("Y");
        // The last line wanted from the dump. Commands queued during the start are dropped here,
        // and operation begins with power-on or polling.
        if (line.contains(QLatin1String("CAN SEND VOICE:"))) {
            CanSendVoice = word(3) == QLatin1String("Y");
            CommandQueue.clear();
            // Rigs with an id below 10 are switched on by command; for ids above 10 StartRigCtld
            // passes the option to the daemon.
            State = (RigId < 10 && RigPowerOn && CanPowerStat) ? stPowerOn : stReady;
            Debug(QStringLiteral("This is New Hamlib: ") + BoolText(NewHamlib));
            Debug(QStringLiteral("Havrik can switch power: ") + BoolText(CanPowerStat));
            Debug(QStringLiteral("Havrik can get VFO: ") + BoolText(CanGetVfo));
            Debug(QStringLiteral("Havrik can send Morse: ") + BoolText(CanSendMorse));
            Debug(QStringLiteral("Havrik can launch voice memories: ") + BoolText(CanSendVoice));
            // The rest of the dump is ignored, its closing RPRT included,
            // even when that arrives in a later block.
            SkipDumpRprt = true;
            // If the closing RPRT is already in this block, the break below discards it and
            // nothing is left to skip. Otherwise the flag stays set for the next block.
            for (qsizetype j = i + 1; j < lines.size(); ++j)
                if (lines.at(j).section(QLatin1Char(' '), 0, 0) == QLatin1String("RPRT"))
                    SkipDumpRprt = false;
            break;
        }
        // The echoed command tells which power state was asked for; only state 1 lets PollRig work
        // again.
        if (line.contains(QLatin1String("SET_POWERSTAT:"))) {
            if (line.contains(QLatin1Char('1'))) {
                State = stCountdownStart;
                PowerOffIssued = false;
                Debug(QStringLiteral("Power on, start polling"));
            } else {
                State = stWaiting;
                Debug(QStringLiteral("Power off, stop polling (0)"));
            }
        }
        if (word(0) == QLatin1String("RPRT")) {
            State = stReady;
            // Also reached by answers to single commands, where the count is already 0.
            if (PendingReplies > 0)
                --PendingReplies;
            // One refused read does not blank the frequency. With RigPoll at 500, it goes to 0
            // only when the last good value is at least 1500 ms old.
            if (GetFreqPending && word(1) != QLatin1String("0")
                && Now() - LastFreqTime >= 3 * static_cast<uint64_t>(RigPoll))
                SetFrequency(0);
            GetFreqPending = false;
            bool ok = false;
            const int code = word(1).toInt(&ok);
            if (ok && code != 0)
                Debug(QStringLiteral("Rig error %1: %2").arg(code).arg(RigErrorText(code)));
        }
    }
    // A complete reply ends the command's own deadline; a reply still
    // coming in (a long capability dump) restarts it.
    if (anyLine && CommandDeadline != 0)
        CommandDeadline = State == stWaiting ? Now() + ReplyTimeoutMs : 0;
}

// A code not listed gives an empty text, so the log line then shows the number alone.
QString TRigControl::RigErrorText(int code)
{
    switch (code) {
    case -1: return QStringLiteral("Invalid parameter");
    case -2: return QStringLiteral("Invalid configuration (serial,..)");
    case -3: return QStringLiteral("Memory shortage");
    case -4: return QStringLiteral("Function not implemented, but will be");
    case -5: return QStringLiteral("Communication timed out");
    case -6: return QStringLiteral("IO error, including open failed");
    case -7: return QStringLiteral("Internal Hamlib error, huh!");
    case -8: return QStringLiteral("Protocol error");
    case -9: return QStringLiteral("Command rejected by the rig");
    case -10: return QStringLiteral("Command performed, but arg truncated");
    case -11: return QStringLiteral("Function not available");
    case -12: return QStringLiteral("VFO not targetable");
    case -13: return QStringLiteral("Error talking on the bus");
    case -14: return QStringLiteral("Collision on the bus");
    case -15: return QStringLiteral("NULL RIG handle or any invalid pointer parameter in get arg");
    case -16: return QStringLiteral("Invalid VFO");
    case -17: return QStringLiteral("Argument out of domain of func");
    case -18: return QStringLiteral("Function deprecated");
    case -19: return QStringLiteral("Security error password not provided or crypto failure");
    case -20: return QStringLiteral("Rig is not powered on");
    default: return QString();
    }
}
