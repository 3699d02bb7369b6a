// The requests of an upload run for the three web logs: request lines,
// ADIF records, the sending and the answer maps. Upload thread only.
#include "qsl/dmLogUpload.h"
#include "qsl/UploadFields.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/ZorvanApi.h"
#include "core/dmUtils.h"
#include "data/DatabaseBackend.h"
#include "data/dmSqlUpload.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/net/HttpClient.h"
#include "platform/security/Protect.h"

#include <QRandomGenerator>

namespace {

const QString cOnlineLog = QStringLiteral("OnlineLog");

QString Setting(const char *key, const QString &fallback = QString())
{
    // Without a configuration each setting reads as its fallback, so the request builders need no
    // check of their own.
    return ConfigIni ? ConfigIni->ReadString(cOnlineLog, QLatin1String(key), fallback) : fallback;
}

// Secrets are stored protected; a value that does not decrypt counts as none.
QString Secret(const char *key)
{
    return UnprotectText(Setting(key));
}

// "yyyy-mm-dd" to "YYYYMMDD", "hh:mm" to "HHMM".
QString AdifDate(const QString &date)
{
    // Fixed positions are cut out and the separators skipped: "2024-05-17" gives "20240517". An
    // empty date stays empty, which makes AdifTag leave its tag out.
    return date.mid(0, 4) + date.mid(5, 2) + date.mid(8, 2);
}

QString AdifTime(const QString &time)
{
    // "18:05" gives "1805", and seconds after the minutes would be dropped.
    return time.mid(0, 2) + time.mid(3, 2);
}

// Decimal MHz with "." and no trailing zeros.
QString UploadFreqText(double mhz)
{
    // Four decimals round to 100 Hz.
    QString s = QString::number(mhz, 'f', 4);
    if (s.contains(QLatin1Char('.'))) {
        // 14.0740 becomes "14.074". For 10.0000 the loop stops at the point, which is then cut as
        // well, so the result is "10" and the zero of the whole number survives.
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

// The journal row's values that the request builders use.
TUploadChange ReadUploadChange(const TSQLQuery &q)
{
    // The values are copied out of the query, so the caller can close it and end the transaction
    // before it builds the request.
    TUploadChange c;
    c.Found = !q.IsEmpty();
    if (!c.Found)
        return c;
    c.QsoDate = UploadText(q, "qsodate");
    c.TimeOn = UploadText(q, "time_on");
    c.Callsign = UploadText(q, "callsign");
    c.Band = UploadText(q, "band");
    c.Mode = UploadText(q, "mode");
    c.Freq = UploadNumber(q, "freq");
    c.OldQsoDate = UploadText(q, "old_qsodate");
    c.OldTimeOn = UploadText(q, "old_time_on");
    c.OldCallsign = UploadText(q, "old_callsign");
    c.OldBand = UploadText(q, "old_band");
    c.OldMode = UploadText(q, "old_mode");
    c.OldFreq = UploadNumber(q, "old_freq");
    return c;
}

} // namespace

TUploadChange TdmLogUpload::ReadChange(int ChangeId)
{
    TUploadChange c;
    try {
        Restart(*Q2, *trQ2);
        OpenEchoed(*Q2, TdmSqlUpload::ChangeByIdSql(ChangeId));
        // The copy must be made before Finish closes Q2. After that no transaction of this read
        // stays open while the request is sent.
        c = ReadUploadChange(*Q2);
    } catch (...) {
        // Finish swallows its own errors, so the exception rethrown here is still the first one.
        Finish(*Q2, *trQ2);
        throw;
    }
    Finish(*Q2, *trQ2);
    return c;
}

QString TdmLogUpload::AdifTag(const QString &Name, const QString &Value)
{
    // An empty value yields no tag at all, so callers can pass blank columns without checking
    // them.
    if (Value.isEmpty())
        return {};
    // The length counts UTF-8 bytes, not characters, to match the encoding in which the form is
    // sent. "Žilina" has six characters but gets the length 7, because its first letter takes two
    // bytes.
    return QLatin1Char('<') + Name.toUpper() + QLatin1Char(':') + QString::number(Value.toUtf8().size())
           + QLatin1Char('>') + Value;
}

QString TdmLogUpload::BandDigits(const QString &Band)
{
    // The unit is dropped: "20M" gives "20" and "70CM" gives "70". A band without digits gives an
    // empty string.
    QString digits;
    for (const QChar c : Band)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

void TdmLogUpload::PrepareUserInfoHeader(int Service, QStringList &data) const
{
    // Each entry is a "name=value" line that MultipartBody later splits into a form field.
    // PrintableRequest recognises secrets by these names, so a new secret line needs its name
    // added there or it will show on the console. Zorvan gets no lines here, as SendToZorvan reads
    // its credentials when it logs in.
    switch (Service) {
    case 1:
        data << QStringLiteral("email=") + Setting("ClEmail") << QStringLiteral("password=") + Secret("ClPasswd")
             << QStringLiteral("callsign=") + Setting("ClUserName") << QStringLiteral("api=") + Secret("ClApiKey");
        break;
    case 2:
        data << QStringLiteral("Callsign=") + Setting("HrUserName") << QStringLiteral("Code=") + Secret("HrCode")
             << QStringLiteral("App=HAVRIK");
        break;
    case 3:
        data << QStringLiteral("Address=") + Setting("UdAddress")
             << QStringLiteral("mycall=")
                    + (ConfigIni ? ConfigIni->ReadString(QStringLiteral("Station"), QStringLiteral("Call"), QString())
                                 : QString())
             << QStringLiteral("app=HAVRIK");
        break;
    default:
        break;
    }
}

void TdmLogUpload::PrepareInsertHeader(int Service, int ChangeId, int QsoId, QStringList &data)
{
    const TUploadChange c = ReadChange(ChangeId);
    // A journal row that no longer exists leaves data as it was, without an error; the caller sees
    // this only by the absence of new lines.
    if (!c.Found)
        return;
    if (Service == 3) {
        AddUdpInsertLines(c, QsoId, data);
        return;
    }
    // These six fields come from the journal row and so describe the QSO as the change recorded
    // it. The remaining fields are read from the log as it is now.
    QString adif = AdifTag(QStringLiteral("QSO_DATE"), AdifDate(c.QsoDate)) + AdifTag(QStringLiteral("TIME_ON"), AdifTime(c.TimeOn))
                   + AdifTag(QStringLiteral("CALL"), c.Callsign) + AdifTag(QStringLiteral("BAND"), c.Band)
                   + AdifTag(QStringLiteral("MODE"), c.Mode) + AdifTag(QStringLiteral("FREQ"), UploadFreqText(c.Freq));
    // Without a usable QSO id the record holds the journal fields alone, but it still needs its
    // end mark. GetQSOInAdif returns that same mark when the QSO is gone.
    adif += QsoId > 0 ? GetQSOInAdif(QsoId) : QStringLiteral("<EOR>");
    // The field name matters beyond the form: SendToZorvan finds the record by "adif", while
    // HRDLog expects "ADIFData".
    data << (Service == 2 ? QStringLiteral("ADIFData=") : QStringLiteral("adif=")) + adif;
}

void TdmLogUpload::PrepareDeleteHeader(int Service, int ChangeId, int QsoId, QStringList &data)
{
    const TUploadChange c = ReadChange(ChangeId);
    if (!c.Found)
        return;
    // The deletion is built from the old values, since the service still holds the QSO under the
    // date, call and band it had before the change.
    switch (Service) {
    case 0:
        // SendToZorvan looks this line up by its name and appends the value to the address after
        // the question mark.
        data << QStringLiteral("query=")
                    + ZorvanQsoQuery(c.OldCallsign, AdifDate(c.OldQsoDate), AdifTime(c.OldTimeOn), c.OldBand, c.OldMode);
        break;
    case 1:
        // The journal time has no seconds, so they are added: the date "2024-05-17" and the time
        // "18:05" give "2024-05-17 18:05:00".
        data << QStringLiteral("dxcall=") + c.OldCallsign
             << QStringLiteral("datetime=") + c.OldQsoDate + QLatin1Char(' ') + c.OldTimeOn + QStringLiteral(":00")
             << QStringLiteral("bandid=") + BandDigits(c.OldBand);
        break;
    case 2:
        // The lengths 8 and 6 are fixed text, so the values must fill them exactly: "18:05"
        // becomes "1805" and the added "00" makes it six digits. The call goes through AdifTag,
        // which counts its length.
        data << QStringLiteral("ADIFKey=<qso_date:8:d>") + AdifDate(c.OldQsoDate) + QStringLiteral("<time_on:6>")
                    + AdifTime(c.OldTimeOn) + QStringLiteral("00") + AdifTag(QStringLiteral("CALL"), c.OldCallsign)
             << QStringLiteral("Cmd=DELETE");
        break;
    case 3:
        AddUdpDeleteLines(c, QsoId, data);
        break;
    default:
        break;
    }
}

bool TdmLogUpload::ReadQso(int QsoId, const char *who, const std::function<void(const TSQLQuery &)> &read)
{
    bool found = false;
    try {
        // The QSO is read on Q1, apart from the journal row on Q2, so neither read closes the
        // other's result.
        Restart(*Q1, *trQ1);
        OpenEchoed(*Q1, TdmSqlUpload::QsoByIdSql(QsoId));
        found = !Q1->IsEmpty();
        // The callback runs while Q1 is open and must take its values out before it returns,
        // because Finish closes the query. An exception thrown in the callback also passes through
        // Finish below.
        if (found)
            read(*Q1);
        else if (DataDebugLevel() > 0)
            ConsoleWriteLine(QLatin1String(who) + QStringLiteral(": QSO not found in the log. ID:") + QString::number(QsoId));
    } catch (...) {
        Finish(*Q1, *trQ1);
        throw;
    }
    Finish(*Q1, *trQ1);
    return found;
}

QString TdmLogUpload::GetQSOInAdif(int QsoId)
{
    QString adif;
    ReadQso(QsoId, "GetQSOInAdif", [&](const TSQLQuery &q) {
        // Blank columns leave no tag, since AdifTag drops empty values. The exceptions are the
        // fields below that turn a blank into an explicit "N".
        auto tag = [&adif](const char *name, const QString &value) { adif += AdifTag(QLatin1String(name), value); };
        // Whatever mark the QSL columns hold counts as yes; only a blank one counts as no.
        auto yesNo = [](const QString &v) { return v.isEmpty() ? QStringLiteral("N") : QStringLiteral("Y"); };
        tag("TIME_OFF", AdifTime(UploadText(q, "time_off")));
        tag("RST_SENT", UploadText(q, "rst_s"));
        tag("RST_RCVD", UploadText(q, "rst_r"));
        tag("NAME", UploadText(q, "name"));
        tag("QTH", UploadText(q, "qth"));
        tag("QSL_SENT", yesNo(UploadText(q, "qsl_s")));
        tag("QSL_RCVD", yesNo(UploadText(q, "qsl_r")));
        tag("QSL_VIA", UploadText(q, "qsl_via"));
        tag("IOTA", UploadText(q, "iota"));
        tag("GRIDSQUARE", UploadText(q, "loc"));
        tag("MY_GRIDSQUARE", UploadText(q, "my_loc"));
        tag("AWARD", UploadText(q, "award"));
        tag("TX_PWR", UploadText(q, "pwr"));
        tag("COMMENT", UploadText(q, "remarks"));
        tag("ITUZ", UploadText(q, "itu"));
        tag("CQZ", UploadText(q, "waz"));
        tag("STATE", UploadText(q, "state"));
        tag("CNTY", UploadText(q, "county"));
        const QString propMode = UploadText(q, "prop_mode");
        tag("PROP_MODE", propMode);
        tag("SAT_NAME", UploadText(q, "satellite"));
        const double rx = UploadNumber(q, "rxfreq");
        // The mode is worked out from both frequencies as text. Without a receive frequency the
        // second argument is "0", so the function has to cope with that.
        if (propMode == QLatin1String("SAT") && SatMode)
            tag("SAT_MODE", SatMode(UploadFreqText(UploadNumber(q, "freq")), UploadFreqText(rx)));
        // Zero stands for no separate receive frequency, and a tag with the value 0 would be wrong
        // data.
        if (rx > 0)
            tag("FREQ_RX", UploadFreqText(rx));
        // Any mark in the LoTW columns becomes "Y". The date tag goes with it but drops out by
        // itself when the date is blank.
        if (!UploadText(q, "lotw_qsls").isEmpty()) {
            tag("LOTW_QSL_SENT", QStringLiteral("Y"));
            tag("LOTW_QSLSDATE", AdifDate(UploadText(q, "lotw_qslsdate")));
        } else
            tag("LOTW_QSL_SENT", QStringLiteral("N"));
        if (!UploadText(q, "lotw_qslr").isEmpty()) {
            tag("LOTW_QSL_RCVD", QStringLiteral("Y"));
            tag("LOTW_QSLRDATE", AdifDate(UploadText(q, "lotw_qslrdate")));
        } else
            tag("LOTW_QSL_RCVD", QStringLiteral("N"));
        tag("CONT", UploadText(q, "cont"));
        tag("QSLSDATE", AdifDate(UploadText(q, "qsls_date")));
        tag("QSLRDATE", AdifDate(UploadText(q, "qslr_date")));
        // The two eQSL columns use different marks: "Y" for sent and "E" for received, both
        // exported as "Y". Unlike LoTW, other values write no tag, not even "N".
        if (UploadText(q, "eqsl_qsl_sent") == QLatin1String("Y")) {
            tag("EQSL_QSL_SENT", QStringLiteral("Y"));
            tag("EQSL_QSLSDATE", AdifDate(UploadText(q, "eqsl_qslsdate")));
        }
        if (UploadText(q, "eqsl_qsl_rcvd") == QLatin1String("E")) {
            tag("EQSL_QSL_RCVD", QStringLiteral("Y"));
            tag("EQSL_QSLRDATE", AdifDate(UploadText(q, "eqsl_qslrdate")));
        }
    });
    // The end mark is added outside the callback, so the record is closed even when the QSO was
    // not found.
    return adif + QStringLiteral("<EOR>");
}

bool TdmLogUpload::SendData(int Service, const QString &Method, const QStringList &data, QString &Response,
                            int &ResultCode)
{
    // The outputs are reset first, so a send that fails early cannot leave the previous answer or
    // code to be judged again.
    Response.clear();
    ResultCode = 0;
    switch (Service) {
    case 0:
        return SendToZorvan(Method, data, Response, ResultCode);
    case 1:
    case 2: {
        // The key is needed just for the refusal text, but it must follow the same choice as
        // GetUploadUrl or the user is sent to the wrong setting.
        const char *key = Service == 2 ? "HrUrl" : Method == QLatin1String("DELETE") ? "ClUrlDel" : "ClUrl";
        return PostMultipartForm(GetUploadUrl(Service, Method), data, Response, ResultCode,
                                 QStringLiteral("Preferences → Online log upload ([OnlineLog] ") + QLatin1String(key)
                                     + QLatin1Char(')'));
    }
    case 3:
        return SendUdpContact(Method, data, Response, ResultCode);
    default:
        return false;
    }
}

QString TdmLogUpload::GetUploadUrl(int Service, const QString &Method) const
{
    // ClubLog has separate addresses for adding and deleting. HRDLog has one for both and tells a
    // deletion by the "Cmd=DELETE" line in the form. For the remaining services the result is
    // empty, as their requests are not addressed from here.
    if (Service == 1)
        return Method == QLatin1String("DELETE") ? Setting("ClUrlDel", QStringLiteral("https://clublog.org/delete.php"))
                                                 : Setting("ClUrl", QStringLiteral("https://clublog.org/realtime.php"));
    if (Service == 2)
        return Setting("HrUrl", QStringLiteral("https://robot.hrdlog.net/NewEntry.aspx"));
    return {};
}

QByteArray TdmLogUpload::MultipartBody(const QStringList &data, const QString &Boundary)
{
    const QByteArray b = Boundary.toUtf8();
    QByteArray body;
    for (const QString &line : data) {
        // The split is at the first equals sign, so a value may contain more of them:
        // "password=a=b" gives the name "password" and the value "a=b". A line without one becomes
        // a field with an empty value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        QString quoted = name;
        // A quote inside the name would otherwise end the quoted name in the part header early.
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + quoted.toUtf8()
                + "\"\r\nContent-Type: text/plain\r\n\r\n" + value.toUtf8() + "\r\n";
    }
    // The two extra dashes mark the end of the form; without them the receiver would wait for
    // another part.
    body += "--" + b + "--\r\n";
    return body;
}

bool TdmLogUpload::PostMultipartForm(const QString &Url, const QStringList &data, QString &Response,
                                     int &ResultCode, const QString &UrlSetting)
{
    // The values are sent unescaped, so the separator must not occur in them, which the random
    // part makes very unlikely. It is padded to eight hex digits: 255 gives "000000FF" before the
    // suffix.
    const quint32 r = QRandomGenerator::global()->bounded(2147483647u);
    const QString boundary =
        QStringLiteral("%1").arg(r, 8, 16, QLatin1Char('0')).toUpper() + QStringLiteral("_Synapse_boundary");
    THttpClient http;
    TdmUtils::ApplyProxySettings(http);
    // The form holds the account's password or upload code.
    http.CarriesSecret = true;
    http.SecretSetting = UrlSetting;
    http.Timeout = RequestTimeout();
    http.ConnectTimeout = RequestTimeout();
    http.TotalTimeout = RequestTimeout();
    http.Document = MultipartBody(data, boundary);
    // The header has to name the same boundary that was used for the body, or the form cannot be
    // taken apart.
    http.MimeType = QStringLiteral("multipart/form-data; boundary=") + boundary;
    const bool ok = http.HttpMethod(QStringLiteral("POST"), Url);
    // The status is passed on even when the request failed. A true result does not mean that the
    // QSO was accepted; GetResultMessage decides that from the code and the text.
    ResultCode = http.ResultCode;
    // A refused address is the one failure the user must hear about.
    Response = ok ? QString::fromUtf8(http.ResponseBody) : http.MaySendSecretTo(Url) ? QString() : http.ResultString;
    return ok;
}

namespace {

QString LineValue(const QStringList &data, const QString &name)
{
    // The equals sign belongs to the prefix, so a longer name with the same beginning does not
    // match. The comparison respects case and the first match wins. A missing line and an empty
    // value both give an empty string.
    const QString prefix = name + QLatin1Char('=');
    for (const QString &line : data)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

// One Zorvan request with the run's time-out; no console line, since the
// login body and the token must stay off it.
bool ZorvanRequest(const QString &method, const QString &url, const QString &token, const QString &body, int timeoutMs,
                   QString &answer, int &status)
{
    THttpClient http;
    TdmUtils::ApplyProxySettings(http);
    http.CarriesSecret = true;
    http.SecretSetting = QLatin1String(cZorvanHostSetting);
    http.Timeout = timeoutMs;
    http.ConnectTimeout = timeoutMs;
    http.TotalTimeout = timeoutMs;
    http.Headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    // The login request comes without a token and so carries no Authorization header.
    if (!token.isEmpty())
        http.Headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()});
    // A deletion has no body, since its key is in the address; it then gets no content type
    // either.
    if (!body.isEmpty()) {
        http.Document = body.toUtf8();
        http.MimeType = QStringLiteral("application/json");
    }
    const bool ok = http.HttpMethod(method, url);
    status = http.ResultCode;
    // On failure the answer stays empty unless the address was refused for carrying a secret, in
    // which case it holds the reason for the user.
    answer = ok ? QString::fromUtf8(http.ResponseBody) : http.MaySendSecretTo(url) ? QString() : http.ResultString;
    return ok;
}

} // namespace

bool TdmLogUpload::SendToZorvan(const QString &Method, const QStringList &data, QString &Response, int &ResultCode)
{
    const QString base = TdmUtils::ZorvanHost();
    if (base.isEmpty()) {
        Response = TdmUtils::ZorvanHostNotSetText();
        return false;
    }
    const int timeout = RequestTimeout();
    bool ok = false;
    // Two attempts cover a token that has expired since the last request: the first gets 401 and
    // drops it, the second logs in again and repeats the request. A second 401 ends the loop and
    // is returned, so a refused account cannot cause endless logins.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (SessionToken.isEmpty()) {
            ok = ZorvanRequest(QStringLiteral("POST"), base + QLatin1String(ZorvanLoginPath), QString(),
                               ZorvanLoginJson(Setting("ZoUserName"), Secret("ZoPasswd")), timeout, Response,
                               ResultCode);
            // A refused login goes back with its own code and text, so it is judged the same way
            // as an answer to the QSO itself.
            if (!ok || ResultCode != 200)
                return ok;
            QString token;
            if (!ZorvanTokenFromJson(Response, token)) {
                // The login answered 200 but gave no token. The code is cleared so that this 200
                // cannot be taken for a delivered QSO.
                ResultCode = 0;
                return true;
            }
            // The token is kept in the object, so the next changes of the run skip the login.
            SessionToken = token;
        }
        // Any method other than DELETE is sent as a new QSO.
        if (Method == QLatin1String("DELETE"))
            ok = ZorvanRequest(QStringLiteral("DELETE"),
                               base + QLatin1String(ZorvanQsoPath) + QLatin1Char('?') + LineValue(data, QStringLiteral("query")),
                               SessionToken, QString(), timeout, Response, ResultCode);
        else
            ok = ZorvanRequest(QStringLiteral("POST"), base + QLatin1String(ZorvanQsoPath), SessionToken,
                               ZorvanQsoJsonFromAdif(LineValue(data, QStringLiteral("adif"))), timeout, Response,
                               ResultCode);
        if (!ok || ResultCode != 401)
            return ok;
        // Clearing the token is what makes the next attempt, or the next call, log in afresh.
        SessionToken.clear();
    }
    return ok;
}

int TdmLogUpload::ParseHrdLogError(const QString &Response, QString &Message)
{
    const QString open = QStringLiteral("<error>");
    const qsizetype start = Response.indexOf(open);
    // Message is left untouched when the answer holds no error element; the caller then sets its
    // own text.
    if (start < 0)
        return 200;
    const qsizetype from = start + open.size();
    const qsizetype end = Response.indexOf(QStringLiteral("</error>"), from);
    // A missing closing tag is tolerated by taking the rest of the answer as the text.
    Message = end < 0 ? Response.mid(from) : Response.mid(from, end - from);
    // HRDLog reports errors in the text of a 200 answer, so known texts are mapped to codes in
    // HTTP style. "Unable to find QSO" gives 404 with that text as the message; an unknown text
    // gives 500. Case and outer blanks do not matter for the match, but Message keeps them.
    const QString key = Message.trimmed().toLower();
    if (key == QLatin1String("unknown user"))
        return 403;
    if (key == QLatin1String("unable to find qso"))
        return 404;
    return 500;
}

void TdmLogUpload::GetResultMessage(int Service, const QString &Response, int ResultCode, QString &Message,
                                    int &Result)
{
    const QString answer = Response.trimmed();
    Message.clear();
    // Delivered is the starting value, so each branch that means a failure has to set Result
    // itself.
    Result = 0;
    const auto unexpected = [&] {
        Message = QStringLiteral("HTTP %1 unexpected response").arg(ResultCode);
        Result = 1;
    };
    switch (Service) {
    case 0:
        ZorvanQsoResultText(ResultCode, answer, Message, Result);
        break;
    case 1:
        switch (ResultCode) {
        case 200:
            Message = QStringLiteral("OK");
            break;
        case 400:
            Message = answer;
            // A QSO that ClubLog skips counts as delivered, as sending it again would not change
            // anything. Any other 400 concerns this one QSO, so it is reported and the run
            // continues.
            Result = answer.toLower().contains(QLatin1String("skipping qso")) ? 0 : 2;
            break;
        case 403:
            Message = QStringLiteral("Access denied");
            Result = 1;
            break;
        case 404:
            Message = answer;
            // With exactly this text, ClubLog has no QSO to delete and the run can go on. Any
            // other 404, such as a page for a wrong address, would repeat for each change, so it
            // stops the run. This comparison respects case.
            Result = answer == QLatin1String("QSO Details Not Matched") ? 2 : 1;
            break;
        case 500:
            Message = QStringLiteral("Internal error");
            Result = 2;
            break;
        default:
            unexpected();
        }
        break;
    case 2:
        // The text is parsed only for a 200 answer; any other status stops the run.
        if (ResultCode != 200) {
            unexpected();
            break;
        }
        switch (ParseHrdLogError(answer, Message)) {
        case 200:
            Message = QStringLiteral("OK");
            break;
        // The QSO to delete is not in the log, which affects this change alone. The default
        // branch, an unknown user or another error, stops the run instead. Message already holds
        // the service's text in both cases.
        case 404:
            Result = 2;
            break;
        default:
            Result = 1;
        }
        break;
    case 3:
        switch (ResultCode) {
        case 200:
            Message = QStringLiteral("OK");
            break;
        case 400:
            Message = answer;
            Result = 2;
            break;
        case 500:
            Message = answer;
            Result = 1;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

QStringList TdmLogUpload::PrintableRequest(const QStringList &data)
{
    QStringList lines;
    for (const QString &line : data) {
        // The name is lowered before the comparison because the services spell it differently:
        // HRDLog's "Code" must be caught just like ClubLog's "password". A matching line is left
        // out as a whole.
        const QString name = line.section(QLatin1Char('='), 0, 0).toLower();
        if (name == QLatin1String("password") || name == QLatin1String("code") || name == QLatin1String("api"))
            continue;
        lines << line;
    }
    return lines;
}

QString TdmLogUpload::MaskSecrets(const QString &text) const
{
    QString masked = text;
    // The list is built anew on each call, so a changed password or a new token is covered at
    // once. As it reads SessionToken, this belongs on the upload thread.
    QStringList secrets{SessionToken};
    for (const char *key : {"ClPasswd", "HrCode", "ZoPasswd", "ClApiKey"})
        secrets << Secret(key);
    // Unset secrets must be skipped, because replacing an empty string would put the asterisks
    // between all characters of the text.
    for (const QString &secret : std::as_const(secrets))
        if (!secret.isEmpty())
            masked.replace(secret, QStringLiteral("***"));
    return masked;
}
