// What a graphical band map shows (a band, or the rig's band), what it
// stores, how both are named in the settings, and the one-time carry-over
// of the settings of the earlier single graphical band map.
#pragma once

#include <QString>
#include <QStringList>

struct TBandMapChoice
{
    bool Auto = true; // follows the rig's band
    QString Band;     // upper case ("20M", "70CM"); empty for auto
};

TBandMapChoice AutoChoice();
TBandMapChoice BandChoice(const QString &band);
bool SameChoice(const TBandMapChoice &a, const TBandMapChoice &b);
QString ChoiceKey(const TBandMapChoice &choice);        // "auto" or the band
QString ChoiceSection(const TBandMapChoice &choice);    // "BandMapGfx." + key
QString ChoiceWindowName(const TBandMapChoice &choice); // "frmBandMapGfx_" + key, "." as "_"
QString BandDisplayName(const QString &band);           // "70CM" -> "70 cm"
QString BandMapCaption(const TBandMapChoice &choice, const QString &rigBand);
// "auto" in any case, or digits and "." followed by m, cm or mm; blanks
// around are ignored.
bool ParseBandMapChoice(const QString &text, TBandMapChoice &choice);
// A band choice that is not among the enabled bands gives auto and false.
bool ResolveChoice(const TBandMapChoice &choice, const QStringList &enabledBands, TBandMapChoice &resolved);
QStringList SplitOpenList(const QString &text);
QString JoinOpenList(const QStringList &keys);

// The stored settings of one window, in the section of its choice.
struct TBandMapInstance
{
    TBandMapChoice Choice;
    int SpanKHz = 20;
    double CenterKHz = 0;
    int QsoRule = 0; // 0 the global rule, 1 own rule, 2 hide nothing
    bool UseLastHours = true;
    int LastHours = 48;
    QString SinceDate, SinceTime;
    bool OnlyLoTW = false;
    bool OnlyEQSL = false;
    bool OnlyCurrMode = false;
};

// The settings as the band maps read and write them: integers as decimal
// text, Booleans "1"/"0" ("1" or "true" read as true, empty as the
// default), numbers with ".".
class TBandMapSettingsStore
{
public:
    virtual ~TBandMapSettingsStore() = default;
    virtual QString ReadString(const QString &section, const QString &key, const QString &def, bool local) = 0;
    virtual void WriteString(const QString &section, const QString &key, const QString &value, bool local) = 0;

    int ReadInteger(const QString &section, const QString &key, int def, bool local = false);
    bool ReadBool(const QString &section, const QString &key, bool def, bool local = false);
    void WriteInteger(const QString &section, const QString &key, int value, bool local = false);
    void WriteBool(const QString &section, const QString &key, bool value, bool local = false);

    // [BandMapGfx] Open.
    QStringList ReadOpenList();
    void WriteOpenList(const QStringList &keys);
    TBandMapInstance ReadInstance(const TBandMapChoice &choice, int defaultSpan);
    void WriteInstance(const TBandMapInstance &instance);
    // Once, while [BandMapGfx] Open does not exist: the old single band
    // map's settings become the auto window's. True when it acted.
    bool MigrateOldSettings(bool local);
};

// On the program's settings store; does nothing while there is none.
class THvkIniStore : public TBandMapSettingsStore
{
public:
    QString ReadString(const QString &section, const QString &key, const QString &def, bool local) override;
    void WriteString(const QString &section, const QString &key, const QString &value, bool local) override;
};

extern THvkIniStore BandMapSettings;
