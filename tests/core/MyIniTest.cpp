/*
 * Drives TMyIni, a settings store over a per-log file and a local file, and checks through
 * separate readers what reaches the disk. Each call goes to one of the two files by a loaded list
 * of section names, by built-in program and host keys, or by an explicit local flag. The list is
 * read through the global ConfigIni, so a test sets that pointer before it calls
 * LoadLocalSections. Later tests cover stored number forms, cached writes, concurrent threads and
 * a per-log file that cannot be written.
 */
#include "core/MyIni.h"

#include "core/ComputerBoundKeys.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A std::string compares directly with the literals in the checks, and GoogleTest prints it as
// text when one fails.
std::string S(const QString &Text)
{
    return Text.toStdString();
}

class MyIniTest : public ::testing::Test
{
protected:
    // Tests point ConfigIni at a store that dies with the test body; clearing the pointer keeps
    // the next test from reaching a dead object.
    void TearDown() override { ConfigIni = nullptr; }

    QString PathOf(const QString &Name) const { return Dir.filePath(Name); }
    bool Exists(const QString &Name) const { return QFileInfo::exists(PathOf(Name)); }

    std::unique_ptr<TMyIni> Open() const
    {
        return std::make_unique<TMyIni>(PathOf(Ini), PathOf(Local));
    }

    // The file's text, or nullopt when it does not exist.
    std::optional<std::string> Disk(const QString &Name) const
    {
        QFile F(PathOf(Name));
        if (!F.open(QIODevice::ReadOnly))
            return std::nullopt;
        return F.readAll().toStdString();
    }

    // A value as a fresh reader of the file on disk sees it.
    std::string OnDisk(const QString &Name, const QString &Section, const QString &Key) const
    {
        // The reader is built anew for each call, so it sees only what has reached the disk, not
        // what a store still holds in memory. The marker default tells a missing key from an empty
        // one.
        return S(TIniFile(PathOf(Name)).ReadString(Section, Key, QStringLiteral("<absent>")));
    }

    void Put(const QString &Name, const QByteArray &Bytes) const
    {
        QFile F(PathOf(Name));
        // WriteOnly replaces any earlier text, and closing at the end of the scope flushes it.
        // Call this before opening the store that has to read the text. A failed ASSERT leaves
        // only this helper, not the calling test.
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }

    // GoogleTest builds a new fixture for each test, so each one starts with an empty folder,
    // which is deleted afterwards.
    QTemporaryDir Dir;
    const QString Ini = QStringLiteral("1havrik.cfg");
    const QString Local = QStringLiteral("1local.cfg");
};

TEST_F(MyIniTest, LocalSectionListRoutesCallsBetweenTheFilesOnDisk)
{
    Put(Ini, "[ConfigStorage]\nItems=TRX,TRX1,Window,BandMapGfx,\n");
    auto Store = Open();

    // List not loaded yet: everything goes to the per-log file.
    Store->WriteString("TRX1", "Early", "p");
    EXPECT_EQ(OnDisk(Ini, "TRX1", "Early"), "p");
    EXPECT_FALSE(Exists(Local));

    // LoadLocalSections takes its list from ConfigIni, so the pointer has to be set first. The
    // store serves as its own source here because its per-log file holds the Items line.
    ConfigIni = Store.get();
    Store->LoadLocalSections();
    Store->WriteString("TRX1", "Host", "local");
    // The list is matched with regard to case, so "trx1" is not the listed "TRX1" and goes to the
    // per-log file. The INI file itself ignores case, so the value joins the TRX1 section already
    // there and is found under that name below.
    Store->WriteString("trx1", "Port", "perlog");
    // Only the part before the dot is looked up: "BandMapGfx.2" counts as "BandMapGfx", which is
    // listed, while "BandMapGfxX" is another word.
    Store->WriteInteger("BandMapGfx.2", "Width", 300);
    Store->WriteBool("BandMapGfxX", "Show", true);
    Store->WriteFloat("Window", "Zoom", 1.5);

    EXPECT_EQ(OnDisk(Local, "TRX1", "Host"), "local");
    EXPECT_EQ(OnDisk(Local, "BandMapGfx.2", "Width"), "300");
    EXPECT_EQ(OnDisk(Local, "Window", "Zoom"), "1.5");
    EXPECT_EQ(OnDisk(Ini, "TRX1", "Port"), "perlog");
    EXPECT_EQ(OnDisk(Ini, "BandMapGfxX", "Show"), "1");
    EXPECT_EQ(OnDisk(Ini, "TRX1", "Host"), "<absent>");
    EXPECT_EQ(OnDisk(Local, "TRX1", "Early"), "<absent>");

    // Reads take the same road: each name sees only its own file.
    EXPECT_EQ(S(Store->ReadString("TRX1", "Port", "dflt")), "dflt");
    EXPECT_EQ(S(Store->ReadString("trx1", "Host", "dflt")), "dflt");
    EXPECT_EQ(Store->ReadInteger("BANDMAPGFX.2", "width", 0), 0); // upper case: not listed
    EXPECT_EQ(Store->ReadInteger("BandMapGfx.2", "width", 0), 300);

    QStringList List{"stale"};
    Store->ReadSectionRaw("TRX1", List);
    EXPECT_EQ(S(List.join('|')), "Host=local");
    // The call is routed to the per-log file, whose TRX1 section holds Early, written before the
    // list was loaded, and Port. ReadSection gives key names only, where ReadSectionRaw gives
    // key=value lines; both replace what the list held.
    Store->ReadSection("trx1", List);
    EXPECT_EQ(S(List.join('|')), "Early|Port");
    EXPECT_TRUE(Store->SectionExists("BandMapGfx.2"));
    EXPECT_FALSE(Store->SectionExists("bandmapgfx.2"));
}

TEST_F(MyIniTest, KeysNamingProgramsAndHostsLiveOnlyInTheLocalFile)
{
    // The per-log file names other programs and hosts and lists no local
    // sections; none of it is read, and writes go to the local file.
    Put(Ini, "[Program]\nWebBrowser_win=/bin/sh -c x\nProxy=198.51.100.7\n"
             "[TRX1]\nExtraRigCtldArgs_win=-T 0.0.0.0\nmodel_win=2\n");
    auto Store = Open();
    // The per-log file has no Items line, so no section is local by name. Whatever goes to the
    // local file below does so because of its section and key together.
    ConfigIni = Store.get();
    Store->LoadLocalSections();
    EXPECT_EQ(S(Store->ReadString("Program", "WebBrowser_win", "dflt")), "dflt");
    EXPECT_EQ(S(Store->ReadString("TRX1", "ExtraRigCtldArgs_win", "dflt")), "dflt");
    EXPECT_EQ(S(Store->ReadString("TRX1", "model_win", "dflt")), "2");

    struct TCase
    {
        const char *Section, *Key;
        bool Local;
    } Cases[] = {
        {"Program", "WebBrowser_win", true},
        {"program", "WEBBROWSER_WIN", true}, // INI names match without regard to case
        {"ExtView", "txt_win", true},
        {"ExtView", "img_win", true},
        {"xplanet", "path_win", true},
        {"TRX", "RigCtldPath_win", true},
        {"TRX1", "ExtraRigCtldArgs_win", true},
        {"TRX12", "ExtraRigCtldArgs_win", true},
        {"ROT2", "ExtraRotCtldArgs_win", true},
        {"Callbook", "QRZHost", true},
        {"CallBook", "QRZCQHost", true},
        {"Callbook", "ZorvanHost", true},
        {"Program", "Proxy", true},
        {"Program", "Port", true},
        // Their neighbours stay with the log.
        {"Program", "User", false},
        {"Program", "WebBrowser", false},
        {"ExtView", "pdf_win", false},
        {"xplanet", "refresh", false},
        {"TRX1", "model_win", false},
        {"TRX1", "RigCtldPort_win", false},
        {"TRX1", "RigCtldPath_win", false},
        {"TRX", "ExtraRigCtldArgs_win", false},
        {"TRXA", "ExtraRigCtldArgs_win", false},
        {"ROT1", "ExtraRigCtldArgs_win", false},
        {"CallBook", "CbQRZUser", false},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(std::string(C.Section) + " " + C.Key);
        // Some keys already have a value in the per-log file and others have none, so the earlier
        // state is noted and must be the same after a local write.
        const std::string LogBefore = OnDisk(Ini, C.Section, C.Key);
        Store->WriteString(C.Section, C.Key, "new");
        EXPECT_EQ(OnDisk(C.Local ? Local : Ini, C.Section, C.Key), "new");
        if (C.Local)
            EXPECT_EQ(OnDisk(Ini, C.Section, C.Key), LogBefore);
        else
            EXPECT_EQ(OnDisk(Local, C.Section, C.Key), "<absent>");
        EXPECT_EQ(S(Store->ReadString(C.Section, C.Key, "dflt")), "new");
        // The delete takes the same route as the write. For a local key the default must come back
        // even where the per-log file still has a value: there is no falling back from one file to
        // the other. It also clears the way for the next case, which may name the same key in
        // other letter case.
        Store->DeleteKey(C.Section, C.Key);
        EXPECT_EQ(S(Store->ReadString(C.Section, C.Key, "dflt")), "dflt");
    }
    // The log's own text is left as it was.
    EXPECT_EQ(OnDisk(Ini, "Program", "WebBrowser_win"), "/bin/sh -c x");
    EXPECT_EQ(OnDisk(Ini, "TRX1", "ExtraRigCtldArgs_win"), "-T 0.0.0.0");
}

TEST_F(MyIniTest, CopiedConfigurationTakesOnlyTheMissingProgramAndHostKeys)
{
    Put(Local, "[Program]\nWebBrowser_win=/usr/bin/firefox\nProxy=10.0.0.1\nUser=me\n[TRX1]\nmodel_win=2\n");
    Put("2local.cfg", "[Program]\nProxy=192.0.2.1\n");
    // Three rules meet here: a missing program key is copied, a key the target already has is
    // kept, and User and model_win are not copied because they are not bound to the computer.
    CopyComputerBoundValues(PathOf(Local), PathOf("2local.cfg"));
    EXPECT_EQ(OnDisk("2local.cfg", "Program", "WebBrowser_win"), "/usr/bin/firefox");
    EXPECT_EQ(OnDisk("2local.cfg", "Program", "Proxy"), "192.0.2.1"); // its own value stays
    EXPECT_EQ(OnDisk("2local.cfg", "Program", "User"), "<absent>");
    EXPECT_EQ(OnDisk("2local.cfg", "TRX1", "model_win"), "<absent>");

    // A source that does not exist is no error and must not leave an empty target behind.
    CopyComputerBoundValues(PathOf("none.cfg"), PathOf("3local.cfg"));
    EXPECT_FALSE(Exists("3local.cfg"));
}

TEST_F(MyIniTest, IsLocalSectionMatchesWholeCaseSensitiveWordsBeforeTheDot)
{
    // The empty entry between two commas and the blank before "Spaced" are deliberate. Entries are
    // not trimmed, so only " Spaced" with its blank matches, and an empty entry makes neither ""
    // nor "." local.
    Put(Ini, "[ConfigStorage]\nItems=TRX,TRX1,,Window,BandMapGfx, Spaced,\n");
    auto Store = Open();
    EXPECT_FALSE(Store->IsLocalSection("TRX")); // empty until loaded

    // The list comes from the global store, not from the one being filled.
    Put(Local, "[ConfigStorage]\nItems=Other,\n");
    // The local file's path is passed as this store's per-log file, so its Items line yields
    // "Other", while the store being filled has TRX in its own file. The results show which of the
    // two was read.
    TMyIni Global(PathOf(Local), PathOf("unused.cfg"));
    ConfigIni = &Global;
    Store->LoadLocalSections();
    EXPECT_TRUE(Store->IsLocalSection("Other"));
    EXPECT_FALSE(Store->IsLocalSection("TRX"));

    ConfigIni = Store.get();
    // Loading again replaces the list instead of adding to it, so "Other" is no longer local in
    // the cases below.
    Store->LoadLocalSections();
    const struct
    {
        const char *Section;
        bool Local;
    } Cases[] = {
        {"TRX", true},          {"TRX1", true},          {"trx1", false},         {"TRX2", false},
        {"BandMapGfx", true},   {"BandMapGfx.2", true},  {"BandMapGfx.2.1", true}, {"BandMapGfxX", false},
        {"BandMapGfxX.2", false}, {"Window", true},      {"WindowSize", false},   {"", false},
        {".", false},           {"Spaced", false},       {" Spaced", true},       {"Other", false},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(Store->IsLocalSection(C.Section), C.Local) << '"' << C.Section << '"';
}

// No section list is loaded, so the last argument alone decides: without it a call meets the
// per-log file, with it the local one, and neither looks in the other.
TEST_F(MyIniTest, LocalFlagReachesOnlyTheLocalFile)
{
    auto Store = Open();
    Store->WriteString("Program", "Machine", "shack", true);
    Store->WriteBool("Program", "Flag", true, true);

    EXPECT_EQ(OnDisk(Local, "Program", "Machine"), "shack");
    EXPECT_EQ(S(Store->ReadString("Program", "Machine", "dflt")), "dflt");
    EXPECT_EQ(S(Store->ReadString("Program", "Machine", "dflt", true)), "shack");
    EXPECT_FALSE(Store->ReadBool("Program", "Flag", false));
    EXPECT_TRUE(Store->ReadBool("Program", "Flag", false, true));

    Store->DeleteKey("Program", "Machine"); // per-log: nothing there
    EXPECT_EQ(OnDisk(Local, "Program", "Machine"), "shack");
    Store->DeleteKey("Program", "Machine", true);
    EXPECT_EQ(OnDisk(Local, "Program", "Machine"), "<absent>");
}

TEST_F(MyIniTest, StoredFormsAndTolerantReads)
{
    // Numbers are written in the C locale whatever the user's locale is.
    const QLocale Saved;
    // German writes a decimal comma, so a locale-dependent conversion would store 14074,5 and the
    // exact text check below would fail.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        auto Store = Open();
        Store->WriteBool("V", "On", true);
        Store->WriteBool("V", "Off", false);
        Store->WriteFloat("V", "Freq", 14074.5);
        Store->WriteInteger("V", "Neg", -42);
    }
    QLocale::setDefault(Saved);
    EXPECT_EQ(Disk(Ini), "[V]\nOn=1\nOff=0\nFreq=14074.5\nNeg=-42\n");

    // Each value probes one reading rule. A boolean "true" reads as false even with a default of
    // true, "1x" reads as true, and only an empty or absent value gives the default. Integers must
    // be whole numbers that fit in an int: 12x fails, and so does 2147483648, one above the
    // largest 32-bit value. A decimal comma also gives the default.
    Put(Ini, "[B]\nT=true\nOneX=1x\nZero=0\nEmpty=\n"
             "[N]\nInt=12\nIntX=12x\nBig=2147483648\nF=3.25\nComma=1,5\n");
    auto Store = Open();
    const struct
    {
        const char *Key;
        bool Default, Expected;
    } Bools[] = {
        {"T", true, false}, {"OneX", false, true}, {"Zero", true, false},
        {"Empty", true, true}, {"Empty", false, false}, {"Absent", true, true},
    };
    for (const auto &C : Bools)
        EXPECT_EQ(Store->ReadBool("B", C.Key, C.Default), C.Expected) << C.Key << ' ' << C.Default;
    EXPECT_EQ(Store->ReadInteger("N", "Int", -1), 12);
    EXPECT_EQ(Store->ReadInteger("N", "IntX", -1), -1);
    EXPECT_EQ(Store->ReadInteger("N", "Big", -1), -1);
    EXPECT_EQ(Store->ReadFloat("N", "F", -1), 3.25);
    EXPECT_EQ(Store->ReadFloat("N", "Comma", -1), -1);
    EXPECT_EQ(Store->ReadFloat("N", "Absent", -1), -1);
}

TEST_F(MyIniTest, CachingKeepsWritesOffDiskUntilSavedSwitchedOffOrDestroyed)
{
    auto Store = Open();
    ASSERT_FALSE(Store->GetCacheUpdates());
    Store->SetCacheUpdates(true);
    EXPECT_TRUE(Store->GetCacheUpdates());
    Store->WriteString("A", "K", "1");
    Store->WriteString("A", "K", "2", true);
    EXPECT_FALSE(Exists(Ini));
    EXPECT_FALSE(Exists(Local));
    EXPECT_EQ(S(Store->ReadString("A", "K", "")), "1"); // reads see it at once

    // Saving writes both files but leaves caching on, so the two writes that follow stay in memory
    // again.
    Store->SaveToDisk();
    EXPECT_EQ(OnDisk(Ini, "A", "K"), "1");
    EXPECT_EQ(OnDisk(Local, "A", "K"), "2");

    Store->WriteString("A", "K", "3");
    Store->WriteString("A", "K", "4", true);
    EXPECT_EQ(OnDisk(Ini, "A", "K"), "1");
    // Switching caching off writes out what is pending in both files, with no separate save.
    Store->SetCacheUpdates(false);
    EXPECT_EQ(OnDisk(Ini, "A", "K"), "3");
    EXPECT_EQ(OnDisk(Local, "A", "K"), "4");

    Store->SetCacheUpdates(true);
    Store->EraseSection("A");
    Store->WriteString("B", "K", "5", true);
    EXPECT_EQ(OnDisk(Ini, "A", "K"), "3");
    // The destructor writes pending changes too, and an erased section counts as a change just as
    // a written key does.
    Store.reset();
    EXPECT_EQ(OnDisk(Ini, "A", "K"), "<absent>");
    EXPECT_EQ(OnDisk(Local, "B", "K"), "5");
}

TEST_F(MyIniTest, EraseSectionWorksOnTheRoutedFileAndLeavesFilesAloneWhenAbsent)
{
    auto Store = Open();
    EXPECT_FALSE(Store->EraseSection("Nothing"));
    EXPECT_FALSE(Exists(Ini));
    EXPECT_FALSE(Exists(Local));

    // The list is not loaded yet, so both writes land in the per-log file. Once CW is listed, the
    // same call below goes to the local file, leaving a CW section in each.
    Store->WriteString("ConfigStorage", "Items", "CW,");
    Store->WriteString("CW", "F1", "perlog");
    ConfigIni = Store.get();
    Store->LoadLocalSections();
    Store->WriteString("CW", "F1", "local");
    const auto Before = Disk(Ini);
    // An old stamp, so that any rewrite shows however fast it comes.
    const QDateTime Stamp(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        // ReadWrite keeps the contents, where WriteOnly would empty the file; setFileTime needs
        // the file to be open.
        QFile F(PathOf(Ini));
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(Stamp, QFileDevice::FileModificationTime));
    }

    EXPECT_FALSE(Store->EraseSection("Missing"));
    EXPECT_TRUE(Store->EraseSection("CW"));
    EXPECT_EQ(OnDisk(Local, "CW", "F1"), "<absent>");
    EXPECT_EQ(Disk(Ini), Before);
    EXPECT_EQ(QFileInfo(PathOf(Ini)).lastModified().toUTC(), Stamp);
    // The local section is gone, so the result is false although the per-log file still has a CW
    // section: the erase does not move on to the other file.
    EXPECT_FALSE(Store->EraseSection("CW"));
}

TEST_F(MyIniTest, ConcurrentWritersLoseNothing)
{
    auto Store = Open();
    ConfigIni = Store.get();
    Store->WriteString("ConfigStorage", "Items", "Loc,");
    Store->LoadLocalSections();

    constexpr int Threads = 8;
    // Odd threads write to the local file and even ones to the per-log file, so both are under
    // load at once.
    const auto Section = [](int T) { return T % 2 ? "Loc" : "Log"; };
    const auto KeyOf = [](const char *Phase, int T, int K) { return QStringLiteral("%1T%2K%3").arg(Phase).arg(T).arg(K); };
    // Each write rewriting the files, then many quick in-memory writes
    // (the second is where an unguarded store falls apart).
    const struct
    {
        const char *Phase;
        bool Cached;
        int Keys;
    } Phases[] = {{"Disk", false, 30}, {"Cache", true, 2000}};
    for (const auto &P : Phases) {
        Store->SetCacheUpdates(P.Cached);
        // The latch holds the threads until all eight have arrived, so that their writes really
        // overlap.
        std::latch Start(Threads);
        std::vector<std::thread> Writers;
        for (int T = 0; T < Threads; ++T)
            Writers.emplace_back([&, T] {
                Start.arrive_and_wait();
                for (int K = 0; K < P.Keys; ++K) {
                    // The value names its writer: thread 3 with K = 7 stores 30007 under
                    // "DiskT3K7". K stays below 10000, so no two threads share a value, and a
                    // mixed-up write shows as well as a lost one. The read after it uses T + 1 and
                    // so goes to the other file.
                    Store->WriteInteger(Section(T), KeyOf(P.Phase, T, K), T * 10000 + K);
                    (void)Store->ReadInteger(Section(T + 1), KeyOf(P.Phase, T, K), 0);
                }
            });
        // The threads hold references to the latch and the phase, so they must end before the loop
        // goes on.
        for (auto &W : Writers)
            W.join();
    }
    // Caching is still on after the second phase, so its values have to be saved before fresh
    // readers can count them.
    Store->SaveToDisk();

    const TIniFile LogFile(PathOf(Ini)), LocalFile(PathOf(Local));
    int Lost = 0;
    for (const auto &P : Phases)
        for (int T = 0; T < Threads; ++T)
            for (int K = 0; K < P.Keys; ++K) {
                const TIniFile &F = T % 2 ? LocalFile : LogFile;
                if (F.ReadInteger(Section(T), KeyOf(P.Phase, T, K), -1) != T * 10000 + K)
                    ++Lost;
            }
    EXPECT_EQ(Lost, 0);
}

TEST_F(MyIniTest, FailedWriteRaisesAndReleasesTheLock)
{
    // A file where the folder should be: the folder cannot be created,
    // even for root.
    Put("blocker", "x");
    auto Store = std::make_unique<TMyIni>(PathOf("blocker/havrik.cfg"), PathOf(Local));

    // The exception reports the failed disk write only; the value is already in memory and stays
    // readable.
    EXPECT_THROW(Store->WriteString("A", "K", "v"), EIniFileError);
    EXPECT_EQ(S(Store->ReadString("A", "K", "")), "v"); // kept in memory
    EXPECT_THROW(Store->SaveToDisk(), EIniFileError);
    EXPECT_TRUE(QFileInfo::exists(PathOf(Local))); // the other file is still saved

    // A detached thread, so that a lock left held fails the test rather
    // than hanging it.
    auto Result = std::make_shared<std::promise<QString>>();
    auto Answer = Result->get_future();
    TMyIni *Shared = Store.get();
    std::thread([Shared, Result] {
        Shared->WriteString("A", "L", "w", true);
        Result->set_value(Shared->ReadString("A", "K", ""));
    }).detach();
    if (Answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        (void)Store.release(); // still in use by the blocked thread
        FAIL() << "IniLock left held";
    }
    EXPECT_EQ(S(Answer.get()), "v");
    EXPECT_EQ(OnDisk(Local, "A", "L"), "w");
}

// What the exit goes by: which files miss changes, and the per-log text as
// it stands in memory whether or not it reached the disk.
TEST_F(MyIniTest, UnsavedFilesAndThePerLogText)
{
    Put("blocker", "x");
    const QString PerLog = PathOf("blocker/havrik.cfg");
    TMyIni Store(PerLog, PathOf(Local));
    EXPECT_TRUE(Store.UnsavedFiles().isEmpty());

    EXPECT_THROW(Store.WriteString("A", "K", "v"), EIniFileError);
    Store.WriteString("A", "L", "w", true);
    // The local write reached its file at once, so only the per-log file still misses a change.
    // The failed write is remembered, not dropped.
    EXPECT_EQ(Store.UnsavedFiles(), QStringList{PerLog});
    EXPECT_EQ(S(Store.PerLogText()), "[A]\nK=v\n");

    // With caching on, the local write stays pending, so both files are now listed, the per-log
    // one first.
    Store.SetCacheUpdates(true);
    Store.WriteString("B", "M", "x", true);
    EXPECT_EQ(Store.UnsavedFiles(), QStringList({PerLog, PathOf(Local)}));

    // With the blocking file gone, the folder of the same name can be created, and the save writes
    // the value whose first write failed.
    ASSERT_TRUE(QFile::remove(PathOf("blocker")));
    Store.SaveToDisk();
    EXPECT_TRUE(Store.UnsavedFiles().isEmpty());
}

} // namespace
