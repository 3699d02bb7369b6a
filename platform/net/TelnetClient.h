#pragma once
// The event-driven telnet client of the spot windows: a TCP connection on
// the GUI thread whose events (connected, disconnected, error, received)
// arrive there. Telnet negotiation is taken out of the stream before the
// owner reads it: every option the server asks for or offers is refused
// (DO is answered WONT, WILL is answered DONT), sub-negotiation is skipped
// and IAC IAC stands for one 0xFF byte, so the owner sees payload only.
#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

class TTelnetClient : public QObject
{
    Q_OBJECT
public:
    explicit TTelnetClient(QObject *owner = nullptr);
    ~TTelnetClient() override;

    void SetHost(const QString &host) { Host = host; }
    void SetPort(quint16 port) { Port = port; }
    QString GetHost() const { return Host; }
    quint16 GetPort() const { return Port; }

    // Starts connecting; completion comes as OnConnect or OnError. A
    // connection that is up is closed first.
    void Connect();
    bool Connected() const;
    // Forced: the connection is dropped at once, unsent data is lost.
    void Disconnect(bool force);
    // Moves every received payload byte to data; the count, 0 when none.
    qsizetype GetMessage(QByteArray &data);
    // Sends the text as UTF-8 and hands it to the network at once.
    void SendMessage(const QString &text);
    void SendBytes(const QByteArray &bytes);
    // Writes what the socket still holds, without waiting.
    void CallAction();

signals:
    void OnConnect();
    void OnDisconnect();
    void OnError(const QString &message);
    void OnReceive();

private:
    void ReadSocket();
    void Strip(const QByteArray &raw);

    enum class TState { Data, Iac, Option, Sub, SubIac };

    QTcpSocket *Socket;
    QString Host;
    quint16 Port = 23;
    QByteArray Received;
    TState State = TState::Data;
    quint8 Command = 0;
};
