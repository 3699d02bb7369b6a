// The files of the export job stay byte for byte what they were: the three
// sample files of other programs imported and written out again, and a
// generated 10,000-QSO log with most columns set, each with the default
// columns, every column and as the HTML page, on both engines. The digests
// were taken from the export as it stood before its read and write path
// was reworked for speed, and taken again when values outside ASCII moved
// into the plain fields (lengths in bytes) and empty fields were left out.
#include "tests/exchange/AdifExportFixture.h"
#include "tests/exchange/GeneratedLog.h"

#include "platform/db/SQLTransaction.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

QString SampleFile(const char *name)
{
    return QDir(QStringLiteral(HAVRIK_SOURCE_DIR "/../shared/testdata/adif")).filePath(QLatin1String(name));
}

struct TDigestCase
{
    const char *Source;                 // a sample file, or "generated"
    std::array<const char *, 3> Sqlite; // default columns, every column, HTML
    std::array<const char *, 3> MariaDb;
    bool TiedOnServer = false; // all its QSOs have the same date and time
};

const TDigestCase cDigestCases[] = {
    {"min_ADIF_fields_example.adi",
     {"836d58b2a37be6bbe64240c6", "408f0b03f4ef01326c7160b8", "e22a05321192ae12ef8b605d"},
     {"836d58b2a37be6bbe64240c6", "408f0b03f4ef01326c7160b8", "e22a05321192ae12ef8b605d"}},
    {"all_ADIF_fields_example.adi",
     {"a8a3e0dda0ee4dcdaa942b81", "fc516bc0ccd8a6acc173dd6f", "98793d221922b5b1842f4f03"},
     {"a8a3e0dda0ee4dcdaa942b81", "fc516bc0ccd8a6acc173dd6f", "98793d221922b5b1842f4f03"}},
    {"test_intl.adi",
     {"b3b399803ba7d0fe6ea9525e", "9c4730e88c9f96749e8cefec", "17327d2d4b03450a7f50c3e7"},
     {"32eec8f9c45bdebba2a194ac", "c4fed0748113d426b652519f", "bc7a2804ff116a7c14d80221"},
     true},
    {"generated",
     {"1d73ad2d17396324710d4117", "5c665fcf28c221a20b31fd3f", "8870f4f7304f29f2cf51179e"},
     {"1d73ad2d17396324710d4117", "5c665fcf28c221a20b31fd3f", "8870f4f7304f29f2cf51179e"}},
};

class TExportDigestTest : public TAdifExportTest
{
protected:
    QString FileDigest(const QString &path, bool anyOrder) const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("(no file)");
        QByteArray bytes = f.readAll();
        if (anyOrder) {
            QList<QByteArray> lines = bytes.split('\n');
            std::sort(lines.begin(), lines.end());
            bytes = lines.join('\n');
        }
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(24));
    }

    // The generated QSOs with the columns the generator leaves empty set on
    // some of them, so every field of the record is written somewhere.
    void FillGeneratedLog()
    {
        TSQLTransaction t;
        t.SetDatabase(Dm->MainCon);
        t.StartTransaction();
        InsertGeneratedQsos(Dm->MainCon, &t, 10000);
        t.Commit();
        Exec(QStringLiteral(
            "UPDATE havrik_main SET loc = 'JO70FD', my_loc = 'JN79XA', pwr = '100 W', cont = 'EU', itu = 28, "
            "waz = 14, operator = 'OK1XYZ', iota = 'EU-005', state = 'BY', county = 'Bavaria', lotw_qsls = 'Y', "
            "lotw_qslsdate = '2025-01-10', lotw_qslr = 'L', lotw_qslrdate = '2025-01-11', eqsl_qsl_sent = 'Y', "
            "eqsl_qslsdate = '2025-01-12', eqsl_qsl_rcvd = 'E', eqsl_qslrdate = '2025-01-13', "
            "contestname = 'CQ-WW-CW', stx = '12', srx = '345', stx_string = 'A1', srx_string = 'B2', dok = 'B01', "
            "adif = 503, qsls_date = '2025-02-01', qslr_date = '2025-02-02', qsl_via = 'OK1QSL', "
            "award = 'DIG', prop_mode = 'SAT', satellite = 'AO-7', rxfreq = 145.95 "
            "WHERE id_havrik_main % 7 = 0"));
        Exec(QStringLiteral("UPDATE havrik_main SET loc = 'io91', my_loc = 'JN79', adif = 230, "
                            "prop_mode = 'ES', operator = 'XX9XX', pwr = 'QRP 5', rst_s = '599 tnx', "
                            "remarks = 'line\\tone', time_off = 'xx', profile = 1 "
                            "WHERE id_havrik_main % 11 = 3"));
        Exec(QStringLiteral("UPDATE havrik_main SET freq = 0, rxfreq = 0, profile = -1 WHERE id_havrik_main % 13 = 5"));
        Exec(QStringLiteral("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) "
                            "VALUES (1, 'JN79XA', 'Brno', 'IC-7300', '', 1)"));
    }

    // The three files of one log: default columns, every column, HTML.
    std::array<QString, 3> ExportDigests(bool anyOrder)
    {
        std::array<QString, 3> digests;
        ConfigIni->EraseSection(QLatin1String(cExportSection));
        RunExport(Target());
        digests[0] = FileDigest(Target(), anyOrder);
        AllColumns();
        RunExport(Target());
        digests[1] = FileDigest(Target(), anyOrder);
        RunExport(Target(QStringLiteral("export.html")), 1);
        digests[2] = FileDigest(Target(QStringLiteral("export.html")), anyOrder);
        return digests;
    }

    // Fills the log from the case's source and compares its three files.
    void CheckSource(const TDigestCase &c)
    {
        if (!QFile::exists(SampleFile("min_ADIF_fields_example.adi"))) {
            if (InCI())
                FAIL() << "the sample folder ../shared/testdata/adif is missing";
            GTEST_SKIP() << "the sample folder ../shared/testdata/adif is not beside the repository";
        }
        if (QLatin1String(c.Source) == QLatin1String("generated")) {
            FillGeneratedLog();
        } else {
            QFile sample(SampleFile(c.Source));
            ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
            // The file with every field has a frequency in kHz, which the
            // import refuses: mended as the user would.
            const QByteArray bytes = sample.readAll().replace("<FREQ:5>14200", "<FREQ:6>14.200");
            TMessageDlgRecorder boxes;
            Import(WriteAdif(QStringLiteral("sample.adi"), bytes));
            ASSERT_GT(QsoCount(), 0);
            Form.reset();
        }
        // The list's views show a QSO only with its entity.
        for (const QString &adif :
             Rows(QStringLiteral("SELECT DISTINCT adif FROM havrik_main WHERE adif NOT IN (SELECT adif FROM dxcc_id)")))
            Exec(QStringLiteral("INSERT INTO dxcc_id (adif, dxcc_ref, country) VALUES (%1, 'E%1', 'E%1')").arg(adif));
        // The server orders the QSOs of one minute as it likes: there the
        // lines of the files are compared in any order.
        const std::array<QString, 3> digests = ExportDigests(c.TiedOnServer && !IsSqlite());
        const auto &expected = IsSqlite() ? c.Sqlite : c.MariaDb;
        for (size_t i = 0; i < digests.size(); ++i)
            EXPECT_EQ(digests[i].toStdString(), expected[i]) << "file " << i;
    }
};

TEST_P(TExportDigestTest, MinimalSample) { CheckSource(cDigestCases[0]); }
TEST_P(TExportDigestTest, SampleWithEveryField) { CheckSource(cDigestCases[1]); }
TEST_P(TExportDigestTest, SampleWithInternationalFields) { CheckSource(cDigestCases[2]); }
TEST_P(TExportDigestTest, GeneratedLogOf10000Qsos) { CheckSource(cDigestCases[3]); }

HAVRIK_DATA_MODULE_ENGINES(TExportDigestTest);

} // namespace
