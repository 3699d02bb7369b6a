// The SQL console: statement kinds, history, exports and the window on a
// real SQLite log.
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/SqlConsole.h"
#include "data/SqlHistory.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/frmSQLConsole.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/MemDataset.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/OpenDataModule.h"
#include "tests/data/TestQueries.h"
#include "tests/support/TempConfigDir.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened yields the text "<missing>", so a comparison can tell it from a
// file that exists but is empty.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// IsRowStatement skips leading blanks and opening brackets, then compares the whole first word
// without regard to case. A comment in front of the word is not skipped, so such a text counts as
// a statement without rows.
TEST(SqlConsoleTest, TellsRowStatementsFromOthers)
{
    const struct { const char *sql; bool rows; } cases[] = {
        {"SELECT 1", true},
        {"  \t\n ( ( select * from t) )", true},
        {"with x as (select 1) select * from x", true},
        {"pragma table_info(havrik_main)", true},
        {"Desc havrik_main", true},
        {"SHOW TABLES", true},
        {"VALUES (1)", true},
        {"SELECTED", false},           // the whole first word counts
        {"-- a comment\nSELECT 1", false},
        {"/* c */ SELECT 1", false},
        {"1", false},
        {"UPDATE t SET a = 1", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsRowStatement(QString::fromUtf8(c.sql)), c.rows) << c.sql;
}

TEST(SqlConsoleTest, RunTimeDropsTheHours)
{
    // 3720 seconds are 1 hour and 2 minutes. The text shows only the minutes within the hour, here
    // 2, and has no place for the hours.
    EXPECT_EQ(SqlRunTimeText((3600 + 120) * 1000),
              QStringLiteral("It takes about 2 minutes 0 seconds 0 milliseconds"));
    // 61234 ms split into 1 * 60000 + 1 * 1000 + 234. The words keep their plural form for 1 as
    // well.
    EXPECT_EQ(SqlRunTimeText(61234), QStringLiteral("It takes about 1 minutes 1 seconds 234 milliseconds"));
    // Trimming takes control characters such as \x01 off both ends along with the blanks, but
    // leaves the semicolon.
    EXPECT_EQ(TrimSqlText(QStringLiteral("\x01 \r\n SELECT 1;\t\n")), QStringLiteral("SELECT 1;"));
}

TEST(SqlConsoleTest, HistoryKeepsFiftyEntriesAcrossARestart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("havrik.cfg"));
    const QString local = dir.filePath(QStringLiteral("local.cfg"));
    {
        // The inner block ends this ini and history before the file is read back, so the second
        // pair below can get its entries only from disk.
        TMyIni ini(file, local);
        TSqlHistory h;
        h.Load(&ini);
        EXPECT_FALSE(h.Prev()); // empty history: nowhere to go
        for (int i = 1; i <= 51; ++i)
            EXPECT_TRUE(h.Add(QStringLiteral("SELECT %1").arg(i)));
        EXPECT_FALSE(h.Add(QStringLiteral("SELECT 51"))); // same as the newest: kept once
        // The text holds a "\r\n" and a bare "\n" on purpose: each must become a single TAB in the
        // file.
        EXPECT_TRUE(h.Add(QStringLiteral("SELECT a,\r\n  b\nFROM t")));
        // 52 texts were accepted and 50 stay. Entry 1 is the newest, so from entry 2 on entry n is
        // "SELECT 53-n": entry 2 gives 51 and entry 50 gives 3.
        EXPECT_EQ(h.Entry(50), QStringLiteral("SELECT 3")); // 1 and 2 dropped
        h.Save(&ini);
    }
    // One line per entry in the file, line breaks stored as TABs.
    EXPECT_TRUE(ReadAll(file).contains("1=SELECT a,\t  b\tFROM t\n"));
    TMyIni ini(file, local);
    TSqlHistory h;
    h.Load(&ini);
    // Loading puts the position on the newest entry, whatever it was before the save.
    EXPECT_EQ(h.Index(), 1);
    // A TAB is read back as "\n" alone, so the CR of the first line break does not return.
    EXPECT_EQ(h.Entry(1), QStringLiteral("SELECT a,\n  b\nFROM t"));
    EXPECT_EQ(h.Entry(2), QStringLiteral("SELECT 51"));
    EXPECT_EQ(h.Entry(50), QStringLiteral("SELECT 3"));
    EXPECT_FALSE(h.Next()); // already at the newest
    // 49 steps lead from entry 1 to entry 50. Each must succeed; the next Prev() then has to
    // refuse and leave the position where it is.
    for (int i = 0; i < 49; ++i)
        EXPECT_TRUE(h.Prev());
    EXPECT_EQ(h.Current(), QStringLiteral("SELECT 3"));
    EXPECT_FALSE(h.Prev()); // at the oldest
    EXPECT_TRUE(h.Next());
    EXPECT_EQ(h.Current(), QStringLiteral("SELECT 4"));
}

// Three rows cover what the export formats treat differently: separators, quotes and line breaks,
// markup characters, nulls and an empty string. Both formats are compared byte for byte, so a
// change to these rows changes the expected text of both tests.
class SqlConsoleExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Data.AddFieldDef(QStringLiteral("call"), TFieldType::ftString, 20);
        Data.AddFieldDef(QStringLiteral("note"), TFieldType::ftMemo);
        Data.AddFieldDef(QStringLiteral("freq"), TFieldType::ftFloat);
        Data.Open();
        Row({QStringLiteral("DL1ABC"), QStringLiteral("a;b \"q\"\nline"), 14.025});
        // An invalid QVariant sets the field to null, unlike the empty QString in the next row.
        // Only the HTML export shows the difference.
        Row({QStringLiteral("<b>&"), QVariant(), QVariant()});
        Row({QString(), QStringLiteral("plain"), 7.0});
        Data.First();
    }
    // Values go in by position, so their order must follow the AddFieldDef calls in SetUp.
    void Row(const QVariantList &values)
    {
        Data.Append();
        for (int i = 0; i < values.size(); ++i)
            Data.Fields(i)->SetValue(values[i]);
        Data.Post();
    }
    QString Path(const char *name) const { return Dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir Dir;
    TMemDataset Data;
};

// Each field is followed by ";", the last one too. A field with a separator, quote or line break
// is put in quotes and its inner quotes are doubled, while "<b>&" stays bare. Null and empty
// string both come out as nothing.
TEST_F(SqlConsoleExportTest, CsvQuotesOnlyFieldsThatNeedIt)
{
    Data.Last(); // the export starts at the first row wherever the data set stands
    ExportCsv(&Data, Path("out.csv"));
    EXPECT_EQ(ReadAll(Path("out.csv")), QByteArray("call;note;freq;\n"
                                                   "DL1ABC;\"a;b \"\"q\"\"\nline\";14.025;\n"
                                                   "<b>&;;;\n"
                                                   ";plain;7;\n"));
}

// Null becomes "&nbsp;" while an empty string gives an empty cell, as the call of the last row
// shows. A line break inside a memo is written as it is, and 7.0 appears as 7.
TEST_F(SqlConsoleExportTest, HtmlEscapesCellsAndMarksNull)
{
    ExportHtml(&Data, Path("out.html"));
    EXPECT_EQ(ReadAll(Path("out.html")), QByteArray("<table>\n<tr>\n<td>call</td>\n<td>note</td>\n<td>freq</td>\n</tr>\n"
                                                    "<tr>\n<td>DL1ABC</td>\n<td>a;b &quot;q&quot;\nline</td>\n"
                                                    "<td>14.025</td>\n</tr>\n"
                                                    "<tr>\n<td>&lt;b&gt;&amp;</td>\n<td>&nbsp;</td>\n<td>&nbsp;</td>\n</tr>\n"
                                                    "<tr>\n<td></td>\n<td>plain</td>\n<td>7</td>\n</tr>\n"
                                                    "</table>\n"));
}

TEST_F(SqlConsoleExportTest, FailuresRaiseAndLeaveNoFile)
{
    EXPECT_THROW(ExportCsv(&Data, Path("no/such/folder/out.csv")), std::exception);
    // This data set is never opened, so the export has to fail without leaving an empty or
    // half-written file behind.
    TMemDataset closed;
    EXPECT_THROW(ExportHtml(&closed, Path("closed.html")), std::exception);
    EXPECT_FALSE(QFile::exists(Path("closed.html")));
}

// The window on an SQLite log opened the way the program opens it.
class SqlConsoleWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The login file names the backend, so it has to exist before the data module is made and
        // opens its databases.
        WriteLoginFile(Config.MakeConfigDir(), "[Login]\nBackend=sqlite\n");
        Quiet([&] {
            Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
            Dm->PrepareCommonDatabase();
            Dm->OpenLog(1);
        });
    }
    void TearDown() override
    {
        // AskFileName is static and outlives a test, while the functions the tests put there
        // capture their locals by reference. Clearing it keeps a later test from calling into
        // variables that are gone.
        TfrmSQLConsole::AskFileName = nullptr;
        Quiet([&] { Dm.reset(); });
    }
    static void Quiet(const std::function<void()> &work) { QuietStdout(work); }
    // The caller owns the window. As a local of the test body it is destroyed before TearDown
    // frees the data module it works on.
    std::unique_ptr<TfrmSQLConsole> Open()
    {
        auto w = std::make_unique<TfrmSQLConsole>();
        w->show();
        return w;
    }
    // The widgets are found by object name, so a renamed one makes findChild return null.
    // trigger() does nothing on a disabled action.
    static void Run(TfrmSQLConsole *w, const QString &sql)
    {
        w->findChild<QPlainTextEdit *>(QStringLiteral("mSQL"))->setPlainText(sql);
        w->findChild<QAction *>(QStringLiteral("acExecute"))->trigger();
    }
    QString Callsigns()
    {
        return QueryRows(Dm->MainCon, QStringLiteral("SELECT callsign FROM havrik_main ORDER BY callsign"))
            .join(QLatin1Char(','));
    }

    // Members are destroyed in reverse order, so the data module goes before the two modules above
    // it and the config folder goes last.
    TTempConfigDir Config;
    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    std::unique_ptr<TdmData> Dm;
};

TEST_F(SqlConsoleWindowTest, RunsStatementsAndRollsBackAFailure)
{
    TMessageDlgRecorder boxes;
    auto w = Open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("SQL console"));
    auto *grid = w->findChild<QTableView *>(QStringLiteral("dbgrdSQL"));
    auto *time = w->findChild<QLabel *>(QStringLiteral("lblTime"));
    ASSERT_TRUE(grid && time);

    // Typed as is: the ":" of the text is no parameter.
    Run(w.get(), QStringLiteral("  INSERT INTO havrik_main (qsodate, time_on, callsign, freq, mode, band, remarks) "
                                "VALUES ('2024-05-01', '12:00', 'DL1ABC', 14.025, 'CW', '20M', 'a:b'),"
                                " ('2024-05-02', '13:00', 'OK2XYZ', 7.01, 'SSB', '40M', NULL)\n"));
    // The text after << is evaluated only when the assertion fails, that is, when there is a last
    // box to read.
    ASSERT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    // Callsigns() reads over the main connection, which the console shares, so it would see
    // uncommitted rows too. Only both checks together show that the rows were committed.
    EXPECT_FALSE(Dm->trSQLConsole->Active()); // committed
    EXPECT_EQ(Callsigns(), QStringLiteral("DL1ABC,OK2XYZ"));
    EXPECT_TRUE(time->text().startsWith(QLatin1String("It takes about ")));
    // The text was typed with two leading blanks; running it leaves the trimmed text in the
    // editor.
    EXPECT_TRUE(w->findChild<QPlainTextEdit *>(QStringLiteral("mSQL"))->toPlainText().startsWith(QLatin1String("INSERT")));

    Run(w.get(), QStringLiteral("\n\t SELECT callsign, remarks FROM havrik_main ORDER BY callsign"));
    ASSERT_TRUE(boxes.Calls().empty()) << boxes.Last().Text.toStdString();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), QStringLiteral("OK2XYZ"));

    // The export walks the rows and the grid gets its data set back.
    const QString dir = Config.Root();
    // The function stands in for the file dialog and returns its answer at once. The extension of
    // the returned name picks the format, and the comparison is case-sensitive.
    TfrmSQLConsole::AskFileName = [&](bool save, const QString &filter, const QString &) {
        EXPECT_TRUE(save);
        EXPECT_TRUE(filter.contains(QLatin1String("*.csv")));
        return dir + QStringLiteral("/out.CSV"); // capitals: not ".csv", so HTML
    };
    w->findChild<QAction *>(QStringLiteral("acExport"))->trigger();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(ReadAll(dir + QStringLiteral("/out.CSV")).startsWith("<table>\n<tr>\n<td>callsign</td>"));
    EXPECT_EQ(grid->model()->rowCount(), 2);

    // A failing update in the middle of its rows leaves the log as it was.
    Run(w.get(), QStringLiteral("UPDATE havrik_main SET callsign = CASE WHEN callsign = 'DL1ABC' THEN 'X' "
                                "ELSE NULL END"));
    // An assertion that stops the test, because the checks below read the last box. The count is 1
    // only as long as none of the earlier steps raised a box.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Caption, QStringLiteral("Error ..."));
    EXPECT_EQ(boxes.Last().DlgType, mtError);
    EXPECT_TRUE(boxes.Last().Text.startsWith(QLatin1String("SQL error:")));
    // The DL1ABC row would take 'X' and the OK2XYZ row NULL, which the column refuses. The
    // engine's own message has to reach the user.
    EXPECT_TRUE(boxes.Last().Text.contains(QLatin1String("NOT NULL"))) << boxes.Last().Text.toStdString();
    EXPECT_FALSE(Dm->trSQLConsole->Active());
    EXPECT_EQ(Callsigns(), QStringLiteral("DL1ABC,OK2XYZ"));
    EXPECT_EQ(w->History().Entry(1).left(6), QStringLiteral("UPDATE")); // kept for another try

    w->close();
    // Closing the window must also close its query, which belongs to the data module and outlives
    // the window.
    EXPECT_FALSE(Dm->qSQLConsole->Active());
}

TEST_F(SqlConsoleWindowTest, HistoryOfTheLogComesBackInTheNextWindow)
{
    TMessageDlgRecorder boxes;
    {
        auto w = Open();
        Run(w.get(), QStringLiteral("SELECT 1"));
        Run(w.get(), QStringLiteral("SELECT callsign\nFROM havrik_main"));
        Run(w.get(), QStringLiteral("SELECT callsign\nFROM havrik_main")); // the same again: one entry
        w->close();
    }
    // A restart: the log is closed (its settings go into the log file) and
    // opened by a new data module.
    Quiet([&] {
        Dm->CloseLogDatasets();
        // Without this reset the assignment below would build the new module while the old one
        // still holds the log.
        Dm.reset();
        Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
    });
    auto w = Open();
    auto *editor = w->findChild<QPlainTextEdit *>(QStringLiteral("mSQL"));
    // A new window starts with the newest entry in its editor, line break included.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("SELECT callsign\nFROM havrik_main"));
    w->findChild<QAction *>(QStringLiteral("acPrev"))->trigger();
    // One step back gives "SELECT 1". Had the repeated statement been stored twice, this step
    // would show the same text again.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("SELECT 1"));
    w->findChild<QAction *>(QStringLiteral("acPrev"))->trigger(); // nothing older
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("SELECT 1"));
    w->findChild<QAction *>(QStringLiteral("acNext"))->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("SELECT callsign\nFROM havrik_main"));
    EXPECT_TRUE(boxes.Calls().empty());
    w->close();
}

TEST_F(SqlConsoleWindowTest, ClosingStoresThePlacement)
{
    TdmUtils utils;
    // dmUtils is a global pointer set to a local here, so it must be null again before utils goes
    // out of scope. It has to be set while the window closes, since that is when the size is
    // stored.
    dmUtils = &utils;
    auto w = Open();
    // Qt raises a size below the window's minimum, so both numbers must stay above it for the
    // stored values to match.
    w->resize(640, 410);
    w->close();
    dmUtils = nullptr;
    EXPECT_EQ(ConfigIni->ReadInteger(QStringLiteral("frmSQLConsole"), QStringLiteral("Width"), 0), 640);
    EXPECT_EQ(ConfigIni->ReadInteger(QStringLiteral("frmSQLConsole"), QStringLiteral("Height"), 0), 410);
}

TEST_F(SqlConsoleWindowTest, LoadingAMissingFileSaysSo)
{
    TMessageDlgRecorder boxes;
    auto w = Open();
    const QString sqlFile = Config.Root() + QStringLiteral("/q.sql");
    w->findChild<QPlainTextEdit *>(QStringLiteral("mSQL"))->setPlainText(QStringLiteral("SELECT 2"));
    // The same path answers both the save and the load dialog, so the text makes a round trip
    // through one file.
    TfrmSQLConsole::AskFileName = [&](bool, const QString &, const QString &) { return sqlFile; };
    w->findChild<QAction *>(QStringLiteral("acSaveSQL"))->trigger();
    // Emptying the editor makes sure the text checked below comes from the file.
    w->findChild<QPlainTextEdit *>(QStringLiteral("mSQL"))->clear();
    w->findChild<QAction *>(QStringLiteral("acLoadSQL"))->trigger();
    EXPECT_EQ(w->findChild<QPlainTextEdit *>(QStringLiteral("mSQL"))->toPlainText().trimmed(), QStringLiteral("SELECT 2"));
    ASSERT_TRUE(boxes.Calls().empty());
    // The added letter gives "q.sqlx", a name no step has written.
    TfrmSQLConsole::AskFileName = [&](bool, const QString &, const QString &) { return sqlFile + QStringLiteral("x"); };
    w->findChild<QAction *>(QStringLiteral("acLoadSQL"))->trigger();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("File not found!"));
    w->close();
}

// The console shares the main connection: a SET typed there must not change
// how the program's own statements are read afterwards.
class SqlConsoleSessionTest : public TOpenDataModuleTest
{
protected:
    // Both settings come back as one string, so a single comparison notices a change in either.
    QString Session() { return Rows(QStringLiteral("SELECT @@SESSION.sql_mode, @@SESSION.lock_wait_timeout")).join(QString()); }
};

TEST_P(SqlConsoleSessionTest, TypedSessionSettingsDoNotOutliveTheStatement)
{
    TMessageDlgRecorder boxes;
    const QString before = Session();
    // The test means something only if the program runs in this mode, where the backslash is a
    // plain character in a literal.
    ASSERT_TRUE(before.contains(QLatin1String("NO_BACKSLASH_ESCAPES"))) << before.toStdString();
    const char *statements[] = {
        "SET SESSION sql_mode=''",
        "set @@session.sql_mode = 'ANSI_QUOTES', lock_wait_timeout = 5",
        "SET SESSION sql_mode='', no_such_variable = 1", // fails: put back all the same
    };
    // With the mode lost, a literal that only doubles quotes would begin '\'' and end there: \'
    // counts as an escaped quote and the next quote closes the text. The rest would then be read
    // as a second row of values, and # would hide what follows.
    const QString note = QStringLiteral("\\'), (0x4B32, current_user())#");
    auto w = std::make_unique<TfrmSQLConsole>();
    w->show();
    int n = 0;
    for (const char *sql : statements) {
        w->findChild<QPlainTextEdit *>(QStringLiteral("mSQL"))->setPlainText(QString::fromLatin1(sql));
        w->findChild<QAction *>(QStringLiteral("acExecute"))->trigger();
        EXPECT_EQ(Session().toStdString(), before.toStdString()) << sql;
        // Each round writes a note under its own call, K1ABC to K3ABC, so a note from an earlier
        // round cannot satisfy the check.
        const QString call = QStringLiteral("K%1ABC").arg(++n);
        UserData.SaveCallsignNote(call, note);
        EXPECT_EQ(Rows(QStringLiteral("SELECT callsign, longremarks FROM notes WHERE callsign = '%1'").arg(call)),
                  QStringList{call + QLatin1Char('|') + note})
            << sql;
    }
    EXPECT_EQ(boxes.Calls().size(), 1u); // only the unknown variable
    // Three rounds make three rows; a fourth would mean that part of a note was run as SQL.
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM notes")), QStringList{QStringLiteral("3")});
    w->close();
}

// SQLite has no session settings of this kind.
INSTANTIATE_TEST_SUITE_P(MariaDb, SqlConsoleSessionTest, ::testing::Values(cBackendMySql));

} // namespace
