// Reference file dates, archive unpacking, the ZIP-code helpers and the
// xplanet command line.
#include "core/MyIni.h"
#include "core/RefFiles.h"
#include "core/TarGzArchive.h"
#include "core/dmUtils.h"
#include "tests/support/TempConfigDir.h"

#include <QComboBox>
#include <QDir>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Creates the parent folders too, so tests can name paths such as ctyfiles/ver.dat directly. The
// file is closed when f goes out of scope, so its content is on disk when the call returns.
void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed assertion leaves this helper alone; the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that is missing or can't be opened reads as empty, which lets a test poll for a file that
// another process has yet to write.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RefFileTest : public ::testing::Test
{
protected:
    // Home is joined to file names by plain concatenation throughout, so it has to end in a
    // separator.
    void SetUp() override
    {
        Home = Config.MakeConfigDir();
        Ini = std::make_unique<TMyIni>(Home + S("havrik.cfg"), Home + S("local.cfg"));
        ConfigIni = Ini.get();
    }
    // Stopping comes first: a test that ends early on an assertion would otherwise leave its
    // started script sleeping. The global pointer is cleared before Ini is destroyed with the
    // fixture.
    void TearDown() override
    {
        Utils.StopXplanet();
        ConfigIni = nullptr;
    }

    TTempConfigDir Config;
    QString Home;
    std::unique_ptr<TMyIni> Ini;
    TdmUtils Utils;
};

TEST_F(RefFileTest, FileDates)
{
    // The fallback for a file that is missing or has no usable date: midnight on the first of
    // January 2000, local time.
    const QDateTime oldest(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(Utils.CountryFileDate(), oldest);
    EXPECT_EQ(Utils.QSLManagerFileDate(), oldest);
    EXPECT_EQ(Utils.DOKFileDate(), oldest);

    // The country file's date is the text inside ver.dat, not the time the file was written, and
    // the line end after it does no harm.
    WriteFile(Home + S("ctyfiles/ver.dat"), "2024-05-17\n");
    EXPECT_EQ(Utils.CountryFileDate(), QDateTime(QDate(2024, 5, 17), QTime(0, 0)));
    // Text that doesn't parse gives the same fallback as a missing file and no error.
    WriteFile(Home + S("ctyfiles/ver.dat"), "not a date");
    EXPECT_EQ(Utils.CountryFileDate(), oldest);

    const QString mgr = Home + S("ctyfiles/qslmgr.csv");
    const QString dok = Home + S("dok_data/dok.csv");
    WriteFile(mgr, "x");
    WriteFile(dok, "x");
    // These two dates come from the modification time plus one day: noon on the first of March is
    // reported as noon on the second.
    const QDateTime written(QDate(2024, 3, 1), QTime(12, 0));
    for (const QString &path : {mgr, dok}) {
        QFile f(path);
        // setFileTime needs an open file. ReadWrite keeps the content, where WriteOnly would
        // truncate it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(Utils.QSLManagerFileDate(), QDateTime(QDate(2024, 3, 2), QTime(12, 0)));
    EXPECT_EQ(Utils.DOKFileDate(), QDateTime(QDate(2024, 3, 2), QTime(12, 0)));

    // The hook moves the base folder away, so files that were just found count as missing.
    Utils.HomeFolder = [] { return S("/nonexistent/havrik"); };
    EXPECT_EQ(Utils.QSLManagerFileDate(), oldest);
}

TEST_F(RefFileTest, ZipCodes)
{
    // In these cases position 0 takes the text before the first space and the other positions the
    // text after the last one, both cut at the first hyphen: 62704-1234 gives 62704, A-1010 gives
    // A. Without a space, position 0 finds nothing and position 3 returns the whole text.
    struct TCase
    {
        const char *address;
        int position;
        const char *expected;
    };
    const TCase cases[] = {
        {"Springfield, IL 62704-1234", 1, "62704"}, {"Springfield, IL 62704-1234", 0, "Springfield,"},
        {"12345 Berlin", 0, "12345"},               {"Berlin", 0, ""},
        {"Berlin", 3, "Berlin"},                     {"A-1010 Wien", 0, "A"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Utils.ExtractZipCode(S(c.address), c.position), S(c.expected)) << c.address << " " << c.position;

    const QString folder = Home + S("zipcodes/");
    // An item is the first two lines of a .txt file joined by a semicolon; further lines and other
    // file types are left out. With one line the semicolon stays and nothing follows it. The names
    // de, one and us would put "Only one line" second, so the expected order shows a sort by item
    // text, ignoring case.
    WriteFile(folder + S("us.txt"), "Counties\nUS counties\nrest\n");
    WriteFile(folder + S("de.txt"), "bundesland\nGerman states\n");
    WriteFile(folder + S("one.txt"), "Only one line");
    WriteFile(folder + S("skip.csv"), "Not\nListed\n");
    QComboBox combo;
    combo.addItem(S("stale"));
    Utils.LoadClubFileList(&combo);
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    EXPECT_EQ(items, (QStringList{QString(), S("bundesland;German states"), S("Counties;US counties"),
                                  S("Only one line;")}));

    // Takes the read right away. A list file that can't be read must raise an error and not be
    // silently skipped.
    QFile::setPermissions(folder + S("us.txt"), QFileDevice::WriteOwner);
    if (!QFile(folder + S("us.txt")).open(QIODevice::ReadOnly)) { // root reads it anyway
        EXPECT_THROW(Utils.LoadClubFileList(&combo), EReferenceFileError);
    }
}

// A .tar.gz written with libarchive; link targets are given per entry.
struct TEntry
{
    // Borrowed: the text must live until WriteTarGz has run, so names built at run time need a
    // named byte array behind them.
    const char *name;
    QByteArray data;
    // Null means no link. If both targets were given, this one would win in WriteTarGz.
    const char *symlink = nullptr;
    const char *hardlink = nullptr;
};

// Writes the entries in the given order and passes their names on unchanged, including "../" and
// absolute paths, which is what makes the hostile archives below possible.
void WriteTarGz(const QString &path, const std::vector<TEntry> &entries)
{
    archive *a = archive_write_new();
    // libarchive accepts the filter and the format while the archive is still new, so both must be
    // set before it is opened.
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const TEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, 1709294400, 0); // 2024-03-01 12:00 UTC
        if (e.symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.symlink);
        } else if (e.hardlink) {
            // A hard link is a regular file entry with a link target and no content of its own, so
            // no size is set.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.hardlink);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            // tar stores the size ahead of the data, so it must be known before the header is
            // written.
            archive_entry_set_size(entry, e.data.size());
        }
        archive_write_header(a, entry);
        if (!e.symlink && !e.hardlink)
            archive_write_data(a, e.data.constData(), static_cast<size_t>(e.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and finishes the gzip stream; without it the file
    // would be incomplete for the reader.
    archive_write_close(a);
    archive_write_free(a);
}

// Lists folders, hidden and system entries as well as files, so a leftover scratch folder or a
// dangling link shows up too. Sorting is needed because a directory is read in no fixed order. A
// root that doesn't exist gives an empty list.
QStringList AllFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

TEST(TarGzArchive, UnpacksAndReplacesFiles)
{
    QTemporaryDir root;
    const QString archive = root.filePath(S("cty.tar.gz"));
    const QString target = root.filePath(S("home/ctyfiles"));
    // The leading "./" must vanish from the name, and the folder sub has to be created for the
    // second entry.
    WriteTarGz(archive, {{"./cty.csv", "new"}, {"sub/ver.dat", "2024-03-01"}});
    // Puts an older file in the way, so the test sees a replacement and not just a new file.
    WriteFile(target + S("/cty.csv"), "old");

    TdmUtils utils;
    ASSERT_TRUE(utils.UnpackTarGz(archive, target));
    EXPECT_EQ(ReadFile(target + S("/cty.csv")), QByteArray("new"));
    EXPECT_EQ(ReadFile(target + S("/sub/ver.dat")), QByteArray("2024-03-01"));
    EXPECT_EQ(QFileInfo(target + S("/cty.csv")).lastModified().toUTC(),
              QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC))
        << "the archive's times are kept for the file dates";
    EXPECT_EQ(AllFiles(target), (QStringList{S("cty.csv"), S("sub"), S("sub/ver.dat")})) << "no scratch left";

    // Only the expected files are moved; a missing expected file fails.
    const QString other = root.filePath(S("other"));
    ASSERT_TRUE(ExtractTarGz(archive, other, {S("cty.csv")}));
    EXPECT_EQ(AllFiles(other), QStringList{S("cty.csv")});
    QString error;
    // The archive has no dok.csv, so the call fails and puts the reason in error.
    EXPECT_FALSE(ExtractTarGz(archive, other, {S("dok.csv")}, &error));
    EXPECT_FALSE(error.isEmpty());

    EXPECT_FALSE(utils.UnpackTarGz(root.filePath(S("missing.tar.gz")), target));
    WriteFile(root.filePath(S("broken.tar.gz")), "this is no archive");
    EXPECT_FALSE(utils.UnpackTarGz(root.filePath(S("broken.tar.gz")), target));
}

// A few hundred bytes of gzip may unpack to any size: past the limit in all
// (one big file or many small ones) the archive is refused and nothing of
// it stays.
TEST(TarGzArchive, AnArchiveThatUnpacksPastTheLimitIsRefused)
{
    QTemporaryDir root;
    const QString archive = root.filePath(S("big.tar.gz"));
    const QString target = root.filePath(S("target"));
    // One block is below the limit of 65536 bytes used here, so three of them are caught by adding
    // up sizes and not by looking at single files.
    const QByteArray block(40000, '0');
    const struct
    {
        const char *name;
        std::vector<TEntry> entries;
        bool taken;
    } cases[] = {
        {"one file past the limit", {{"big.csv", QByteArray(100000, '0')}}, false},
        {"files past the limit in all", {{"a.csv", block}, {"b.csv", block}, {"c.csv", block}}, false},
        {"at the limit", {{"a.csv", block}, {"b.csv", QByteArray(65536 - 40000, '0')}}, true},
    };
    for (const auto &c : cases) {
        // Starts without the files of the case before, which would otherwise be counted as results
        // of this one.
        QDir(target).removeRecursively();
        WriteTarGz(archive, c.entries);
        QString error;
        // The empty list asks for no particular file, so everything is unpacked. The limit itself
        // is still accepted: 40000 + 25536 is exactly 65536.
        EXPECT_EQ(ExtractTarGz(archive, target, {}, &error, 65536), c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(AllFiles(target), (QStringList{S("a.csv"), S("b.csv")})) << c.name;
            continue;
        }
        EXPECT_EQ(error, S("the archive unpacks to more than 65536 bytes: refused")) << c.name;
        EXPECT_EQ(AllFiles(target), QStringList()) << c.name;
    }
    // The default is the reference archives' limit.
    WriteTarGz(archive, {{"big.csv", QByteArray(100000, '0')}});
    EXPECT_TRUE(ExtractTarGz(archive, target));
}

TEST(TarGzArchive, HostileEntriesWriteNothingAndFail)
{
    QTemporaryDir root;
    // Where "../evil" ends up when followed from the target folder, since target lies directly
    // below root.
    const QString outsideFile = root.filePath(S("evil"));
    const QString absolute = root.filePath(S("absolute-evil"));
    // Kept in a variable because the case table stores just the pointer to its characters and is
    // read until the loop ends.
    const QByteArray absoluteName = QFile::encodeName(absolute);
    const QString outsideFolder = root.filePath(S("outside"));
    QDir().mkpath(outsideFolder);
    const QByteArray outsideName = QFile::encodeName(outsideFolder);
    struct TCase
    {
        const char *name;
        std::vector<TEntry> entries;
    };
    // A good entry ahead of the bad one shows that valid files are withheld too once the archive
    // is refused. In both symlink cases the first entry plants the link and the second tries to
    // write through it, to ../evil or into the outside folder.
    const TCase cases[] = {
        {"dot-dot", {{"good.txt", "ok"}, {"../evil", "pwned"}}},
        {"dot-dot inside", {{"good.txt", "ok"}, {"sub/../../evil", "pwned"}}},
        {"absolute path", {{"good.txt", "ok"}, {absoluteName.constData(), "pwned"}}},
        {"symlink", {{"good.txt", "ok"}, {"link", {}, "../evil"}, {"link", "pwned"}}},
        {"symlink to folder", {{"dir", {}, outsideName.constData()}, {"dir/evil", "pwned"}}},
        {"hard link", {{"good.txt", "ok"}, {"hard", {}, nullptr, "../evil"}}},
    };
    for (const TCase &c : cases) {
        const QString target = root.filePath(S("target"));
        QDir(target).removeRecursively();
        const QString archive = root.filePath(S("hostile.tar.gz"));
        WriteTarGz(archive, c.entries);
        QString error;
        EXPECT_FALSE(ExtractTarGz(archive, target, {}, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(outsideFile)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(absolute)) << c.name;
        EXPECT_EQ(AllFiles(outsideFolder), QStringList()) << c.name;
        EXPECT_EQ(AllFiles(target), QStringList()) << c.name << ": nothing of a refused archive is put in place";
    }
}

TEST_F(RefFileTest, XplanetCommandLine)
{
    // The machine may have xplanet on its PATH: the setting names one that is not there.
    ConfigIni->WriteString(S("xplanet"), S("path_win"), Home + S("bin/missing-xplanet"));
    EXPECT_EQ(Utils.XplanetCommand(), QString()) << "no xplanet program";
    const QString program = Home + S("bin/xplanet");
    // Building the command doesn't run it, so here the script just has to exist and be executable.
    WriteFile(program, "#!/bin/sh\nexec sleep 30\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ConfigIni->WriteString(S("xplanet"), S("path_win"), program);

    // The whole text is compared, double spaces included. The folder and the title are quoted
    // because they may contain spaces and must each stay one argument.
    const QString base = program + S(" -config \"") + Home + S("xplanet/geoconfig\"  -glare 28 -light_time -range 2.5 "
                                                             "-wait 5  -geometry 100x100+10+10 -window_title \"HAVRIK - xplanet\"");
    EXPECT_EQ(Utils.XplanetCommand(), base) << "defaults, no valid locator, projection 0";

    // A four-character locator is placed near the middle of its square. J and 7 give 0 + 14
    // degrees east, O and 0 give 50 + 0 north; the added 0.9583 and 0.4792 are the centre of
    // subsquare LL, 57.5 and 28.75 minutes.
    ConfigIni->WriteString(S("Station"), S("LOC"), S("JO70"));
    ConfigIni->WriteString(S("xplanet"), S("refresh"), S("60"));
    ConfigIni->WriteString(S("xplanet"), S("width"), S("400"));
    ConfigIni->WriteInteger(S("xplanet"), S("project"), 1);
    QString withCentre = base;
    // Refresh and width change, while the height and the window position keep their defaults.
    withCentre.replace(S("-wait 5  -geometry 100x100"), S("-wait 60  -geometry 400x100"));
    EXPECT_EQ(Utils.XplanetCommand().toStdString(),
              (withCentre + S(" -longitude 14.9583 -latitude 50.4792 -projection azimuthal -background \"") + Home
               + S("xplanet/bck.png\""))
                  .toStdString());

    // The locator of the xplanet section goes before that of the station, which is still JO70.
    // AA00aa is the south-west corner: -180 degrees plus 2.5 minutes and -90 plus 1.25.
    ConfigIni->WriteString(S("xplanet"), S("loc"), S("AA00aa"));
    ConfigIni->WriteInteger(S("xplanet"), S("project"), 3);
    EXPECT_TRUE(Utils.XplanetCommand().endsWith(S(" -longitude -179.9583 -latitude -89.9792 -projection rectangular")))
        << Utils.XplanetCommand().toStdString();
    // This number adds no -projection argument, so the command ends with the latitude.
    ConfigIni->WriteInteger(S("xplanet"), S("project"), 5);
    EXPECT_TRUE(Utils.XplanetCommand().endsWith(S(" -latitude -89.9792")));
    // Both locators are invalid now, so neither can supply a centre and the two arguments are left
    // out.
    ConfigIni->WriteString(S("xplanet"), S("loc"), S("ZZ99"));
    ConfigIni->WriteString(S("Station"), S("LOC"), S("nonsense"));
    EXPECT_FALSE(Utils.XplanetCommand().contains(S("-longitude")));
}

TEST_F(RefFileTest, XplanetRunsAndStopsOnlyItsOwnProcess)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(S("xplanet"));
    const QString record = dir.filePath(S("args"));
    // The arguments are recorded one per line, and just when there are some, so the process
    // started below without any can't create the file. exec makes the sleep take over the shell's
    // process, so killing it leaves no child behind.
    WriteFile(program, ("#!/bin/sh\n[ $# -gt 0 ] && printf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\nexec sleep 30\n"));
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ConfigIni->WriteString(S("xplanet"), S("path_win"), program);

    QProcess bystander; // an xplanet of the user's own
    bystander.start(program, {});
    ASSERT_TRUE(bystander.waitForStarted());

    Utils.RunXplanet();
    QElapsedTimer clock;
    clock.start();
    // Waits for the script's record while letting Qt handle its events; after ten seconds it gives
    // up and the checks below fail.
    while (ReadFile(record).isEmpty() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QList<QByteArray> args = ReadFile(record).split('\n');
    ASSERT_GE(args.size(), 4);
    EXPECT_EQ(args.at(0), QByteArray("-config"));
    // The quotes of the command line are gone here: they group words and are not part of the
    // argument.
    EXPECT_EQ(args.at(1), (Home + S("xplanet/geoconfig")).toUtf8());
    EXPECT_TRUE(args.contains("HAVRIK - xplanet")) << "the title stays one argument";

    // The module owns its process as a child object. The bystander has no parent, so exactly one
    // is found.
    const auto ours = Utils.findChildren<QProcess *>();
    ASSERT_EQ(ours.size(), 1);
    QProcess *started = ours.first();
    while (started->state() != QProcess::Running && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(started->state(), QProcess::Running);
    // The state is read right after the call with no events handled in between, so stopping has to
    // wait for the end of the process and must leave the object alive.
    Utils.StopXplanet();
    EXPECT_EQ(started->state(), QProcess::NotRunning);
    EXPECT_EQ(bystander.state(), QProcess::Running) << "the user's own xplanet keeps running";
    // The module doesn't stop this process, so the test has to end it itself.
    bystander.kill();
    bystander.waitForFinished();
}

TEST_F(RefFileTest, XplanetMarkerFile)
{
    EXPECT_THROW(Utils.SetXplanetMarkerFile(), EReferenceFileError) << "no geoconfig";
    const QString config = Home + S("xplanet/geoconfig");
    // Of two marker_file lines the first is rewritten and the second stays, as do the order and
    // the other lines.
    WriteFile(config, "[default]\nmarker_file=old\nshade=30\nmarker_file=second\n");
    Utils.SetXplanetMarkerFile();
    EXPECT_EQ(ReadFile(config), ("[default]\nmarker_file=" + Home.toUtf8()
                                 + "xplanet/marker\nshade=30\nmarker_file=second\n"));
    // Without such a line none is added.
    WriteFile(config, "[default]\nshade=30\n");
    Utils.SetXplanetMarkerFile();
    EXPECT_EQ(ReadFile(config), QByteArray("[default]\nshade=30\n")) << "saved back unchanged";
}

} // namespace
