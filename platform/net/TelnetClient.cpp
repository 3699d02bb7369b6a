/*
 * Runs a Telnet connection on Qt socket signals. Incoming bytes go from ReadSocket through Strip,
 * which takes out Telnet commands, declines the options the server asks for or offers, and gathers
 * plain data in Received; OnReceive then tells the owner to fetch it with GetMessage. The parser
 * state is kept in members, so a command split over two reads is continued, and Connect resets it.
 */
#include "platform/net/TelnetClient.h"

#include <QTcpSocket>

namespace {
constexpr quint8 cIAC = 255, cDONT = 254, cDO = 253, cWONT = 252, cWILL = 251, cSB = 250, cSE = 240;
}

TTelnetClient::TTelnetClient(QObject *owner) : QObject(owner), Socket(new QTcpSocket(this))
{
    connect(Socket, &QTcpSocket::connected, this, [this] {
        State = TState::Data;
        emit OnConnect();
    });
    connect(Socket, &QTcpSocket::disconnected, this, &TTelnetClient::OnDisconnect);
    connect(Socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        emit OnError(Socket->errorString());
    });
    connect(Socket, &QTcpSocket::readyRead, this, &TTelnetClient::ReadSocket);
}

TTelnetClient::~TTelnetClient()
{
    // Signals are cut first, because abort can emit disconnected and would reach an object being
    // destroyed.
    Socket->disconnect(this);
    Socket->abort();
}

void TTelnetClient::Connect()
{
    if (Socket->state() != QAbstractSocket::UnconnectedState)
        Socket->abort();
    Received.clear();
    State = TState::Data;
    Socket->connectToHost(Host, Port);
}

bool TTelnetClient::Connected() const
{
    return Socket->state() == QAbstractSocket::ConnectedState;
}

void TTelnetClient::Disconnect(bool force)
{
    if (force)
        Socket->abort();
    else
        Socket->disconnectFromHost();
}

qsizetype TTelnetClient::GetMessage(QByteArray &data)
{
    data = std::move(Received);
    // A moved-from QByteArray has no promised content, so it is emptied explicitly.
    Received.clear();
    return data.size();
}

void TTelnetClient::SendMessage(const QString &text)
{
    // UTF-8 never contains byte 255, so text cannot be mistaken for a command.
    SendBytes(text.toUtf8());
}

void TTelnetClient::SendBytes(const QByteArray &bytes)
{
    if (!Connected())
        return;
    Socket->write(bytes);
    Socket->flush();
}

void TTelnetClient::CallAction()
{
    if (Connected())
        Socket->flush();
}

void TTelnetClient::ReadSocket()
{
    // A read holding only commands leaves Received empty and raises no signal.
    Strip(Socket->readAll());
    if (!Received.isEmpty())
        emit OnReceive();
}

void TTelnetClient::Strip(const QByteArray &raw)
{
    QByteArray answers;
    for (const char ch : raw) {
        const quint8 b = quint8(ch);
        switch (State) {
        case TState::Data:
            if (b == cIAC)
                State = TState::Iac;
            else
                Received += ch;
            break;
        case TState::Iac:
            // A doubled 255 stands for one data byte of 255.
            if (b == cIAC) {
                Received += ch;
                State = TState::Data;
            } else if (b >= cWILL && b <= cDONT) {
                // 251 to 254 are WILL, WONT, DO and DONT; the option byte follows, perhaps in the
                // next read.
                Command = b;
                State = TState::Option;
            } else if (b == cSB) {
                State = TState::Sub;
            } else {
                State = TState::Data; // a two-byte command: nothing to answer
            }
            break;
        // DO is answered with WONT and WILL with DONT: 255 253 1 gives 255 252 1. WONT and DONT
        // get no answer.
        case TState::Option:
            if (Command == cDO)
                answers.append(char(cIAC)).append(char(cWONT)).append(ch);
            else if (Command == cWILL)
                answers.append(char(cIAC)).append(char(cDONT)).append(ch);
            State = TState::Data;
            break;
        case TState::Sub:
            if (b == cIAC)
                State = TState::SubIac;
            break;
        case TState::SubIac:
            // Only 255 240 ends the block; any other pair is still part of it and is skipped.
            State = b == cSE ? TState::Data : TState::Sub;
            break;
        }
    }
    if (!answers.isEmpty())
        SendBytes(answers);
}
