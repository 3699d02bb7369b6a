#include "exchange/AdifTag.h"

#include <limits>

namespace {

bool IsContinuation(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 && b <= 0xBF;
}

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Trimmed bounds of [from, to).
void TrimBounds(const QByteArray &text, qsizetype &from, qsizetype &to)
{
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
}

bool ValidName(const QByteArray &text, qsizetype from, qsizetype to)
{
    TrimBounds(text, from, to);
    if (from >= to)
        return false;
    for (qsizetype i = from; i < to; ++i) {
        const char c = text[i];
        if (!IsLetter(c) && !IsDigit(c) && c != '_')
            return false;
    }
    return true;
}

// Digits and spaces (one digit at least), an optional ':', letters and spaces.
bool ValidLengthField(const QByteArray &text, qsizetype from, qsizetype to)
{
    qsizetype k = from;
    int digits = 0;
    for (; k < to && (IsDigit(text[k]) || text[k] == ' '); ++k)
        digits += IsDigit(text[k]) ? 1 : 0;
    if (digits == 0)
        return false;
    if (k < to && text[k] == ':')
        ++k;
    while (k < to && (IsLetter(text[k]) || text[k] == ' '))
        ++k;
    return k == to;
}

// The digits between the first ':' and the next ':' or '>'; 0 when they
// are no signed 32-bit number.
qsizetype DeclaredLength(const QByteArray &text, qsizetype colon, qsizetype close)
{
    qint64 n = 0;
    for (qsizetype k = colon + 1; k < close && text[k] != ':'; ++k) {
        if (!IsDigit(text[k]))
            continue;
        n = n * 10 + (text[k] - '0');
        if (n > std::numeric_limits<qint32>::max())
            return 0;
    }
    return static_cast<qsizetype>(n);
}

} // namespace

bool IsAdifTagAt(const QByteArray &text, qsizetype i, qsizetype *close, qsizetype *colon)
{
    qsizetype gt = cAdifTagUnclosed, firstColon = -1;
    for (qsizetype j = i + 1; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '>') {
            gt = j;
            break;
        }
        if (c == '<') {
            gt = cAdifTagInterrupted;
            break;
        }
        if (c == ':' && firstColon < 0)
            firstColon = j;
    }
    if (close)
        *close = gt;
    if (colon)
        *colon = gt >= 0 ? firstColon : -1;
    if (gt < 0)
        return false;
    if (!ValidName(text, i + 1, firstColon >= 0 ? firstColon : gt))
        return false;
    return firstColon < 0 || ValidLengthField(text, firstColon + 1, gt);
}

bool AdifTagFollows(const QByteArray &text, qsizetype pos)
{
    while (pos < text.size()) {
        const char c = text[pos];
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            break;
        ++pos;
    }
    return pos >= text.size() || (text[pos] == '<' && IsAdifTagAt(text, pos));
}

qsizetype FindAdifTag(const QByteArray &text, qsizetype from, qsizetype to)
{
    for (qsizetype p = text.indexOf('<', from); p >= 0 && p < to; p = text.indexOf('<', p + 1))
        if (IsAdifTagAt(text, p))
            return p;
    return -1;
}

bool ReadAdifTag(const QByteArray &text, qsizetype &pos, QByteArray &name, QByteArray &value)
{
    name.clear();
    value.clear();
    qsizetype lt = text.indexOf('<', pos);
    qsizetype close = 0, colon = -1;
    for (;; lt = text.indexOf('<', lt + 1)) {
        if (lt < 0) {
            pos = text.size();
            return false;
        }
        if (IsAdifTagAt(text, lt, &close, &colon))
            break;
        if (close == cAdifTagUnclosed) {
            // Unfinished: found again once more text has come.
            pos = lt;
            return false;
        }
    }
    qsizetype nameFrom = lt + 1, nameTo = colon >= 0 ? colon : close;
    TrimBounds(text, nameFrom, nameTo);
    bool intl = false;
    if (nameTo - nameFrom >= 6 && text.mid(nameTo - 5, 5).toUpper() == "_INTL") {
        nameTo -= 5;
        intl = true;
    }
    name = text.mid(nameFrom, nameTo - nameFrom);
    const qsizetype start = close + 1;
    if (colon < 0) {
        pos = start;
        return true;
    }
    const qsizetype n = DeclaredLength(text, colon, close);
    const qsizetype byteEnd = qMin(start + n, text.size());
    const qsizetype charEnd = Utf8BytePos(text, start, n);
    qsizetype end = byteEnd;
    if (byteEnd != charEnd) {
        const bool byteInsideChar = byteEnd < text.size() && IsContinuation(text[byteEnd]);
        const bool byteGood = AdifTagFollows(text, byteEnd) && !byteInsideChar;
        const bool charGood = AdifTagFollows(text, charEnd);
        if (byteGood != charGood)
            end = byteGood ? byteEnd : charEnd;
        else
            end = (intl || byteInsideChar) ? charEnd : byteEnd;
    }
    // A declared length never swallows a following tag.
    if (!AdifTagFollows(text, end)) {
        const qsizetype inside = FindAdifTag(text, start, end);
        if (inside >= 0)
            end = inside;
    }
    qsizetype from = start, to = end;
    TrimBounds(text, from, to);
    value = text.mid(from, to - from);
    pos = end;
    return true;
}

bool ExtractNextAdifTag(QByteArray &buffer, QByteArray &name, QByteArray &value)
{
    qsizetype pos = 0;
    if (!ReadAdifTag(buffer, pos, name, value))
        return false;
    const qsizetype next = buffer.indexOf('<', pos);
    if (next < 0)
        buffer.clear();
    else
        buffer.remove(0, next);
    return true;
}

bool IsValidUtf8(const QByteArray &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(text[i]);
        int follow;
        if (b < 0x80)
            follow = 0;
        else if (b >= 0xC2 && b <= 0xDF)
            follow = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            follow = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            follow = 3;
        else
            return false;
        if (i + follow >= n && follow > 0)
            return false;
        for (int k = 1; k <= follow; ++k)
            if (!IsContinuation(text[i + k]))
                return false;
        i += follow + 1;
    }
    return true;
}

QByteArray StripUtf8Bom(const QByteArray &text)
{
    return text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}

qsizetype Utf8CharCount(const QByteArray &text)
{
    qsizetype count = 0;
    for (const char c : text)
        count += IsContinuation(c) ? 0 : 1;
    return count;
}

qsizetype Utf8BytePos(const QByteArray &text, qsizetype pos, qsizetype count)
{
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < count && pos < n; ++k) {
        ++pos;
        while (pos < n && IsContinuation(text[pos]))
            ++pos;
    }
    return qMin(pos, n);
}

QByteArray Utf8LeftStr(const QByteArray &text, qsizetype count)
{
    if (count <= 0)
        return QByteArray();
    return text.left(Utf8BytePos(text, 0, count));
}

QByteArray TrimAdifBytes(const QByteArray &text)
{
    qsizetype from = 0, to = text.size();
    TrimBounds(text, from, to);
    return text.mid(from, to - from);
}
