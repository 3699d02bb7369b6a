/*
 * Checks that text protected with a key from a folder comes back unchanged, and that it comes back
 * only with that key. Most tests build their own instances on folders below a temporary root,
 * while one uses the program-wide functions, whose chosen folder is shared state that the fixture
 * clears around each test. The first protection of a non-empty text creates the key file; reading
 * never does. A failed read gives an empty string and a false flag, whereas protecting with a
 * damaged key file throws.
 */
#include "platform/security/Protect.h"

#include "tests/support/TempConfigDir.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString Marker = QString::fromLatin1(ProtectMarker);


// Permission bits as "ls" shows them in octal.
int Mode(const QString &Name)
{
    // Qt may also report flags for the current user beside those for owner, group and others. The
    // mask drops them, so a test can compare the whole value for equality.
    return int(QFileInfo(Name).permissions()
               & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                  | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                  | QFile::ExeOther));
}
// These are Qt's own bit values, so they compare with Mode() but not with a literal such as 0600.
constexpr int Mode0600 = int(QFile::ReadOwner | QFile::WriteOwner);
constexpr int Mode0700 = int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

// The stored form with one byte of the decoded blob changed, or cut short.
QString Damaged(const QString &Stored, int Index, bool Cut = false)
{
    // Stored must begin with the marker, because its length is skipped unchecked.
    QByteArray blob = QByteArray::fromBase64(Stored.mid(Marker.size()).toLatin1());
    // A negative index counts from the end: in a 40-byte blob, -1 becomes 39, the last byte.
    if (Index < 0)
        Index += int(blob.size());
    // Cutting keeps the bytes before Index, so -1 drops just the last one. Otherwise one bit is
    // flipped, which is certain to change the byte. The result is encoded again, so the reader
    // meets valid Base64 and has to notice the damage in the blob itself.
    if (Cut)
        blob.truncate(Index);
    else
        blob[Index] = char(blob[Index] ^ 0x01);
    return Marker + QString::fromLatin1(blob.toBase64());
}

class ProtectTest : public ::testing::Test
{
protected:
    void SetUp() override { SetProtectKeyFolder(QString()); }
    void TearDown() override { SetProtectKeyFolder(QString()); }

    // Only joins the path; the folder is not created here, which lets tests check what a first use
    // creates.
    QString Folder(const char *Name) const { return QDir(Config.Root()).filePath(QLatin1String(Name)); }

    TTempConfigDir Config;
};

TEST_F(ProtectTest, RoundTripKeepsTextAndUsesMarkerPlusBase64)
{
    TProtect protect(Folder("keys"));
    const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
    // The text that already starts with the marker must be encrypted like the others. If it were
    // taken for a stored value and passed through, the stored form would contain the plain text.
    const QString cases[] = {
        QStringLiteral("!"), // shortest; like the others, never a base64 substring
        QStringLiteral("s3cret pass;'\"\\ with blanks "),
        QString::fromUtf8("Grüße \u00e9\u4e2d\U0001F4E1"), // 2-, 3- and 4-byte UTF-8
        Marker + QStringLiteral("looks protected"),
        QString(5000, QLatin1Char('x')),
    };
    for (const QString &plain : cases) {
        SCOPED_TRACE(plain.left(40).toStdString());
        const QString stored = protect.ProtectText(plain);
        // Fatal on failure, because the Base64 check below cuts off the marker by length.
        ASSERT_TRUE(stored.startsWith(Marker));
        EXPECT_TRUE(IsProtectedText(stored));
        EXPECT_TRUE(base64.match(stored.mid(Marker.size())).hasMatch()) << stored.toStdString();
        EXPECT_FALSE(stored.contains(plain));
        // The flag starts with the opposite of the expected value, so a call that leaves it
        // untouched fails the test.
        bool ok = false;
        EXPECT_EQ(protect.UnprotectText(stored, &ok), plain);
        EXPECT_TRUE(ok);
    }
}

TEST_F(ProtectTest, SameTextProtectsDifferentlyEachTime)
{
    TProtect protect(Folder("keys"));
    const QString a = protect.ProtectText(QStringLiteral("pw"));
    const QString b = protect.ProtectText(QStringLiteral("pw"));
    // Equal passwords must not be recognisable by equal stored values. Both still decrypt, so
    // whatever differs between them has to travel inside the stored text.
    EXPECT_NE(a, b);
    EXPECT_EQ(protect.UnprotectText(a), QStringLiteral("pw"));
    EXPECT_EQ(protect.UnprotectText(b), QStringLiteral("pw"));
}

TEST_F(ProtectTest, EmptyAndOlderPlainValuesPassThroughWithoutAKey)
{
    TProtect protect(Folder("keys"));
    EXPECT_EQ(protect.ProtectText(QString()), QString());
    const QString plains[] = {QString(), QStringLiteral("old plain pw"), QStringLiteral("hvkp1:lower case")};
    for (const QString &plain : plains) {
        bool ok = false;
        EXPECT_EQ(protect.UnprotectText(plain, &ok), plain);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(IsProtectedText(plain));
    }
    EXPECT_FALSE(QFileInfo::exists(protect.KeyFileName())) << "no key needed so far";
}

TEST_F(ProtectTest, DamagedOrForeignValuesFailCleanly)
{
    TProtect protect(Folder("keys"));
    const QString stored = protect.ProtectText(QStringLiteral("secret"));
    TProtect other(Folder("other"));
    // Gives the second folder a key of its own. Without it the last case would fail for a missing
    // key, which is tested separately below, and not for a wrong one.
    other.ProtectText(QStringLiteral("makes the other key"));

    // Index 0 hits the nonce, 12 the ciphertext and -1 the tag; a cut to 27 bytes leaves too
    // little for nonce and tag together. The appended "*" matters because Qt's default Base64
    // decoding skips illegal characters and would still yield the intact blob.
    struct TCase
    {
        const char *what;
        QString stored;
        TProtect *reader;
    } cases[] = {
        {"nonce changed", Damaged(stored, 0), &protect},
        {"ciphertext changed", Damaged(stored, 12), &protect},
        {"tag changed", Damaged(stored, -1), &protect},
        {"last byte cut off", Damaged(stored, -1, true), &protect},
        {"too short for nonce and tag", Damaged(stored, 27, true), &protect},
        {"marker only", Marker, &protect},
        {"not base64", stored + QStringLiteral("*"), &protect},
        {"non-Latin-1 text", Marker + QString::fromUtf8("\u00fc\u4e2d"), &protect},
        {"other user's key", stored, &other},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = true;
        // A non-empty start value proves that the empty string really came from the call.
        QString result = QStringLiteral("unset");
        EXPECT_NO_THROW(result = c.reader->UnprotectText(c.stored, &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(result, QString());
    }
    EXPECT_EQ(protect.UnprotectText(stored), QStringLiteral("secret")) << "the original still works";

    // Without a key file nothing decrypts, and reading makes no key.
    TProtect none(Folder("none"));
    bool ok = true;
    EXPECT_EQ(none.UnprotectText(stored, &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFileInfo::exists(none.KeyFileName()));
}

TEST_F(ProtectTest, KeyFileIsPrivateAndReusedAcrossRestarts)
{
    // The program-wide functions use $XDG_CONFIG_HOME/havrik/, made here.
    const QString keyFile = Config.ConfigDir() + QStringLiteral("havrik.key");
    // The folder must not exist yet, or the mode checked below could be that of an earlier
    // creation.
    ASSERT_FALSE(QFileInfo::exists(Config.ConfigDir()));
    const QString first = ProtectText(QStringLiteral("pw1"));
    ASSERT_TRUE(QFileInfo::exists(keyFile));
    EXPECT_EQ(Mode(keyFile), Mode0600);
    EXPECT_EQ(Mode(Config.ConfigDir()), Mode0700);
    const QByteArray key = ReadTestFile(keyFile);
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(QDir(Config.ConfigDir()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left";

    const QString second = ProtectText(QStringLiteral("pw2"));
    // Drops the key held in memory, so the next program-wide call has to read the file. The new
    // instance on the same folder shows that both ways of access share one key.
    ForgetProtectKey(); // as a restart does
    TProtect restarted(Config.ConfigDir());
    EXPECT_EQ(UnprotectText(first), QStringLiteral("pw1"));
    EXPECT_EQ(restarted.UnprotectText(second), QStringLiteral("pw2"));
    EXPECT_EQ(ReadTestFile(keyFile), key) << "the key is never replaced";

    // Another folder chosen explicitly gets its own key.
    SetProtectKeyFolder(Folder("explicit"));
    const QString third = ProtectText(QStringLiteral("pw3"));
    EXPECT_TRUE(QFileInfo::exists(Folder("explicit") + QStringLiteral("/havrik.key")));
    bool ok = true;
    // The first value belongs to the key in the config folder. Its failure shows that choosing a
    // folder also stops the use of the key loaded before.
    EXPECT_EQ(UnprotectText(first, &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(UnprotectText(third), QStringLiteral("pw3"));
}

TEST_F(ProtectTest, DamagedKeyFileRaisesOnProtectOnly)
{
    TProtect protect(Folder("keys"));
    const QString stored = protect.ProtectText(QStringLiteral("pw"));
    // One byte short of the 32 a key file holds. The key must then be forgotten, so that the file
    // is read again.
    WriteTestFile(protect.KeyFileName(), QByteArray(31, 'k'));
    protect.ForgetKey();
    // Raising is the rule here: silently making a new key would leave the values stored earlier
    // unreadable.
    EXPECT_THROW(protect.ProtectText(QStringLiteral("pw")), EProtectError);
    bool ok = true;
    EXPECT_EQ(protect.UnprotectText(stored, &ok), QString());
    EXPECT_FALSE(ok);
}

// Separate instances stand for separate processes racing to make the key:
// whoever loses must take the winner's key, so every value stays readable.
TEST_F(ProtectTest, RacingFirstUsesAgreeOnOneKey)
{
    const QString folder = Folder("race");
    constexpr int Threads = 8;
    // Each thread gets an instance with its own state, and all of them also use the shared one, so
    // the race is tested both between instances and within one.
    std::vector<std::unique_ptr<TProtect>> own;
    for (int i = 0; i < Threads; ++i)
        own.push_back(std::make_unique<TProtect>(folder));
    TProtect shared(folder);
    // Sized in advance so that threads write without a lock: thread 3 touches only elements 6 and
    // 7, and nothing reallocates.
    std::vector<QString> stored(2 * Threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            // Spins until all eight threads have arrived, so that their first uses of the key
            // overlap as much as possible.
            while (ready.load() < Threads) {
            }
            stored[2 * i] = own[i]->ProtectText(QStringLiteral("own %1").arg(i));
            stored[2 * i + 1] = shared.ProtectText(QStringLiteral("shared %1").arg(i));
        });
    }
    for (std::thread &t : threads)
        t.join();

    // A fresh instance knows only the key in the file, so a value encrypted with a losing key
    // would fail here.
    TProtect later(folder);
    for (int i = 0; i < Threads; ++i) {
        EXPECT_EQ(later.UnprotectText(stored[2 * i]), QStringLiteral("own %1").arg(i));
        EXPECT_EQ(later.UnprotectText(stored[2 * i + 1]), QStringLiteral("shared %1").arg(i));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left";
}

} // namespace
