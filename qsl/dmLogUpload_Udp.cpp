// The UDP log: every journal row as one XML contact record in one datagram.
// Upload thread only; the socket is made per record.
#include "qsl/dmLogUpload.h"
#include "qsl/UploadFields.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/dmSqlUpload.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

QString StationCall()
{
    // Without a configuration the call is empty; ContactId then still hashes, with just the colon
    // and the number as input.
    return ConfigIni ? ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString()) : QString();
}

// The time is expected as hours and minutes, since the seconds are appended here: 2024-05-01 and
// 12:34 give "2024-05-01 12:34:00".
QString Timestamp(const QString &date, const QString &time)
{
    return date + QLatin1Char(' ') + time + QStringLiteral(":00");
}

// MHz to tens of hertz.
QString TensOfHz(double mhz)
{
    // Rounded, not truncated, because the binary product can land just under a whole number:
    // 14.07415 MHz must give 1407415, not 1407414.
    return QString::number(std::llround(mhz * 100000.0));
}

// The MD5 of station call, colon and QSO number, as 32 hex digits. The same contact gets the same
// ID in insert and delete records as long as the configured call stays the same.
QString ContactId(int qsoId)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((StationCall() + QLatin1Char(':') + QString::number(qsoId)).toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
}

} // namespace

QString TdmLogUpload::BandToMHz(const QString &Band)
{
    static const std::pair<const char *, const char *> bands[] = {
        {"160M", "1.8"},   {"80M", "3.5"},     {"60M", "5"},       {"40M", "7"},       {"30M", "10"},
        {"20M", "14"},     {"17M", "18"},      {"15M", "21"},      {"12M", "24"},      {"10M", "28"},
        {"6M", "50"},      {"4M", "70"},       {"2M", "144"},      {"1.25M", "222"},   {"70CM", "420"},
        {"33CM", "902"},   {"23CM", "1240"},   {"13CM", "2300"},   {"9CM", "3300"},    {"6CM", "5650"},
        {"3CM", "10000"},  {"1.25CM", "24000"}, {"6MM", "47000"},  {"4MM", "76000"},   {"2MM", "142000"},
        {"1MM", "241000"}};
    // The table holds upper-case names, so "70cm" is found as "70CM" and gives "420".
    const QString key = Band.toUpper();
    for (const auto &[name, mhz] : bands)
        if (key == QLatin1String(name))
            return QLatin1String(mhz);
    // An unknown band yields an empty text; the record is still sent, with an empty band element.
    return {};
}

// Each entry is "name=value", and SendUdpContact writes them as XML elements in this order.
void TdmLogUpload::AddUdpInsertLines(const TUploadChange &c, int QsoId, QStringList &data)
{
    data << QStringLiteral("IsOriginal=True") << QStringLiteral("timestamp=") + Timestamp(c.QsoDate, c.TimeOn)
         << QStringLiteral("call=") + c.Callsign << QStringLiteral("band=") + BandToMHz(c.Band)
         << QStringLiteral("mode=") + c.Mode << QStringLiteral("rxfreq=") + TensOfHz(c.Freq)
         << QStringLiteral("txfreq=") + TensOfHz(c.Freq);
    // Without a QSO number neither the extra journal columns nor an ID can be given, so both are
    // left out.
    if (QsoId > 0) {
        AddQsoKeyValue(QsoId, data);
        data << QStringLiteral("ID=") + ContactId(QsoId);
    }
    // Present only when the change carries former values: the old time and call under which the
    // contact was known before.
    if (!c.OldQsoDate.isEmpty())
        data << QStringLiteral("oldtimestamp=") + Timestamp(c.OldQsoDate, c.OldTimeOn)
             << QStringLiteral("oldcall=") + c.OldCallsign;
}

// Built from the Old fields of the change alone, without reading the journal. The ID needs only
// the number, so it can still be formed for a row that is no longer there.
void TdmLogUpload::AddUdpDeleteLines(const TUploadChange &c, int QsoId, QStringList &data) const
{
    data << QStringLiteral("timestamp=") + Timestamp(c.OldQsoDate, c.OldTimeOn)
         << QStringLiteral("call=") + c.OldCallsign << QStringLiteral("band=") + BandToMHz(c.OldBand)
         << QStringLiteral("mode=") + c.OldMode << QStringLiteral("rxfreq=") + TensOfHz(c.OldFreq)
         << QStringLiteral("txfreq=") + TensOfHz(c.OldFreq);
    if (QsoId > 0)
        data << QStringLiteral("ID=") + ContactId(QsoId);
}

void TdmLogUpload::AddQsoKeyValue(int QsoId, QStringList &data)
{
    ReadQso(QsoId, "AddQsoKeyValue", [&](const TSQLQuery &q) {
        // The left name becomes the XML element, the right one is the journal column it is read
        // from.
        static const std::pair<const char *, const char *> lines[] = {
            {"snt", "rst_s"},       {"rcv", "rst_r"},        {"name", "name"},   {"qth", "qth"},
            {"gridsquare", "loc"},  {"continent", "cont"},   {"zone", "waz"},    {"power", "pwr"},
            {"contestname", "contestname"}, {"operator", "operator"}};
        for (const auto &[key, column] : lines)
            data << QLatin1String(key) + QLatin1Char('=') + UploadText(q, column);
        // With the setting off the three keys are still added, only empty, so the record keeps the
        // same elements. With it on, exchange1 joins sent and received text by a space: "05" and
        // "14" give "05 14".
        if (!ConfigIni || ConfigIni->ReadBool(QStringLiteral("OnlineLog"), QStringLiteral("UdIncExch"), true))
            data << QStringLiteral("sntnr=") + UploadText(q, "stx") << QStringLiteral("rcvnr=") + UploadText(q, "srx")
                 << QStringLiteral("exchange1=") + UploadText(q, "stx_string") + QLatin1Char(' ') + UploadText(q, "srx_string");
        else
            data << QStringLiteral("sntnr=") << QStringLiteral("rcvnr=") << QStringLiteral("exchange1=");
    });
}

// The outcome is in ResultCode as well as in the return value: a missing address returns true with
// code 500, an incomplete send returns false with 400, and a bad port throws.
bool TdmLogUpload::SendUdpContact(const QString &Method, const QStringList &data, QString &Response,
                                  int &ResultCode)
{
    const QString root = Method == QLatin1String("DELETE")   ? QStringLiteral("contactdelete")
                         : Method == QLatin1String("UPDATE") ? QStringLiteral("contactreplace")
                                                             : QStringLiteral("contactinfo");
    QByteArray text;
    QString address;
    {
        // The inner scope ends the writer before text is measured and sent.
        QXmlStreamWriter xml(&text);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(root);
        for (const QString &line : data) {
            // Split at the first equals sign only, so a value may contain more of them: "name=a=b"
            // gives the value "a=b".
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? line : line.left(eq);
            const QString value = eq < 0 ? QString() : line.mid(eq + 1);
            // The target travels in the same list as the contact data; it is picked out here and
            // must not appear in the XML.
            if (name == QLatin1String("Address"))
                address = value;
            else
                xml.writeTextElement(name, value);
        }
        xml.writeEndElement();
        xml.writeEndDocument();
    }
    if (address.isEmpty()) {
        ResultCode = 500;
        Response = QStringLiteral("Address not set; check config");
        return true;
    }
    QString host = address;
    // This port holds when the address has no colon; "localhost:2400" gives host "localhost" and
    // port 2400.
    quint16 port = 5444;
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = address.left(colon);
        bool ok = false;
        const uint p = address.mid(colon + 1).trimmed().toUInt(&ok, 10);
        // The range is checked before the cast to 16 bits, which would otherwise turn 65537 into
        // port 1.
        if (!ok || p > 65535)
            throw EHavrikError(QStringLiteral("\"%1\" is not a valid port number").arg(address.mid(colon + 1)));
        port = quint16(p);
    }
    qint64 sent = 0;
    QHostAddress target(host);
    // A numeric address needs no lookup. A name is resolved with a blocking call, which suits the
    // upload thread but would freeze a GUI.
    if (target.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host);
        // An IPv4 address first: receivers on the same computer mostly listen there.
        for (const QHostAddress &a : info.addresses())
            if (target.isNull() || (a.protocol() == QAbstractSocket::IPv4Protocol
                                    && target.protocol() != QAbstractSocket::IPv4Protocol))
                target = a;
    }
    if (!target.isNull()) {
        QUdpSocket socket;
        // A failed write returns -1; it is raised to 0 so that the message below counts bytes
        // sensibly. An unresolved host also leaves 0 and ends in the same failure.
        sent = qMax<qint64>(0, socket.writeDatagram(text, target, port));
        socket.close();
    }
    // Success means the whole datagram was handed to the network; UDP brings no receipt from the
    // other side.
    if (sent == text.size()) {
        ResultCode = 200;
        Response = QStringLiteral("Success");
        return true;
    }
    ResultCode = 400;
    Response = QStringLiteral("Failed. Only sent %1 of %2 bytes to %3").arg(sent).arg(text.size()).arg(address);
    return false;
}
