// The import keeps its results while its insides get faster: each file below
// gives the log, error file, counters and boxes recorded here as digests of a
// canonical dump (made with the straightforward row-by-row import).
#include "tests/exchange/AdifImportFixture.h"
#include "tests/exchange/GeneratedLog.h"

#include "core/dmUtils.h"

#include <QCryptographicHash>
#include <QDate>
#include <QRegularExpression>

namespace {

QString SampleFile(const QString &name)
{
    return QDir(QStringLiteral(HAVRIK_SOURCE_DIR "/../shared/testdata/adif")).filePath(name);
}

struct TEqualityCase
{
    const char *Name;
    const char *File; // a sample file, or nullptr for the generated one
    bool LotOfQso;
    bool Twice; // imported again, the duplicate question answered No for the run
    const char *SqliteDigest;
    const char *MariaDbDigest;
};

class TAdifImportEqualityTest : public TAdifImportTest
{
protected:
    QStringList Columns(const QString &table)
    {
        if (IsSqlite())
            return Rows(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table));
        return Rows(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() "
                                   "AND table_name = '%1' ORDER BY ordinal_position")
                        .arg(table));
    }
    // Every column but the row number; on SQLite in quoted form, so a text
    // stored as a blob or a number stored as text shows.
    QString TableDump(const QString &table, const QString &order, const QString &skip = QString())
    {
        QStringList cols;
        for (const QString &c : Columns(table))
            if (c != skip)
                cols << (IsSqlite() ? QStringLiteral("quote(%1)").arg(c) : c);
        return Rows(QStringLiteral("SELECT ") + cols.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + table
                    + QStringLiteral(" ORDER BY ") + order)
            .join(QLatin1Char('\n'));
    }
    QString Dump(const TMessageDlgRecorder &boxes)
    {
        QString d = TableDump(QStringLiteral("havrik_main"), QStringLiteral("id_havrik_main"),
                              QStringLiteral("id_havrik_main"));
        d += QStringLiteral("\n--notes\n") + TableDump(QStringLiteral("notes"), QStringLiteral("callsign"));
        d += QStringLiteral("\n--counts\n") + Text("lblCount") + QLatin1Char('|') + Text("lblErrors") + QLatin1Char('|')
             + Status();
        for (const TMessageDlgCall &c : boxes.Calls())
            d += QStringLiteral("\n--box\n") + c.Caption + QLatin1Char('|') + c.Text;
        // The error file without the moment it was made.
        QString errors = QString::fromUtf8(ErrorFileText());
        errors.remove(QRegularExpression(QStringLiteral("<CREATED_TIMESTAMP:15>[^\r\n]*")));
        d += QStringLiteral("\n--errors\n") + errors;
        // A bare "Y" confirmation takes the day of the import.
        d.replace(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("TODAY"));
        return d;
    }
    // What a failure shows of a dump: each part's size and beginning, so a
    // missing row, a changed counter or a new box is seen at once.
    static std::string Summary(const QString &dump)
    {
        std::string out;
        const QStringList parts = dump.split(QStringLiteral("\n--"));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QStringList lines = parts[i].split(QLatin1Char('\n'));
            const QString name = i == 0 ? QStringLiteral("rows") : lines.value(0);
            const QStringList body = i == 0 ? lines : lines.mid(1);
            out += "\n[" + name.toStdString() + ": " + std::to_string(body.size()) + " lines, sha256 "
                   + QCryptographicHash::hash(body.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256)
                         .toHex()
                         .left(16)
                         .toStdString()
                   + "]\n" + body.mid(0, 4).join(QLatin1Char('\n')).left(800).toStdString();
        }
        return out;
    }
};

TEST_P(TAdifImportEqualityTest, SamplesAndAGeneratedLogGiveTheRecordedResults)
{
    static const TEqualityCase cases[] = {
        {"minimal sample", "min_ADIF_fields_example.adi", false, false,
         "40128b3a694fab62c4d688efe63e2b5d6d436c55c2fc4b8c41bf7b4c267e937a",
         "36097f8a095a99fd694c37f2fd9eba87f229d612e918c6cb52fc68e47019b8f7"},
        {"all fields sample", "all_ADIF_fields_example.adi", false, false,
         "c8d197b37dc9764038442394bcfefe2cb4cb4e906ee522915e2aabf905224227",
         "c8d197b37dc9764038442394bcfefe2cb4cb4e906ee522915e2aabf905224227"},
        {"intl sample", "test_intl.adi", false, false,
         "ef4466f27c3f0eef07e5de150df6ddbc137d912b592b0742b0f86b26d77a92e9",
         "e2b22865a87b723b0f454ba0dbb15202f00feea64d4575e0c2f535dc174bfe80"},
        {"generated", nullptr, false, false,
         "16d0225216c29df5aca6e7f5ef57fbc8e550a78edc92c0d2e61f7197e2fc1232",
         "b5dd9c3a826cbb87269f3d4f1b59a16181fc3a5cfe878dc674908f8d04c3b4e5"},
        {"generated, indexes built after", nullptr, true, false,
         "16d0225216c29df5aca6e7f5ef57fbc8e550a78edc92c0d2e61f7197e2fc1232",
         "b5dd9c3a826cbb87269f3d4f1b59a16181fc3a5cfe878dc674908f8d04c3b4e5"},
        {"generated twice", nullptr, false, true,
         "14f25a6019f1500c10d092b85f2460d6113f11e9c39bb3243935cf405afb2cbc",
         "953ec3a743465458a1800fae741f8f3d487893456d1c4a21251b5bb2c0f8b88b"},
    };
    if (!QFile::exists(SampleFile(QStringLiteral("min_ADIF_fields_example.adi")))) {
        if (InCI())
            FAIL() << "the sample folder ../shared/testdata/adif is missing";
        GTEST_SKIP() << "the sample folder ../shared/testdata/adif is not beside the repository";
    }
    const QString generated =
        WriteAdif(QStringLiteral("generated.adi"), GeneratedAdif(*dmUtils, 10000));
    for (const TEqualityCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Quiet([&] {
            Form.reset();
            Exec(QStringLiteral("DELETE FROM havrik_main"));
            Exec(QStringLiteral("DELETE FROM notes"));
        });
        OpenWindow();
        Tick("chkLotOfQSO", c.LotOfQso);
        const QString path = c.File ? SampleFile(QLatin1String(c.File)) : generated;
        TMessageDlgRecorder boxes;
        Import(path);
        if (c.Twice) {
            Tick("chkRemember");
            boxes.Answer({mrNo});
            Import(path);
        }
        const QString dump = Dump(boxes);
        const std::string digest = QCryptographicHash::hash(dump.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
        EXPECT_EQ(digest, IsSqlite() ? c.SqliteDigest : c.MariaDbDigest) << Summary(dump);
    }
}

HAVRIK_DATA_MODULE_ENGINES(TAdifImportEqualityTest);

} // namespace
