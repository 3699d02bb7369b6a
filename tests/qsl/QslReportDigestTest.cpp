// A LoTW report of 1,400 records over three batches against a generated
// 3,000-QSO log leaves the same rows, new-QSO list, notes and error file
// as before the import's statements were batched: matches inside and
// outside the time window, unknown calls, the same QSO twice in one batch
// and again in a later one, and values that do not fit.
#include "tests/qsl/QslImportFixture.h"
#include "tests/exchange/GeneratedLog.h"

#include "platform/db/SQLTransaction.h"

#include <QCryptographicHash>

namespace {

QString Digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(24));
}

class TQslReportDigestTest : public TQslImportTest
{
protected:
    // The report record of generated QSO k, shift minutes later.
    static QByteArray Record(int k, int shift)
    {
        const TGeneratedQso q = GeneratedQso(k);
        const int minute = QTime::fromString(q.TimeOn, QStringLiteral("HH:mm")).msecsSinceStartOfDay() / 60000 + shift;
        QByteArray extra = F("CQZ", k % 19 == 0 ? "abc" : QByteArray::number(k % 40 + 1))
                           + F("ITUZ", QByteArray::number(k % 75 + 1))
                           + F("GRIDSQUARE", k % 2 ? "JO70FD" : "jn79");
        if (k % 23 == 0)
            extra += F("IOTA", "EU-005-AND-A-GOOD-DEAL-MORE");
        if (k % 5 == 0)
            extra += F("STATE", "BY") + F("CNTY", "Bavaria");
        QByteArray record =
            LotwRecord(k % 10 == 0 ? "ZZ" + QByteArray::number(k) : q.Call.toLatin1(),
                                       QString(q.Date).remove(QLatin1Char('-')).toLatin1(),
                                       QStringLiteral("%1%2")
                                           .arg(minute / 60, 2, 10, QLatin1Char('0'))
                                           .arg(minute % 60, 2, 10, QLatin1Char('0'))
                                           .toLatin1(),
                                       q.Band.toLatin1(), q.Mode.toLatin1(), extra);
        if (k % 17 == 0)
            record.replace("<QSLRDATE:8>20240105", "<QSLRDATE:8>20241345");
        return record;
    }
};

TEST_P(TQslReportDigestTest, AGeneratedReportLeavesTheSameRowsListNotesAndErrorFile)
{
    TdmUtils::NowUtc = [] { return QDateTime(QDate(2025, 11, 30), QTime(8, 7, 6), Qt::UTC); };
    {
        TSQLTransaction t;
        t.SetDatabase(Dm->MainCon);
        t.StartTransaction();
        InsertGeneratedQsos(Dm->MainCon, &t, 3000);
        t.Commit();
    }
    Exec(S("UPDATE havrik_main SET loc = 'IO91', state = 'NY' WHERE id_havrik_main % 3 = 0"));
    Exec(S("UPDATE havrik_main SET lotw_qslr = 'L', lotw_qslrdate = '2020-01-01' WHERE id_havrik_main % 29 = 0"));
    QByteArray report = LotwHeader();
    for (int i = 0; i < 1300; ++i) {
        const int k = i * 2 + i % 2;
        // Within the five minutes, beyond them, or on the minute.
        report += Record(k, i % 10 == 1 ? 3 : i % 10 == 2 && k % 1440 < 1400 ? 7 : 0);
        if (i % 50 == 5)
            report += Record(k, 1); // the same QSO again in its batch
    }
    for (int i = 0; i < 100; ++i)
        report += Record(i * 2, 0); // and in a later batch
    TMessageDlgRecorder boxes;
    RunJob(3, WriteReport(report));
    TdmUtils::NowUtc = nullptr;
    EXPECT_TRUE(Window->LotwDone);
    EXPECT_EQ(Label("lblCount"), S("1426"));

    const QString rows = Rows(S("SELECT id_havrik_main,lotw_qslr,lotw_qslrdate,waz,itu,iota,loc,state,county "
                                "FROM havrik_main ORDER BY id_havrik_main"))
                             .join(u'\n');
    QString texts;
    for (const TMessageDlgCall &call : boxes.Calls())
        texts += call.Caption + u'|' + QString(call.Text).replace(Dm->HomeDir, S("HOME/")) + u'\n';
    EXPECT_EQ(Digest(rows.toUtf8()).toStdString(), "a59486874e4d3a2e79c08524");
    EXPECT_EQ(Digest(Window->LotwNewQsos.join(u'\n').toUtf8()).toStdString(), "24effdac5d4375c69479a5ec");
    // Yes to "show the file?" opens the error file; no box follows.
    EXPECT_EQ(Digest(texts.toUtf8()).toStdString(), "286541899d66de8af598fd59");
    EXPECT_EQ(Launched, QStringList{S("/bin/true ") + Dm->HomeDir + S("errors_LoTW.adi")});
    // The records of the error file carry the day of the import.
    const QByteArray errors =
        HomeFile(S("errors_LoTW.adi")).replace(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1(), "TODAY");
    EXPECT_EQ(Digest(errors).toStdString(), "e0e5884dd87d4419ac76e273");
    EXPECT_EQ(Window->LotwNewQsos.size(), 1055);
}

HAVRIK_DATA_MODULE_ENGINES(TQslReportDigestTest);

} // namespace
