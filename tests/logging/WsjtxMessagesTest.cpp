// WSJT-X's message layout: the read cursor over cut, odd and random
// datagrams, and the requests built from a header template.
#include "logging/WsjtxMessages.h"

#include <QDataStream>
#include <QIODevice>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// A header as WSJT-X writes it: magic, schema, type, Id.
QByteArray Header(quint32 type, const char *id = "WSJT-X")
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << cWsjtMagic << quint32(3) << type << QByteArray(id);
    return bytes;
}

QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

TEST(WsjtxMessagesTest, HeaderAndReadersOnOddDatagrams)
{
    struct TCase
    {
        const char *name;
        QByteArray datagram;
        bool found;
        qint32 type;
        const char *id;
    };
    const TCase cases[] = {
        {"no magic", Hex("adbccbdb00000003000000000000000141"), false, 0, ""},
        {"bytes before the magic", Hex("0102") + Header(1), true, 1, "WSJT-X"},
        {"null text", Hex("adbccbda0000000300000005ffffffff"), true, 5, ""},
        {"cut in the Id", Hex("adbccbda00000003000000020000000a5753"), true, 2, "WS"},
        {"cut in the type", Hex("adbccbda0000000300"), true, 0, ""},
        {"negative type", Hex("adbccbda00000003fffffffe00000001") + "A", true, -2, "A"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TWsjtHeader header = WsjtReadHeader(c.datagram);
        EXPECT_EQ(header.Found, c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(header.Type, c.type);
        EXPECT_EQ(header.Id, S(c.id));
        EXPECT_LE(header.IdEnd, c.datagram.size());
    }

    // Leading bytes: the template keeps them, the replay starts at the magic.
    const QByteArray beat = Hex("0102") + Header(0);
    const TWsjtHeader header = WsjtReadHeader(beat);
    EXPECT_EQ(header.MagicPos, 2);
    EXPECT_EQ(WsjtTemplateOf(beat, header), beat.left(header.IdEnd));
    QByteArray replay = Header(0);
    replay[cWsjtTypeByte] = 7;
    EXPECT_EQ(WsjtReplayOf(beat, header), replay);
    // Only a heartbeat's type byte becomes 7.
    const QByteArray status = Header(1);
    EXPECT_EQ(WsjtReplayOf(status, WsjtReadHeader(status)), status);

    // The null text consumes only its count; the next field follows it.
    TWsjtReader reader(Hex("ffffffff00000002") + "ab" + Hex("01"));
    EXPECT_EQ(reader.WsjtReadString(), QString());
    EXPECT_EQ(reader.WsjtReadString(), S("ab"));
    EXPECT_TRUE(reader.WsjtReadBool());
    EXPECT_TRUE(reader.AtEnd());
    // Past the end every reader yields nothing.
    EXPECT_EQ(reader.WsjtReadUInt32(), 0u);
    EXPECT_EQ(reader.WsjtReadString(), QString());
    EXPECT_FALSE(reader.WsjtReadBool());

    // A field cut short yields the bytes there are; a bool is true only for 1.
    TWsjtReader cut(Hex("02000000050000000a414243"));
    EXPECT_FALSE(cut.WsjtReadBool());
    EXPECT_EQ(cut.WsjtReadInt32(), 5);
    EXPECT_EQ(cut.WsjtReadString(), S("ABC"));
    EXPECT_EQ(cut.WsjtReadInt64(), 0);
    TWsjtReader part(Hex("0102"));
    EXPECT_EQ(part.WsjtReadUInt32(), 0x01020000u);
    TWsjtReader signedness(Hex("ffffffffffffffff"));
    EXPECT_EQ(signedness.WsjtReadInt32(), -1);
    EXPECT_EQ(signedness.WsjtReadUInt32(), 0xFFFFFFFFu);
}

TEST(WsjtxMessagesTest, RandomDatagramsNeverCrashTheReader)
{
    QRandomGenerator random(4711);
    for (int i = 0; i < 5000; ++i) {
        QByteArray data(int(random.bounded(64)), Qt::Uninitialized);
        for (char &byte : data)
            byte = char(random.bounded(256));
        if (i % 2)
            data = Header(quint32(random.bounded(16))).left(int(random.bounded(30))) + data;
        const TWsjtHeader header = WsjtReadHeader(data);
        TWsjtReader reader(data, header.IdStart);
        for (int field = 0; field < 20; ++field) {
            reader.WsjtReadString();
            reader.WsjtReadUInt64();
            reader.WsjtReadDouble();
            QDate date;
            quint32 ms;
            reader.WsjtReadDateTime(date, ms);
        }
        EXPECT_LE(reader.Position(), data.size());
        WsjtReplayOf(data, header);
        WsjtTemplateOf(data, header);
    }
}

TEST(WsjtxMessagesTest, RequestsFromTheHeaderTemplate)
{
    const QByteArray head = Header(1, "WSJT-X");
    const QByteArray templ = WsjtTemplateOf(head, WsjtReadHeader(head));
    QByteArray base = Header(0, "WSJT-X");
    auto typed = [&](char type) {
        QByteArray bytes = base;
        bytes[cWsjtTypeByte] = type;
        return bytes;
    };

    // Configure: empty texts as null texts, the others upper-cased.
    EXPECT_EQ(WsjtConfigureMessage(templ, QString(), cWsjtUnchanged, QString(), false, cWsjtUnchanged, cWsjtUnchanged,
                                   S("dl1abc"), S(" "), true),
              typed(15) + Hex("ffffffff7fffffffffffffff007fffffff7fffffff00000006") + "DL1ABC" + Hex("00000001")
                  + " " + Hex("01"));
    EXPECT_EQ(WsjtConfigureMessage(QByteArray(), S("FT8"), 1, S("A"), true, 15, 1500, S("K1ABC"), S("FN42"), false),
              QByteArray());

    // Free text: 13 characters as they are, send flag off.
    EXPECT_EQ(WsjtFreeTextMessage(templ, S("cq dx ok1xyz jo70 tu")),
              typed(9) + Hex("0000000d") + "cq dx ok1xyz " + Hex("00"));
    EXPECT_EQ(WsjtHaltTxMessage(templ), typed(8) + Hex("00"));
    // Highlight: background white or light yellow, foreground $00008000.
    EXPECT_EQ(WsjtHighlightMessage(templ, S("K1ABC"), 0x00008000u, false),
              typed(13) + Hex("00000005") + "K1ABC" + Hex("01ffffffffffffffff0000") + Hex("01ffff000080800000" "0000")
                  + Hex("01"));
    EXPECT_EQ(WsjtHighlightMessage(templ, S("FN42"), 0x000000FFu, true).mid(base.size() + 8, 11),
              Hex("01ffffffffF5F564640000"));

    // Reply only from a Decode's image.
    const QByteArray decode = typed(2) + Hex("00000001");
    EXPECT_EQ(WsjtReplyMessage(decode), typed(4) + Hex("00000001"));
    EXPECT_EQ(WsjtReplyMessage(typed(4)), QByteArray());
    EXPECT_EQ(WsjtReplyMessage(typed(3)), QByteArray());
    EXPECT_EQ(WsjtReplyMessage(QByteArray()), QByteArray());
}

} // namespace
