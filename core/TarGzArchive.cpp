#include "core/TarGzArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

struct TReadCloser
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct TWriteCloser
{
    void operator()(archive *a) const { archive_write_free(a); }
};

QString ArchiveError(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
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
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) {
        why = QStringLiteral("link entry refused: ") + path;
        return false;
    }
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) {
        why = QStringLiteral("special file refused: ") + path;
        return false;
    }
    if (path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || (path.size() > 1 && path.at(1) == QLatin1Char(':'))) {
        why = QStringLiteral("absolute path refused: ") + path;
        return false;
    }
    for (const QString &part : path.split(QLatin1Char('/')))
        if (part == QLatin1String("..")) {
            why = QStringLiteral("path outside the folder refused: ") + path;
            return false;
        }
    return true;
}

bool CopyData(archive *in, archive *out, QString &why)
{
    for (;;) {
        const void *buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(in, &buffer, &size, &offset);
        if (r == ARCHIVE_EOF)
            return true;
        if (r != ARCHIVE_OK) {
            why = ArchiveError(in);
            return false;
        }
        if (archive_write_data_block(out, buffer, size, offset) != ARCHIVE_OK) {
            why = ArchiveError(out);
            return false;
        }
    }
}

// Every entry of the archive into folder; false at the first refused or failed one.
bool ExtractAll(const QString &archivePath, const QString &folder, QStringList &files, QString &why)
{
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
        if (!EntryAllowed(entry, why))
            return false;
        const QString relative = QDir::cleanPath(QString::fromUtf8(archive_entry_pathname(entry)));
        const QByteArray target = QFile::encodeName(base + relative);
        archive_entry_set_pathname(entry, target.constData());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
            why = ArchiveError(out.get());
            return false;
        }
        if (archive_entry_filetype(entry) == AE_IFREG) {
            if (!CopyData(in.get(), out.get(), why))
                return false;
            files << relative;
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
            why = ArchiveError(out.get());
            return false;
        }
    }
}

} // namespace

bool ExtractTarGz(const QString &archive, const QString &targetFolder, const QStringList &expectedFiles,
                  QString *error)
{
    QString why;
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!QDir().mkpath(targetFolder))
        return fail(QStringLiteral("cannot create ") + targetFolder);
    // Inside the target folder, so that the final moves are renames on one disk.
    QTemporaryDir scratch(QDir(targetFolder).absoluteFilePath(QStringLiteral(".unpack-XXXXXX")));
    if (!scratch.isValid())
        return fail(QStringLiteral("cannot create a temporary folder in ") + targetFolder);
    QStringList files;
    if (!ExtractAll(archive, scratch.path(), files, why))
        return fail(why);

    const QStringList wanted = expectedFiles.isEmpty() ? files : expectedFiles;
    for (const QString &file : wanted) {
        const QString relative = QDir::cleanPath(file);
        if (!files.contains(relative))
            return fail(QStringLiteral("file missing in the archive: ") + file);
    }
    const QDir target(targetFolder);
    for (const QString &file : wanted) {
        const QString relative = QDir::cleanPath(file);
        const QString destination = target.absoluteFilePath(relative);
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
