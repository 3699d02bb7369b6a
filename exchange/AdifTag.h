#pragma once
// The ADIF tag reader: tags of the form <NAME:LENGTH:TYPE>value in UTF-8
// bytes. Every position and length is a byte count (0-based) unless it says
// characters. A length in a file may count bytes or characters; the reader
// picks the end after which a tag follows.
#include <QByteArray>

// Close positions of IsAdifTagAt besides a real one.
constexpr qsizetype cAdifTagUnclosed = -1;    // the text ends before a '>'
constexpr qsizetype cAdifTagInterrupted = -2; // another '<' comes first

// Whether the '<' at i opens a valid tag. close: the '>' or one of the two
// values above; colon: the first ':' inside the tag, -1 when none.
bool IsAdifTagAt(const QByteArray &text, qsizetype i, qsizetype *close = nullptr, qsizetype *colon = nullptr);
// After TAB, LF, CR and spaces from pos: the end of the text or a valid tag.
bool AdifTagFollows(const QByteArray &text, qsizetype pos);
// The first position in [from, to) where a valid tag starts, -1 when none.
qsizetype FindAdifTag(const QByteArray &text, qsizetype from, qsizetype to);

// How the length of a tag was wrong. A length that ends where no tag follows
// has its value cut where the text goes on as fields; that is no fault while
// the value stays inside its record. A length, in bytes or in characters,
// that ends right before a tag or at the end of the text keeps its value
// whole, even when that covers an EOR or EOH.
enum class TAdifLengthFault {
    None,
    PastRecordEnd, // a wrong length past an EOR or EOH that fields follow, or past the end of the text
    OutOfRange,    // no signed 32-bit number
};

// Reads the next tag at or after pos. On true pos is just past the value
// (past the '>' for a tag without a length); on false it is the end of the
// text or the '<' of an unfinished tag. An "_INTL" ending is dropped from
// the name, whose length then counts characters.
// hint: what one text's reader knows of the next tag from the call before.
struct TAdifTagHint
{
    const char *Data = nullptr; // the text it was read in
    qsizetype Size = -1;
    qsizetype From = -1; // the position it is for; -1 none
    qsizetype Lt = -1, Close = -1, Colon = -1;
    // Of the text read: what character walks past a record end may still
    // spend in vain.
    const char *SpareData = nullptr;
    qsizetype SpareSize = -1;
    qsizetype Spare = 0;
};
bool ReadAdifTag(const QByteArray &text, qsizetype &pos, QByteArray &name, QByteArray &value,
                 TAdifLengthFault *fault = nullptr, TAdifTagHint *hint = nullptr);

// Walks one whole text tag by tag; Pos is where the next scan starts.
class TAdifReader
{
public:
    explicit TAdifReader(QByteArray text) : Text(std::move(text)) {}
    bool NextTag(QByteArray &name, QByteArray &value)
    {
        return ReadAdifTag(Text, Pos, name, value, &LengthFault, &Hint);
    }

    QByteArray Text;
    qsizetype Pos = 0;
    // Of the tag read last.
    TAdifLengthFault LengthFault = TAdifLengthFault::None;

private:
    TAdifTagHint Hint;
};

// Reads the buffer's first tag and cuts it, its value and anything up to
// the next '<' off the buffer; on false the buffer stays as it was.
bool ExtractNextAdifTag(QByteArray &buffer, QByteArray &name, QByteArray &value,
                        TAdifLengthFault *fault = nullptr);

// The EOR tags in text, in any case: about the number of its records.
qsizetype CountAdifRecordEnds(const QByteArray &text);

bool IsValidUtf8(const QByteArray &text);
QByteArray StripUtf8Bom(const QByteArray &text);
qsizetype Utf8CharCount(const QByteArray &text);
// The position reached by stepping count characters from pos (stops at the end).
qsizetype Utf8BytePos(const QByteArray &text, qsizetype pos, qsizetype count);
QByteArray Utf8LeftStr(const QByteArray &text, qsizetype count);
// Bytes of value 32 or below removed at both ends.
QByteArray TrimAdifBytes(const QByteArray &text);
