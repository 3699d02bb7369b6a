// A hamlib network daemon for tests: rigctld or rotctld with a dummy model
// on a free 127.0.0.1 port, stopped in the destructor.
//
//     THamlibDaemon rig(THamlibDaemon::Kind::Rig);
//     HAVRIK_REQUIRE(rig.Start());
//     ... connect to rig.Host(), rig.Port() ...
//
// The dummy rotator slews at about 6 degrees a second: poll its position.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/Requirement.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>

class THamlibDaemon
{
public:
    enum class Kind { Rig, Rotator };

    // model 1 is hamlib's dummy; extraArgs go before the port options.
    explicit THamlibDaemon(Kind kind, int model = 1, QStringList extraArgs = {});
    ~THamlibDaemon();
    THamlibDaemon(const THamlibDaemon &) = delete;
    THamlibDaemon &operator=(const THamlibDaemon &) = delete;

    // Starts the daemon and waits until its port accepts connections.
    // Missing when the program is not installed (package libhamlib-utils).
    TRequirement Start();
    void Stop();
    bool IsRunning();

    QString Host() const { return QStringLiteral("127.0.0.1"); }
    uint16_t Port() const { return port_; }
    // The daemon's stdout and stderr, for failure messages.
    QString LogFile() const;

private:
    Kind kind_;
    int model_;
    QStringList extraArgs_;
    QTemporaryDir dir_;
    TChildProcess process_;
    uint16_t port_ = 0;
};

// Starts program (a daemon that listens on the TCP port its arguments name)
// on a free loopback port. The port can be taken by another program between
// choosing and binding: then the daemon ends at once or something else
// answers there, and the start is retried with a new port. Ready once the
// daemon process itself listens on the port; port receives it.
TRequirement StartOnFreeLoopbackPort(TChildProcess &process, const QString &program,
                                     const std::function<QStringList(uint16_t port)> &arguments,
                                     const QString &logFile, uint16_t &port);

// Sends question to 127.0.0.1:port and returns the first answer line,
// trying again until one comes or timeoutMs have passed; empty then.
QByteArray AskLoopbackDaemon(uint16_t port, const QByteArray &question, int timeoutMs = 10000);
