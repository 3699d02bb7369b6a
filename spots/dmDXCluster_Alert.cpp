// The callsign alert look-up and command, and the marker file's place.
#include "spots/dmDXCluster.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/ProgramStartError.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlUserData.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QProcess>

namespace {

int DebugLevel()
{
    return dmData ? dmData->DebugLevel : 0;
}

} // namespace

// The query picks entries by call alone; band and mode are compared here, row by row, until one
// fits. An empty band or mode in an entry fits any: band "20M" with no mode matches every mode on
// 20M. Without dmSqlUserData nothing matches.
bool TdmDXCluster::IsAlertCall(const QString &call, const QString &band, const QString &mode, bool allowRegExp)
{
    std::lock_guard lock(ModuleLock);
    if (!dmSqlUserData)
        return false;
    const QString sql = allowRegExp ? dmSqlUserData->MatchCallAlerts(call) : dmSqlUserData->FindCallAlert(call);
    if (DebugLevel() > 0)
        ConsoleWriteLine(QStringLiteral("Alert: ") + sql);
    bool result = false;
    try {
        // The query and its transaction must be closed before the new SQL is set and a new
        // transaction starts.
        qCallAlert->Close();
        if (trCallAlert->Active())
            trCallAlert->Rollback();
        qCallAlert->SetSQL(sql);
        trCallAlert->StartTransaction();
        qCallAlert->Open();
        for (; !qCallAlert->Eof() && !result; qCallAlert->Next()) {
            const QString b = qCallAlert->FieldByName(QStringLiteral("band"))->AsString();
            const QString m = qCallAlert->FieldByName(QStringLiteral("mode"))->AsString();
            result = (b.isEmpty() || b == band) && (m.isEmpty() || m == mode);
        }
    } catch (...) {
        // Cleans up without raising a second error, then passes the first one on to the caller.
        CloseQuietly(qCallAlert, trCallAlert);
        throw;
    }
    qCallAlert->Close();
    if (trCallAlert->Active())
        trCallAlert->Rollback();
    return result;
}

void TdmDXCluster::RunCallAlertCmd(const QString &call, const QString &band, const QString &mode,
                                   const QString &freq, const QString &msg)
{
    const QString line = ConfigIni ? ConfigIni->ReadString(QStringLiteral("DXCluster"),
                                                           TdmUtils::PlatformKey(QStringLiteral("AlertCmd")), QString())
                                   : QString();
    // A blank command means that no alert program is set, which is not an error.
    if (line.trimmed().isEmpty() || !dmUtils)
        return;
    QProcess process;
    // A command that cannot be set up is dropped with a debug line only, unlike a failed start
    // below, which throws.
    if (!dmUtils->SetupProcessCommand(process, line)) {
        if (DebugLevel() > 0)
            ConsoleWriteLine(QStringLiteral("AProcess.Executable: ") + process.program() + QStringLiteral(" Not found!"));
        return;
    }
    // The spot's values go into the arguments only: no shell ever reads them.
    const std::pair<const char *, const QString *> places[] = {
        {"$CALLSIGN", &call}, {"$BAND", &band}, {"$MODE", &mode}, {"$FREQ", &freq}, {"$MSG", &msg}};
    // Values are put in after the command has been split into arguments, so a message with blanks
    // stays one argument. Names match in any case: "-c=$callsign" gets the call. $MSG is replaced
    // last, so a placeholder name inside the message stays as text.
    QStringList arguments = process.arguments();
    for (QString &argument : arguments)
        for (const auto &[name, value] : places)
            argument.replace(QString::fromLatin1(name), *value, Qt::CaseInsensitive);
    process.setArguments(arguments);
    if (DebugLevel() > 0)
        ConsoleWriteLine(QStringLiteral("AProcess.Executable: ") + process.program() + QStringLiteral(" Parameters: ")
                         + arguments.join(QLatin1Char(' ')));
    // The detached program outlives the local QProcess and nobody waits for its result.
    if (!process.startDetached())
        throw EProgramStartError(process.program() + QStringLiteral(": ") + process.errorString());
}
