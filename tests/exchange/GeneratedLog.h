/*
 * Turns a running number into a QSO and writes a run of them, either as rows of the log's table or
 * as ADIF text. Both writers take their values from GeneratedQso, which depends on nothing but the
 * number, so equal counts give the same QSOs by either path and on every run. Changing a value
 * there changes any stored result computed from it, such as a file digest.
 */
#pragma once
// A generated log for round trips and benchmarks: every band and mode,
// QSL marks, names, QTHs and comments with non-ASCII letters; the date and
// start time of each QSO differ, so none is a duplicate of another.
#include "core/dmUtils.h"
#include "data/BatchInsert.h"
#include "data/SqlCursor.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct TGeneratedQso
{
    QString Date, TimeOn, TimeOff, Call, Band, Mode, Freq, Name, Qth, Remarks, QslS, QslR;
};

// The number must not be negative, as it indexes the tables through remainders. The divisors 12,
// 10, 6 and 5 are the table sizes and have to change with them.
inline TGeneratedQso GeneratedQso(int i)
{
    static const struct
    {
        const char *band, *freq;
    } bands[] = {{"160M", "1.8305"}, {"80M", "3.5501"}, {"40M", "7.0234"}, {"30M", "10.1201"},
                 {"20M", "14.0745"}, {"17M", "18.1002"}, {"15M", "21.2567"}, {"12M", "24.931"},
                 {"10M", "28.4999"}, {"6M", "50.1234"}, {"2M", "144.3001"}, {"70CM", "432.2"}};
    static const char *modes[] = {"CW", "SSB", "FT8", "RTTY", "AM", "FM", "FT4", "PSK31", "JT65", "SSTV"};
    static const QString names[] = {QStringLiteral("J\u00FCrg"), QStringLiteral("\u0141ukasz"), QStringLiteral("Ji\u0159\u00ED"),
                                    QStringLiteral("Bj\u00F6rn"), QStringLiteral("Fran\u00E7ois"), QStringLiteral("Paul")};
    static const QString qths[] = {QStringLiteral("M\u00FCnchen"), QStringLiteral("\u0141\u00F3d\u017A"),
                                   QStringLiteral("Brno"), QStringLiteral("G\u00F6teborg"), QStringLiteral("Z\u00FCrich")};
    const auto &b = bands[i % 12];
    TGeneratedQso q;
    // One QSO a minute, 1440 a day. Number 1500 falls on 2000-01-02 at 01:00, and 10000 QSOs end
    // on 2000-01-07 at 22:39.
    q.Date = QDate(2000, 1, 1).addDays(i / 1440).toString(QStringLiteral("yyyy-MM-dd"));
    const int minute = i % 1440;
    q.TimeOn = QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
    q.TimeOff = q.TimeOn;
    // Number 123 gives OK3AM26: 123 % 10 is 3, 12 % 26 picks M, and 123 % 97 is 26.
    q.Call = QStringLiteral("OK%1A%2").arg(i % 10).arg(QChar(u'A' + (i / 10) % 26)) + QString::number(i % 97);
    q.Band = QLatin1String(b.band);
    // The mode moves on only after a full round of bands, so 120 QSOs pair each band with each
    // mode. Taking i % 10 instead would reach just half of the pairs.
    q.Mode = QLatin1String(modes[(i / 12) % 10]);
    q.Freq = QLatin1String(b.freq);
    q.Name = names[i % 6];
    q.Qth = qths[i % 5];
    q.Remarks = QStringLiteral("QSO %1 \u00E4\u00F6\u00FC").arg(i);
    q.QslS = i % 3 == 0 ? QStringLiteral("B") : QString();
    q.QslR = i % 4 == 0 ? QStringLiteral("Q") : QString();
    return q;
}

// count generated QSOs into the open log's QSO table.
inline void InsertGeneratedQsos(TSQLConnection *connection, TSQLTransaction *transaction, int count)
{
    // The values below must follow the order of this column list. The transaction is started and
    // committed by the caller.
    TBatchInsert batch(connection, transaction, QStringLiteral("havrik_main"),
                       QStringLiteral("qsodate,time_on,time_off,callsign,band,mode,freq,name,qth,remarks,qsl_s,qsl_r"));
    for (int i = 0; i < count; ++i) {
        const TGeneratedQso q = GeneratedQso(i);
        QStringList v;
        for (const QString &t : {q.Date, q.TimeOn, q.TimeOff, q.Call, q.Band, q.Mode})
            v << QuoteSqlString(t);
        // The frequency goes in unquoted as a number, which is why it stands between the two
        // quoted groups.
        v << q.Freq;
        for (const QString &t : {q.Name, q.Qth, q.Remarks, q.QslS, q.QslR})
            v << QuoteSqlString(t);
        batch.AddRow(v.join(QLatin1Char(',')));
    }
    // Needed after the loop for rows the batch has not sent yet.
    batch.Flush();
}

// The same QSOs as an ADIF file, through the program's field writer.
inline QByteArray GeneratedAdif(const TdmUtils &utils, int count)
{
    QByteArray out = "Generated log\r\n<ADIF_VER:5>3.1.0\r\n<EOH>\r\n";
    for (int i = 0; i < count; ++i) {
        const TGeneratedQso q = GeneratedQso(i);
        QString r;
        auto field = [&](const char *tag, const QString &value) {
            r += utils.FormatAdifField(QLatin1Char('<') + QLatin1String(tag), value) + QLatin1Char(' ');
        };
        // ADIF writes dates and times without separators: 2000-01-02 becomes 20000102 and 01:00
        // becomes 0100.
        field("QSO_DATE", QString(q.Date).remove(QLatin1Char('-')));
        field("TIME_ON", QString(q.TimeOn).remove(QLatin1Char(':')));
        field("TIME_OFF", QString(q.TimeOff).remove(QLatin1Char(':')));
        field("CALL", q.Call);
        field("BAND", q.Band);
        field("MODE", q.Mode);
        field("FREQ", q.Freq);
        field("NAME", q.Name);
        field("QTH", q.Qth);
        field("COMMENT", q.Remarks);
        // A QSO without the mark gets no field at all, whereas the table row receives an empty
        // string.
        if (!q.QslS.isEmpty())
            field("APP_HAVRIK_QSLS", q.QslS);
        if (!q.QslR.isEmpty())
            field("APP_HAVRIK_QSLR", q.QslR);
        out += r.toUtf8() + "<EOR>\r\n";
    }
    return out;
}
