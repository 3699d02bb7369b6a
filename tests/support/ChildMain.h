// A part of a test that runs in a child process of the test program, so
// that the test can kill it (SIGKILL) at a moment of its choosing. The
// child is the same program started with HAVRIK_CHILD_MAIN naming a
// function registered with HAVRIK_CHILD_MAIN(); the shared main runs that
// function instead of the tests. The child reports with lines "key value"
// on its output, which the parent reads from the child's log file.
#pragma once

#include "tests/support/ChildProcess.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

bool RegisterChildMain(const char *name, int (*main)());

#define HAVRIK_CHILD_MAIN(name)                                                                                \
    static int name();                                                                                         \
    [[maybe_unused]] static const bool name##Registered = RegisterChildMain(#name, &name);                    \
    static int name()

// The exit code of the child main the environment asks for; nothing when
// this run is no child.
std::optional<int> RunChildMainIfAsked();

// In the child: one "key value" line on the output, written at once.
void ChildReport(const QString &key, const QString &value);
// In the child: a value the parent handed over in the environment.
QString ChildSetting(const char *name);

class TChildMainRun
{
public:
    // Starts this test program as the child main name, with its temporary
    // files in folder (so a killed child leaves nothing elsewhere) and the
    // settings in its environment. False with *error when it cannot start.
    bool Start(const char *name, const QString &folder, const QMap<QString, QString> &settings, QString *error);
    // Waits at most timeoutMs for a line "key value" whose value accept
    // takes (any value when accept is empty); its value, or nothing when the
    // time is over or the child has ended.
    std::optional<QString> WaitFor(const QString &key, int timeoutMs,
                                   const std::function<bool(const QString &)> &accept = {});
    // The child's output so far, for failure messages.
    QString Output() const;
    pid_t Pid() const { return process_.Pid(); }
    void Kill() { process_.Kill(); }
    int WaitForExit(int timeoutMs) { return process_.WaitForExit(timeoutMs); }

private:
    TChildProcess process_;
    QString log_;
};
