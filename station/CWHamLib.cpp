/*
 * Sends Morse to rigctld as text lines over TCP and paces them by the replies. OnConnect asks
 * whether commands need a VFO argument, HandleLine then requests the capability dump, and a line
 * of that dump triggers the first speed command. SendMorse waits in nested event loops, so
 * OnReceive can fill RxText while it watches. The same loops let StopSending, Release or another
 * SendText come in midway; Sending, ReleasePending and InText are checked for that.
 */
#include "station/CWHamLib.h"

#include "station/frmTRXControl.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

TCWHamLib::TCWHamLib()
    : Socket(new QTcpSocket(this))
{
    connect(Socket, &QTcpSocket::connected, this, [this] { OnConnect(); });
    connect(Socket, &QTcpSocket::readyRead, this, [this] { OnReceive(); });
    connect(Socket, &QTcpSocket::errorOccurred, this, [this] { OnError(); });
}

TCWHamLib::~TCWHamLib()
{
    if (Connected)
        Close();
    Diag(QStringLiteral("Keying over HamLib closed"));
}

void TCWHamLib::Open()
{
    // Also a connection still being made starts over.
    if (Connected || Socket->state() != QAbstractSocket::UnconnectedState)
        Close();
    Diag(QStringLiteral("address: ") + Device);
    Diag(QStringLiteral("port:    ") + Port);
    // A partial line left from the old connection would otherwise be glued to the first new reply.
    LineBuffer.clear();
    Socket->connectToHost(Device, Port.trimmed().toUShort());
}

void TCWHamLib::Close()
{
    if (Socket->state() != QAbstractSocket::UnconnectedState)
        Socket->abort();
    Connected = false;
}

void TCWHamLib::SendLine(const QByteArray &line)
{
    if (Socket->state() == QAbstractSocket::ConnectedState)
        Socket->write(line + '\n');
}

void TCWHamLib::OnConnect()
{
    Connected = true;
    HamlibNew = false;
    WaitDumpCaps = true;
    VfoArg.clear();
    VfoChecked = false;
    ChkVfoTries = 5;
    SendLine("+\\chk_vfo");
    Diag(QStringLiteral("CWint connected to hamlib"));
    Diag(QStringLiteral("CW send +\\chk_vfo"));
}

void TCWHamLib::OnError()
{
    Connected = false;
    Diag(QStringLiteral("CWint connect to hamlib FAILED: ") + Socket->errorString());
}

void TCWHamLib::OnReceive()
{
    // A reply may come in several reads: only complete lines count.
    LineBuffer += Socket->readAll();
    qsizetype end;
    while ((end = LineBuffer.indexOf('\n')) >= 0) {
        QByteArray line = LineBuffer.left(end);
        LineBuffer.remove(0, end + 1);
        line.replace('\r', "");
        if (!line.isEmpty())
            HandleLine(QString::fromLatin1(line));
    }
}

void TCWHamLib::HandleLine(const QString &line)
{
    RxText += line + QLatin1Char(' ');
    const QString upper = line.toUpper();
    // The answer is looked for in at most five lines. "ChkVfo: 1" makes later commands carry the
    // argument, as in "L currVFO KEYSPD 25".
    if (!VfoChecked && ChkVfoTries > 0) {
        --ChkVfoTries;
        if (upper.contains(QLatin1String("CHKVFO"))) {
            VfoArg = line.contains(QLatin1Char('1')) ? QStringLiteral(" currVFO") : QString();
            ChkVfoTries = 0;
            SendLine("+\\dump_caps");
            Diag(QStringLiteral("CW commands need parameter: ") + VfoArg);
        }
        VfoChecked = ChkVfoTries < 1;
    }
    // HamlibNew changes how SendMorse and StopSending word their commands.
    if (upper.contains(QLatin1String("HAMLIB VERSION:")) && WaitDumpCaps) {
        HamlibNew = true;
        WaitDumpCaps = false;
    }
    if (upper.contains(QLatin1String("OVERALL BACKEND WARNINGS:"))) {
        WaitDumpCaps = false;
        SetSpeed(Speed);
    }
}

void TCWHamLib::SetSpeed(uint16_t wpm)
{
    wpm = std::max(std::min(wpm, MaxSpeed), MinSpeed);
    Speed = wpm;
    const QByteArray command = "L" + VfoArg.toLatin1() + " KEYSPD " + QByteArray::number(Speed);
    if (Connected)
        SendLine(command);
    Diag(QStringLiteral("CW speed changed to:") + QString::number(Speed) + QLatin1Char(' ') +
         QString::fromLatin1(command));
}

void TCWHamLib::SendText(const QString &text)
{
    if (text.isEmpty()) {
        Diag(QStringLiteral("Empty message!"));
        return;
    }
    if (InText) {
        Queue << text;
        return;
    }
    InText = true;
    RunText(text);
    while (!Queue.isEmpty() && !ReleasePending())
        RunText(Queue.takeFirst());
    // InText must drop first: WaitEnded frees a released keyer only once Waiting() is false.
    InText = false;
    WaitEnded();
}

void TCWHamLib::RunText(const QString &text)
{
    Sending = true;
    // Going letter by letter gives StopSending a chance to cut in between letters, and a speed
    // step needs it at any length. With UseHamlibBuffer the whole text goes out as one command.
    const bool letterMode = (text.size() > 10 || text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('-'))) &&
                            !UseHamlibBuffer;
    if (!letterMode) {
        SendMorse(text);
        return;
    }
    for (qsizetype i = 0; i < text.size() && Sending && !ReleasePending(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('+') || c == QLatin1Char('-'))
            ChangeSpeedInText(text, i);
        else
            SendMorse(QString(c));
    }
}

void TCWHamLib::ChangeSpeedInText(const QString &text, qsizetype &i)
{
    // Letters already handed over should finish at the old speed before the new one arrives.
    SendLine("\\wait_morse");
    const QChar ch = text.at(i);
    int count = 0;
    while (i < text.size() && text.at(i) == ch) {
        count += ch == QLatin1Char('+') ? 1 : -1;
        ++i;
    }
    --i; // the loop steps over the run's last character
    // "++" at 20 WPM counts 2 and sends a single change to 30. SetSpeed stores the result, so the
    // new speed outlasts the text.
    const int wpm = std::clamp(int(Speed) + 5 * count, int(MinSpeed), int(MaxSpeed));
    SetSpeed(static_cast<uint16_t>(wpm));
}

void TCWHamLib::SendMorse(const QString &msg)
{
    int repeat = 300;
    // The newer daemon wants one blank after the command letter, once: a
    // repeat goes out as the first try did.
    const QString body = HamlibNew ? QLatin1Char(' ') + msg : msg;
    // A try rejected with RPRT -9 costs two of the 300, so at most 150 are made. Any other answer,
    // or none after 20 pauses of 10 ms, ends the loop.
    while (repeat > 0 && Sending && !ReleasePending()) {
        // Cleared before sending, else the previous command's RPRT would end the wait at once.
        RxText.clear();
        SendLine("b" + body.toLatin1());
        --repeat;
        Diag(QStringLiteral("HLsend MSG: |b") + body + QLatin1Char('|'));
        for (int ackWait = 20; ackWait >= 1 && !RxText.contains(QLatin1String("RPRT")); --ackWait)
            Pause(10);
        Diag(QStringLiteral("rcvd:") + RxText);
        if (RxText.contains(QLatin1String("-9"))) {
            --repeat;
            Diag(QStringLiteral("Waiting before repeat because of RPRT-9"));
            Pause(50);
        } else {
            repeat = 0;
        }
    }
    Diag(QStringLiteral("Ready for next"));
}

void TCWHamLib::Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TCWHamLib::StopSending()
{
    // RunText and SendMorse test Sending at their next step and leave; the emptied queue keeps
    // SendText from starting a text that was waiting.
    Sending = false;
    Queue.clear();
    if (HamlibNew) {
        SendLine("+\\stop_morse");
    } else {
        SendLine(QByteArray("b") + char(0xFF));
        SendLine("b  ");
    }
}

void TCWHamLib::TuneOn()
{
    // Tuning goes through the rig window's object, not over this socket.
    if (frmTRXControl)
        frmTRXControl->SetTune(true);
}

void TCWHamLib::TuneOff()
{
    if (frmTRXControl)
        frmTRXControl->SetTune(false);
}
