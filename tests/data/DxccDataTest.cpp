// The DXCC data module over the shipped country files: a new log gets one
// entity row per entity, saved QSOs show in the views, calls resolve.
#include "core/DxccService.h"
#include "data/LogCatalogue.h"
#include "data/dmDXCC.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/OpenDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Counts the lines of a shipped file that describe an entity: at least nine fields between '|'
// signs, with a number above 0 in the ninth. A line with eight fields is left out, and so is one
// with text in the ninth, because toInt() turns that into 0. The path starts from the test
// program's own folder and not from the working directory. A file that cannot be opened gives -1.
int ShippedEntityLines(const char *file)
{
    QFile f(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/havrik/ctyfiles/")
                                                                     + QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    // A newline at the end of the file yields one more, empty line; it has a single field and is
    // not counted.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('|');
        if (fields.size() >= 9 && fields[8].trimmed().toInt() > 0)
            ++n;
    }
    return n;
}

// A whole program's data side on a temporary configuration folder, with
// the DXCC module and the reference-table import a new log runs.
class DxccDataTest : public TOpenDataModuleTest
{
protected:
    // The module has to be running before the log is opened, because opening a new log is what
    // runs the import.
    void BeforeOpenLog() override
    {
        StartDxccModule();
    }
    // The module is stopped while the data side it works on still exists; the base class takes
    // that down afterwards.
    void TearDown() override
    {
        StopDxccModule();
        TOpenDataModuleTest::TearDown();
    }

};

TEST_P(DxccDataTest, NewLogHasOneRowPerEntityAndQsosShowInTheViews)
{
    const int current = ShippedEntityLines("Country.tab");
    const int deleted = ShippedEntityLines("CountryDel.tab");
    // Without these lower limits a missing file, counted as -1, would get into the sums below and
    // blur what went wrong.
    ASSERT_GT(current, 300);
    ASSERT_GT(deleted, 50);
    // The name of the reference table depends on the engine, so it is asked for and not written
    // out. Current and deleted entities share this table.
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT count(*) FROM ") + CommonTableNameFor(GetParam(), QStringLiteral("dxcc_ref"))),
              QString::number(current + deleted));
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT count(*) FROM ") + CommonTableNameFor(GetParam(), QStringLiteral("dxcc_ref"))
                                   + QStringLiteral(" WHERE deleted = 1")),
              QString::number(deleted));
    // Every entity, and the row of entity 0 "Unknown country".
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT count(*) FROM dxcc_id")), QString::number(current + deleted + 1));

    QString prefix, cont, country, waz, offset, itu, lat, lon;
    const quint16 adif = dmDXCC->IdCountry(QStringLiteral("DL1ABC"), QDate(2026, 12, 21), prefix, cont, country, waz,
                                           offset, itu, lat, lon);
    EXPECT_EQ(adif, 230);
    EXPECT_EQ(dmDXCC->PfxFromAdif(230), QStringLiteral("DL"));
    // A call that belongs to no entity gives an empty prefix and no error.
    EXPECT_EQ(dmDXCC->PfxFromCall(QStringLiteral("QQ1QQQ"), QDate(2026, 12, 21)), QString());
    const QString none;
    // The zones, the continent and the entity number come from the look-up above. The country name
    // is not among the arguments, so the view queried next has to find it through the number.
    Dm->SaveQSO(QDate(2026, 12, 21), QStringLiteral("10:00"), QStringLiteral("10:01"), QStringLiteral("DL1ABC"),
                TFixed4::Parse(QStringLiteral("14.025")).value(), QStringLiteral("CW"), QStringLiteral("599"),
                QStringLiteral("599"), QStringLiteral("Hans"), QStringLiteral("Berlin"), none, none, none, none, none,
                itu.toInt(), waz.toInt(), none, none, none, none, none, adif, none, none, none, cont, false, 0, none,
                none, none, none, none, none, none, TFixed4(), none, none, none, none, none, none);
    EXPECT_EQ(QueryValue(Dm->MainCon, QStringLiteral("SELECT country FROM view_havrik_main_by_qsodate")),
              QStringLiteral("Fed. Rep. of Germany"));
    // One entity is worked, and none is confirmed because the QSO was saved without a received
    // QSL.
    EXPECT_EQ(dmDXCC->DXCCCount(), 1);
    EXPECT_EQ(dmDXCC->DXCCCmfCount(), 0);
    QString text;
    // Starts at -1, so that the 0 expected below must have been written by the call.
    int flag = -1;
    dmDXCC->DXCCInfo(0, QStringLiteral("14.025"), QStringLiteral("CW"), text, flag);
    EXPECT_EQ(text, QStringLiteral("Unknown country"));
    EXPECT_EQ(flag, 0);
    dmDXCC->DXCCInfo(230, QStringLiteral("14.025"), QStringLiteral("CW"), text, flag);
    EXPECT_EQ(text, QStringLiteral("QSL needed !!"));
    // Of the three numbers asked for, 0 is no known country, 230 has been worked but not
    // confirmed, and 291 does not occur in the log. Only for the last two is the flag or the text
    // about something still wanted.
    dmDXCC->DXCCInfo(291, QStringLiteral("14.025"), QStringLiteral("CW"), text, flag);
    EXPECT_EQ(text, QStringLiteral("New country!!"));
    EXPECT_EQ(flag, 1);
}

TEST_P(DxccDataTest, ConfirmedConditionFollowsTheSettings)
{
    // The settings add up over this test. At first deleted entities, whose reference ends in '*',
    // are left out and a paper QSL is required. ShowDeleted drops the first part, and since it
    // stays on, the last condition has no LIKE either; IncLoTWDXCC widens the second part to LoTW
    // and eQSL.
    EXPECT_EQ(dmDXCC->DXCCCmfCondition(), QStringLiteral("(dxcc_ref NOT LIKE '%*') AND (qsl_r = 'Q')"));
    ConfigIni->WriteBool(QStringLiteral("Program"), QStringLiteral("ShowDeleted"), true);
    EXPECT_EQ(dmDXCC->DXCCCmfCondition(), QStringLiteral("(qsl_r = 'Q')"));
    ConfigIni->WriteBool(QStringLiteral("LoTW"), QStringLiteral("IncLoTWDXCC"), true);
    EXPECT_EQ(dmDXCC->DXCCCmfCondition(),
              QStringLiteral("((qsl_r = 'Q') OR (lotw_qslr = 'L') OR (eqsl_qsl_rcvd='E'))"));
    // Runs the widest condition as a real query, which shows that the engine accepts its syntax.
    EXPECT_EQ(dmDXCC->DXCCCmfCount(), 0);
}

// The marker text keeps a file that has disappeared apart from one that is empty, so a comparison
// of before and after notices both.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An import from a folder with a damaged or missing file changes neither the
// entity table nor the "dxcc_data" files; a reload of a damaged file keeps
// the tables in use and names it.
TEST_P(DxccDataTest, DamagedReferenceFilesChangeNothing)
{
    const QString rows = QStringLiteral("SELECT count(*) FROM ") + CommonTableNameFor(GetParam(), QStringLiteral("dxcc_ref"));
    const QString before = QueryValue(Dm->MainCon, rows);
    const QString dxcc = Dm->HomeDir + QStringLiteral("dxcc_data/");
    const QByteArray country = FileBytes(dxcc + QStringLiteral("country.tab"));
    const QByteArray exceptions = FileBytes(dxcc + QStringLiteral("exceptions.tab"));
    const QString home = Dm->HomeDir + QStringLiteral("ctyfiles/");
    const QByteArray shipped = FileBytes(home + QStringLiteral("Country.tab"));

    const struct
    {
        const char *File;
        QByteArray Text; // empty: the file is missing
        const char *Problem;
    } cases[] = {
        {"Country.tab", shipped.left(shipped.indexOf('|', shipped.size() / 2)), "is not a whole record"},
        {"CallResolution.tbl", QByteArray(), "is missing"},
        {"Ambiguous.tbl", QByteArray(), "Can not read"},
    };
    for (const auto &c : cases) {
        // A new folder for each case, so that the damage of one does not reach the next.
        QTemporaryDir source;
        for (const char *name : {"Country.tab", "CountryDel.tab", "CallResolution.tbl", "AreaQX4LM.tbl",
                                 "Exceptions.tab", "Ambiguous.tbl"})
            ASSERT_TRUE(QFile::copy(home + QLatin1String(name), source.filePath(QLatin1String(name))));
        // A sound set that differs from the one in use, so that any part of
        // an import that went ahead would show.
        {
            // The enclosing block closes both files when it ends, so their contents are written
            // before the damage is done and the import reads them.
            QFile table(source.filePath(QStringLiteral("Country.tab")));
            ASSERT_TRUE(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Drops the last line. The search starts at size - 2 to step over the final newline:
            // in "a\nb\n" it starts at index 2, finds the newline at 1 and keeps "a\n".
            table.write(shipped.left(shipped.lastIndexOf('\n', shipped.size() - 2) + 1));
            QFile suffixes(source.filePath(QStringLiteral("Exceptions.tab")));
            ASSERT_TRUE(suffixes.open(QIODevice::Append));
            suffixes.write("XYZ\n");
        }
        const QString file = source.filePath(QLatin1String(c.File));
        // A case without text ends here with the file gone; otherwise the damaged text takes its
        // place.
        QFile::remove(file);
        if (!c.Text.isEmpty()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Text);
        }
        try {
            ImportReferenceTables(source.path());
            ADD_FAILURE() << c.File << " was accepted";
        } catch (const std::exception &e) {
            // The message has to give the full path of the file as well as the problem, so that
            // the user knows which one to replace.
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(file) && text.contains(QLatin1String(c.Problem))) << text.toStdString();
        }
        EXPECT_EQ(QueryValue(Dm->MainCon, rows), before) << c.File;
        EXPECT_EQ(FileBytes(dxcc + QStringLiteral("country.tab")), country) << c.File;
        EXPECT_EQ(FileBytes(dxcc + QStringLiteral("exceptions.tab")), exceptions) << c.File;
    }

    // Here the module's own copy is damaged, with the same cut as above, and closed before the
    // reload reads it.
    QFile cut(dxcc + QStringLiteral("country.tab"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(country.left(country.indexOf('|', country.size() / 2)));
    cut.close();
    TMessageDlgRecorder boxes;
    dmDXCC->ReloadDXCCTables();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("File \"") + dxcc + QStringLiteral("country.tab\", line ")))
        << boxes.Last().Text.toStdString();
    EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("The country data in use stays in force.")));
    QString prefix, name;
    // The call still resolves, so the tables loaded earlier were not replaced by the half-read
    // file.
    EXPECT_EQ(dmDXCC->IdCountryShort(QStringLiteral("DL1ABC"), QDate(2026, 12, 21), prefix, name), 230);
    EXPECT_EQ(prefix, QStringLiteral("DL"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DxccDataTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &i) {
                             // The suffix becomes part of the test name, for which GoogleTest
                             // accepts letters, digits and underscores and wants a different text
                             // for each value.
                             return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

} // namespace
