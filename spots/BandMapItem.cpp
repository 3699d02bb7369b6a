/*
 * Holds the rules for one text band map spot: its record, its displayed line, its place in the
 * frequency order and its line in the file. Times are days counted from a fixed epoch, converted
 * by LocalToDays and DaysToLocal. BandMapFileLine and ParseBandMapFileLine are a pair that share
 * one field order, so a change to one needs the same change in the other. The small readers return
 * nothing for text that does not convert, which lets the parser reject the whole line.
 */
#include "spots/BandMapItem.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

void TBandMapItem::Clear()
{
    // The zero frequency is what frees the slot; Free tests nothing else.
    Freq = 0;
    Text.clear();
    Call.clear();
    Mode.clear();
    Band.clear();
    AgeMark.clear();
}

void TBandMapItem::CutTexts()
{
    Call.truncate(30);
    Mode.truncate(10);
    Band.truncate(10);
    SplitInfo.truncate(20);
    AgeMark.truncate(1);
    Text.truncate(80);
}

namespace {

const QDateTime &DaysEpoch()
{
    // UTC has no clock changes, so each day counted from here is exactly 86400000 ms long.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return epoch;
}

std::optional<double> ReadDouble(const QString &text)
{
    bool ok = false;
    // The C locale keeps the decimal point independent of the user's settings. Trimming matters
    // because ScientificText puts a blank before values that are not negative.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> ReadBool(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qlonglong number = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number != 0;
}

std::optional<TColor> ReadColor(const QString &text)
{
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    // Both signed and unsigned forms are accepted, as they describe the same 32 bits: -1 and
    // 4294967295 give one colour. BandMapFileLine writes the signed form.
    if (!ok || number < INT32_MIN || number > UINT32_MAX)
        return std::nullopt;
    return TColor(quint32(number));
}

QString SafeText(QString text)
{
    return text.replace(QLatin1Char('|'), QLatin1Char(','));
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace

double LocalToDays(const QDateTime &local)
{
    // The wall-clock reading is relabelled as UTC without shifting it, so noon on 1899-12-31 gives
    // 1.5 in any time zone.
    const QDateTime wall(local.date(), local.time(), Qt::UTC);
    return double(DaysEpoch().msecsTo(wall)) / 86400000.0;
}

QDateTime DaysToLocal(double days)
{
    // Rounding to whole milliseconds removes the small error of the fraction; cutting it off could
    // give a time 1 ms early.
    const QDateTime wall = DaysEpoch().addMSecs(qint64(std::llround(days * 86400000.0)));
    return QDateTime(wall.date(), wall.time());
}

QString FormatBandMapText(double freqKHz, const QString &call, bool starred, const QString &split, int freqWidth,
                          int callWidth)
{
    const QString f = QString::asprintf("%.3f", freqKHz);
    const QString c = starred ? QStringLiteral("*") + call : call;
    // Padding does not cut: a text longer than its width stays whole and moves the rest of the
    // line to the right.
    return f.leftJustified(freqWidth) + c.leftJustified(callWidth) + QLatin1Char(' ') + split;
}

TColor FadeColor(TColor color, int step)
{
    const QColor c = ResolveColor(color);
    // The clamp stops a bright channel from wrapping: a step of 60 turns 100 into 160 and 220 into
    // 255.
    auto up = [step](int v) { return std::clamp(v + step, 0, 255); };
    return ColorFromRgb(up(c.red()), up(c.green()), up(c.blue()));
}

void SortBandMapItems(TBandMapItems &items, bool descending)
{
    const int n = cBandMapSlots;
    int h = 1;
    // For 200 slots the gaps grow 1, 4, 13, 40, 121, and the integer division below walks them
    // back down to 1. The last pass with gap 1 is what guarantees the order.
    while (h < n / 3)
        h = 3 * h + 1;
    auto before = [descending](const TBandMapItem &a, const TBandMapItem &b) {
        return descending ? a.Freq > b.Freq : a.Freq < b.Freq;
    };
    // Free slots have frequency 0, so they gather at the front when ascending and at the end when
    // descending. Equal frequencies may swap places.
    for (; h >= 1; h /= 3)
        for (int i = 1 + h; i <= n; ++i) {
            TBandMapItem moving = std::move(items[i]);
            int j = i;
            while (j - h >= 1 && before(moving, items[j - h])) {
                items[j] = std::move(items[j - h]);
                j -= h;
            }
            items[j] = std::move(moving);
        }
}

bool BandMapModeMatches(const QString &rigMode, const QString &spotMode)
{
    if (rigMode == QLatin1String("LSB") || rigMode == QLatin1String("USB"))
        return spotMode == QLatin1String("SSB");
    if (rigMode == QLatin1String("CW") || rigMode == QLatin1String("CWR"))
        return spotMode == QLatin1String("CW") || spotMode == QLatin1String("CWR");
    // An empty rigMode is no wildcard here: it matches just a spot whose mode is empty too.
    return spotMode == rigMode;
}

QString ScientificText(double value)
{
    // printf gives at least two exponent digits; the file has three.
    QString text = QString::asprintf("%.16E", std::fabs(value));
    const int e = int(text.indexOf(QLatin1Char('E')));
    // 14025.5 prints as 1.4025500000000000E+04; it is split at the E and the exponent 4 is padded
    // to 004.
    const QString mantissa = text.left(e);
    const QChar sign = text.at(e + 1);
    const int exponent = text.mid(e + 2).toInt();
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + mantissa + QLatin1Char('E') + sign
           + QString::number(exponent).rightJustified(3, QLatin1Char('0'));
}

QString BandMapFileLine(const TBandMapItem &item)
{
    const QStringList fields{BoolText(item.Starred),
                             ScientificText(item.Freq),
                             SafeText(item.Call),
                             SafeText(item.Mode),
                             SafeText(item.Band),
                             SafeText(item.SplitInfo),
                             ScientificText(item.Lat),
                             ScientificText(item.Long),
                             QString::number(qint32(item.Color)),
                             QString::number(qint32(item.BgColor)),
                             ScientificText(item.Time),
                             SafeText(item.Text),
                             QString::number(item.Position),
                             BoolText(item.LoTW),
                             BoolText(item.eQSL)};
    QString line;
    // The bar after the last field makes a split return 16 pieces, the last one empty.
    for (const QString &f : fields)
        line += f + QLatin1Char('|');
    return line;
}

std::optional<TBandMapItem> ParseBandMapFileLine(const QString &line)
{
    const QStringList p = line.split(QLatin1Char('|'));
    // Pieces 0 to 11 are required. With 12 to 14 pieces the LoTW and eQSL flags stay false; from
    // 15 on both must convert.
    if (p.size() < 12)
        return std::nullopt;
    TBandMapItem item;
    const auto starred = ReadBool(p[0]);
    const auto freq = ReadDouble(p[1]);
    const auto lat = ReadDouble(p[6]);
    const auto lon = ReadDouble(p[7]);
    const auto color = ReadColor(p[8]);
    const auto bg = ReadColor(p[9]);
    const auto time = ReadDouble(p[10]);
    if (!starred || !freq || !lat || !lon || !color || !bg || !time)
        return std::nullopt;
    item.Starred = *starred;
    item.Freq = *freq;
    item.Call = p[2];
    item.Mode = p[3];
    item.Band = p[4];
    item.SplitInfo = p[5];
    item.Lat = *lat;
    item.Long = *lon;
    item.Color = *color;
    item.BgColor = *bg;
    item.Time = *time;
    item.Text = p[11];
    if (p.size() >= 15) {
        const auto lotw = ReadBool(p[13]);
        const auto eqsl = ReadBool(p[14]);
        if (!lotw || !eqsl)
            return std::nullopt;
        item.LoTW = *lotw;
        item.eQSL = *eqsl;
    }
    // Texts from the file can have any length, so the limits are enforced here again.
    item.CutTexts();
    return item;
}
