/*
 * Exercises TIniFile against real files: a test puts bytes into a temporary folder, lets an object
 * load and change them, and compares the bytes on disk or what a second object reads. With caching
 * off, a change is written at once; with it on, it waits in memory for UpdateFile, for switching
 * caching off, or for the destructor, and many checks depend on that order. Later tests block the
 * path or fill the disk to see what becomes of the old file and the pending change. The merge test
 * at the end works on texts alone.
 */
#include "platform/ini/IniFile.h"

#include "tests/support/SmallFileSystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <limits>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <ostream>

// Readable failure messages for Qt texts (found by argument lookup).
inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}
// Qt's types live in the global namespace, which is where argument lookup searches. Moved into the
// unnamed namespace below, these functions would not be found.
inline void PrintTo(const QByteArray &B, std::ostream *Os)
{
    *Os << '"' << B.toStdString() << '"';
}
inline void PrintTo(const QStringList &L, std::ostream *Os)
{
    *Os << '{' << L.join("|").toStdString() << '}';
}

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    QString PathOf(const QString &Name) const { return Dir.filePath(Name); }

    void Put(const QString &Name, const QByteArray &Bytes) const
    {
        QFile F(PathOf(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }

    // The file's bytes, or nullopt when it does not exist.
    std::optional<QByteArray> Get(const QString &Name) const
    {
        QFile F(PathOf(Name));
        if (!F.open(QIODevice::ReadOnly))
            return std::nullopt;
        return F.readAll();
    }

    QTemporaryDir Dir;
    const QString File = QStringLiteral("s.cfg");
};

TEST_F(IniFileTest, AbsentFileIsEmptyAndReadsNeverCreateIt)
{
    {
        TIniFile Ini(PathOf(File));
        EXPECT_TRUE(Ini.ReadSections().isEmpty());
        EXPECT_EQ(Ini.ReadString("A", "k", "def"), "def");
        EXPECT_FALSE(Ini.SectionExists("A"));
        // Changes that change nothing write nothing.
        EXPECT_FALSE(Ini.DeleteKey("A", "k"));
        EXPECT_FALSE(Ini.EraseSection("A"));
        EXPECT_EQ(Ini.GetText(), "");
    }
    // Checked after the block, so that the destructor's chance to write is included.
    EXPECT_FALSE(Get(File).has_value());
}

TEST_F(IniFileTest, ParsesLinesOfTheFileForm)
{
    struct Case
    {
        const char *Name;
        QByteArray Bytes;
        QString Section, Key;
        std::optional<QString> Expected; // nullopt: no such key
    };
    // Each row asks for one key in one section. The literal "\xC3\x9C" is split before "ber"
    // because b and e are hex digits and would be read as part of the escape.
    const Case Cases[] = {
        {"lf", "[A]\nk=v\n", "A", "k", "v"},
        {"crlf", "[A]\r\nk=v\r\nz=w\r\n", "A", "z", "w"},
        {"cr only", "[A]\rk=v\rz=w", "A", "z", "w"},
        {"mixed, no final newline", "[A]\r\nx=1\ny=2\r\nk=v", "A", "k", "v"},
        {"blanks around = and ends", "[ A ]\n\t k \t=  v w  \t\n", "A", "k", "v w"},
        {"= inside value", "[A]\nk=a=b=c\n", "A", "k", "a=b=c"},
        {"empty value", "[A]\nk=\n", "A", "k", ""},
        {"inner quotes kept", "[A]\nk=\"x\" ;y\n", "A", "k", "\"x\" ;y"},
        {"BOM skipped", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
        {"UTF-8 value", "[A]\nk=\xC3\x84rger \xD0\x94\xD0\xA5\n", "A", "k", QString::fromUtf8("Ärger ДХ")},
        {"non-ASCII names fold", "[\xC3\x9C" "ber]\nSch\xC3\xB6n=1\n", QString::fromUtf8("ÜBER"), QString::fromUtf8("SCHÖN"), "1"},
        {"semicolon comment", "[A]\n;k=v\n", "A", "k", std::nullopt},
        {"hash comment", "[A]\n  #k=v\n", "A", "k", std::nullopt},
        {"no = is not a key", "[A]\nk\n", "A", "k", std::nullopt},
        {"empty key is not a key", "[A]\n =v\n", "A", "", std::nullopt},
        {"key before any header", "k=v\n[A]\n", "A", "k", std::nullopt},
        {"header continues a section", "[A]\nx=1\n[B]\ny=2\n[a]\nk=v\n", "A", "k", "v"},
        {"duplicate key: first wins", "[A]\nk=first\nK=second\n", "A", "k", "first"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        Put(File, C.Bytes);
        TIniFile Ini(PathOf(File));
        EXPECT_EQ(Ini.ValueExists(C.Section, C.Key), C.Expected.has_value());
        // The default "<absent>" tells a missing key from one whose value is empty.
        EXPECT_EQ(Ini.ReadString(C.Section, C.Key, "<absent>"), C.Expected.value_or("<absent>"));
    }
}

// Lookups ignore case, and a write through another spelling changes the value but not the name in
// the file: USERNAME sets UserName. A new key such as Port keeps the spelling it is written with.
TEST_F(IniFileTest, NamesMatchCaseInsensitivelyAndKeepFirstSpelling)
{
    Put(File, "[Callbook]\nUserName=a\n[DxCluster]\nhost=h\n[CallBook]\nPass=p\n");
    {
        TIniFile Ini(PathOf(File));
        EXPECT_EQ(Ini.ReadSections(), QStringList({"Callbook", "DxCluster"}));
        EXPECT_EQ(Ini.ReadSection("CALLBOOK"), QStringList({"UserName", "Pass"}));
        EXPECT_TRUE(Ini.SectionExists("dxcluster"));
        Ini.WriteString("callbook", "USERNAME", "b");
        Ini.WriteString("DXCLUSTER", "Port", "7300");
    }
    // The later header's lines join the first section when rewritten.
    EXPECT_EQ(Get(File), "[Callbook]\nUserName=b\nPass=p\n[DxCluster]\nhost=h\nPort=7300\n");
}

TEST_F(IniFileTest, RewriteKeepsCommentsAndBlankLinesInPlace)
{
    // The rewrite ends lines with LF and turns "k = 1" into k=1 although that key was not changed.
    // A line that is neither key nor header, such as "odd line", stays in the file but is left out
    // of ReadSectionRaw.
    Put(File, "; settings\r\n\r\n[A]\r\n# about k\r\nk = 1\r\nodd line\r\n\r\n[B]\r\nx=1\r\n");
    TIniFile Ini(PathOf(File));
    Ini.WriteString("A", "new", "n");   // after the last non-blank line of A
    Ini.WriteString("C", "c", "3");     // a new section, set off by a blank line
    Ini.WriteString("B", "y", "2");
    EXPECT_EQ(Get(File), "; settings\n\n[A]\n# about k\nk=1\nodd line\nnew=n\n\n[B]\nx=1\ny=2\n\n[C]\nc=3\n");
    EXPECT_EQ(Ini.ReadSectionRaw("A"), QStringList({"k=1", "new=n"}));
    EXPECT_EQ(Ini.GetText().toUtf8(), Get(File));
}

TEST_F(IniFileTest, ValueBlanksAndLineBreaksBehaveTheSameBeforeAndAfterReload)
{
    // A value is trimmed and each line break in it becomes one space, CR LF counting as one. Left
    // in, the breaks would turn "[Evil]" into a section on the next load, which the last check
    // rules out.
    const QString Written[] = {"  padded  ", "\tx y\t", "line1\nline2\r\n[Evil]\rk=v", "  "};
    const QString Expected[] = {"padded", "x y", "line1 line2 [Evil] k=v", ""};
    TIniFile Ini(PathOf(File));
    for (int I = 0; I < 4; ++I)
        Ini.WriteString("A", QString("k%1").arg(I), Written[I]);
    TIniFile Reloaded(PathOf(File));
    for (int I = 0; I < 4; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Ini.ReadString("A", QString("k%1").arg(I), "<absent>"), Expected[I]);
        EXPECT_EQ(Reloaded.ReadString("A", QString("k%1").arg(I), "<absent>"), Expected[I]);
    }
    EXPECT_EQ(Reloaded.ReadSections(), QStringList({"A"}));
}

TEST_F(IniFileTest, DuplicateKeysFirstWinsDeleteRemovesAll)
{
    Put(File, "[A]\nk=1\nother=o\nK=2\n");
    TIniFile Ini(PathOf(File));
    EXPECT_EQ(Ini.ReadSection("A"), QStringList({"k", "other"}));
    EXPECT_EQ(Ini.ReadSectionRaw("A"), QStringList({"k=1", "other=o", "K=2"}));
    // Writing changes the first of the duplicates, the one that reads see; K=2 stays behind it.
    // Deleting has to take both, or the 2 would come to light as the value of k.
    Ini.WriteString("A", "k", "3");
    EXPECT_EQ(Get(File), "[A]\nk=3\nother=o\nK=2\n");
    EXPECT_TRUE(Ini.DeleteKey("A", "K"));
    EXPECT_FALSE(Ini.ValueExists("A", "k"));
    EXPECT_EQ(Ini.ReadString("A", "other", ""), "o"); // index rebuilt after removal
    EXPECT_EQ(Get(File), "[A]\nother=o\n");
}

TEST_F(IniFileTest, TypedReadsFallBackToTheDefault)
{
    struct Case
    {
        const char *Stored;
        int Int;
        bool Bool;
        double Float;
    };
    // Defaults: 99, true (and false), -1.5.
    const Case Cases[] = {
        {"42", 42, false, 42},
        {"-2147483648", std::numeric_limits<int>::min(), false, -2147483648.0},
        {"2147483648", 99, false, 2147483648.0},
        {"+7", 7, false, 7},
        {"12abc", 99, true, -1.5},
        {"0x10", 99, false, -1.5},
        {"1.5", 99, true, 1.5},
        {"1,5", 99, true, -1.5},
        {"14.074e3", 99, true, 14074},
        {"10", 10, true, 10},
        {"true", 99, false, -1.5},
        {"yes", 99, false, -1.5},
        {"0", 0, false, 0},
        {"nan", 99, false, -1.5},
        {"inf", 99, false, -1.5},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Stored);
        TIniFile Ini(PathOf(File));
        Ini.SetCacheUpdates(true);
        Ini.WriteString("T", "v", C.Stored);
        // 2147483648 is one more than an int holds, so the read falls back to 99 rather than wrap
        // around or stop at the limit.
        EXPECT_EQ(Ini.ReadInteger("T", "v", 99), C.Int);
        // A stored text settles the result whatever the default is, hence one expected value for
        // both calls. In this table it is true exactly where the text begins with 1: "12abc" is
        // true, "42" and "true" are false.
        EXPECT_EQ(Ini.ReadBool("T", "v", true), C.Bool);
        EXPECT_EQ(Ini.ReadBool("T", "v", false), C.Bool);
        EXPECT_DOUBLE_EQ(Ini.ReadFloat("T", "v", -1.5), C.Float);
    }
    TIniFile Ini(PathOf(File));
    // A stored empty value counts as missing for the typed reads, although ReadString returns it
    // as an empty text.
    Ini.WriteString("T", "empty", "");
    for (const char *Key : {"empty", "absent"}) {
        SCOPED_TRACE(Key);
        EXPECT_TRUE(Ini.ReadBool("T", Key, true));
        EXPECT_FALSE(Ini.ReadBool("T", Key, false));
        EXPECT_EQ(Ini.ReadInteger("T", Key, 99), 99);
        EXPECT_EQ(Ini.ReadFloat("T", Key, -1.5), -1.5);
    }
}

TEST_F(IniFileTest, TypedWritesUseTheStoredFormsWhateverTheLocale)
{
    // The default locale belongs to the whole process, so it is put back at the end. German writes
    // a decimal comma, so 14.074 in the file shows that the locale was not used.
    const QLocale Saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        TIniFile Ini(PathOf(File));
        Ini.WriteBool("T", "yes", true);
        Ini.WriteBool("T", "no", false);
        Ini.WriteInteger("T", "min", std::numeric_limits<int>::min());
        Ini.WriteInteger("T", "big", 1234567);
        Ini.WriteFloat("T", "f", 14.074);
        Ini.WriteFloat("T", "tenth", 0.1);
        Ini.WriteFloat("T", "large", 1234567.25);
        EXPECT_DOUBLE_EQ(Ini.ReadFloat("T", "f", 0), 14.074);
    }
    EXPECT_EQ(Get(File), "[T]\nyes=1\nno=0\nmin=-2147483648\nbig=1234567\nf=14.074\ntenth=0.1\nlarge=1234567.25\n");
    TIniFile Reloaded(PathOf(File));
    for (double V : {1e-300, -0.0, 3.141592653589793, 1e21, 7.0}) {
        Reloaded.WriteFloat("R", "v", V);
        EXPECT_EQ(Reloaded.ReadFloat("R", "v", 0), V) << Reloaded.ReadString("R", "v", "").toStdString();
    }
    QLocale::setDefault(Saved);
}

TEST_F(IniFileTest, SectionOperations)
{
    Put(File, "[A]\na=1\nb=2\n\n[B]\nx=1\n\n[C]\n");
    TIniFile Ini(PathOf(File));
    EXPECT_TRUE(Ini.SectionExists("C")); // a header alone is a section
    EXPECT_TRUE(Ini.ReadSection("C").isEmpty());
    EXPECT_TRUE(Ini.ReadSection("none").isEmpty());
    // Erasing takes the blank line after the section along: with x=1 and the line below it gone,
    // one blank line remains between [A] and [C].
    EXPECT_TRUE(Ini.EraseSection("b"));
    EXPECT_FALSE(Ini.SectionExists("B"));
    EXPECT_EQ(Ini.ReadString("B", "x", "gone"), "gone");
    EXPECT_EQ(Ini.ReadSections(), QStringList({"A", "C"}));
    // Lookups after the erase go through the rebuilt index.
    Ini.WriteString("C", "c", "3");
    EXPECT_EQ(Ini.ReadString("C", "c", ""), "3");
    EXPECT_TRUE(Ini.DeleteKey("A", "a"));
    EXPECT_TRUE(Ini.DeleteKey("A", "B"));
    EXPECT_TRUE(Ini.SectionExists("A")); // emptied, not removed
    EXPECT_FALSE(Ini.DeleteKey("A", "a"));
    EXPECT_EQ(Get(File), "[A]\n\n[C]\nc=3\n");
}

TEST_F(IniFileTest, EveryChangeWritesAtOnceWhenCachingIsOff)
{
    TIniFile Ini(PathOf(File));
    EXPECT_FALSE(Ini.GetCacheUpdates());
    // A new object is loaded from the file for each call, so this reads the disk and not what Ini
    // holds.
    const auto OnDisk = [&] { return TIniFile(PathOf(File)).ReadString("A", "k", "<absent>"); };
    Ini.WriteString("A", "k", "1");
    EXPECT_EQ(OnDisk(), "1");
    Ini.WriteInteger("A", "k", 2);
    EXPECT_EQ(OnDisk(), "2");
    Ini.DeleteKey("A", "k");
    EXPECT_EQ(OnDisk(), "<absent>");
    Ini.WriteString("A", "k", "3");
    Ini.EraseSection("A");
    // Erasing the last section leaves an empty file, not a missing one, for which Get would give
    // nullopt.
    EXPECT_EQ(Get(File), "");
}

TEST_F(IniFileTest, CachedChangesReachTheDiskOnlyWhenSaved)
{
    Put(File, "[A]\nk=0\n");
    // Each call turns caching on again, because one of the steps below turns it off. The key extra
    // is added and removed, so it must not show up in a saved file.
    const auto Write = [](TIniFile &Ini, const char *V) {
        Ini.SetCacheUpdates(true);
        Ini.WriteString("A", "k", V);
        Ini.WriteString("A", "extra", V);
        Ini.DeleteKey("A", "extra");
        EXPECT_EQ(Ini.ReadString("A", "k", ""), V); // reads see the change
    };
    const QByteArray Before = "[A]\nk=0\n";
    {
        TIniFile Ini(PathOf(File));
        Write(Ini, "1");
        EXPECT_EQ(Get(File), Before);
        Ini.UpdateFile();
        EXPECT_EQ(Get(File), "[A]\nk=1\n");
        EXPECT_TRUE(Ini.GetCacheUpdates());

        Write(Ini, "2");
        EXPECT_EQ(Get(File), "[A]\nk=1\n");
        Ini.SetCacheUpdates(false);
        EXPECT_EQ(Get(File), "[A]\nk=2\n");

        Write(Ini, "3");
        EXPECT_EQ(Get(File), "[A]\nk=2\n");
    }
    EXPECT_EQ(Get(File), "[A]\nk=3\n"); // the destructor saved it

    // A clean image leaves the file alone, even if someone else changed it.
    {
        TIniFile Ini(PathOf(File));
        Ini.SetCacheUpdates(true);
        // Writing the value that is already stored does not mark the image as changed, so nothing
        // is pending when caching goes off, and the foreign text stays.
        Ini.WriteString("A", "k", "3");
        Put(File, "changed elsewhere");
        Ini.SetCacheUpdates(false);
    }
    EXPECT_EQ(Get(File), "changed elsewhere");
}

TEST_F(IniFileTest, TextMovesInAndOutWhole)
{
    TIniFile Ini(PathOf(File));
    Ini.SetCacheUpdates(true);
    // The text gets LF line ends and a final newline. The second header [log] is merged into
    // [Log], so id follows the comment line.
    Ini.SetText("[Log]\r\nname=x\r\n;c\r\n[log]\r\nid=1");
    EXPECT_EQ(Ini.GetText(), "[Log]\nname=x\n;c\nid=1\n");
    EXPECT_EQ(Ini.ReadInteger("LOG", "ID", 0), 1);
    EXPECT_FALSE(Get(File).has_value());
    Ini.SetCacheUpdates(false);
    EXPECT_EQ(Get(File), "[Log]\nname=x\n;c\nid=1\n");

    Ini.SetText("");
    EXPECT_TRUE(Ini.ReadSections().isEmpty());
    EXPECT_EQ(Get(File), ""); // caching off: written at once
}

TEST_F(IniFileTest, MissingFoldersAreCreatedAndNoTemporaryFileIsLeft)
{
    const QString Path = PathOf("a/b/s.cfg");
    {
        TIniFile Ini(Path);
        for (int I = 0; I < 5; ++I)
            Ini.WriteInteger("A", "k", I);
    }
    EXPECT_EQ(TIniFile(Path).ReadInteger("A", "k", -1), 4);
    // Hidden files are listed too, so that a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(PathOf("a/b")).entryList(QDir::Files | QDir::Hidden), QStringList({"s.cfg"}));
}

TEST_F(IniFileTest, FailedWriteRaisesNamingTheFileAndKeepsTheChangePending)
{
    Put("blocker", "a file where a folder should be");
    const QString Path = PathOf("blocker/sub/s.cfg");
    // A file in place of a folder makes creating the path impossible. Constructing still succeeds,
    // because the settings file is simply absent; the failure shows at the first write.
    TIniFile Ini(Path);
    try {
        Ini.WriteString("A", "k", "v");
        FAIL() << "no exception";
    } catch (const EIniFileError &E) {
        EXPECT_TRUE(E.Message().contains(QDir::toNativeSeparators(Path))) << E.what();
    }
    // The value stays in memory after the failed write, which is why k is still there to be saved
    // at the end together with k2.
    EXPECT_EQ(Ini.ReadString("A", "k", ""), "v");

    Ini.SetCacheUpdates(true);
    Ini.WriteString("A", "k2", "w");
    EXPECT_THROW(Ini.UpdateFile(), EHavrikError);
    EXPECT_THROW(Ini.SetCacheUpdates(false), EIniFileError);

    // Once the obstacle is gone the pending changes are written.
    ASSERT_TRUE(QFile::remove(PathOf("blocker")));
    Ini.UpdateFile();
    EXPECT_EQ(TIniFile(Path).ReadSectionRaw("A"), QStringList({"k=v", "k2=w"}));
}

TEST_F(IniFileTest, TargetThatCannotBeReplacedOrRead)
{
    // A folder under the file's name can be neither read nor replaced as a file. Unlike an absent
    // file, it makes the constructor throw.
    ASSERT_TRUE(QDir(Dir.path()).mkdir("folder.cfg"));
    const QString Path = PathOf("folder.cfg");
    EXPECT_THROW(TIniFile{Path}, EIniFileError);

    // A destructor that cannot save does not throw.
    Put(File, "[A]\nk=1\n");
    // The file is swapped for a folder while a change is pending, so the save in the destructor
    // must fail. An exception leaving the destructor would end the program, so the error has to
    // stay inside.
    EXPECT_NO_THROW({
        auto Ini = std::make_unique<TIniFile>(PathOf(File));
        Ini->SetCacheUpdates(true);
        Ini->WriteString("A", "k", "2");
        ASSERT_TRUE(QFile::remove(PathOf(File)));
        ASSERT_TRUE(QDir(Dir.path()).mkdir(File));
        Ini.reset();
    });
}

// A file is replaced by writing it aside and renaming it: on a full disk the
// old file stays whole, no half-written one is left beside it, and the
// change waits in memory until there is room again.
TEST_F(IniFileTest, FullDiskKeepsTheOldFileWholeAndTheChangePending)
{
    TSmallFileSystem Fs(PathOf("small"), 256 * 1024);
    HAVRIK_REQUIRE_MOUNTED(Fs);
    const QString Path = PathOf("small/s.cfg");
    TIniFile Ini(Path);
    // The file comes to 9494 bytes: 200 lines of 45 bytes plus 490 digits of the key numbers, and
    // 4 for the header. That is well above the 4096 asked for below.
    for (int K = 0; K < 200; ++K)
        Ini.WriteString("A", QString("key%1").arg(K), QString(40, u'v'));
    const std::optional<QByteArray> Before = Get("small/s.cfg");
    ASSERT_TRUE(Before && Before->size() > 4096);

    Fs.Fill();
    ASSERT_EQ(Fs.FreeBytes(), 0);
    // Both changes fail to reach the disk but take effect in memory, so a single UpdateFile later
    // writes them together.
    EXPECT_THROW(Ini.WriteString("A", "new", "1"), EIniFileError);
    EXPECT_THROW(Ini.DeleteKey("A", "key0"), EIniFileError);
    EXPECT_EQ(Get("small/s.cfg"), Before);
    EXPECT_EQ(QDir(PathOf("small")).entryList(QDir::Files | QDir::Hidden), QStringList({".filler", "s.cfg"}));
    EXPECT_TRUE(Ini.Modified());

    Fs.Free();
    Ini.UpdateFile();
    EXPECT_FALSE(Ini.Modified());
    TIniFile Reread(Path);
    EXPECT_EQ(Reread.ReadString("A", "new", ""), "1");
    EXPECT_FALSE(Reread.ValueExists("A", "key0"));
    EXPECT_EQ(Reread.ReadSection("A").size(), 200);
}

// Replacing a file keeps its mode: a settings file kept private stays so,
// and a shared one is not narrowed either.
TEST_F(IniFileTest, ReplacedFileKeepsItsMode)
{
    for (const mode_t Mode : {mode_t(0600), mode_t(0644)}) {
        Put(File, "[A]\nk=1\n");
        ASSERT_EQ(::chmod(QFile::encodeName(PathOf(File)).constData(), Mode), 0);
        // The temporary object has caching off and writes at once. A new file renamed over the old
        // one would bring its own mode, so the old mode has to be carried over.
        TIniFile(PathOf(File)).WriteString("A", "k", "2");
        struct stat St {};
        ASSERT_EQ(::stat(QFile::encodeName(PathOf(File)).constData(), &St), 0);
        EXPECT_EQ(St.st_mode & 0777, Mode);
        EXPECT_EQ(Get(File), "[A]\nk=2\n");
    }
}

TEST_F(IniFileTest, ThousandsOfKeysStayConsistent)
{
    // Values are S * 1000 + K, so key 3 of section 7 is 7003 and no two keys share one. A lookup
    // that lands in the wrong place therefore shows.
    QByteArray Bytes;
    for (int S = 0; S < 20; ++S) {
        Bytes += "[Section" + QByteArray::number(S) + "]\n";
        for (int K = 0; K < 250; ++K)
            Bytes += "Key" + QByteArray::number(K) + "=" + QByteArray::number(S * 1000 + K) + "\n";
        Bytes += "\n";
    }
    Put(File, Bytes);
    TIniFile Ini(PathOf(File));
    Ini.SetCacheUpdates(true);
    // After both changes key1 to key249 of section 7 stand one line higher than in the file that
    // was loaded, and lookups must follow them.
    Ini.WriteInteger("section7", "NEWKEY", -1);
    Ini.DeleteKey("Section7", "key0");
    // Mismatches are counted, so that a broken index gives one failure instead of thousands.
    // Section 7 starts at key 1 because key0 is gone.
    int Wrong = 0;
    for (int S = 0; S < 20; ++S)
        for (int K = S == 7 ? 1 : 0; K < 250; ++K)
            Wrong += Ini.ReadInteger(QString("SECTION%1").arg(S), QString("key%1").arg(K), -2) != S * 1000 + K;
    EXPECT_EQ(Wrong, 0);
    EXPECT_EQ(Ini.ReadInteger("Section7", "newkey", 0), -1);
    EXPECT_EQ(Ini.ReadSection("Section7").size(), 250);
}

} // namespace

// Merging one writer's changes into a text another writer has changed since:
// only what changed from the base moves, the other's lines stay where they are.
TEST(IniFileMerge, AppliesOnlyTheChangesFromTheBase)
{
    const QString Base = "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\n";
    // Mine and Theirs both started from Base. Where one key changed on both sides, Mine wins:
    // OK1BB over OK1CC. An erased section keeps its header if Theirs added a key to it. The blank
    // line above an erased section counts as part of the section before and stays.
    const struct
    {
        const char *Name;
        QString Mine, Theirs, Merged;
    } Cases[] = {
        {"nothing changed here leaves theirs as it is", Base,
         "; kept by hand\n[Station]\nLOC=JO71\nCall=OK1AA\nNew=x\n\n[Old]\nDrop=1\nKeep=2\n",
         "; kept by hand\n[Station]\nLOC=JO71\nCall=OK1AA\nNew=x\n\n[Old]\nDrop=1\nKeep=2\n"},
        {"different keys both stay, in theirs' order",
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO70\nQTH=Praha\n\n[Old]\nDrop=1\nKeep=2\n",
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO71\n\n[Old]\nDrop=1\nKeep=2\n",
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO71\nQTH=Praha\n\n[Old]\nDrop=1\nKeep=2\n"},
        {"a key both changed gets this write's value",
         "; kept by hand\n[Station]\nCall=OK1BB\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\n",
         "; kept by hand\n[Station]\nCall=OK1CC\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\n",
         "; kept by hand\n[Station]\nCall=OK1BB\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\n"},
        {"a deleted key goes, also when theirs changed it, with every duplicate",
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO70\n\n[Old]\nKeep=2\n",
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO70\n\n[Old]\nDrop=5\nKeep=2\nDROP=6\n",
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO70\n\n[Old]\nKeep=2\n"},
        {"an erased section goes, but not the keys theirs added to it",
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO70\n",
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\nAdded=3\n",
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO70\n\n[Old]\nAdded=3\n"},
        {"an erased section that theirs left alone goes whole",
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO70\n", Base,
         "; kept by hand\n[Station]\nCall=OK1AA\nLOC=JO70\n\n"},
        {"a new section is added; a key only theirs deleted stays deleted",
         Base + "\n[Rig]\nPort=/dev/ttyUSB0\n",
         "; kept by hand\n[Station]\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\n",
         "; kept by hand\n[Station]\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\n\n[Rig]\nPort=/dev/ttyUSB0\n"},
        {"names match without regard to case", "; kept by hand\n[station]\ncall=OK1BB\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\n",
         Base, "; kept by hand\n[Station]\nCall=OK1BB\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\n"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(TIniFile::MergeChanges(Base, C.Mine, C.Theirs), C.Merged);
    }
    // A log without settings yet takes all of them.
    EXPECT_EQ(TIniFile::MergeChanges(QString(), Base, QString()),
              "[Station]\nCall=OK1AA\nLOC=JO70\n\n[Old]\nDrop=1\nKeep=2\n");
}
