/*
 * Carries both ends of the exchange between a test and its child process. Registered functions
 * gather in a map during static initialisation; Start then launches this program again with the
 * chosen name in the environment, and RunChildMainIfAsked looks it up there. What the child prints
 * through ChildReport lands in a log file, which WaitFor reads again and again until a fitting
 * line appears.
 */
#include "tests/support/ChildMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>
#include <string>

namespace {
constexpr const char *cChildVariable = "HAVRIK_CHILD_MAIN";

std::map<std::string, int (*)()> &ChildMains()
{
    // A local static is built on first use. Registrations run during static initialisation of
    // other source files, when a global map might not exist yet.
    static std::map<std::string, int (*)()> mains;
    return mains;
}

// Sets the variables for the time of the fork, then puts the old values back.
class TEnvironmentFor
{
public:
    explicit TEnvironmentFor(const QMap<QString, QString> &values)
    {
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QByteArray name = it.key().toLocal8Bit();
            const char *old = std::getenv(name.constData());
            // The old value is copied before setenv, which may invalidate the pointer from getenv.
            // nullopt records that the variable was not set, as distinct from empty.
            saved_.push_back({name, old ? std::optional<QByteArray>(old) : std::nullopt});
            setenv(name.constData(), it.value().toLocal8Bit().constData(), 1);
        }
    }
    ~TEnvironmentFor()
    {
        for (const auto &[name, value] : saved_) {
            if (value)
                setenv(name.constData(), value->constData(), 1);
            else
                unsetenv(name.constData());
        }
    }

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};
} // namespace

bool RegisterChildMain(const char *name, int (*main)())
{
    // A name registered twice keeps the later function. The result lets the macro register through
    // a static bool.
    ChildMains()[name] = main;
    return true;
}

std::optional<int> RunChildMainIfAsked()
{
    const char *name = std::getenv(cChildVariable);
    if (!name || !*name)
        return std::nullopt;
    const auto it = ChildMains().find(name);
    // An unknown name ends with code 2; returning nothing would make the child run the tests
    // itself.
    if (it == ChildMains().end()) {
        std::fprintf(stderr, "no child main %s in this test program\n", name);
        return 2;
    }
    return it->second();
}

void ChildReport(const QString &key, const QString &value)
{
    std::fprintf(stdout, "%s %s\n", key.toUtf8().constData(), value.toUtf8().constData());
    // Output to a file is buffered in full, and a killed child would take unflushed lines with it.
    std::fflush(stdout);
}

QString ChildSetting(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

bool TChildMainRun::Start(const char *name, const QString &folder, const QMap<QString, QString> &settings,
                          QString *error)
{
    log_ = folder + QStringLiteral("/child-") + QLatin1String(name) + QStringLiteral(".log");
    QMap<QString, QString> environment = settings;
    // Inserted after the settings, so these two win over equal keys given by the caller.
    environment.insert(QLatin1String(cChildVariable), QLatin1String(name));
    environment.insert(QStringLiteral("TMPDIR"), folder);
    // Lives until the return. The child has its copy of the environment from the fork, so the old
    // values can come back then.
    TEnvironmentFor set(environment);
    return process_.Start(QCoreApplication::applicationFilePath(), {}, log_, error);
}

QString TChildMainRun::Output() const
{
    QFile f(log_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::optional<QString> TChildMainRun::WaitFor(const QString &key, int timeoutMs,
                                              const std::function<bool(const QString &)> &accept)
{
    // The space keeps key "done" from matching a line such as "done2 5".
    const QString prefix = key + QLatin1Char(' ');
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Read before the check of the end, so a last line is not missed.
        const bool running = process_.IsRunning();
        // Searches from the start of the log, so a line written before this call counts too and
        // the first accepted one wins.
        for (const QString &line : Output().split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix)) {
                const QString value = line.mid(prefix.size());
                if (!accept || accept(value))
                    return value;
            }
        }
        if (!running || clock.elapsed() > timeoutMs)
            return std::nullopt;
        QThread::msleep(5);
    }
}
