// CW and contest macros of the utility module.
#include "core/ConsoleLog.h"
#include "core/CwMacros.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"

// A key takes precedence and names the macro to read from the settings; directText is used only
// when the key is empty. Without settings the station fields stay empty, and so does the text of a
// key.
QString TdmUtils::ExpandCWMacro(const QString &key, const TCWMacroQso &qso, const QString &directText) const
{
    TCWMacroStation station;
    QString text;
    if (ConfigIni) {
        station.Call = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString());
        station.Loc = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("LOC"), QString());
        station.Name = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Name"), QString());
        station.Qth = ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("QTH"), QString());
    }
    if (!key.isEmpty()) {
        QString macroKey = key;
        // The contest bank needs both "S&P" switched off and a visible contest window; otherwise
        // the key is used unchanged.
        const bool running =
            ConfigIni && !ConfigIni->ReadBool(QStringLiteral("CW"), QStringLiteral("S&P"), true);
        if (running && ContestWindowVisible && ContestWindowVisible())
            macroKey = ContestBankKey(key);
        // Stored macros are lower-cased before expansion, whereas directText goes in as typed.
        if (ConfigIni)
            text = ConfigIni->ReadString(QStringLiteral("CW"), macroKey, QString()).toLower();
    } else {
        text = directText;
    }
    const QString result = ExpandContestMacros(text, station, qso);
    if (ConsoleDebugLevel && ConsoleDebugLevel() >= 1)
        ConsoleWriteLine(QStringLiteral("Sending:") + result);
    return result;
}

QString TdmUtils::ExpandCWMacro(const QString &key, const QString &call, const QString &rst, const QString &stx,
                                const QString &stxString, const QString &srx, const QString &srxString,
                                const QString &name, const QString &greeting, const QString &directText) const
{
    // Filled by position, so the order has to match the fields of TCWMacroQso; a swap among these
    // strings would still compile.
    return ExpandCWMacro(key, TCWMacroQso{call, rst, stx, stxString, srx, srxString, name, greeting}, directText);
}
