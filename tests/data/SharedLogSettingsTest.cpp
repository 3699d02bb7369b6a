// Two stations on one log, each with its own configuration folder and data
// module: every station's write-back of the log's settings carries only the
// keys it changed, so the other's changes stay.
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/InternalConnection.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlSchema.h"
#include "platform/ini/IniFile.h"
#include "tests/data/TestQueries.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/TempConfigDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages for Qt texts (found by argument lookup).
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// The program has one settings store and one data module global: a station
// gets them back, with its configuration folder, before it does anything.
struct TStation
{
    TTempConfigDir Config;
    std::unique_ptr<TdmData> Dm;
    TMyIni *Ini = nullptr;
};

class SharedLogSettingsTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() == cBackendMySql) {
            HAVRIK_REQUIRE_MARIADB();
            ASSERT_TRUE(TMariaDbServer::Shared().ResetDatabases());
        }
    }
    void TearDown() override
    {
        for (TStation *st : {B.get(), A.get()}) {
            if (!st || !st->Dm)
                continue;
            Use(*st);
            QuietStdout([&] { st->Dm.reset(); });
            ConfigIni = nullptr;
        }
        B.reset();
        A.reset();
    }
    void Use(TStation &st)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(st.Config.Root() + S("/config")));
        ConfigIni = st.Ini;
        dmData = st.Dm.get();
    }
    // A station opens the log: the first one makes it, the second one is
    // pointed at it.
    void Start(TStation &st)
    {
        ConfigIni = nullptr; // the other station's store is not this one's to free
        const bool mysql = GetParam() == cBackendMySql;
        QStringList arguments{S("havrik")};
        if (mysql)
            WriteBackendLogin(st.Config.ConfigDir(), cBackendMySql);
        else if (A && A->Dm && &st != A.get())
            arguments << S("--sqlite=") + A->Dm->SqliteFile;
        else
            WriteBackendLogin(st.Config.ConfigDir(), cBackendSqlite);
        QuietStdout([&] {
            st.Dm = std::make_unique<TdmData>(arguments);
            if (mysql) {
                const TMariaDbServer &srv = TMariaDbServer::Shared();
                const QString port = QString::number(srv.Port());
                ASSERT_TRUE(st.Dm->ConnectToMySQL(srv.Host(), port, srv.User(), srv.Password()));
                SetConnectionInfo(srv.Host(), port, srv.User(), srv.Password(), QString());
            }
            st.Dm->PrepareCommonDatabase();
            st.Dm->OpenLog(mysql ? 1 : st.Dm->GetCurrentLogNr());
        });
        st.Ini = ConfigIni;
    }
    QString Stored()
    {
        TSQLConnection *c = A->Dm->MainCon;
        return QueryValue(c, dmSqlSchema->ReadConfigSql(A->Dm->LogDatabase));
    }
    QString StoredValue(const char *section, const char *key)
    {
        const QString file = A->Config.Root() + S("/stored.cfg");
        WriteSettingsFile(file, Stored().toUtf8());
        return TIniFile(file).ReadString(S(section), S(key), S("(none)"));
    }

    TdmSqlSchema Schema;
    TdmSqlRef Ref;
    std::unique_ptr<TStation> A, B;
};

TEST_P(SharedLogSettingsTest, EachWriteBackKeepsWhatTheOtherStationChanged)
{
    A = std::make_unique<TStation>();
    ASSERT_NO_FATAL_FAILURE(Start(*A));
    ASSERT_FALSE(A->Dm->SqliteFile.isEmpty() && GetParam() == cBackendSqlite);
    // A text laid out by hand, as the log holds it before both stations start.
    const QString seed = S("; the club's settings\n[Station]\nCall=OK1KHL\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\n");
    QuietStdout([&] {
        A->Dm->StoreConfigText(A->Dm->LogDatabase, seed);
        A->Dm->OpenLog(A->Dm->GetCurrentLogNr());
    });
    A->Ini = ConfigIni;
    B = std::make_unique<TStation>();
    ASSERT_NO_FATAL_FAILURE(Start(*B));

    Use(*A);
    ConfigIni->WriteString(S("Station"), S("Call"), S("OK1KHL/P"));
    ConfigIni->WriteString(S("Band"), S("OnlyA"), S("1"));
    ConfigIni->DeleteKey(S("Old"), S("Drop"));
    Use(*B);
    ConfigIni->WriteString(S("Station"), S("Call"), S("OK1KHL/M"));
    ConfigIni->WriteString(S("Band"), S("OnlyB"), S("2"));

    Use(*A);
    QuietStdout([&] { A->Dm->SaveConfigToDatabase(); });
    Use(*B);
    QuietStdout([&] { B->Dm->SaveConfigToDatabase(); });
    EXPECT_EQ(StoredValue("Station", "Call"), S("OK1KHL/M")) << "the later writer's value";
    EXPECT_EQ(StoredValue("Band", "OnlyA"), S("1"));
    EXPECT_EQ(StoredValue("Band", "OnlyB"), S("2"));
    EXPECT_EQ(StoredValue("Old", "Drop"), S("(none)"));
    EXPECT_EQ(StoredValue("Old", "Keep"), S("2"));
    // The stored form stays: the comment, the order, the blank line.
    EXPECT_TRUE(Stored().startsWith(S("; the club's settings\n[Station]\nCall=OK1KHL/M\nLOC=JO70\n\n[Old]\nKeep=2\n")))
        << Stored().toStdString();

    // A's closing write carries only what A changed since its last one: the
    // call B set stays.
    Use(*A);
    ConfigIni->WriteString(S("Band"), S("Late"), S("3"));
    QuietStdout([&] { A->Dm->CloseLogDatasets(); });
    EXPECT_EQ(StoredValue("Band", "Late"), S("3"));
    EXPECT_EQ(StoredValue("Station", "Call"), S("OK1KHL/M"));
    EXPECT_EQ(StoredValue("Band", "OnlyB"), S("2"));
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedLogSettingsTest, ::testing::Values(cBackendSqlite, cBackendMySql),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param == cBackendSqlite ? "Sqlite" : "MariaDb");
                         });

} // namespace
