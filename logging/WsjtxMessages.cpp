/*
 * Reads and builds the binary datagrams exchanged with WSJT-X. TWsjtReader walks through the bytes
 * with one position that its reads move forward, and WsjtReadHeader uses it to find the sender's
 * id. WsjtTemplateOf keeps that header, and the message builders copy it, set the type byte and
 * append their fields in a fixed order. Without a usable template they return an empty array.
 */
#include "logging/WsjtxMessages.h"

#include <cstring>

// Bytes past the end count as zero, so a cut-off datagram is never read out of bounds. With only
// 01 02 left, a four-byte read gives 0x01020000 and leaves the position at the end.
quint64 TWsjtReader::ReadBigEndian(int count)
{
    if (AtEnd())
        return 0;
    quint64 value = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 at = Pos + i;
        const quint8 byte = at < Data.size() ? quint8(Data.at(at)) : 0;
        value = (value << 8) | byte;
    }
    WsjtSkip(count);
    return value;
}

void TWsjtReader::WsjtSkip(qint64 count)
{
    Pos += count;
    if (Pos > Data.size())
        Pos = Data.size();
}

bool TWsjtReader::WsjtReadBool() { return ReadBigEndian(1) == 1; }
quint8 TWsjtReader::WsjtReadByte() { return quint8(ReadBigEndian(1)); }
// The bits are kept and only the sign is read anew: FF FF FF FF becomes -1.
qint32 TWsjtReader::WsjtReadInt32() { return qint32(quint32(ReadBigEndian(4))); }
quint32 TWsjtReader::WsjtReadUInt32() { return quint32(ReadBigEndian(4)); }
qint64 TWsjtReader::WsjtReadInt64() { return qint64(ReadBigEndian(8)); }
quint64 TWsjtReader::WsjtReadUInt64() { return ReadBigEndian(8); }

double TWsjtReader::WsjtReadDouble()
{
    const quint64 bits = ReadBigEndian(8);
    double value;
    // Copies the bit pattern into the double; a cast would convert the integer's value instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString TWsjtReader::WsjtReadString()
{
    if (AtEnd())
        return {};
    const quint32 count = WsjtReadUInt32();
    // The length 0xFFFFFFFF marks a null string and has no bytes behind it.
    if (count == 0xFFFFFFFFu || AtEnd())
        return {};
    // The stated length comes from the datagram, so it is limited to the bytes that are left.
    const qint64 available = qMin<qint64>(count, Data.size() - Pos);
    const QString text = QString::fromUtf8(Data.constData() + Pos, available);
    WsjtSkip(available);
    return text;
}

void TWsjtReader::WsjtReadDateTime(QDate &date, quint32 &msecs)
{
    const qint64 day = WsjtReadInt64();
    msecs = WsjtReadUInt32();
    // Only time spec 2 is followed by a UTC offset. It is not used, but must be read past or the
    // next field would start four bytes early.
    if (WsjtReadByte() == 2)
        WsjtReadInt32();
    date = QDate::fromJulianDay(day);
}

TWsjtHeader WsjtReadHeader(const QByteArray &datagram)
{
    TWsjtHeader header;
    static const QByteArray magic("\xAD\xBC\xCB\xDA", 4);
    // The magic number may stand behind other bytes; its place is kept in MagicPos, and the later
    // positions count from the start of the datagram.
    const qsizetype at = datagram.indexOf(magic);
    if (at < 0)
        return header;
    header.Found = true;
    header.MagicPos = int(at);
    TWsjtReader reader(datagram, int(at));
    reader.WsjtSkip(4);
    header.Schema = reader.WsjtReadUInt32();
    header.Type = reader.WsjtReadInt32();
    header.IdStart = reader.Position();
    header.Id = reader.WsjtReadString();
    header.IdEnd = reader.Position();
    return header;
}

QByteArray WsjtTemplateOf(const QByteArray &datagram, const TWsjtHeader &header)
{
    QByteArray bytes = datagram.left(header.IdEnd);
    if (bytes.size() > cWsjtTypeByte)
        bytes[cWsjtTypeByte] = 0;
    return bytes;
}

QByteArray WsjtReplayOf(const QByteArray &datagram, const TWsjtHeader &header)
{
    // Drops whatever precedes the magic number. Only a type of 0 is changed, to 7; other messages
    // keep theirs.
    QByteArray bytes = datagram.mid(header.MagicPos);
    if (bytes.size() > cWsjtTypeByte && bytes.at(cWsjtTypeByte) == 0)
        bytes[cWsjtTypeByte] = 7;
    return bytes;
}

void WsjtWriteUInt32(QByteArray &buffer, quint32 value)
{
    // The highest byte goes first: 300 is written as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        buffer.append(char((value >> shift) & 0xFF));
}

void WsjtWriteBool(QByteArray &buffer, bool value) { buffer.append(value ? '\x01' : '\x00'); }

void WsjtWriteRawText(QByteArray &buffer, const QByteArray &text)
{
    // The length counts UTF-8 bytes, not characters, so "é" has length 2.
    WsjtWriteUInt32(buffer, quint32(text.size()));
    buffer.append(text);
}

void WsjtWriteRequestText(QByteArray &buffer, const QString &text)
{
    // An empty text is sent as the null string, unlike in WsjtWriteRawText, which writes length 0
    // for it.
    if (text.isEmpty())
        WsjtWriteUInt32(buffer, 0xFFFFFFFFu);
    else
        WsjtWriteRawText(buffer, text.toUpper().toUtf8());
}

// Follows Qt's stream form of a QColor: spec 1 for RGB, full alpha, red, green, blue and padding.
// Each 8-bit channel is doubled to 16 bits, lowest byte first: 0x0064F5FF gives FF FF, F5 F5, 64
// 64.
void WsjtWriteColour(QByteArray &buffer, quint32 colour)
{
    buffer.append('\x01');
    buffer.append("\xFF\xFF", 2);
    for (int shift : {0, 8, 16}) {
        const char channel = char((colour >> shift) & 0xFF);
        buffer.append(channel);
        buffer.append(channel);
    }
    buffer.append("\x00\x00", 2);
}

namespace {

// The template with the type byte set; empty when there is no template.
QByteArray Request(const QByteArray &headerTemplate, char type)
{
    // The type byte must lie inside the template, or the write below would be out of range.
    if (headerTemplate.size() <= cWsjtTypeByte)
        return {};
    QByteArray buffer = headerTemplate;
    buffer[cWsjtTypeByte] = type;
    return buffer;
}

} // namespace

QByteArray WsjtConfigureMessage(const QByteArray &headerTemplate, const QString &mode, quint32 frequencyTolerance,
                                const QString &subMode, bool fastMode, quint32 trPeriod, quint32 rxDF,
                                const QString &dxCall, const QString &dxGrid, bool generateMessages)
{
    QByteArray buffer = Request(headerTemplate, 15);
    if (buffer.isEmpty())
        return buffer;
    // The receiver finds fields by position alone, so this order and each width must stay.
    WsjtWriteRequestText(buffer, mode);
    WsjtWriteUInt32(buffer, frequencyTolerance);
    WsjtWriteRequestText(buffer, subMode);
    WsjtWriteBool(buffer, fastMode);
    WsjtWriteUInt32(buffer, trPeriod);
    WsjtWriteUInt32(buffer, rxDF);
    WsjtWriteRequestText(buffer, dxCall);
    WsjtWriteRequestText(buffer, dxGrid);
    WsjtWriteBool(buffer, generateMessages);
    return buffer;
}

QByteArray WsjtHaltTxMessage(const QByteArray &headerTemplate)
{
    QByteArray buffer = Request(headerTemplate, 8);
    if (!buffer.isEmpty())
        WsjtWriteBool(buffer, false);
    return buffer;
}

QByteArray WsjtFreeTextMessage(const QByteArray &headerTemplate, const QString &text)
{
    QByteArray buffer = Request(headerTemplate, 9);
    if (buffer.isEmpty())
        return buffer;
    // Cut to 13 characters before encoding, so no character is split.
    WsjtWriteRawText(buffer, text.left(13).toUtf8());
    WsjtWriteBool(buffer, false);
    return buffer;
}

QByteArray WsjtHighlightMessage(const QByteArray &headerTemplate, const QString &text, quint32 colour, bool fieldOnly)
{
    QByteArray buffer = Request(headerTemplate, 13);
    if (buffer.isEmpty())
        return buffer;
    WsjtWriteRawText(buffer, text.toUtf8());
    // Light yellow behind a field only, white otherwise ($00BBGGRR).
    WsjtWriteColour(buffer, fieldOnly ? 0x0064F5FFu : 0x00FFFFFFu);
    // The text colour follows the background.
    WsjtWriteColour(buffer, colour);
    WsjtWriteBool(buffer, true);
    return buffer;
}

QByteArray WsjtReplyMessage(const QByteArray &replyImage)
{
    // Only a stored message of type 2 can be answered. Its fields go back unchanged, with type 4
    // in place of 2.
    if (replyImage.size() <= cWsjtTypeByte || replyImage.at(cWsjtTypeByte) != 2)
        return {};
    QByteArray buffer = replyImage;
    buffer[cWsjtTypeByte] = 4;
    return buffer;
}
