// A big import ("ADIF file contains more than 10 000 QSO", which takes the
// QSO table's indexes away while it loads) killed halfway never leaves the
// log without its indexes once it is opened again.
#include "data/InternalConnection.h"
#include "data/dmDXCC.h"
#include "exchange/frmAdifImport.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/OpenDataModule.h"
#include "tests/support/ChildMain.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

constexpr int cWait = 60000;
// Every index of a log's QSO table, those of the import's list and the
// others, the primary key aside; SQLite logs go without one of the list.
int QsoTableIndexesOf(int backend) { return backend == cBackendSqlite ? 20 : 21; }

QString S(const char *text) { return QString::fromLatin1(text); }

// Records that are no duplicates of each other: a minute apart.
QByteArray BigAdif(int count)
{
    QByteArray out = "generated\r\n<EOH>\r\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray call = "OK" + QByteArray::number(i % 10) + "A" + QByteArray::number(i);
        const QByteArray date = QDate(2000, 1, 1).addDays(i / 1440).toString(S("yyyyMMdd")).toLatin1();
        const QByteArray time = QTime(0, 0).addSecs(60 * (i % 1440)).toString(S("HHmm")).toLatin1();
        out += "<CALL:" + QByteArray::number(call.size()) + ">" + call + " <QSO_DATE:8>" + date + " <TIME_ON:4>" + time
               + " <BAND:3>20M <MODE:2>CW <FREQ:6>14.025 <EOR>\r\n";
    }
    return out;
}

class TImportModules : public TDataModules
{
public:
    bool Open(int backend, const QString &host = {}, const QString &port = {}, const QString &user = {},
              const QString &password = {})
    {
        StartModules(backend);
        if (backend == cBackendMySql) {
            if (!Dm->ConnectToMySQL(host, port, user, password))
                return false;
            SetConnectionInfo(host, port, user, password, QString());
        }
        OpenFirstLog(backend);
        return Dm->MainCon->Connected();
    }
    void Close() { StopModules(); }
    QString ConfigDir() const { return Config.ConfigDir(); }
    int QsoTableIndexes()
    {
        QStringList names = Rows(dmSqlSchema->MainIndexNamesSql());
        names.removeAll(S("PRIMARY"));
        return static_cast<int>(names.size());
    }

    // The import window as the log window opens it, the box ticked; the
    // count it shows goes to the output as it changes.
    void Import(const QString &file)
    {
        Quiet([&] { Dxcc = std::make_unique<TdmDXCC>(); });
        Dm->UserHomeDir = QDir::tempPath() + QLatin1Char('/');
        TMessageDlgRecorder boxes;
        TfrmAdifImport form;
        form.show();
        form.findChild<QLabel *>(S("lblFileName"))->setText(file);
        form.findChild<QCheckBox *>(S("chkLotOfQSO"))->setChecked(true);
        const QLabel *count = form.findChild<QLabel *>(S("lblCount"));
        QString reported;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (count->text() != reported)
                ChildReport(S("COUNT"), reported = count->text());
        });
        watch.start(1);
        form.findChild<QPushButton *>(S("btnImport"))->click();
        for (const TMessageDlgCall &box : boxes.Calls())
            ChildReport(S("BOX"), box.Text);
        ChildReport(S("DONE"), count->text());
    }
};

// Imports the file HAVRIK_IMPORT_FILE into a new log of the engine given,
// then waits to be killed.
HAVRIK_CHILD_MAIN(AdifImportUntilKilled)
{
    const bool mysql = ChildSetting("HAVRIK_IMPORT_ENGINE") == QLatin1String("mysql");
    TImportModules modules;
    if (!modules.Open(mysql ? cBackendMySql : cBackendSqlite, ChildSetting("HAVRIK_IMPORT_HOST"),
                      ChildSetting("HAVRIK_IMPORT_PORT"), ChildSetting("HAVRIK_IMPORT_USER"),
                      ChildSetting("HAVRIK_IMPORT_PASSWORD")))
        return 1;
    if (!mysql)
        ChildReport(S("LOG"), dmData->SqliteFile);
    modules.Import(ChildSetting("HAVRIK_IMPORT_FILE"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < cWait)
        QThread::msleep(5);
    modules.Close();
    return 3; // never killed
}

// The file's own count, on a connection of an outside program.
int SqliteQuery(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    int value = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

class AdifImportKillTest : public ::testing::TestWithParam<int>
{
protected:
    bool IsSqlite() const { return GetParam() == cBackendSqlite; }
};

TEST_P(AdifImportKillTest, AnImportKilledHalfwayLeavesEveryIndexAtTheNextOpen)
{
    QMap<QString, QString> settings;
    if (!IsSqlite()) {
        HAVRIK_REQUIRE_MARIADB();
        const TMariaDbServer &srv = TMariaDbServer::Shared();
        ASSERT_TRUE(srv.ResetDatabases());
        settings = {{S("HAVRIK_IMPORT_ENGINE"), S("mysql")},
                    {S("HAVRIK_IMPORT_HOST"), srv.Host()},
                    {S("HAVRIK_IMPORT_PORT"), QString::number(srv.Port())},
                    {S("HAVRIK_IMPORT_USER"), srv.User()},
                    {S("HAVRIK_IMPORT_PASSWORD"), srv.Password()}};
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString adif = folder.filePath(S("big.adi"));
    {
        QFile f(adif);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BigAdif(60000));
    }
    settings.insert(S("HAVRIK_IMPORT_FILE"), adif);

    TChildMainRun importer;
    QString error;
    ASSERT_TRUE(importer.Start("AdifImportUntilKilled", folder.path(), settings, &error)) << error.toStdString();
    QString log;
    if (IsSqlite()) {
        const std::optional<QString> file = importer.WaitFor(S("LOG"), cWait);
        ASSERT_TRUE(file) << importer.Output().toStdString();
        log = *file;
    }
    // Halfway: records are going in, the indexes are away.
    ASSERT_TRUE(importer.WaitFor(S("COUNT"), cWait, [](const QString &n) { return n.toInt() >= 100; }))
        << importer.Output().toStdString();
    importer.Kill();
    ASSERT_FALSE(importer.WaitFor(S("DONE"), 0)) << "the import ended before the kill";

    if (IsSqlite()) {
        // Nothing of the import is in the file, and every index still is.
        EXPECT_EQ(SqliteQuery(log, "SELECT count(*) FROM havrik_main"), 0);
        EXPECT_EQ(SqliteQuery(log, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'havrik_main'"),
                  QsoTableIndexesOf(GetParam()));
    }

    if (!IsSqlite()) {
        // The server committed the drop: the next open has to build them.
        const QStringList left = TMariaDbServer::Shared().QueryColumn(
            S("SELECT count(DISTINCT index_name) FROM information_schema.statistics WHERE table_schema = '")
            + LogDatabaseName(1) + S("' AND table_name = 'havrik_main' AND index_name <> 'PRIMARY'"));
        EXPECT_LT(left.value(0).toInt(), QsoTableIndexesOf(GetParam()));
    }

    TImportModules next;
    if (IsSqlite()) {
        // The same log file in a configuration folder of its own.
        const QString logs = next.ConfigDir() + S("logs/");
        ASSERT_TRUE(QDir().mkpath(logs));
        for (const char *suffix : {"", "-wal"}) {
            const QString from = log + QLatin1String(suffix);
            if (QFile::exists(from)) {
                ASSERT_TRUE(QFile::copy(from, logs + QFileInfo(from).fileName()));
            }
        }
    }
    bool opened = false;
    if (IsSqlite()) {
        opened = next.Open(GetParam());
    } else {
        const TMariaDbServer &srv = TMariaDbServer::Shared();
        opened = next.Open(GetParam(), srv.Host(), QString::number(srv.Port()), srv.User(), srv.Password());
    }
    ASSERT_TRUE(opened);
    EXPECT_EQ(next.QsoTableIndexes(), QsoTableIndexesOf(GetParam()));
    next.Close();
}

HAVRIK_DATA_MODULE_ENGINES(AdifImportKillTest);

} // namespace
