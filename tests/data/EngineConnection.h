#pragma once
// A connected test database on either engine: an SQLite file in a temporary
// folder, or a fresh database on the private MariaDB server.
#include "data/DatabaseBackend.h"
#include "platform/db/MySQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/db/SQLite3Connection.h"
#include "tests/data/TestQueries.h"
#include "tests/support/MariaDbServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class TEngineTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        DatabaseBackend = GetParam();
        if (GetParam() == cBackendMySql) {
            HAVRIK_REQUIRE_MARIADB();
            const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
            DbName = QStringLiteral("t_%1_%2").arg(QString::fromLatin1(info->test_suite_name()).section('/', -1),
                                                   QString::fromLatin1(info->name()).section('/', 0, 0)).toLower();
            QString err;
            ASSERT_TRUE(TMariaDbServer::Shared().Exec(
                QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_bin")
                    .arg(DbName), &err)) << err.toStdString();
        }
        Con = NewConnection();
        Con->Open();
        if (GetParam() == cBackendMySql)
            Con->ExecuteDirect(QStringLiteral("SET SESSION sql_mode=(SELECT CONCAT(REPLACE(@@sql_mode,'ONLY_FULL_GROUP_BY',''),',NO_BACKSLASH_ESCAPES'))"));
    }

    std::unique_ptr<TSQLConnection> NewConnection()
    {
        if (GetParam() == cBackendSqlite) {
            auto c = std::make_unique<TSQLite3Connection>();
            c->SetDatabaseName(Dir.filePath(QStringLiteral("test.havrik")));
            return c;
        }
        const TMariaDbServer &srv = TMariaDbServer::Shared();
        auto c = std::make_unique<TMySQLConnection>();
        c->SetHostName(srv.Host());
        c->SetUserName(srv.User());
        c->SetPassword(srv.Password());
        c->SetDatabaseName(DbName);
        c->SetParams({QStringLiteral("Port=%1").arg(srv.Port())});
        return c;
    }

    bool IsSqlite() const { return GetParam() == cBackendSqlite; }

    // The first value of a query, read in a transaction of its own.
    QString Scalar(const QString &sql) { return QueryValue(Con.get(), sql); }
    // A statement committed in a transaction of its own.
    void Run(const QString &sql) { ExecStatements(Con.get(), {sql}); }
    // Every row of a query, fields joined by "|" (NULL as "~").
    QStringList Rows(const QString &sql) { return QueryRows(Con.get(), sql); }

    QTemporaryDir Dir;
    QString DbName;
    std::unique_ptr<TSQLConnection> Con;
};

inline std::string EngineParamName(const ::testing::TestParamInfo<int> &info)
{
    return info.param == cBackendSqlite ? "Sqlite" : "MariaDb";
}

#define HAVRIK_BOTH_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(cBackendSqlite, cBackendMySql), EngineParamName)
