// The WinKeyer driver on a pseudo-terminal whose far end plays the keyer, and
// its text and hex helpers.
#include "platform/ui/MessageDlgRecorder.h"
#include "station/CWWinKeyer.h"
#include "tests/station/KeyerPeers.h"

#include <gtest/gtest.h>

namespace {

// QByteArray::fromHex skips blanks, so the expected bytes can be grouped by command.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Pins the exact bytes and their order from opening to closing, with a peer that answers the echo
// test correctly.
TEST(CWWinKeyerTest, OpenSequenceThenCommandsByteForByte)
{
    TPtyKeyerPeer peer;
    ASSERT_TRUE(peer.Open());
    TCWWinKeyer keyer;
    keyer.Device = peer.DeviceName();
    keyer.Speed = 25;
    keyer.Open();
    EXPECT_TRUE(keyer.Active);
    EXPECT_EQ(keyer.LastError, 0) << keyer.LastErrorDesc.toStdString();
    // Null commands, echo test, host open, then the speed.
    EXPECT_EQ(HexBytes(peer.Settled()), HexBytes(Hex("131313 000414 0002 0219")));

    peer.ClearBytes();
    keyer.SendText(QStringLiteral("cq+"));
    keyer.StopSending();
    keyer.TuneOn();
    keyer.TuneOff();
    keyer.Backspace();
    keyer.Close();
    EXPECT_FALSE(keyer.Active);
    // The text is sent in capitals and "+" raises the speed from 25 to 30, which is 0x1E, with 1F
    // at its end. Then come stop, tune on, tune off, backspace and, last, the host close.
    EXPECT_EQ(HexBytes(peer.Settled()), HexBytes(QByteArray("CQ") + Hex("1C1E1F 0A 0B01 0B00 08 0003")));
    EXPECT_EQ(keyer.GetSpeed(), 25); // steps inside a text leave the speed alone
}

// A wrong answer and no answer must end the same way: error 1000, an inactive keyer and no further
// bytes.
TEST(CWWinKeyerTest, FailedEchoTestLeavesTheKeyerInactive)
{
    for (const auto echo : {TPtyKeyerPeer::TEcho::Wrong, TPtyKeyerPeer::TEcho::None}) {
        SCOPED_TRACE(echo == TPtyKeyerPeer::TEcho::Wrong ? "wrong echo" : "no echo");
        TPtyKeyerPeer peer(echo);
        ASSERT_TRUE(peer.Open());
        TCWWinKeyer keyer;
        keyer.Device = peer.DeviceName();
        keyer.Open();
        EXPECT_FALSE(keyer.Active);
        EXPECT_EQ(keyer.LastError, 1000);
        EXPECT_EQ(keyer.LastErrorDesc, QStringLiteral("WinKeyer USB inicialization failed"));
        // No host open after a failed echo test, and no text.
        const QByteArray opened = peer.Settled();
        EXPECT_EQ(HexBytes(opened), HexBytes(Hex("131313 000414")));
        keyer.SendText(QStringLiteral("CQ"));
        // The peer's bytes were not cleared, so equality with the earlier reading shows that
        // SendText wrote nothing.
        EXPECT_EQ(HexBytes(peer.Settled()), HexBytes(opened));
    }
}

TEST(CWWinKeyerTest, MissingDeviceGivesThePortError)
{
    TCWWinKeyer keyer;
    keyer.Device = QStringLiteral("/dev/havrik-no-such-keyer");
    keyer.Open();
    EXPECT_FALSE(keyer.Active);
    EXPECT_NE(keyer.LastError, 0);
    // 1000 stands for a failed echo test. A device that cannot be opened has to report a different
    // error.
    EXPECT_NE(keyer.LastError, 1000);
    EXPECT_FALSE(keyer.LastErrorDesc.isEmpty());
    keyer.SendText(QStringLiteral("CQ")); // nothing to write to, nothing happens
}

TEST(CWWinKeyerTest, TranslateText)
{
    struct TCase
    {
        const char *text;
        int speed;
        QByteArray bytes;
    };
    // A step is 5 and the result is kept between 5 and 60: "++" at 58 gives 60 (0x3C) twice, and
    // "--" at 8 gives 5 twice. One 1F at the end follows any number of steps. Prosigns are
    // translated only in a text that has a step, each as 1B and two letters, so "=" becomes BT in
    // the fourth case but stays "=" in the third.
    const TCase cases[] = {
        {"CQ CQ", 25, "CQ CQ"},
        {"CQ+", 25, "CQ" + Hex("1C1E1F")},
        {"A=B", 25, "A=B"}, // no speed step: no prosigns either
        {"TEST + =", 25, "TEST " + Hex("1C1E") + " " + Hex("1B") + "BT" + Hex("1F")},
        {"++", 58, Hex("1C3C1C3C1F")},
        {"--", 8, Hex("1C051C051F")},
        {"-(<>?/", 20, Hex("1C0F1B") + "KN" + Hex("1B") + "AR" + Hex("1B") + "SK" + Hex("1B") + "UD" + Hex("1B") +
                           "DN" + Hex("1F")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexBytes(WinKeyerTranslateText(QString::fromLatin1(c.text), uint16_t(c.speed), 5, 60)),
                  HexBytes(c.bytes));
    }
}

// Values are separated by commas or blanks and may carry 0X, X, $ or quotes; a single digit such
// as 7 counts as 07. Wholly empty text is valid and gives no bytes, but an empty value between or
// after commas is an error.
TEST(CWWinKeyerTest, ParseHexValue)
{
    struct TCase
    {
        const char *text;
        bool ok;
        QByteArray bytes;
        const char *errorStart;
    };
    const TCase cases[] = {
        {"0X1B,02,1F", true, Hex("1B021F"), ""},
        {"X1B, ff 7", true, Hex("1BFF07"), ""},
        {"\"0A\",$0B", true, Hex("0A0B"), ""},
        {"", true, QByteArray(), ""},
        {"1B,GG", false, QByteArray(), " Hex error: GG "},
        {"100", false, QByteArray(), " Hex error: 100 Value too big"},
        {"1B,,02", false, QByteArray(), " Hex error:  "},
        {"01,", false, QByteArray(), " Hex error:  "},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.text);
        // The output starts with old content, which shows that it is replaced on success and
        // emptied on failure.
        QByteArray bytes("junk");
        QString error;
        EXPECT_EQ(ParseHexValue(QString::fromLatin1(c.text), bytes, error), c.ok);
        EXPECT_EQ(HexBytes(bytes), HexBytes(c.bytes));
        if (c.ok)
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.errorStart))) << error.toStdString();
    }
    // A conversion error names what failed on a second line.
    QByteArray bytes;
    QString error;
    ParseHexValue(QStringLiteral("GG"), bytes, error);
    EXPECT_TRUE(error.contains(QStringLiteral("\r\n"))) << error.toStdString();
}

// A text with one bad value is refused as a whole, so the keyer never receives the first part of a
// command.
TEST(CWWinKeyerTest, SendHexSendsAllOrNothing)
{
    TPtyKeyerPeer peer;
    ASSERT_TRUE(peer.Open());
    TCWWinKeyerUSB keyer;
    keyer.Device = peer.DeviceName();
    keyer.Open();
    ASSERT_TRUE(keyer.Active);
    peer.ClearBytes();
    // The recorder takes the place of the message box, which would otherwise wait for a user.
    TMessageDlgRecorder boxes;
    keyer.SendHex(QStringLiteral("1B,02,1F"));
    EXPECT_EQ(HexBytes(peer.Settled()), HexBytes(Hex("1B021F")));
    EXPECT_TRUE(boxes.Calls().empty());

    peer.ClearBytes();
    keyer.SendHex(QStringLiteral("1B,GG"));
    // 1B is valid and comes before the bad GG, yet it is not sent either.
    EXPECT_EQ(HexBytes(peer.Settled()), std::string());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Last().Text.startsWith(QStringLiteral(" Hex error: GG "))) << boxes.Last().Text.toStdString();
}

} // namespace
