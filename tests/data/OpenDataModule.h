#pragma once
// The main data module with log 1 open on the parameter's engine (a fresh
// SQLite log, or log 1 on the private MariaDB server), the upload module,
// the statement modules and the utility module, in a temporary
// configuration folder.
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DatabaseBackend.h"
#include "data/InternalConnection.h"
#include "data/SqlCursor.h"
#include "data/UtilsHooks.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlQsl.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "data/dmSqlStat.h"
#include "data/dmSqlUserData.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "qsl/dmLogUpload.h"
#include "tests/data/TestQueries.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The program's data side on either engine, started and stopped by the
// test: fixtures that need more than "log 1 open" build on it.
class TDataModules
{
protected:
    // The login file for the engine, then the modules as the program makes them.
    void StartModules(int backend)
    {
        WriteBackendLogin(Config.ConfigDir(), backend);
        if (::testing::Test::HasFatalFailure())
            return;
        Quiet([&] {
            Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
            Upload = std::make_unique<TdmLogUpload>();
            dmLogUpload = Upload.get();
            Utils = std::make_unique<TdmUtils>();
            dmUtils = Utils.get();
            InstallDataHooks(dmUtils);
        });
    }
    void ConnectToSharedServer()
    {
        const TMariaDbServer &srv = TMariaDbServer::Shared();
        const QString port = QString::number(srv.Port());
        ASSERT_TRUE(Dm->ConnectToMySQL(srv.Host(), port, srv.User(), srv.Password()));
        SetConnectionInfo(srv.Host(), port, srv.User(), srv.Password(), QString());
    }
    // The common database made when missing, and log 1 open.
    void OpenFirstLog(int backend)
    {
        Quiet([&] {
            Dm->PrepareCommonDatabase();
            Dm->OpenLog(1);
        });
        if (backend == cBackendMySql)
            SetConnectionInfoLog(1);
    }
    void StopModules()
    {
        Quiet([&] {
            Utils.reset();
            dmUtils = nullptr;
            dmLogUpload = nullptr;
            Upload.reset();
            Dm.reset();
        });
    }
    static std::string Quiet(const std::function<void()> &work) { return QuietStdout(work); }

    void Exec(const QString &sql) { ExecStatements(Dm->MainCon, {sql}); }
    // Every row of a query on MainCon, fields joined by "|" (NULL as "~").
    QStringList Rows(const QString &sql) { return QueryRows(Dm->MainCon, sql); }

    void WriteHomeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(Dm->HomeDir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    TTempConfigDir Config;
    TdmSqlUserData UserData;
    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    TdmSqlStat Stat;
    TdmSqlQsl Qsl;
    TdmSqlQso Qso;
    TdmSqlImpExp ImpExp;
    std::unique_ptr<TdmData> Dm;
    std::unique_ptr<TdmLogUpload> Upload;
    std::unique_ptr<TdmUtils> Utils;

    // The DXCC module and the country-table import of a new log, as the
    // program has them (without the job window around the import).
    void StartDxccModule()
    {
        Quiet([&] { Dxcc = std::make_unique<TdmDXCC>(); });
        TdmData::LogOpenHooks.LoadDxccRefArray = [] { dmDXCC->LoadDXCCRefArray(); };
        TdmData::RunImportJob = [](int job, const QString &, const QString &dir, const QString &) {
            if (job == 1)
                ImportReferenceTables(dir);
        };
    }
    void StopDxccModule()
    {
        TdmData::RunImportJob = nullptr;
        TdmData::LogOpenHooks = TdmData::TLogOpenHooks();
        Quiet([&] { Dxcc.reset(); });
    }
    std::unique_ptr<TdmDXCC> Dxcc;
};

class TOpenDataModuleTest : public TDataModules, public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() == cBackendMySql) {
            HAVRIK_REQUIRE_MARIADB();
            ASSERT_TRUE(TMariaDbServer::Shared().ResetDatabases());
        }
        StartModules(GetParam());
        if (HasFatalFailure())
            return;
        BeforeOpenLog();
        if (GetParam() == cBackendMySql) {
            ConnectToSharedServer();
            if (HasFatalFailure())
                return;
        }
        OpenFirstLog(GetParam());
    }
    void TearDown() override { StopModules(); }

    // Hooks and modules a fixture wants in place while the log opens.
    virtual void BeforeOpenLog() {}

    bool IsSqlite() const { return GetParam() == cBackendSqlite; }
};

#define HAVRIK_DATA_MODULE_ENGINES(Suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(cBackendSqlite, cBackendMySql),                 \
                             [](const ::testing::TestParamInfo<int> &i) {                                      \
                                 return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");        \
                             })
