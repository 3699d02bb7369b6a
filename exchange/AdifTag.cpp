#include "exchange/AdifTag.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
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

// The digits between the first ':' and the next ':' or '>'; -1 when they
// are no signed 32-bit number.
qsizetype DeclaredLength(const QByteArray &text, qsizetype colon, qsizetype close)
{
    qint64 n = 0;
    for (qsizetype k = colon + 1; k < close && text[k] != ':'; ++k) {
        if (!IsDigit(text[k]))
            continue;
        n = n * 10 + (text[k] - '0');
        if (n > std::numeric_limits<qint32>::max())
            return -1;
    }
    return static_cast<qsizetype>(n);
}

// A valid tag: its '<', '>' and first ':' (-1 when none).
struct TTagAt
{
    qsizetype Lt, Close, Colon;
};

// Past TAB, LF, CR and spaces from pos: the start of a valid tag, the end of
// the text, or -1 when other text comes first. tag: that valid tag.
qsizetype NextFieldAt(const QByteArray &text, qsizetype pos, TTagAt *tag = nullptr)
{
    while (pos < text.size()) {
        const char c = text[pos];
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            break;
        ++pos;
    }
    if (pos >= text.size())
        return text.size();
    if (!tag)
        return text[pos] == '<' && IsAdifTagAt(text, pos) ? pos : -1;
    tag->Lt = pos;
    return text[pos] == '<' && IsAdifTagAt(text, pos, &tag->Close, &tag->Colon) ? pos : -1;
}

// Whether the bytes at at are word (upper case) in any mix of case.
bool IsWordAt(const QByteArray &text, qsizetype at, const char *word)
{
    for (; *word; ++word, ++at) {
        char c = text[at];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != *word)
            return false;
    }
    return true;
}

// The trimmed name of a tag, without an "_INTL" ending (intl tells).
void TagName(const QByteArray &text, const TTagAt &t, qsizetype &from, qsizetype &to, bool &intl)
{
    from = t.Lt + 1;
    to = t.Colon >= 0 ? t.Colon : t.Close;
    TrimBounds(text, from, to);
    intl = to - from >= 6 && IsWordAt(text, to - 5, "_INTL");
    if (intl)
        to -= 5;
}

// EOR or EOH: the end of a record or of the header.
bool EndsARecord(const QByteArray &text, const TTagAt &t)
{
    qsizetype from, to;
    bool intl;
    TagName(text, t, from, to, intl);
    return !intl && to - from == 3 && (IsWordAt(text, from, "EOR") || IsWordAt(text, from, "EOH"));
}

bool IsRecordEndAt(const QByteArray &text, qsizetype p)
{
    TTagAt t{p, 0, -1};
    return IsAdifTagAt(text, p, &t.Close, &t.Colon) && EndsARecord(text, t);
}

// Steps count characters from pos (as Utf8BytePos). recordEnd: the '<' of
// the first EOR or EOH stepped over or stopped at (else -1). Unless
// crossRecordEnds, the walk stops there and is not complete, so that
// counting characters costs no more than the record holds.
qsizetype StepChars(const QByteArray &text, qsizetype pos, qsizetype count, bool crossRecordEnds, bool &complete,
                    qsizetype &recordEnd)
{
    const qsizetype n = text.size();
    recordEnd = -1;
    qsizetype k = 0;
    for (; k < count && pos < n; ++k) {
        if (text[pos] == '<' && recordEnd < 0 && IsRecordEndAt(text, pos)) {
            recordEnd = pos;
            if (!crossRecordEnds)
                break;
        }
        ++pos;
        while (pos < n && IsContinuation(text[pos]))
            ++pos;
    }
    complete = k == count;
    return pos;
}

// Where a value of the declared length n that starts at start ends: after n
// bytes or after n characters, whichever a tag follows, even where that
// covers the end of a record (a value may hold "<EOR>" as text).
struct TLengthEnd
{
    qsizetype End;
    bool Good;                // a tag or the very end of the text follows End
    qsizetype RecordEnd = -1; // an EOR or EOH that n characters would step over
    TTagAt Next{-1, -1, -1};  // the tag after End, where it was read
};

// spare: how many bytes character walks past the end of a record may still
// go in vain in this text (null: no limit). A wrong character length walked
// past every record after it would cost time by the square of the file;
// once the spare is used up, the walks stop at the end of the record.
TLengthEnd LengthEnd(const QByteArray &text, qsizetype start, qsizetype n, bool intl, qsizetype *spare)
{
    const qsizetype size = text.size();
    if (n >= size - start) {
        // n characters take n bytes at least: both ends are at the end of
        // the text, or beyond it.
        return {size, n == size - start};
    }
    const qsizetype byteEnd = start + n;
    const bool byteInsideChar = IsContinuation(text[byteEnd]);
    TTagAt next{-1, -1, -1};
    const bool byteGood = !byteInsideChar && NextFieldAt(text, byteEnd, &next) >= 0;
    // Unless the length counts characters, a good byte end wins anyway.
    if (byteGood && !intl) {
        TLengthEnd end{byteEnd, true};
        if (next.Lt < text.size())
            end.Next = next;
        return end;
    }
    bool complete = false;
    qsizetype recordEnd = -1;
    const qsizetype charEnd = StepChars(text, start, n, !spare || *spare > 0, complete, recordEnd);
    if (charEnd == byteEnd)
        return {byteEnd, byteGood, recordEnd};
    const bool charGood = complete && NextFieldAt(text, charEnd) >= 0;
    if (spare && !charGood && recordEnd >= 0)
        *spare -= charEnd - recordEnd;
    qsizetype end;
    if (byteGood != charGood)
        end = byteGood ? byteEnd : charEnd;
    else
        end = (intl || byteInsideChar) ? charEnd : byteEnd;
    return {end, end == byteEnd ? byteGood : charGood, recordEnd};
}

// The end of a field read by its own length, or -1 when its length is no
// good one (no tag follows the end it gives).
qsizetype FieldEnd(const QByteArray &text, const TTagAt &t)
{
    const qsizetype start = t.Close + 1;
    if (t.Colon < 0)
        return start;
    const qsizetype n = DeclaredLength(text, t.Colon, t.Close);
    if (n < 0)
        return -1;
    qsizetype from, to;
    bool intl;
    TagName(text, t, from, to, intl);
    // Only inside one record (see WhereTheRecordGoesOn): no walk past its end.
    qsizetype none = 0;
    const TLengthEnd end = LengthEnd(text, start, n, intl, &none);
    return end.Good ? end.End : -1;
}

// Inside a value whose length is wrong, [from, to): the last tag start from
// which the text reads as fields (each field ending where the next tag
// starts) up to to, or up to the first EOR or EOH, which ends the record and
// is as far as a wrong length may reach. -1 when there is none; recordEnd:
// the value ends at such an end tag. Each tag is read once: linear time.
qsizetype WhereTheRecordGoesOn(const QByteArray &text, qsizetype from, qsizetype to, bool &recordEnd)
{
    recordEnd = false;
    QVarLengthArray<TTagAt, 16> tags;
    qsizetype bound = to;
    for (qsizetype p = text.indexOf('<', from); p >= 0 && p < to; p = text.indexOf('<', p + 1)) {
        TTagAt t{p, 0, -1};
        if (!IsAdifTagAt(text, p, &t.Close, &t.Colon))
            continue;
        tags.push_back(t);
        if (EndsARecord(text, t)) {
            bound = p;
            break;
        }
    }
    // Per tag: -1 not known yet, 0 the fields from it break off, 1 they read.
    QVarLengthArray<signed char, 16> reads(tags.size());
    std::fill(reads.begin(), reads.end(), -1);
    auto fieldsRead = [&](qsizetype i) {
        QVarLengthArray<qsizetype, 16> path;
        bool ok = false;
        for (;;) {
            if (reads[i] >= 0) {
                ok = reads[i] == 1;
                break;
            }
            path.push_back(i);
            if (tags[i].Lt == bound) {
                ok = true;
                break;
            }
            const qsizetype end = FieldEnd(text, tags[i]);
            const qsizetype next = end < 0 ? -1 : NextFieldAt(text, end);
            if (next < 0 || next >= bound) {
                ok = next >= 0;
                break;
            }
            // Every valid tag before the bound is in the list.
            i = std::lower_bound(tags.begin(), tags.end(), next,
                                 [](const TTagAt &t, qsizetype at) { return t.Lt < at; })
                - tags.begin();
            if (i >= tags.size() || tags[i].Lt != next)
                break;
        }
        for (const qsizetype k : path)
            reads[k] = ok ? 1 : 0;
        return ok;
    };
    for (qsizetype i = tags.size(); i-- > 0;) {
        if (fieldsRead(i)) {
            recordEnd = tags[i].Lt == bound && bound < to;
            return tags[i].Lt;
        }
    }
    return -1;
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
    return NextFieldAt(text, pos) >= 0;
}

qsizetype FindAdifTag(const QByteArray &text, qsizetype from, qsizetype to)
{
    for (qsizetype p = text.indexOf('<', from); p >= 0 && p < to; p = text.indexOf('<', p + 1))
        if (IsAdifTagAt(text, p))
            return p;
    return -1;
}

namespace {
// Into the buffer to already has when no one shares it: a file's tags are
// read into the same two buffers one after another.
void AssignBytes(QByteArray &to, const QByteArray &text, qsizetype from, qsizetype size)
{
    to.resize(size);
    if (size > 0)
        std::memcpy(to.data(), text.constData() + from, static_cast<size_t>(size));
}
} // namespace

bool ReadAdifTag(const QByteArray &text, qsizetype &pos, QByteArray &name, QByteArray &value,
                 TAdifLengthFault *fault, TAdifTagHint *hint)
{
    name.resize(0);
    value.resize(0);
    if (fault)
        *fault = TAdifLengthFault::None;
    TTagAt t{0, 0, -1};
    // The tag the last value's length was checked against is this one: it
    // is not checked again.
    const bool known = hint && hint->From == pos && hint->Data == text.constData() && hint->Size == text.size();
    if (hint)
        hint->From = -1;
    qsizetype lt = known ? hint->Lt : text.indexOf('<', pos);
    if (known) {
        t.Close = hint->Close;
        t.Colon = hint->Colon;
    }
    for (; !known; lt = text.indexOf('<', lt + 1)) {
        if (lt < 0) {
            pos = text.size();
            return false;
        }
        if (IsAdifTagAt(text, lt, &t.Close, &t.Colon))
            break;
        if (t.Close == cAdifTagUnclosed) {
            // Unfinished: found again once more text has come.
            pos = lt;
            return false;
        }
    }
    t.Lt = lt;
    qsizetype nameFrom, nameTo;
    bool intl;
    TagName(text, t, nameFrom, nameTo, intl);
    AssignBytes(name, text, nameFrom, nameTo - nameFrom);
    const qsizetype start = t.Close + 1;
    if (t.Colon < 0) {
        pos = start;
        return true;
    }
    const qsizetype n = DeclaredLength(text, t.Colon, t.Close);
    qsizetype *spare = nullptr;
    if (hint) {
        if (hint->SpareData != text.constData() || hint->SpareSize != text.size()) {
            hint->SpareData = text.constData();
            hint->SpareSize = text.size();
            hint->Spare = text.size();
        }
        spare = &hint->Spare;
    }
    const TLengthEnd length = n < 0 ? TLengthEnd{text.size(), false} : LengthEnd(text, start, n, intl, spare);
    qsizetype end = length.End;
    if (!length.Good) {
        // A wrong length: the value ends where the record really goes on,
        // and keeps whatever tag-like text comes before that.
        bool recordEnd = false;
        const qsizetype cut =
            WhereTheRecordGoesOn(text, start, qMax(end, length.RecordEnd + 1), recordEnd);
        if (cut >= 0)
            end = cut;
        if (fault && n < 0)
            *fault = TAdifLengthFault::OutOfRange;
        else if (fault && (recordEnd || n > text.size() - start))
            *fault = TAdifLengthFault::PastRecordEnd;
    }
    qsizetype from = start, to = end;
    TrimBounds(text, from, to);
    AssignBytes(value, text, from, to - from);
    pos = end;
    if (hint && length.Good && length.Next.Lt >= 0 && end == length.End) {
        hint->Data = text.constData();
        hint->Size = text.size();
        hint->From = end;
        hint->Lt = length.Next.Lt;
        hint->Close = length.Next.Close;
        hint->Colon = length.Next.Colon;
    }
    return true;
}

bool ExtractNextAdifTag(QByteArray &buffer, QByteArray &name, QByteArray &value, TAdifLengthFault *fault)
{
    qsizetype pos = 0;
    if (!ReadAdifTag(buffer, pos, name, value, fault))
        return false;
    const qsizetype next = buffer.indexOf('<', pos);
    if (next < 0)
        buffer.clear();
    else
        buffer.remove(0, next);
    return true;
}
qsizetype CountAdifRecordEnds(const QByteArray &text)
{
    qsizetype count = 0;
    const qsizetype n = text.size();
    for (qsizetype p = text.indexOf('<'); p >= 0 && p + 4 <= n; p = text.indexOf('<', p + 1))
        count += IsWordAt(text, p + 1, "EOR") ? 1 : 0;
    return count;
}

bool IsValidUtf8(const QByteArray &text)
{
    const qsizetype n = text.size();
    const char *data = text.constData();
    for (qsizetype i = 0; i < n;) {
        // Plain ASCII eight bytes at a time: most of an ADIF file.
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, data + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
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
