// The answer maps of the four services, the request pieces that have rules
// of their own, and where a UDP record goes.
#include "platform/HavrikError.h"
#include "qsl/dmLogUpload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// Runs GetResultMessage over a table of service, HTTP status and body, and compares the message
// and the result code. Service 0 is Zorvan and 3 is the UDP record, whose status codes are made up
// locally in the style of HTTP.
TEST(UploadAnswers, MapEveryServiceStatusAndBody)
{
    // Near pairs show where the rules are strict. Service 1 trims the body before comparing, yet
    // minds the case: "QSO Details Not Matched" gives 2, the same words in small letters give 1.
    // Service 2 passes the text of its error element on with the blanks intact, and looks at it
    // for status 200 but not for 503. For service 0, an entry that already exists or is not found
    // counts as done, with result 0.
    const struct
    {
        int Service;
        int Status;
        const char *Body;
        const char *Message; // "*" + text: the message starts with the text
        int Result;
    } cases[] = {
        {0, 201, "{}", "OK", 0},
        {0, 409, "", "Already exists", 0},
        {0, 404, "", "*QSO not found in the log", 0},
        {0, 422, "{\"detail\":\"bad band\"}", "*bad band", 2},
        {0, 0, "", "*Unexpected response from Zorvan", 1},
        {0, 401, "", "*Unexpected response from Zorvan", 1},
        {1, 200, "OK", "OK", 0},
        {1, 400, " Duplicate, Skipping QSO \r\n", "Duplicate, Skipping QSO", 0},
        {1, 400, "Bad callsign", "Bad callsign", 2},
        {1, 403, "whatever", "Access denied", 1},
        {1, 404, "QSO Details Not Matched\r\n", "QSO Details Not Matched", 2},
        {1, 404, "qso details not matched", "qso details not matched", 1},
        {1, 500, "", "Internal error", 2},
        {1, 302, "", "HTTP 302 unexpected response", 1},
        {2, 200, "<response><insert>1</insert></response>", "OK", 0},
        {2, 200, "<response><error>  Unknown USER </error></response>", "  Unknown USER ", 1},
        {2, 200, "<error>Unable to find QSO</error>", "Unable to find QSO", 2},
        {2, 200, "<error>Invalid code</error>", "Invalid code", 1},
        {2, 503, "<error>unable to find qso</error>", "HTTP 503 unexpected response", 1},
        {3, 200, "Success", "OK", 0},
        {3, 400, "Failed. Only sent 0 of 9 bytes to x", "Failed. Only sent 0 of 9 bytes to x", 2},
        {3, 500, "Address not set; check config", "Address not set; check config", 1},
        {3, 0, "", "", 0},
    };
    for (const auto &c : cases) {
        QString message;
        // No row expects -1, so a path that forgets to set the result fails.
        int result = -1;
        TdmLogUpload::GetResultMessage(c.Service, QString::fromUtf8(c.Body), c.Status, message, result);
        const QString expected = QString::fromUtf8(c.Message);
        // A marked text may stand anywhere in the message, while an unmarked one must equal the
        // whole of it.
        if (expected.startsWith(QLatin1Char('*')))
            EXPECT_TRUE(message.contains(expected.mid(1))) << c.Service << " " << c.Status << ": " << message.toStdString();
        else
            EXPECT_EQ(message, expected) << c.Service << " " << c.Status;
        EXPECT_EQ(result, c.Result) << c.Service << " " << c.Status << " " << c.Body;
    }
}

TEST(UploadAnswers, RequestPieces)
{
    // BandDigits drops the point and the unit, so 1.25M and 1.25CM both give 125; BandToMHz keeps
    // them apart as 222 and 24000. A band without a MHz entry, such as 2190M, gives an empty text
    // there but still has its digits.
    for (const auto &[band, digits, mhz] : std::initializer_list<std::tuple<const char *, const char *, const char *>>{
             {"20M", "20", "14"}, {"70CM", "70", "420"}, {"1.25M", "125", "222"}, {"1.25CM", "125", "24000"},
             {"2190M", "2190", ""}, {"", "", ""}}) {
        EXPECT_EQ(TdmLogUpload::BandDigits(QLatin1String(band)), QLatin1String(digits)) << band;
        EXPECT_EQ(TdmLogUpload::BandToMHz(QLatin1String(band)), QLatin1String(mhz)) << band;
    }
    // An empty value gives no tag at all, not one of length 0.
    EXPECT_EQ(TdmLogUpload::AdifTag(QStringLiteral("name"), QString()), QString());
    // The length counts UTF-8 bytes, not characters: Æ and ø take two each and r takes one, which
    // makes 5. The name is put in capitals.
    EXPECT_EQ(TdmLogUpload::AdifTag(QStringLiteral("name"), QStringLiteral("Ærø")), QStringLiteral("<NAME:5>Ærø"));

    // Each field is split at its first equals sign, so the value x=y keeps its own. A quote in the
    // name is doubled, and a field with an empty value still gets its part.
    EXPECT_EQ(TdmLogUpload::MultipartBody({QStringLiteral("a\"b=x=y"), QStringLiteral("c=")}, QStringLiteral("B")),
              QByteArray("--B\r\nContent-Disposition: form-data; name=\"a\"\"b\"\r\nContent-Type: text/plain\r\n\r\nx=y\r\n"
                         "--B\r\nContent-Disposition: form-data; name=\"c\"\r\nContent-Type: text/plain\r\n\r\n\r\n"
                         "--B--\r\n"));
    // The fields password, api and Code are left out, and the others keep their order. What
    // remains can be shown without giving a credential away.
    EXPECT_EQ(TdmLogUpload::PrintableRequest({QStringLiteral("email=e"), QStringLiteral("password=p"),
                                              QStringLiteral("callsign=c"), QStringLiteral("api=k"),
                                              QStringLiteral("Code=h"), QStringLiteral("adif=<EOR>")}),
              (QStringList{"email=e", "callsign=c", "adif=<EOR>"}));
}

// A datagram sent to 127.0.0.1 arrives within the deadline or never.
QByteArray Receive(QUdpSocket &socket)
{
    QElapsedTimer t;
    t.start();
    while (!socket.hasPendingDatagrams() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // With nothing pending the size is -1, which would be no valid length; qMax turns it into 0,
    // and a timeout returns an empty array.
    QByteArray d(int(qMax<qint64>(0, socket.pendingDatagramSize())), '\0');
    socket.readDatagram(d.data(), d.size());
    return d;
}

TEST(UploadAnswers, UdpRecordsGoToTheAddressAndPort)
{
    TdmLogUpload upload;
    QString response;
    int code = 0;
    QUdpSocket receiver;
    // Port 0 lets the system pick a free port, which is then read back for the address.
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    const QString port = QString::number(receiver.localPort());

    // The address may be a host name, and the ampersand in the call has to arrive escaped to keep
    // the XML well formed.
    EXPECT_TRUE(upload.SendUdpContact(QStringLiteral("INSERT"),
                                      {QStringLiteral("Address=localhost:") + port, QStringLiteral("call=QX1A&B")},
                                      response, code));
    EXPECT_EQ(QString::number(code) + " " + response, QStringLiteral("200 Success"));
    const QByteArray record = Receive(receiver);
    EXPECT_TRUE(record.contains("<contactinfo>")) << record.toStdString();
    EXPECT_TRUE(record.contains("<call>QX1A&amp;B</call>")) << record.toStdString();

    // A missing address is no exception: the call still returns true and reports the trouble
    // through code and text, which the table above maps to result 1. A port that is no number does
    // throw.
    EXPECT_TRUE(upload.SendUdpContact(QStringLiteral("INSERT"), {QStringLiteral("call=QX1A")}, response, code));
    EXPECT_EQ(QString::number(code) + " " + response, QStringLiteral("500 Address not set; check config"));
    EXPECT_THROW(upload.SendUdpContact(QStringLiteral("INSERT"), {QStringLiteral("Address=127.0.0.1:12x")}, response, code),
                 EHavrikError);

    // Without a port the record goes to 5444, when that is ours to listen on.
    QUdpSocket standard;
    // The skip comes last, so the checks above have run even where the port is taken.
    if (!standard.bind(QHostAddress::LocalHost, 5444))
        GTEST_SKIP() << "port 5444 is in use";
    EXPECT_TRUE(upload.SendUdpContact(QStringLiteral("DELETE"), {QStringLiteral("Address=127.0.0.1")}, response, code));
    EXPECT_TRUE(Receive(standard).contains("contactdelete"));
}

} // namespace
