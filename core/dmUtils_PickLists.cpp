// The drop-down lists many windows share, so every window offers the same
// items in the same order. No filler selects an item.
#include "core/MyIni.h"
#include "core/dmUtils.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>

namespace {

// The items are shown as text and never converted here, so the number of decimals written is what
// the user sees.
const char *const cDefaultFreqList =
    "0.136|0.472|1.800|3.500|3.700|5.351|7.000|10.100|14.000|14.200|18.100|21.000|21.200|24.890|28.000|28.500|"
    "40.000|50.000|60.0000|70.0500|144.000|145.275|430.000|902.0|1250.0|2400.0|3450.0|5670.0|10250.0|24100.0|"
    "47100.0|78000.0|122252.0|134930.0|248000.0";

QString IniText(const char *section, const char *key, const QString &def = QString())
{
    // Without a settings store the caller's default is returned, so the lists can still be filled.
    return ConfigIni ? ConfigIni->ReadString(QLatin1String(section), QLatin1String(key), def) : def;
}

// Leading, trailing and doubled separators give no items: "|A||B|" becomes A and B.
QStringList NonEmptyParts(const QString &text, QChar separator)
{
    return text.split(separator, Qt::SkipEmptyParts);
}

} // namespace

QString TdmUtils::DefaultFreqList()
{
    return QLatin1String(cDefaultFreqList);
}

QString TdmUtils::DefaultModeList()
{
    QString list;
    // Each mode is preceded by the separator, so the text starts with "|". Splitting it with
    // NonEmptyParts drops the empty part this makes.
    for (const QLatin1String &mode : BuiltInModes)
        list += QLatin1Char('|') + mode;
    return list;
}

QString TdmUtils::ContestNameFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::cleanPath(base + QStringLiteral("/havrik")) + QStringLiteral("/ContestName.tab");
}

void TdmUtils::FillModeCombo(QComboBox *combo) const
{
    combo->clear();
    // A stored list replaces the built-in modes as a whole. The user's digital modes are added
    // after either one, without a check for duplicates.
    const QString modes = IniText("NewQSO", "Modes");
    if (!modes.isEmpty()) {
        combo->addItems(NonEmptyParts(modes, QLatin1Char('|')));
    } else {
        for (const QLatin1String &mode : BuiltInModes)
            combo->addItem(mode);
    }
    const QString digi = IniText("Modes", "Digi");
    if (!digi.isEmpty())
        combo->addItems(digi.split(QLatin1Char(','))); // empty parts stay, as empty items
}

void TdmUtils::FillBandCombo(QComboBox *combo) const
{
    combo->clear();
    for (int i = 0; i < cBandCount - 1; ++i) // "1MM" is not offered
        combo->addItem(BandNames[static_cast<size_t>(i)]);
}

void TdmUtils::FillEnabledBandCombo(QComboBox *combo) const
{
    combo->clear();
    // The first empty name ends the list, so enabled bands must stand at the front of EnabledBands
    // without gaps; one after a gap would not be offered.
    for (const TEnabledBand &band : EnabledBands) {
        if (band.Name.isEmpty())
            break;
        combo->addItem(band.Name);
    }
}

void TdmUtils::FillFreqCombo(QComboBox *combo) const
{
    combo->clear();
    combo->addItems(NonEmptyParts(IniText("NewQSO", "FreqList", QLatin1String(cDefaultFreqList)), QLatin1Char('|')));
}

void TdmUtils::FillQSLSentCombo(QComboBox *combo) const
{
    combo->clear();
    // The empty first item lets the user choose no value.
    combo->addItems({QString(), QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("M"),
                     QStringLiteral("N"), QStringLiteral("MD"), QStringLiteral("MB"), QStringLiteral("PE"),
                     QStringLiteral("SB"), QStringLiteral("SD"), QStringLiteral("SE"), QStringLiteral("SM"),
                     QStringLiteral("SMD"), QStringLiteral("SMB"), QStringLiteral("SPE"), QStringLiteral("OR"),
                     QStringLiteral("OQRS")});
}

void TdmUtils::FillQSLRcvdCombo(QComboBox *combo) const
{
    combo->clear();
    combo->addItems({QString(), QStringLiteral("Q"), QStringLiteral("!")});
}

// The file is read and sorted completely before the combo is touched, so a failure at any point
// leaves the previous items in place.
void TdmUtils::FillContestCombo(QComboBox *combo) const
{
    QFile file(ContestNameFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return; // missing or unreadable: the list stays as it was
    QStringList names;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    // Each line becomes one item, blank lines included; these sort to the top, after the empty
    // item added below.
    while (!in.atEnd())
        names << in.readLine();
    if (in.status() != QTextStream::Ok)
        return;
    // Case-insensitive, ties in the order of the file.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    combo->clear();
    combo->addItem(QString());
    combo->addItems(names);
}

void TdmUtils::FillLoggedContestCombo(QComboBox *combo) const
{
    // Unlike FillContestCombo, this clears first: with no source of names set, the list ends up
    // empty instead of keeping old items.
    combo->clear();
    if (LoggedContestNames)
        combo->addItems(LoggedContestNames());
}
