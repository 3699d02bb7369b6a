/*
 * Unpacks a gzip-compressed tar archive into a folder and packs a single file into one, both
 * through libarchive. Unpacking has two stages: ExtractAll writes the entries into a scratch
 * folder, with EntryAllowed judging each header and CopyData charging the bytes to a shared
 * budget, and ExtractTarGz moves the wanted files only after that has succeeded. Packing likewise
 * writes to a side file and renames it at the end. Unpacking reports failure by a false result and
 * a text, packing by an exception.
 */
#include "core/TarGzArchive.h"

#include "core/TextHelpers.h"
#include "platform/HavrikError.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// Freeing also closes the handle, and the result of that is dropped here. For reading nothing is
// lost by it.
struct TReadCloser
{
    void operator()(archive *a) const { archive_read_free(a); }
};
// For writing, a close can still fail, so PackFileTarGz closes explicitly before it trusts the
// archive, and this deleter serves the early exits.
struct TWriteCloser
{
    void operator()(archive *a) const { archive_write_free(a); }
};

QString ArchiveError(archive *a)
{
    // Null when libarchive has recorded no error text.
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

QString TooLarge(qint64 maxBytes)
{
    return QStringLiteral("the archive unpacks to more than ") + SizeLimitText(maxBytes) + QStringLiteral(": refused");
}

// Only plain files and folders with a relative path that stays inside.
bool EntryAllowed(archive_entry *entry, QString &why)
{
    const char *name = archive_entry_pathname(entry);
    const QString path = name ? QString::fromUtf8(name) : QString();
    if (path.isEmpty()) {
        why = QStringLiteral("entry without a name");
        return false;
    }
    // A hard link has no file type of its own in libarchive, so the type test below could not tell
    // it from a plain file.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) {
        why = QStringLiteral("link entry refused: ") + path;
        return false;
    }
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) {
        why = QStringLiteral("special file refused: ") + path;
        return false;
    }
    // A colon in second place means a drive such as "C:". The test is the same on each platform,
    // so a relative name like "a:b" is refused too.
    if (path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || (path.size() > 1 && path.at(1) == QLatin1Char(':'))) {
        why = QStringLiteral("absolute path refused: ") + path;
        return false;
    }
    // Whole parts are compared: "a..b" passes, while "a/../b" is refused although it would end
    // inside the folder.
    for (const QString &part : path.split(QLatin1Char('/')))
        if (part == QLatin1String("..")) {
            why = QStringLiteral("path outside the folder refused: ") + path;
            return false;
        }
    return true;
}

// budget: the bytes the archive may still write; sparse pieces count to
// their end.
bool CopyData(archive *in, archive *out, qint64 &budget, qint64 maxBytes, QString &why)
{
    // The furthest byte reached in this entry. With a budget of 100 and blocks at 0 to 40 and 60
    // to 70, end is 70 and 30 remain for later entries; the hole is charged as well.
    qint64 end = 0;
    const qint64 start = budget;
    for (;;) {
        const void *buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        // The buffer belongs to libarchive and holds only until the next read, so it is written
        // out within the same round.
        const int r = archive_read_data_block(in, &buffer, &size, &offset);
        if (r == ARCHIVE_EOF)
            return true;
        // Warnings count as failures too, since anything but ARCHIVE_OK ends the copy.
        if (r != ARCHIVE_OK) {
            why = ArchiveError(in);
            return false;
        }
        // Written as a subtraction because offset + size could overflow with a forged offset. The
        // test comes before the write, so the limit is not passed on disk first.
        if (offset < 0 || qint64(size) > start - offset) {
            why = TooLarge(maxBytes);
            return false;
        }
        end = std::max(end, qint64(offset + qint64(size)));
        budget = start - end;
        if (archive_write_data_block(out, buffer, size, offset) != ARCHIVE_OK) {
            why = ArchiveError(out);
            return false;
        }
    }
}

// Every entry of the archive into folder; false at the first refused or failed one.
bool ExtractAll(const QString &archivePath, const QString &folder, qint64 maxBytes, QStringList &files, QString &why)
{
    // Shared by all entries: CopyData lowers it, so the limit holds for the archive as a whole and
    // not for each file.
    qint64 budget = maxBytes;
    std::unique_ptr<archive, TReadCloser> in(archive_read_new());
    std::unique_ptr<archive, TWriteCloser> out(archive_write_disk_new());
    if (!in || !out) {
        why = QStringLiteral("out of memory");
        return false;
    }
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    // Entry names are checked (EntryAllowed refuses absolute ones) and then
    // put below the scratch folder's absolute, link-free path: the process's
    // working folder is shared by every thread, so it is never changed, and
    // libarchive's absolute-path refusal would reject that prefix.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                  | ARCHIVE_EXTRACT_TIME);
    const QByteArray name = QFile::encodeName(archivePath);
    if (archive_read_open_filename(in.get(), name.constData(), 64 * 1024) != ARCHIVE_OK) {
        why = ArchiveError(in.get());
        return false;
    }
    // canonicalFilePath is empty for a folder that does not exist, which leaves just "/" and fails
    // the length test below. Without that test the entries would go below the root.
    const QString base = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    if (base.size() < 2) {
        why = QStringLiteral("no folder ") + folder;
        return false;
    }
    for (;;) {
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            return true;
        if (r != ARCHIVE_OK) {
            why = ArchiveError(in.get());
            return false;
        }
        // Must come before the pathname is replaced below, as it judges the name the archive gave.
        if (!EntryAllowed(entry, why))
            return false;
        // Refuses by the declared size before the file is created. The size may be unset, so
        // CopyData still counts the real bytes.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > budget) {
            why = TooLarge(maxBytes);
            return false;
        }
        // Brings "./data//a.txt" to "data/a.txt", the form in which ExtractTarGz looks names up.
        const QString relative = QDir::cleanPath(QString::fromUtf8(archive_entry_pathname(entry)));
        const QByteArray target = QFile::encodeName(base + relative);
        archive_entry_set_pathname(entry, target.constData());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
            why = ArchiveError(out.get());
            return false;
        }
        // Folders are created by their header alone: they carry no data and are not listed in
        // files.
        if (archive_entry_filetype(entry) == AE_IFREG) {
            if (!CopyData(in.get(), out.get(), budget, maxBytes, why))
                return false;
            files << relative;
        }
        // Completes the file on disk, including its time, so a late failure shows up here and not
        // at the next entry.
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
            why = ArchiveError(out.get());
            return false;
        }
    }
}

} // namespace

bool ExtractTarGz(const QString &archive, const QString &targetFolder, const QStringList &expectedFiles,
                  QString *error, qint64 maxBytes)
{
    QString why;
    // Returns false in all cases, so that an exit can set the message and leave in one statement.
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!QDir().mkpath(targetFolder))
        return fail(QStringLiteral("cannot create ") + targetFolder);
    // Inside the target folder, so that the final moves are renames on one disk.
    QTemporaryDir scratch(QDir(targetFolder).absoluteFilePath(QStringLiteral(".unpack-XXXXXX")));
    // The scratch folder is deleted with whatever is left in it when this function returns, on
    // success and on failure alike.
    if (!scratch.isValid())
        return fail(QStringLiteral("cannot create a temporary folder in ") + targetFolder);
    QStringList files;
    if (!ExtractAll(archive, scratch.path(), maxBytes, files, why))
        return fail(why);

    // Without a list, all the regular files are wanted. Folder entries are not among them, so an
    // empty folder in the archive is not carried over.
    const QStringList wanted = expectedFiles.isEmpty() ? files : expectedFiles;
    // All names are checked before the first move, so an archive that lacks one leaves the older
    // files in the target as they were.
    for (const QString &file : wanted) {
        const QString relative = QDir::cleanPath(file);
        if (!files.contains(relative))
            return fail(QStringLiteral("file missing in the archive: ") + file);
    }
    const QDir target(targetFolder);
    for (const QString &file : wanted) {
        const QString relative = QDir::cleanPath(file);
        const QString destination = target.absoluteFilePath(relative);
        // The archive's subfolders exist so far only in the scratch folder, and a rename does not
        // create them.
        if (!QDir().mkpath(QFileInfo(destination).absolutePath()))
            return fail(QStringLiteral("cannot create the folder of ") + destination);
        std::error_code ec;
        // rename replaces an older file in one step.
        std::filesystem::rename(QFile::encodeName(QDir(scratch.path()).filePath(relative)).constData(),
                                QFile::encodeName(destination).constData(), ec);
        if (ec)
            return fail(QStringLiteral("cannot move ") + relative + QStringLiteral(": ")
                        + QString::fromLocal8Bit(ec.message().c_str()));
    }
    return true;
}

void PackFileTarGz(const QString &archiveName, const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile())
        throw EHavrikError(QStringLiteral("There is no file ") + fileName);
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw EHavrikError(QStringLiteral("Can not open ") + fileName + QStringLiteral(": ") + in.errorString());
    // The tar header holds the size ahead of the data, so it is fixed here. Bytes appended to the
    // file later are not packed.
    const qint64 size = in.size();

    // Written beside the archive and renamed over it once complete.
    const QString part = archiveName + QStringLiteral(".part");
    QFile::remove(part);
    // Stays false until the rename has succeeded, so any exception on the way removes the side
    // file.
    bool done = false;
    const auto cleanup = qScopeGuard([&] {
        if (!done)
            QFile::remove(part);
    });
    // Declared after the guard and therefore destroyed before it: the side file is closed by the
    // time it is removed, which Windows requires.
    std::unique_ptr<archive, TWriteCloser> a(archive_write_new());
    if (!a || archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK || archive_write_set_format_ustar(a.get()) != ARCHIVE_OK
        || archive_write_open_filename(a.get(), QFile::encodeName(part).constData()) != ARCHIVE_OK)
        throw EHavrikError(QStringLiteral("Can not create ") + archiveName + QStringLiteral(": ") + ArchiveError(a.get()));
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), QFile::encodeName(info.fileName()).constData());
    archive_entry_set_size(entry.get(), size);
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
        throw EHavrikError(QStringLiteral("Can not pack ") + fileName + QStringLiteral(": ") + ArchiveError(a.get()));
    constexpr qint64 chunk = 256 * 1024;
    qint64 written = 0;
    while (written < size) {
        // A file of 600 KiB is read as 256, 256 and 88 KiB. A read may return less, so progress is
        // counted by the block's real size.
        const QByteArray block = in.read(qMin(chunk, size - written));
        if (block.isEmpty())
            throw EHavrikError(QStringLiteral("Can not read ") + fileName + QStringLiteral(": ")
                               + (in.error() != QFileDevice::NoError ? in.errorString()
                                                                      : QStringLiteral("the file got shorter")));
        // The call returns the bytes taken or a negative code, so this one comparison catches a
        // short write and an error.
        if (archive_write_data(a.get(), block.constData(), static_cast<size_t>(block.size())) != block.size())
            throw EHavrikError(QStringLiteral("Can not write ") + archiveName + QStringLiteral(": ") + ArchiveError(a.get()));
        written += block.size();
    }
    // Closing writes the end of the archive and the last compressed bytes, so it can fail on a
    // full disk. It has to precede the rename, or an incomplete file could replace a good archive.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        throw EHavrikError(QStringLiteral("Can not write ") + archiveName + QStringLiteral(": ") + ArchiveError(a.get()));
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(archiveName).toStdString(), ec);
    if (ec)
        throw EHavrikError(QStringLiteral("Can not write ") + archiveName + QStringLiteral(": ")
                           + QString::fromLocal8Bit(ec.message().c_str()));
    done = true;
}
