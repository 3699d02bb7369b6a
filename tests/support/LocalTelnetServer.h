// A small telnet node on 127.0.0.1 for the cluster and RBN clients. It runs
// in its own thread and records what each connection sends with the time
// it arrived, so a test on the GUI thread can check order and spacing.
// The test decides what the node says and when: prompts without line ends,
// spot and talk lines, raw telnet negotiation, or nothing (silence). One
// connection at a time; a new one replaces the old.
//
//     TLocalTelnetServer node;
//     node.SetGreeting("login: ");
//     ... connect the client to node.Port() ...
//     ASSERT_TRUE(node.WaitForLines(1, 5000));
//     EXPECT_EQ(node.Lines().at(0).Text, "OK1XX");
#pragma once

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TLocalTelnetServer
{
public:
    struct TLine
    {
        QByteArray Text;   // without telnet commands, LF and a trailing CR
        qint64 AtMs = 0;   // steady clock, milliseconds
        int Connection = 0; // 1 for the first accepted connection
    };

    // Listens at once; throws std::runtime_error when it cannot.
    TLocalTelnetServer();
    ~TLocalTelnetServer();
    TLocalTelnetServer(const TLocalTelnetServer &) = delete;
    TLocalTelnetServer &operator=(const TLocalTelnetServer &) = delete;

    uint16_t Port() const { return port_; }

    // Bytes sent to every new connection as soon as it is accepted.
    void SetGreeting(const QByteArray &bytes);
    // Sends to the current connection; false when there is none.
    bool Send(const QByteArray &bytes);
    // Closes the current connection from the node's side.
    void Drop();

    int Connections() const;       // accepted so far
    bool ClientConnected() const;  // a connection is open now
    QList<TLine> Lines() const;
    // Every byte received so far, telnet commands included.
    QByteArray Raw() const;
    void ClearReceived();

    bool WaitForConnections(int count, int timeoutMs) const;
    bool WaitForLines(int count, int timeoutMs) const;
    bool WaitForRaw(const QByteArray &part, int timeoutMs) const;
    bool WaitForDisconnect(int timeoutMs) const;

private:
    void Run();
    void Received(const char *data, qsizetype size, qint64 atMs);
    void CloseClient(); // with mutex_ held

    int listenFd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int clientFd_ = -1;
    int connections_ = 0;
    QByteArray greeting_;
    QByteArray raw_;
    QByteArray partial_; // payload of the line being received
    int iacSkip_ = 0;    // bytes of a telnet command still to skip
    QList<TLine> lines_;

    std::thread thread_;
};
