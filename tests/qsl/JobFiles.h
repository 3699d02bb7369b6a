/*
 * Reads and writes whole files for tests and packs name and content pairs into a gzip-compressed
 * tar. The archive is built as a file in a temporary folder, read back through Bytes and returned;
 * the folder vanishes on return.
 */
#pragma once
// Files for the job tests: whole files read and written, and ".tar.gz"
// archives built in memory.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

// The marker tells a file that cannot be opened from an empty one.
inline QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first. The assertion leaves only this function, so the caller runs on
// after a failed open.
inline void Write(const QString &path, const QByteArray &bytes, bool append = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate)));
    f.write(bytes);
}

// A ".tar.gz" in memory of name and content pairs.
inline QByteArray TarGz(const QList<QPair<QString, QByteArray>> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.tar.gz"));
    archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, QFile::encodeName(path).constData());
    for (const auto &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.first.toUtf8().constData());
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_filetype(entry, AE_IFREG);
        // A tar header carries the size ahead of the data, so it must be set before the header is
        // written.
        archive_entry_set_size(entry, e.second.size());
        archive_write_header(a, entry);
        archive_write_data(a, e.second.constData(), static_cast<size_t>(e.second.size()));
        archive_entry_free(entry);
    }
    // Closing writes out the end of the archive, so it must come before the file is read.
    archive_write_close(a);
    archive_write_free(a);
    return Bytes(path);
}
