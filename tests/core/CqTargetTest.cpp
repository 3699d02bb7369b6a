/*
 * Checks which CQ calls are meant for the own station, given the caller's callsign and the target
 * word. Countries come from a three-line file and the own continent from the call in a temporary
 * settings store, so both are set up before the first check.
 */
#include "core/DxccService.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "tests/core/DxccFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(CqTarget, DxAndContinentTargets)
{
    QTemporaryDir dir;
    WriteDxccFile(dir.filePath(QStringLiteral("country.tab")),
                  {QStringLiteral("DL|Fed. Rep. of Germany|EU|-1.0|51.00N|10.00E|28|14|230||"),
                   QStringLiteral("OK|Czech Republic|EU|-1.0|50.00N|15.00E|28|15|503||"),
                   QStringLiteral("K|United States|NA|5.0|38.00N|97.00W|08|05|291||")});
    DxccService->ReloadCountryFiles(dir.path() + QLatin1Char('/'));
    TMyIni ini(dir.filePath(QStringLiteral("havrik.cfg")), dir.filePath(QStringLiteral("local.cfg")));
    TMyIni *saved = ConfigIni;
    ConfigIni = &ini;
    ini.WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QStringLiteral("DL1ABC"));
    TdmUtils utils;
    // DL1ABC lies in EU, so "DX" and an empty target accept K1XYZ from NA and refuse OK1XYZ. QQ9QQ
    // fits no country line: it fails for "DX" but passes for "EU".
    const struct { const char *Call, *Target; bool Expected; } cases[] = {
        {"OK1XYZ", "DX", false}, {"K1XYZ", "DX", true}, {"K1XYZ", "EU", true}, {"OK1XYZ", "NA", false},
        {"K1XYZ", "", true},     {"OK1XYZ", "", false}, {"QQ9QQ", "DX", false}, {"QQ9QQ", "EU", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utils.IsCqForMyContinent(QLatin1String(c.Call), QLatin1String(c.Target)), c.Expected)
            << c.Call << " " << c.Target;
    ini.WriteString(QStringLiteral("Station"), QStringLiteral("Call"), QString());
    EXPECT_FALSE(utils.IsCqForMyContinent(QStringLiteral("K1XYZ"), QStringLiteral("NA"))); // own continent unknown
    // ini ends with this scope, so the global pointer must leave it first.
    ConfigIni = saved;
    DxccService->ReloadCountryFiles(dir.path() + QStringLiteral("/none/"));
}

} // namespace
