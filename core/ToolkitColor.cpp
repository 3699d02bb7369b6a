#include "core/ToolkitColor.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char *, qint64>, 22> cNamedColors{{
    {"clBlack", 0x000000},      {"clMaroon", 0x000080}, {"clGreen", 0x008000},      {"clOlive", 0x008080},
    {"clNavy", 0x800000},       {"clPurple", 0x800080}, {"clTeal", 0x808000},       {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},    {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},      {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF},     {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},     {"clDefault", 0x20000000},
}};

} // namespace

QString ColorToText(qint64 color)
{
    const qint64 value = color & 0xFFFFFFFF;
    for (const auto &[name, named] : cNamedColors)
        if (named == value)
            return QString::fromLatin1(name);
    return QLatin1Char('$') + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

qint64 TextToColor(const QString &text, qint64 defaultColor)
{
    const QString t = text.trimmed();
    for (const auto &[name, named] : cNamedColors)
        if (t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return named;
    bool ok = false;
    qint64 value = 0;
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    return ok && value >= -0x80000000LL && value <= 0xFFFFFFFFLL ? (value & 0xFFFFFFFF) : defaultColor;
}

QColor ColorToQColor(qint64 color)
{
    if ((color & 0xFF000000) != 0)
        return QGuiApplication::palette().color(QPalette::WindowText);
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

qint64 QColorToColor(const QColor &color)
{
    return qint64(color.red()) | (qint64(color.green()) << 8) | (qint64(color.blue()) << 16);
}
