/*
 * Splits a skimmer line into a record and passes line and record between threads through a fixed
 * ring. The text before the first colon gives the spotter, the words after it go by position, and
 * a last time word is taken off before the rest becomes Info. In the queue one mutex guards the
 * slots, Head and the counters; the oldest element sits at Head and a new one goes in FCount
 * places after it.
 */
#include "spots/RbnSpotLine.h"

#include <QStringList>

#include <cmath>

namespace {

bool IsControlOrSpace(QChar c)
{
    return c.unicode() <= 32;
}

QStringView TrimControls(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsControlOrSpace(s[b]))
        ++b;
    while (e > b && IsControlOrSpace(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A plain decimal number with "." as separator: digits, at most one point,
// an optional sign and exponent as the C locale reads them; no comma.
bool ParseFrequency(const QString &text, double &value)
{
    if (text.contains(QLatin1Char(',')))
        return false;
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

bool IsSpotTimeHHMMZ(const QString &word)
{
    if (word.size() != 5)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!IsAsciiDigit(word[i]))
            return false;
    return word[4] == u'Z' || word[4] == u'z';
}

bool ParseRbnSpotLine(const QString &input, TRbnSpotLine &spot)
{
    spot = TRbnSpotLine();
    qsizetype start = 0;
    while (start < input.size() && IsControlOrSpace(input[start]))
        ++start;
    const QStringView line = QStringView(input).mid(start);
    if (!line.startsWith(u"DX de ", Qt::CaseInsensitive))
        return false;
    const qsizetype colon = line.indexOf(u':');
    // The 1-based position must be above 6: the spotter word is not empty.
    if (colon < 0 || colon + 1 <= 6)
        return false;
    const QString spotterWord = TrimControls(line.mid(6, colon - 6)).toString();
    TRbnSpotLine s;
    // With "N0CALL-1-#" the node is "N0CALL-1" and Spotter is "N0CALL".
    s.SpotterNode = spotterWord.endsWith(QLatin1String("-#")) ? spotterWord.left(spotterWord.size() - 2) : spotterWord;
    const qsizetype dash = spotterWord.indexOf(QLatin1Char('-'));
    s.Spotter = dash < 0 ? spotterWord : spotterWord.left(dash);

    QStringList words = line.mid(colon + 1).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (s.Spotter.isEmpty() || s.Spotter.contains(QLatin1Char(' ')) || words.size() < 5 ||
        words.at(4).compare(QLatin1String("dB"), Qt::CaseInsensitive) != 0)
        return false;
    s.FreqText = words.at(0);
    s.Call = words.at(1);
    s.Mode = words.at(2);
    if (!ParseFrequency(s.FreqText, s.Freq) || !(s.Freq > 0))
        return false;
    bool ok = false;
    s.Snr = words.at(3).toInt(&ok);
    if (!ok)
        return false;
    qsizetype n = words.size();
    // For "14010.0 N0CALL CW 25 dB 22 WPM CQ 1234Z" there are 9 words; the time lowers n to 8 and
    // Info becomes "22 WPM CQ".
    if (n > 5 && IsSpotTimeHHMMZ(words.last())) {
        s.Time = words.last();
        --n;
    }
    s.Info = words.mid(5, n - 5).join(QLatin1Char(' '));
    // The caller's record is filled only here, so a rejected line leaves it empty.
    spot = std::move(s);
    return true;
}

// A capacity below 1 becomes 1, which keeps the modulo steps from dividing by zero.
TRbnSpotQueue::TRbnSpotQueue(int capacity) : Items(static_cast<size_t>(capacity < 1 ? 1 : capacity)) {}

void TRbnSpotQueue::Push(const QString &line, const TRbnSpotLine &spot)
{
    const std::lock_guard<std::mutex> guard(Lock);
    // Capacity() takes no lock and may be called here; Count() would lock the same mutex a second
    // time.
    const int capacity = Capacity();
    if (FCount == capacity) {
        // With capacity 3, Head 1 and 3 elements, slot 1 is given up: Head becomes 2, FCount 2,
        // and the new spot lands in (2 + 2) % 3 = 1.
        Head = (Head + 1) % capacity;
        --FCount;
        ++Dropped;
    }
    TRbnQueuedSpot &slot = Items[static_cast<size_t>((Head + FCount) % capacity)];
    slot.Line = line;
    slot.Spot = spot;
    ++FCount;
}

bool TRbnSpotQueue::Pop(QString &line, TRbnSpotLine &spot)
{
    const std::lock_guard<std::mutex> guard(Lock);
    if (FCount < 1) {
        line.clear();
        spot = TRbnSpotLine();
        return false;
    }
    TRbnQueuedSpot &slot = Items[static_cast<size_t>(Head)];
    line = std::move(slot.Line);
    spot = std::move(slot.Spot);
    slot = TRbnQueuedSpot(); // the texts go at once
    Head = (Head + 1) % Capacity();
    --FCount;
    return true;
}

void TRbnSpotQueue::Clear()
{
    const std::lock_guard<std::mutex> guard(Lock);
    // Dropped is left alone, so it counts on across clears.
    for (TRbnQueuedSpot &slot : Items)
        slot = TRbnQueuedSpot();
    Head = 0;
    FCount = 0;
}

int TRbnSpotQueue::Count() const
{
    const std::lock_guard<std::mutex> guard(Lock);
    return FCount;
}

qint64 TRbnSpotQueue::DroppedCount() const
{
    const std::lock_guard<std::mutex> guard(Lock);
    return Dropped;
}
