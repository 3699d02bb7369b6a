/*
 * Runs modal dialogs through a replaceable runner and turns typed text into numbers. The readers
 * match the whole text against a pattern before converting it, so a spelling the converter would
 * take but the pattern does not, such as "1e5", ends as nullopt.
 */
#include "station/StationDialogs.h"

#include <QDialog>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

int ExecStationDialog(QDialog &dialog)
{
    if (StationDialogRunner)
        return StationDialogRunner(dialog);
    return dialog.exec();
}

namespace {

const QRegularExpression &DecimalPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?(\\d+\\.?(\\d*)|\\.(\\d+))\\s*$"));
    return pattern;
}

} // namespace

std::optional<double> ReadDecimal(const QString &text)
{
    if (!DecimalPattern().match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool IsDecimalWithPlaces(const QString &text, int places)
{
    const QRegularExpressionMatch match = DecimalPattern().match(text);
    if (!match.hasMatch())
        return false;
    // At most one of the two groups takes part in a match and the other counts 0: "12.50" gives 2
    // + 0, ".5" gives 0 + 1, and "12." gives 0.
    const qsizetype decimals = match.capturedLength(2) + match.capturedLength(3);
    return decimals <= places && ReadDecimal(text).has_value();
}

std::optional<qint64> ReadInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    // A number such as "99999999999999999999" fits the pattern but not 64 bits.
    if (!ok)
        return std::nullopt;
    return value;
}
