// The long-lived windows and modules of a run, created in their fixed order:
// each creation may use only what was created before it.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TProgramInstances
{
public:
    // Creates all of them; the QSO window (first) is the main window.
    explicit TProgramInstances(const QStringList &arguments);
    // Frees them in the reverse order and clears their globals.
    ~TProgramInstances();
    TProgramInstances(const TProgramInstances &) = delete;
    TProgramInstances &operator=(const TProgramInstances &) = delete;

    // Instance names in creation order, as they were created.
    QStringList CreationOrder;

private:
    void CreateAll(const QStringList &arguments);
    void Release();

    std::vector<std::function<void()>> Destroyers;
};

// The log manager as the QSO window runs it.
void InstallLogManager();

// Runs the start-up and the event loop. The last guard of the program: an
// exception that escapes them is shown ("Error ..." with its text) instead
// of ending the process unannounced; the result is then 1.
int RunStartupGuarded(const std::function<int()> &run);
