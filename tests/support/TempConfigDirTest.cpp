/*
 * Checks that a TTempConfigDir redirects the three XDG variables and puts them back when it goes,
 * by nesting two of them over a prepared environment. The test compares the raw variables through
 * Env and the paths Qt derives from them through Location. Because it overwrites the variables of
 * the whole test process, the fixture saves the real values before the body runs and restores them
 * in TearDown.
 */
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Keeps an unset variable (nullopt) apart from one set to an empty string, which SetEnv needs to
// restore either exactly.
std::optional<std::string> Env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void SetEnv(const char *name, const std::optional<std::string> &value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// Puts the program's real environment back whatever the test did.
class TempConfigDirTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetEnv("XDG_CONFIG_HOME", config_);
        SetEnv("XDG_DATA_HOME", data_);
        SetEnv("XDG_CACHE_HOME", cache_);
    }

    // Member initializers run when the fixture is constructed, before the test body changes the
    // environment.
    std::optional<std::string> config_ = Env("XDG_CONFIG_HOME");
    std::optional<std::string> data_ = Env("XDG_DATA_HOME");
    std::optional<std::string> cache_ = Env("XDG_CACHE_HOME");
};

QString Location(QStandardPaths::StandardLocation l)
{
    return QStandardPaths::writableLocation(l);
}

} // namespace

// A set value and an unset one both come back exactly, also when instances
// nest, and QStandardPaths follows each change.
TEST_F(TempConfigDirTest, RedirectsXdgFoldersAndRestoresThem)
{
    // The start state mixes set and unset variables, so both branches of the restore are
    // exercised.
    setenv("XDG_CONFIG_HOME", "/nonexistent/before-config", 1);
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_CACHE_HOME", "/nonexistent/before-cache", 1);
    QString outerRoot;
    {
        TTempConfigDir outer;
        // Copied out because outer is gone by the time the last check needs its path.
        outerRoot = outer.Root();
        const QString config = QDir(outer.Root()).filePath("config");
        EXPECT_EQ(Location(QStandardPaths::GenericConfigLocation), config);
        EXPECT_TRUE(Location(QStandardPaths::GenericDataLocation).startsWith(outer.Root() + "/"));
        EXPECT_TRUE(Location(QStandardPaths::GenericCacheLocation).startsWith(outer.Root() + "/"));
        EXPECT_EQ(outer.ConfigDir(), config + "/havrik/");
        // Has to come before MakeConfigDir, which creates this folder.
        EXPECT_FALSE(QFileInfo::exists(outer.ConfigDir())) << "a first start must see no folder";
        EXPECT_EQ(outer.MakeConfigDir(), outer.ConfigDir());
        EXPECT_TRUE(QFileInfo(outer.ConfigDir()).isDir());
        {
            TTempConfigDir inner;
            EXPECT_NE(inner.Root(), outer.Root());
            EXPECT_EQ(Location(QStandardPaths::GenericConfigLocation), QDir(inner.Root()).filePath("config"));
        }
        // inner saved the values outer had set, so its end leads back to outer's folder and not to
        // the start state.
        EXPECT_EQ(Location(QStandardPaths::GenericConfigLocation), config);
        // This variable was unset before outer, so an inner that merely unset it would be caught
        // here.
        EXPECT_EQ(Env("XDG_DATA_HOME"), QDir(outer.Root()).filePath("data").toStdString());
    }
    EXPECT_EQ(Env("XDG_CONFIG_HOME"), "/nonexistent/before-config");
    EXPECT_EQ(Env("XDG_DATA_HOME"), std::nullopt);
    EXPECT_EQ(Env("XDG_CACHE_HOME"), "/nonexistent/before-cache");
    EXPECT_EQ(Location(QStandardPaths::GenericConfigLocation), "/nonexistent/before-config");
    EXPECT_FALSE(QFileInfo::exists(outerRoot)) << "the temporary folder is removed";
}
