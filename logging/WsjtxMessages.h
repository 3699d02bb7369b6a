// WSJT-X's UDP messages: a read cursor over one datagram and the builders of
// the messages sent to WSJT-X. Plain functions over byte arrays; the layout
// is that of Qt's data streams, big-endian.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>

inline constexpr quint32 cWsjtMagic = 0xADBCCBDA;
// The type sits in the lowest byte of the type field, after magic and schema.
inline constexpr int cWsjtTypeByte = 11;
// What Configure sends for "leave this setting as it is".
inline constexpr quint32 cWsjtUnchanged = 2147483647;

// A read cursor: a reader at or past the end consumes nothing and yields
// 0, false or the empty text; a field cut short yields the bytes there are.
class TWsjtReader
{
public:
    explicit TWsjtReader(QByteArray datagram, int position = 0) : Data(std::move(datagram)), Pos(position) {}

    bool WsjtReadBool();
    quint8 WsjtReadByte();
    qint32 WsjtReadInt32();
    quint32 WsjtReadUInt32();
    qint64 WsjtReadInt64();
    quint64 WsjtReadUInt64();
    double WsjtReadDouble();
    QString WsjtReadString();
    // QTime as milliseconds since midnight.
    quint32 WsjtReadTime() { return WsjtReadUInt32(); }
    // QDateTime: Julian day, time, time specification (and its offset for 2).
    void WsjtReadDateTime(QDate &date, quint32 &msecs);
    void WsjtSkip(qint64 count);

    bool AtEnd() const { return Pos >= Data.size(); }
    int Position() const { return int(Pos); }
    void SetPosition(int position) { Pos = position; }
    const QByteArray &Datagram() const { return Data; }

private:
    // count bytes at the position, zero-padded when the datagram ends first.
    quint64 ReadBigEndian(int count);
    QByteArray Data;
    qint64 Pos;
};

// The header of a datagram. Found is false without the magic; MagicPos is
// the first magic byte, IdEnd the first byte behind the Id.
struct TWsjtHeader
{
    bool Found = false;
    int MagicPos = 0;
    quint32 Schema = 0;
    qint32 Type = 0;
    QString Id;
    int IdStart = 0;
    int IdEnd = 0;
};

TWsjtHeader WsjtReadHeader(const QByteArray &datagram);
// The datagram from its first byte to the end of the Id, type byte zeroed.
QByteArray WsjtTemplateOf(const QByteArray &datagram, const TWsjtHeader &header);
// A received heartbeat from its magic on, as Replay (type 7); a type byte
// other than 0 is left as it is.
QByteArray WsjtReplayOf(const QByteArray &datagram, const TWsjtHeader &header);

// Field writers of the requests.
void WsjtWriteUInt32(QByteArray &buffer, quint32 value);
void WsjtWriteBool(QByteArray &buffer, bool value);
// Empty as the null text, any other text upper-cased behind its count.
void WsjtWriteRequestText(QByteArray &buffer, const QString &text);
// The bytes as they are behind their count.
void WsjtWriteRawText(QByteArray &buffer, const QByteArray &text);
// A toolkit colour $00BBGGRR as Qt's RGB colour record.
void WsjtWriteColour(QByteArray &buffer, quint32 colour);

// Requests built from the header template; empty for an empty template.
QByteArray WsjtConfigureMessage(const QByteArray &headerTemplate, const QString &mode, quint32 frequencyTolerance,
                                const QString &subMode, bool fastMode, quint32 trPeriod, quint32 rxDF,
                                const QString &dxCall, const QString &dxGrid, bool generateMessages);
QByteArray WsjtHaltTxMessage(const QByteArray &headerTemplate);
QByteArray WsjtFreeTextMessage(const QByteArray &headerTemplate, const QString &text);
QByteArray WsjtHighlightMessage(const QByteArray &headerTemplate, const QString &text, quint32 colour,
                                bool fieldOnly);
// A Decode's reply image as Reply (type 4); empty unless it is a Decode.
QByteArray WsjtReplyMessage(const QByteArray &replyImage);
