/*
 * Checks the MariaDB test server through real client connections: the test user's login, the reset
 * of databases, and a stop and restart. The first two tests use the process-wide server, which has
 * to be ready before Shared() may be called. The last one starts an instance of its own, so
 * stopping it leaves the shared server up.
 */
#include "tests/support/MariaDbServer.h"

#include <gtest/gtest.h>

#include <mysql.h>

#include <memory>

namespace {

struct TMysqlCloser
{
    void operator()(MYSQL *m) const { mysql_close(m); }
};
using TMysqlPtr = std::unique_ptr<MYSQL, TMysqlCloser>;

// A real client login over TCP, as the program makes it.
TMysqlPtr Login(const TMariaDbServer &db, const QString &password, std::string *error)
{
    TMysqlPtr m(mysql_init(nullptr));
    const unsigned int timeout = 5;
    mysql_options(m.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // The toUtf8() temporaries live until the whole condition is evaluated, so the pointers stay
    // valid during the call.
    if (!mysql_real_connect(m.get(), db.Host().toUtf8().constData(), db.User().toUtf8().constData(),
                            password.toUtf8().constData(), nullptr, db.Port(), nullptr, 0)) {
        *error = mysql_error(m.get());
        // Returning closes the handle, which owns the message; the copy in *error outlives it.
        return {};
    }
    return m;
}

// Gives the first column of the first row. NULL and an empty result both give "", while a failed
// query gives "error: ..." so that a failing comparison shows the reason.
std::string QueryValue(MYSQL *m, const char *sql)
{
    if (mysql_query(m, sql) != 0)
        return std::string("error: ") + mysql_error(m);
    MYSQL_RES *res = mysql_store_result(m);
    MYSQL_ROW row = res ? mysql_fetch_row(res) : nullptr;
    // Copied before the result is freed, because row points into it.
    std::string value = row && row[0] ? row[0] : "";
    if (res)
        mysql_free_result(res);
    return value;
}

} // namespace

TEST(MariaDbServer, TestUserLogsInOverTcpWithItsPassword)
{
    HAVRIK_REQUIRE_MARIADB();
    const TMariaDbServer &db = TMariaDbServer::Shared();
    EXPECT_NE(db.Port(), 3306) << "never the system server";
    EXPECT_FALSE(db.DataDir().startsWith("/var/lib/mysql"));

    std::string error;
    TMysqlPtr m = Login(db, db.Password(), &error);
    ASSERT_TRUE(m) << error;
    EXPECT_NE(QueryValue(m.get(), "SELECT VERSION()").find("MariaDB"), std::string::npos);
    EXPECT_EQ(QueryValue(m.get(), "SELECT CURRENT_USER()"), "havrik_test@127.0.0.1");
    EXPECT_EQ(QueryValue(m.get(), "SELECT @@character_set_server"), "utf8mb4");
    // Grant tables are in force: a wrong password is refused.
    EXPECT_FALSE(Login(db, "wrong", &error));
    // A server that cannot be reached gives a null login too; the text tells the two apart.
    EXPECT_NE(error.find("Access denied"), std::string::npos) << error;
}

TEST(MariaDbServer, SharedServerIsStartedOnceAndResetsDatabases)
{
    HAVRIK_REQUIRE_MARIADB();
    TMariaDbServer &db = TMariaDbServer::Shared();
    HAVRIK_REQUIRE_MARIADB();
    EXPECT_EQ(&TMariaDbServer::Shared(), &db);

    QString error;
    ASSERT_TRUE(db.Exec("CREATE DATABASE reset_me; CREATE TABLE reset_me.t (a INT)", &error))
        << error.toStdString();
    EXPECT_TRUE(db.QueryColumn("SHOW DATABASES").contains("reset_me"));
    ASSERT_TRUE(db.ResetDatabases(&error)) << error.toStdString();
    const QStringList left = db.QueryColumn("SHOW DATABASES", &error);
    EXPECT_FALSE(left.contains("reset_me"));
    EXPECT_TRUE(left.contains("mysql")) << "the server's own databases stay";
    EXPECT_FALSE(db.Exec("SELEC nonsense", &error));
    EXPECT_FALSE(error.isEmpty());
}

// Reconnection tests stop a server under a client and bring it back.
TEST(MariaDbServer, OwnServerStopsAndRestartsOnTheSamePortWithItsData)
{
    HAVRIK_REQUIRE_MARIADB(); // same installation check as for an own server
    TMariaDbServer db;
    HAVRIK_REQUIRE(db.Start());
    EXPECT_NE(db.Port(), TMariaDbServer::Shared().Port());
    QString error;
    ASSERT_TRUE(db.Exec("CREATE DATABASE kept", &error)) << error.toStdString();
    const uint16_t port = db.Port();

    db.Stop();
    EXPECT_FALSE(db.IsRunning());
    std::string loginError;
    EXPECT_FALSE(Login(db, db.Password(), &loginError));

    // Restart() launches on the kept port and data folder without creating the user again, so the
    // login below also shows that the grant tables survived.
    HAVRIK_REQUIRE(db.Restart());
    EXPECT_EQ(db.Port(), port);
    EXPECT_TRUE(Login(db, db.Password(), &loginError)) << loginError;
    EXPECT_TRUE(db.QueryColumn("SHOW DATABASES").contains("kept"));
}
