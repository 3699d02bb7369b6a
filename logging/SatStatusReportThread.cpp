/*
 * Sends one GET to a ready-made address on a thread of its own and drops the answer unless
 * debugging is on, counting itself in RunningCount from construction to the end of run.
 */
#include "logging/SatStatusReportThread.h"

#include "core/ConsoleLog.h"
#include "platform/net/HttpClient.h"

#include <exception>

TSatStatusReportThread::TSatStatusReportThread(std::unique_ptr<THttpClient> client, const QString &url, bool debug)
    : Client(std::move(client)), Url(url), Debug(debug)
{
    setObjectName(QStringLiteral("SatStatusReport"));
    setStackSize(4 * 1024 * 1024);
    // Counted before start, so a waiter also sees a report whose thread has yet to begin.
    ++RunningCount;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TSatStatusReportThread::~TSatStatusReportThread() = default;

void TSatStatusReportThread::run()
{
    // The report is a courtesy: a failure is only shown on the console.
    try {
        const bool answered = Client->HttpMethod(QStringLiteral("GET"), Url);
        if (Debug) {
            if (answered)
                ConsoleWriteLine(QString::fromUtf8(Client->ResponseBody).trimmed());
            else
                ConsoleWriteLine(QStringLiteral("AMSAT status report failed: ") + Client->ResultString);
        }
    } catch (const std::exception &e) {
        if (Debug)
            ConsoleWriteLine(QStringLiteral("AMSAT status report failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
    // Reached after success and failure alike, since the handlers above let run go on.
    --RunningCount;
}
