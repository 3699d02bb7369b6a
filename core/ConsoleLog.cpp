#include "core/ConsoleLog.h"

#include <cstdio>
#include <mutex>

void ConsoleWriteLine(const QString &line)
{
    static std::mutex ConsoleLock;
    const QByteArray text = line.toUtf8() + '\n';
    std::lock_guard<std::mutex> lock(ConsoleLock);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}
