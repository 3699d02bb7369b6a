/*
 * Turns a band map choice into the texts that identify it, parses such texts back, and moves the
 * settings of a window between a struct and stored strings. ChoiceKey is the root of the naming:
 * section and window name are built from it, so changing a key cuts a window off from its stored
 * settings. The typed reads and writes go through two virtual string calls, which THvkIniStore
 * passes on to ConfigIni. MigrateOldSettings has to run before the first WriteOpenList, because it
 * takes an existing Open key as the sign that nothing is left to carry over.
 */
#include "spots/BandMapWindowsLayout.h"

#include "core/MyIni.h"

// Holds no state and looks at ConfigIni on each call, so it can be constructed before the settings
// store exists.
THvkIniStore BandMapSettings;

namespace {

const QString cGfx = QStringLiteral("BandMapGfx");

// Length of the leading run of digits and ".".
qsizetype NumberPart(const QString &t)
{
    // Stays 0 when the text starts with anything else: "1.25M" gives 4, "M" gives 0.
    qsizetype n = 0;
    while (n < t.size() && (t.at(n).isDigit() || t.at(n) == QLatin1Char('.')))
        ++n;
    return n;
}

} // namespace

TBandMapChoice AutoChoice()
{
    return {};
}

// Does not check that the band exists. The upper case matters, as SameChoice and ResolveChoice
// compare Band exactly.
TBandMapChoice BandChoice(const QString &band)
{
    return {false, band.trimmed().toUpper()};
}

bool SameChoice(const TBandMapChoice &a, const TBandMapChoice &b)
{
    return a.Auto == b.Auto && (a.Auto || a.Band == b.Band);
}

QString ChoiceKey(const TBandMapChoice &choice)
{
    return choice.Auto ? QStringLiteral("auto") : choice.Band;
}

QString ChoiceSection(const TBandMapChoice &choice)
{
    return cGfx + QLatin1Char('.') + ChoiceKey(choice);
}

QString ChoiceWindowName(const TBandMapChoice &choice)
{
    QString key = ChoiceKey(choice);
    // The dot is replaced in the window name alone: "1.25M" gives frmBandMapGfx_1_25M here, while
    // its section stays BandMapGfx.1.25M.
    key.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("frmBandMapGfx_") + key;
}

// An empty band gives a single blank, so BandMapCaption tests the rig band before calling this.
QString BandDisplayName(const QString &band)
{
    const QString t = band.trimmed().toUpper();
    const qsizetype n = NumberPart(t);
    return t.left(n) + QLatin1Char(' ') + t.mid(n).toLower();
}

QString BandMapCaption(const TBandMapChoice &choice, const QString &rigBand)
{
    if (!choice.Auto)
        return QStringLiteral("Band map - ") + BandDisplayName(choice.Band);
    if (!rigBand.trimmed().isEmpty())
        return QStringLiteral("Band map - Auto (") + BandDisplayName(rigBand) + QLatin1Char(')');
    return QStringLiteral("Band map - Auto");
}

bool ParseBandMapChoice(const QString &text, TBandMapChoice &choice)
{
    const QString t = text.trimmed();
    // Set before the tests, so a caller that gets false finds auto in choice and not its earlier
    // value.
    choice = AutoChoice();
    if (t.toLower() == QLatin1String("auto"))
        return true;
    if (t.size() < 2 || !t.at(0).isDigit())
        return false;
    // All that follows the number must be the unit: "70cm" gives the band "70CM", while "20" and
    // "20 m" fail. Whether the band is enabled is left to ResolveChoice.
    const QString unit = t.mid(NumberPart(t)).toUpper();
    if (unit != QLatin1String("M") && unit != QLatin1String("CM") && unit != QLatin1String("MM"))
        return false;
    choice = BandChoice(t);
    return true;
}

bool ResolveChoice(const TBandMapChoice &choice, const QStringList &enabledBands, TBandMapChoice &resolved)
{
    if (choice.Auto) {
        resolved = choice;
        return true;
    }
    // The enabled names are upper-cased but not trimmed. An empty list sends every band choice to
    // auto.
    for (const QString &band : enabledBands)
        if (band.toUpper() == choice.Band) {
            resolved = choice;
            return true;
        }
    resolved = AutoChoice();
    return false;
}

QStringList SplitOpenList(const QString &text)
{
    QStringList keys;
    for (const QString &part : text.split(QLatin1Char(',')))
        if (!part.trimmed().isEmpty())
            keys << part.trimmed();
    return keys;
}

QString JoinOpenList(const QStringList &keys)
{
    return keys.join(QLatin1Char(','));
}

int TBandMapSettingsStore::ReadInteger(const QString &section, const QString &key, int def, bool local)
{
    bool ok = false;
    // The default goes through the store as text and covers a missing key; ok covers stored text
    // that is no int, such as "12.5".
    const int value = ReadString(section, key, QString::number(def), local).trimmed().toInt(&ok);
    return ok ? value : def;
}

bool TBandMapSettingsStore::ReadBool(const QString &section, const QString &key, bool def, bool local)
{
    // With an empty default a missing key and an empty value look alike, and both give def. Other
    // text, such as "yes", reads as false even when def is true.
    const QString t = ReadString(section, key, QString(), local).trimmed();
    if (t.isEmpty())
        return def;
    return t == QLatin1String("1") || t.toLower() == QLatin1String("true");
}

void TBandMapSettingsStore::WriteInteger(const QString &section, const QString &key, int value, bool local)
{
    WriteString(section, key, QString::number(value), local);
}

void TBandMapSettingsStore::WriteBool(const QString &section, const QString &key, bool value, bool local)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), local);
}

QStringList TBandMapSettingsStore::ReadOpenList()
{
    return SplitOpenList(ReadString(cGfx, QStringLiteral("Open"), QString(), false));
}

void TBandMapSettingsStore::WriteOpenList(const QStringList &keys)
{
    WriteString(cGfx, QStringLiteral("Open"), JoinOpenList(keys), false);
}

TBandMapInstance TBandMapSettingsStore::ReadInstance(const TBandMapChoice &choice, int defaultSpan)
{
    TBandMapInstance inst;
    inst.Choice = choice;
    const QString s = ChoiceSection(choice);
    inst.SpanKHz = ReadInteger(s, QStringLiteral("SpanKHz"), defaultSpan);
    bool ok = false;
    const double center = ReadString(s, QStringLiteral("CenterKHz"), QString(), false).trimmed().toDouble(&ok);
    inst.CenterKHz = ok ? center : 0;
    // Folds any stored number into 0..2. The % operator keeps the sign, hence the second step: -1
    // becomes 2, and 7 becomes 1.
    inst.QsoRule = ((ReadInteger(s, QStringLiteral("QsoRule"), 0) % 3) + 3) % 3;
    inst.UseLastHours = ReadBool(s, QStringLiteral("UseLastHours"), true);
    inst.LastHours = ReadInteger(s, QStringLiteral("LastHours"), 48);
    inst.SinceDate = ReadString(s, QStringLiteral("SinceDate"), QString(), false);
    inst.SinceTime = ReadString(s, QStringLiteral("SinceTime"), QString(), false);
    inst.OnlyLoTW = ReadBool(s, QStringLiteral("OnlyLoTW"), false);
    inst.OnlyEQSL = ReadBool(s, QStringLiteral("OnlyEQSL"), false);
    inst.OnlyCurrMode = ReadBool(s, QStringLiteral("OnlyCurrMode"), false);
    return inst;
}

void TBandMapSettingsStore::WriteInstance(const TBandMapInstance &inst)
{
    const QString s = ChoiceSection(inst.Choice);
    WriteInteger(s, QStringLiteral("SpanKHz"), inst.SpanKHz);
    WriteString(s, QStringLiteral("CenterKHz"), QString::number(inst.CenterKHz, 'g', 15), false);
    WriteInteger(s, QStringLiteral("QsoRule"), inst.QsoRule);
    WriteBool(s, QStringLiteral("UseLastHours"), inst.UseLastHours);
    WriteInteger(s, QStringLiteral("LastHours"), inst.LastHours);
    WriteString(s, QStringLiteral("SinceDate"), inst.SinceDate, false);
    WriteString(s, QStringLiteral("SinceTime"), inst.SinceTime, false);
    WriteBool(s, QStringLiteral("OnlyLoTW"), inst.OnlyLoTW);
    WriteBool(s, QStringLiteral("OnlyEQSL"), inst.OnlyEQSL);
    WriteBool(s, QStringLiteral("OnlyCurrMode"), inst.OnlyCurrMode);
}

bool TBandMapSettingsStore::MigrateOldSettings(bool local)
{
    // A lone NUL character as the default tells a missing key from one that is stored empty.
    const QString absent(QChar(0));
    if (ReadString(cGfx, QStringLiteral("Open"), absent, false) != absent)
        return false;
    const QString filter = QStringLiteral("BandMapFilter");
    const bool wasOpen = ReadBool(QStringLiteral("Window"), QStringLiteral("BandMapGfx"), false);
    // Written even when the old window was closed, since the check above asks for the key and not
    // for a value in it.
    WriteString(cGfx, QStringLiteral("Open"), wasOpen ? QStringLiteral("auto") : QString(), false);
    // The old span serves as the default, so it applies when the auto section has no SpanKHz of
    // its own.
    const int span = ReadInteger(cGfx, QStringLiteral("SpanKHz"), 20);
    TBandMapInstance inst = ReadInstance(AutoChoice(), span);
    inst.OnlyLoTW = ReadBool(filter, QStringLiteral("OnlyLoTW"), false);
    inst.OnlyEQSL = ReadBool(filter, QStringLiteral("OnlyeQSL"), false);
    inst.LastHours = ReadInteger(filter, QStringLiteral("LastHours"), 48);
    inst.SinceDate = ReadString(filter, QStringLiteral("LastDate"), QString(), false);
    inst.SinceTime = ReadString(filter, QStringLiteral("LastTime"), QString(), false);
    inst.OnlyCurrMode = ReadBool(QStringLiteral("BandMap"), QStringLiteral("OnlyActiveMode"), false);
    // The date rule wins when both old switches are on. With neither, rule 2 keeps everything
    // visible.
    if (ReadBool(filter, QStringLiteral("NoWkdDate"), false)) {
        inst.QsoRule = 1;
        inst.UseLastHours = false;
    } else if (ReadBool(filter, QStringLiteral("NoWkdHour"), false)) {
        inst.QsoRule = 1;
        inst.UseLastHours = true;
    } else
        inst.QsoRule = 2;
    WriteInstance(inst);
    const QString section = ChoiceSection(AutoChoice());
    for (const char *key : {"Top", "Left", "Width", "Height", "Max"}) {
        const QString k = QString::fromLatin1(key);
        const QString value = ReadString(QStringLiteral("frmBandMapGfx"), k, absent, local);
        // Only values that exist are copied, so a missing position is not stored as a made-up one.
        if (value != absent)
            WriteString(section, k, value, local);
    }
    return true;
}

QString THvkIniStore::ReadString(const QString &section, const QString &key, const QString &def, bool local)
{
    // Without a store, reads give the caller's default and writes are dropped.
    return ConfigIni ? ConfigIni->ReadString(section, key, def, local) : def;
}

void THvkIniStore::WriteString(const QString &section, const QString &key, const QString &value, bool local)
{
    if (ConfigIni)
        ConfigIni->WriteString(section, key, value, local);
}
