/*
 * Gathers received bytes in a buffer and cuts lines from its front, treating the call prompt as a
 * line though no line feed ends it. After each Feed, NextLine must be called until it returns
 * false; what remains is the unfinished rest that Pending shows. The login test and its latch work
 * on such text.
 */
#include "spots/RbnLineFramer.h"

namespace {
const QByteArray cCallPrompt = "please enter your call:";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
} // namespace

void TRbnLineFramer::Feed(const QByteArray &data)
{
    if (Discarding) {
        const qsizetype lf = data.indexOf('\n');
        if (lf < 0)
            return;
        Discarding = false;
        Buffer = data.mid(lf + 1);
    } else {
        Buffer += data;
    }
    const qsizetype lastLf = Buffer.lastIndexOf('\n');
    // Without a line feed lastLf is -1 and the whole buffer is tail. Just the tail is measured:
    // 3000 bytes whose last line feed is at index 2499 leave 500, and nothing is dropped.
    const qsizetype tail = Buffer.size() - (lastLf + 1);
    if (tail > MaxPendingBytes) {
        Buffer.truncate(lastLf + 1);
        Discarding = true;
    }
}

qsizetype TRbnLineFramer::CallPromptLength() const
{
    qsizetype from = 0;
    while (from < Buffer.size() && (IsBlank(Buffer[from]) || Buffer[from] == '\r'))
        ++from;
    // A result of 0 also covers a prompt that is still incomplete; its bytes stay in the buffer
    // until more arrive.
    if (Buffer.size() - from < cCallPrompt.size())
        return 0;
    for (qsizetype i = 0; i < cCallPrompt.size(); ++i) {
        char c = Buffer[from + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        if (c != cCallPrompt[i])
            return 0;
    }
    qsizetype end = from + cCallPrompt.size();
    while (end < Buffer.size() && IsBlank(Buffer[end]))
        ++end;
    return end;
}

bool TRbnLineFramer::NextLine(QString &line)
{
    for (;;) {
        if (AfterPrompt) {
            qsizetype blanks = 0;
            while (blanks < Buffer.size() && IsBlank(Buffer[blanks]))
                ++blanks;
            Buffer.remove(0, blanks);
            AfterPrompt = Buffer.isEmpty();
        }
        // Looked for before the line feed, or the prompt and the text after it would come out as
        // one line.
        if (const qsizetype prompt = CallPromptLength(); prompt > 0) {
            line = QString::fromUtf8(Buffer.left(prompt));
            Buffer.remove(0, prompt);
            AfterPrompt = Buffer.isEmpty();
            return true;
        }
        const qsizetype lf = Buffer.indexOf('\n');
        if (lf < 0) {
            line.clear();
            return false;
        }
        QByteArray raw = Buffer.left(lf);
        Buffer.remove(0, lf + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        qsizetype from = 0, to = raw.size();
        // This only tests for blankness; the line keeps its own spaces. The cast stops UTF-8 bytes
        // above 127 from counting as negative and so as blank.
        while (from < to && quint8(raw[from]) <= 32)
            ++from;
        while (to > from && quint8(raw[to - 1]) <= 32)
            --to;
        if (from < to) {
            line = QString::fromUtf8(raw);
            return true;
        }
    }
}

QString TRbnLineFramer::Pending() const
{
    return QString::fromUtf8(Buffer);
}

void TRbnLineFramer::Reset()
{
    Buffer.clear();
    Discarding = false;
    AfterPrompt = false;
}

bool IsLoginPrompt(const QString &line)
{
    QString lower = line;
    for (QChar &c : lower)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return lower.contains(QLatin1String("login")) || lower.contains(QLatin1String("please enter your call"));
}

bool TRbnLoginPrompt::TryAnswer(const QString &line)
{
    // The latch closes on the first prompt, so text seen in Pending and again later as a full line
    // gets one answer.
    if (Answered || !IsLoginPrompt(line))
        return false;
    Answered = true;
    return true;
}
