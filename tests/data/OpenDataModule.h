#pragma once
// The main data module with log 1 open on the parameter's engine (a fresh
// SQLite log, or log 1 on the private MariaDB server), the statement
// modules and the utility module, in a temporary configuration folder.
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DatabaseBackend.h"
#include "data/InternalConnection.h"
#include "data/SqlCursor.h"
#include "data/UtilsHooks.h"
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
#include "tests/support/MariaDbServer.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TOpenDataModuleTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() == cBackendMySql) {
            HAVRIK_REQUIRE_MARIADB();
            ASSERT_TRUE(TMariaDbServer::Shared().ResetDatabases());
        }
        QDir().mkpath(Config.ConfigDir());
        QFile login(Config.ConfigDir() + QStringLiteral("havrik_login.cfg"));
        ASSERT_TRUE(login.open(QIODevice::WriteOnly));
        login.write(GetParam() == cBackendSqlite ? "[Login]\nBackend=sqlite\n" : "[Login]\nBackend=mysql\n");
        login.close();
        Quiet([&] {
            Dm = std::make_unique<TdmData>(QStringList{QStringLiteral("havrik")});
            Upload = std::make_unique<TdmLogUpload>();
            dmLogUpload = Upload.get();
            Utils = std::make_unique<TdmUtils>();
            dmUtils = Utils.get();
            InstallDataHooks(dmUtils);
        });
        if (GetParam() == cBackendMySql) {
            const TMariaDbServer &srv = TMariaDbServer::Shared();
            const QString port = QString::number(srv.Port());
            ASSERT_TRUE(Dm->ConnectToMySQL(srv.Host(), port, srv.User(), srv.Password()));
            SetConnectionInfo(srv.Host(), port, srv.User(), srv.Password(), QString());
        }
        Quiet([&] {
            Dm->PrepareCommonDatabase();
            Dm->OpenLog(1);
        });
        if (GetParam() == cBackendMySql)
            SetConnectionInfoLog(1);
    }
    void TearDown() override
    {
        Quiet([&] {
            Utils.reset();
            dmUtils = nullptr;
            dmLogUpload = nullptr;
            Upload.reset();
            Dm.reset();
        });
    }
    static void Quiet(const std::function<void()> &work)
    {
        ::testing::internal::CaptureStdout();
        try {
            work();
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        ::testing::internal::GetCapturedStdout();
    }

    bool IsSqlite() const { return GetParam() == cBackendSqlite; }

    void Exec(const QString &sql)
    {
        TSQLTransaction t;
        t.SetDatabase(Dm->MainCon);
        TSQLQuery q;
        q.SetDatabase(Dm->MainCon);
        q.SetTransaction(&t);
        q.SetParseSQL(false);
        q.SetSQL(sql);
        q.ExecSQL();
        t.Commit();
    }

    // Every row of a query, fields joined by "|" (NULL as "~").
    QStringList Rows(const QString &sql)
    {
        TSQLTransaction t;
        t.SetDatabase(Dm->MainCon);
        TSQLQuery q;
        q.SetDatabase(Dm->MainCon);
        q.SetTransaction(&t);
        q.SetParseSQL(false);
        q.SetSQL(sql);
        q.Open();
        QStringList r;
        for (; !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << (q.Fields(i)->IsNull() ? QStringLiteral("~") : q.Fields(i)->AsString());
            r << row.join(QLatin1Char('|'));
        }
        q.Close();
        t.Rollback();
        return r;
    }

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
};

#define HAVRIK_DATA_MODULE_ENGINES(Suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(cBackendSqlite, cBackendMySql),                 \
                             [](const ::testing::TestParamInfo<int> &i) {                                      \
                                 return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");        \
                             })
