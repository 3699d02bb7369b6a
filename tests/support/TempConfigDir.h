// A temporary configuration folder for one test: XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_CACHE_HOME point into a fresh temporary folder for
// the lifetime of the object, so nothing a test writes reaches the real
// home, and QStandardPaths (which reads them on every call) follows.
// Create it on the test thread before starting workers: setenv is not safe
// while other threads read the environment.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <optional>

class TTempConfigDir
{
public:
    TTempConfigDir(); // throws std::runtime_error when no folder can be made
    ~TTempConfigDir(); // restores the previous values (or unsets them)
    TTempConfigDir(const TTempConfigDir &) = delete;
    TTempConfigDir &operator=(const TTempConfigDir &) = delete;

    // The temporary folder that holds config/, data/ and cache/.
    QString Root() const { return dir_.path(); }
    // $XDG_CONFIG_HOME/havrik/ with the trailing "/", the program's
    // configuration folder. Not created: a first start sees it missing.
    QString ConfigDir() const;
    // Creates ConfigDir() and returns it.
    QString MakeConfigDir() const;
    // An executable shell script of that name in Root(), for code that looks
    // a program up before it starts it; returns its path, empty on failure.
    QString MakeProgram(const QString &name) const;

private:
    struct TSaved
    {
        const char *name;
        std::optional<QByteArray> value;
    };

    QTemporaryDir dir_;
    TSaved saved_[3] = {{"XDG_CONFIG_HOME", {}}, {"XDG_DATA_HOME", {}}, {"XDG_CACHE_HOME", {}}};
};
