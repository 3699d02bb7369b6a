/*
 * Converts colours held as integers to and from settings text, QColor and names for display. The
 * low 32 bits count: with a top byte of zero the rest is a plain colour with red in the lowest
 * byte, while 0x80 on top marks a system colour by its index. ColorToText and TextToColor undo
 * each other through the same name table, which ColorDisplayName reads for its own wording. Only
 * plain colours survive the way through QColor.
 */
#include "core/ToolkitColor.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>
#include <utility>

namespace {

struct TNamedColor
{
    const char *Name; // as the settings files write it
    // Blue, green, red from the top byte down: 0x000080 is a half-bright red.
    qint64 Value;
    const char *Shown; // as the preferences show it
};

constexpr std::array<TNamedColor, 22> cNamedColors{{
    {"clBlack", 0x000000, "Black"},          {"clMaroon", 0x000080, "Maroon"},
    {"clGreen", 0x008000, "Green"},          {"clOlive", 0x008080, "Olive"},
    {"clNavy", 0x800000, "Navy"},            {"clPurple", 0x800080, "Purple"},
    {"clTeal", 0x808000, "Teal"},            {"clGray", 0x808080, "Gray"},
    {"clSilver", 0xC0C0C0, "Silver"},        {"clRed", 0x0000FF, "Red"},
    {"clLime", 0x00FF00, "Lime"},            {"clYellow", 0x00FFFF, "Yellow"},
    {"clBlue", 0xFF0000, "Blue"},            {"clFuchsia", 0xFF00FF, "Fuchsia"},
    {"clAqua", 0xFFFF00, "Aqua"},            {"clWhite", 0xFFFFFF, "White"},
    {"clMoneyGreen", 0xC0DCC0, "Money green"}, {"clSkyBlue", 0xF0CAA6, "Sky blue"},
    {"clCream", 0xF0FBFF, "Cream"},          {"clMedGray", 0xA4A0A0, "Medium gray"},
    {"clNone", 0x1FFFFFFF, "None"},          {"clDefault", 0x20000000, "Default"},
}};

// System colours by their index below 0x80000000.
constexpr std::array<const char *, 25> cSystemColors{{
    "Scroll bar",       "Desktop",        "Active caption",  "Inactive caption",
    "Menu",             "Window",         "Window frame",    "Menu text",
    "Window text",      "Caption text",   "Active border",   "Inactive border",
    "Application workspace", "Highlight", "Highlighted text", "Button face",
    "Button shadow",    "Gray text",      "Button text",     "Inactive caption text",
    "Button highlight", "3D dark shadow", "3D light",        "Info text",
    "Info background",
}};

} // namespace

QString ColorToText(qint64 color)
{
    // Brings a negative 32-bit value to its unsigned form, as the table and the tests expect:
    // -2147483643 becomes 0x80000005.
    const qint64 value = color & 0xFFFFFFFF;
    for (const TNamedColor &named : cNamedColors)
        if (named.Value == value)
            return QString::fromLatin1(named.Name);
    // Eight digits with leading zeros: 0x123456 gives "$00123456", which TextToColor reads back.
    return QLatin1Char('$') + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

qint64 TextToColor(const QString &text, qint64 defaultColor)
{
    const QString t = text.trimmed();
    for (const TNamedColor &named : cNamedColors)
        if (t.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0)
            return named.Value;
    bool ok = false;
    qint64 value = 0;
    // "$FF" is read as hexadecimal, "255" as decimal, and both give red.
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    // The range takes signed and unsigned 32-bit forms, and the mask makes them one. Empty or
    // unreadable text leaves ok false and yields the default as it was passed.
    return ok && value >= -0x80000000LL && value <= 0xFFFFFFFFLL ? (value & 0xFFFFFFFF) : defaultColor;
}

QColor ColorToQColor(qint64 color)
{
    // System colours, clNone and clDefault have no red, green and blue of their own here, so all
    // of them show as the palette's window text colour.
    if ((color & 0xFF000000) != 0)
        return QGuiApplication::palette().color(QPalette::WindowText);
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

qint64 QColorToColor(const QColor &color)
{
    // Alpha is dropped and the top byte stays zero, so the result is a plain colour.
    return qint64(color.red()) | (qint64(color.green()) << 8) | (qint64(color.blue()) << 16);
}

QString ColorDisplayName(qint64 color)
{
    const qint64 value = color & 0xFFFFFFFF;
    for (const TNamedColor &named : cNamedColors)
        if (named.Value == value)
            return QString::fromLatin1(named.Shown);
    // 0x80000005 has index 5, "Window"; an index past the table is shown as its number.
    if ((value & 0xFF000000) == 0x80000000) {
        const qint64 index = value & 0xFFFFFF;
        return index < qint64(cSystemColors.size()) ? QString::fromLatin1(cSystemColors[size_t(index)])
                                                    : QStringLiteral("System colour %1").arg(index);
    }
    // A top byte that is neither zero nor 0x80 and has no name is shown raw, as ColorToQColor
    // would turn it into the text colour.
    if ((value & 0xFF000000) != 0)
        return QLatin1Char('$') + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
    // QColor names red first, so 0x123456 reads "Custom #563412".
    return QStringLiteral("Custom ") + ColorToQColor(value).name().toUpper();
}
