#include "core/DebugLog.h"

#include "platform/HavrikError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>
#include <unistd.h>

std::mutex DebugLogLock;
std::atomic<bool> DebugLogEnabled{false};

namespace {

const QString LineBreak = QStringLiteral("\r\n");

// Guarded by DebugLogLock. Never destroyed, like the lock, so a call made
// while static objects are being torn down finds it intact.
QString &KeptFileName()
{
    static QString *const name = new QString;
    return *name;
}

QString FileNameLocked()
{
    QString &kept = KeptFileName();
    if (kept.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // A relative name would land in whatever the working folder is.
        if (!base.isEmpty())
            kept = QDir(base).filePath(QStringLiteral("havrik/havrik-debug.log"));
    }
    return kept;
}

QString EntryLine(const QString &source, const QString &text)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
           + QStringLiteral(" [") + QString::number(static_cast<unsigned long>(gettid()))
           + QStringLiteral("] ") + source + QStringLiteral(": ") + text;
}

void Append(const QString &line)
{
    if (!DebugLogEnabled.load())
        return;
    const QByteArray bytes = (line + LineBreak).toUtf8();
    const std::lock_guard<std::mutex> guard(DebugLogLock);
    // Checked again under the lock: the end step clears the flag holding it,
    // so nothing slips in after DebugLogEnd has returned.
    if (!DebugLogEnabled.load())
        return;
    const QString name = FileNameLocked();
    if (name.isEmpty())
        return;
    QDir().mkpath(QFileInfo(name).absolutePath());
    // Opened and closed per entry, so a crash loses at most the entry at hand.
    QFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
}

QString CodeAddress(const void *address)
{
    return QStringLiteral("  $")
           + QString::number(reinterpret_cast<quintptr>(address), 16).rightJustified(16, QLatin1Char('0')).toUpper();
}

QString ClassName(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    char *plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return name;
}

} // namespace

void DebugLogStart() noexcept
{
    const std::lock_guard<std::mutex> guard(DebugLogLock);
    KeptFileName().clear();
    DebugLogEnabled.store(true);
}

void DebugLogEnd() noexcept
{
    const std::lock_guard<std::mutex> guard(DebugLogLock);
    DebugLogEnabled.store(false);
    KeptFileName().clear();
}

QString DebugLogFileName()
{
    const std::lock_guard<std::mutex> guard(DebugLogLock);
    return FileNameLocked();
}

void WriteDebugLog(const QString &source, const QString &text) noexcept
{
    try {
        Append(EntryLine(source, text));
    } catch (...) {
        // The log never fails its caller; the entry is lost.
    }
}

// Not inlined, so the return address below is the caller's call site.
[[gnu::noinline]] void LogException(const QString &source, const QString &context,
                                    const std::exception *exception) noexcept
{
    void *const callSite = __builtin_return_address(0);
    try {
        QString report;
        const void *at = callSite;
        const std::vector<void *> *frames = nullptr;
        if (exception) {
            report = QStringLiteral("EXCEPTION ") + ClassName(*exception) + QStringLiteral(": ");
            if (const auto *own = dynamic_cast<const EHavrikError *>(exception)) {
                report += own->Message();
                at = own->ThrowAddress();
                frames = &own->StackFrames();
            } else {
                report += QString::fromUtf8(exception->what());
            }
        } else {
            report = QStringLiteral("EXCEPTION (no object)");
        }
        if (!context.isEmpty())
            report += QStringLiteral(" | while: ") + context;
        report += LineBreak + QStringLiteral("    at ") + CodeAddress(at);
        // The first frame is the throw address, written above.
        if (frames)
            for (std::size_t i = 1; i < frames->size(); ++i)
                report += LineBreak + QStringLiteral("    ") + CodeAddress((*frames)[i]);
        Append(EntryLine(source, report));
    } catch (...) {
        // The log never fails its caller; the entry is lost.
    }
}
