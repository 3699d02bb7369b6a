/*
 * Decides whether a CQ is meant for the own station by looking up both callsigns in DxccService
 * for today's UTC date and comparing their continents under the rule that the target text selects.
 */
#include "core/ConsoleLog.h"
#include "core/DxccService.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"

namespace {
QString ContinentOf(const QString &call, const QDate &date)
{
    // An empty result stands for an unknown continent.
    if (call.trimmed().isEmpty() || !DxccService)
        return QString();
    QString prefix, cont, name, waz, utc, itu, lat, lon;
    DxccService->IdCountry(call.trimmed().toUpper(), QString(), date, prefix, cont, name, waz, utc, itu, lat, lon);
    return cont.toUpper();
}
} // namespace

bool TdmUtils::IsCqForMyContinent(const QString &call, const QString &target) const
{
    const QDate today = GetUtcDateTime().date();
    const QString mine = ContinentOf(ConfigIni ? ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString())
                                               : QString(),
                                     today);
    const QString his = ContinentOf(call, today);
    bool result;
    if (target.isEmpty()) {
        // A CQ without a target counts when the continents differ, so two unknown ones give false
        // and a single unknown one gives true.
        result = mine != his;
    } else if (mine.isEmpty() || (target == QLatin1String("DX") && his.isEmpty())) {
        // Not determinable: a CQ aimed somewhere is not taken as ours.
        return false;
    } else if (target == QLatin1String("DX")) {
        result = mine != his;
    } else {
        // The caller's continent plays no part here: "EU" fits any European station.
        result = target == mine;
    }
    if (ConsoleDebugLevel && ConsoleDebugLevel() >= 1)
        ConsoleWriteLine(QStringLiteral("My continent is:") + mine + QStringLiteral("  His continent is:") + his
                         + QStringLiteral(" is DX/CQ for me:") + (result ? QStringLiteral("True") : QStringLiteral("False")));
    return result;
}
