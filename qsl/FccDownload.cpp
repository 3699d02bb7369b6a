/*
 * Downloads a zip archive on a worker thread and unpacks one named file from it into a target
 * folder. The proxy is set before the thread starts; run then guards Execute, which streams the
 * reply to disk, puts the archive in place and hands it to ExtractZipMember. The owner follows the
 * work through the atomic State, and ErrorText gives the reason once that state is Failed. Both
 * stages write to a ".part" file first, so an unfinished file does not appear under its final
 * name.
 */
#include "qsl/FccDownload.h"

#include "core/TextHelpers.h"
#include "platform/net/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// Lets a unique_ptr release the reader on each return path; archive_read_free also closes the
// archive.
struct TReadCloser
{
    void operator()(archive *a) const { archive_read_free(a); }
};

// Execute joins TargetDir and FileName directly, so "/data" has to become "/data/", while "/data/"
// stays as it is.
QString WithSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()) ? folder
                                                                                   : folder + QLatin1Char('/');
}

// Replaces target by the finished file in one step.
bool Replace(const QString &finished, const QString &target, QString &why)
{
    // QFile::rename refuses to overwrite, so an old target has to go first. A missing target does
    // no harm here, and one that cannot be removed shows up as a failed rename.
    QFile::remove(target);
    QFile file(finished);
    if (file.rename(target))
        return true;
    why = QStringLiteral("Can not write ") + target + QStringLiteral(": ") + file.errorString();
    return false;
}

} // namespace

// True means the archive was read without error, not that the file was there: the caller has to
// look at *found as well. found must not be null, while error may be.
bool ExtractZipMember(const QString &zipFile, const QString &fileName, const QString &targetFile, bool *found,
                      QString *error, qint64 maxBytes)
{
    *found = false;
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    std::unique_ptr<archive, TReadCloser> in(archive_read_new());
    if (!in)
        return fail(QStringLiteral("out of memory"));
    // Only zip is enabled, so a file of another kind, such as an HTML error page, is refused.
    archive_read_support_format_zip(in.get());
    if (archive_read_open_filename(in.get(), QFile::encodeName(zipFile).constData(), 256 * 1024) != ARCHIVE_OK)
        return fail(QString::fromLocal8Bit(archive_error_string(in.get())));
    for (;;) {
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            return true;
        // A warning still leaves a usable entry, so only worse results end the search.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return fail(QString::fromLocal8Bit(archive_error_string(in.get())));
        const char *name = archive_entry_pathname(entry);
        // Only the plain name: a path with folders is never followed.
        if (!name || QString::fromUtf8(name) != fileName || archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const QString tooLarge = fileName + QStringLiteral(" in ") + zipFile + QStringLiteral(" is larger than ")
                                 + SizeLimitText(maxBytes) + QStringLiteral(": not unpacked");
        // A declared size may lie; the bytes written are counted as well.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > maxBytes)
            return fail(tooLarge);
        const QString part = targetFile + QStringLiteral(".part");
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("Can not write ") + part + QStringLiteral(": ") + out.errorString());
        for (;;) {
            const void *buffer = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int d = archive_read_data_block(in.get(), &buffer, &size, &offset);
            // This end belongs to the entry's data, not to the archive.
            if (d == ARCHIVE_EOF)
                break;
            if (d != ARCHIVE_OK) {
                out.close();
                QFile::remove(part);
                return fail(QString::fromLocal8Bit(archive_error_string(in.get())));
            }
            // Written as a subtraction because offset + size could overflow. With a limit of 1000
            // and an offset of 900, a piece of 100 bytes passes and one of 101 is refused.
            if (offset < 0 || qint64(size) > maxBytes - offset) {
                out.close();
                QFile::remove(part);
                return fail(tooLarge);
            }
            // Sparse pieces come with their offset.
            if (offset != out.pos() && !out.seek(offset)) {
                out.close();
                QFile::remove(part);
                return fail(QStringLiteral("Can not write ") + part + QStringLiteral(": ") + out.errorString());
            }
            if (out.write(static_cast<const char *>(buffer), qint64(size)) != qint64(size)) {
                // Fetched before close, which resets the error string.
                const QString why = out.errorString();
                out.close();
                QFile::remove(part);
                return fail(QStringLiteral("Can not write ") + part + QStringLiteral(": ") + why);
            }
        }
        // QFile buffers its writes, so a full disk may show up only here; without this test a
        // truncated file could replace the target.
        if (!out.flush()) {
            out.close();
            QFile::remove(part);
            return fail(QStringLiteral("Can not write ") + part);
        }
        out.close();
        QString why;
        if (!Replace(part, targetFile, why)) {
            QFile::remove(part);
            return fail(why);
        }
        *found = true;
        return true;
    }
}

TFccDownload::TFccDownload(const QString &url, const QString &zipFile, const QString &targetDir,
                           const QString &fileName)
    : Url(url), ZipFile(zipFile), TargetDir(WithSeparator(targetDir)), FileName(fileName)
{
    // Takes effect only for a thread that has not been started yet.
    setStackSize(4 * 1024 * 1024);
}

// The thread uses members of this object, so it must have ended before they go. The request stops
// a running download through the Aborted callback; unpacking does not look at it, so wait then
// lasts until the file is written.
TFccDownload::~TFccDownload()
{
    requestInterruption();
    wait();
}

// To be called before start: Execute reads these members from the thread without a lock.
void TFccDownload::SetProxy(const QString &host, const QString &port, const QString &user, const QString &password)
{
    ProxyHost = host;
    ProxyPort = port;
    ProxyUser = user;
    ProxyPass = password;
}

// The acquire load pairs with the release store in Fail, so the text is read only once it is
// completely written.
QString TFccDownload::ErrorText() const
{
    return State.load(std::memory_order_acquire) == Failed ? FErrorText : QString();
}

void TFccDownload::Fail(const QString &text)
{
    // The text must be set before the state, since a reader that sees Failed reads it at once.
    FErrorText = text;
    State.store(Failed, std::memory_order_release);
}

// An exception leaving run would end the whole program, so each one is turned into a Failed state.
void TFccDownload::run()
{
    try {
        Execute();
    } catch (const std::exception &e) {
        Fail(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Fail(QStringLiteral("Unknown error"));
    }
}

void TFccDownload::Execute()
{
    // Streamed into a ".part" file beside the archive, renamed when complete.
    const QString part = ZipFile + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Fail(QStringLiteral("Can not write ") + part + QStringLiteral(": ") + file.errorString());
        return;
    }
    QString writeError;
    bool ok = false;
    int status = 0;
    QString statusText;
    {
        // The inner block destroys the client, whose callbacks refer to file and writeError,
        // before the file is flushed and closed.
        THttpClient http;
        http.ProxyHost = ProxyHost;
        http.ProxyPort = ProxyPort;
        http.ProxyUser = ProxyUser;
        http.ProxyPass = ProxyPass;
        http.Timeout = 30000;
        http.MaxBytes = MaxBytes;
        http.OnBodyBytes = [this](qint64 bytes) { BytesReceived += bytes; };
        http.OnBodyData = [&](const char *data, qint64 size) {
            if (file.write(data, size) == size)
                return true;
            writeError = QStringLiteral("Can not write ") + part + QStringLiteral(": ") + file.errorString();
            return false;
        };
        http.Aborted = [this] { return isInterruptionRequested(); };
        ok = http.HttpMethod(QStringLiteral("GET"), Url);
        status = http.ResultCode;
        statusText = http.ResultString;
    }
    // The result is kept for later, so that a more telling cause is reported first.
    const bool flushed = file.flush();
    file.close();
    const auto failAndDrop = [&](const QString &text) {
        QFile::remove(part);
        Fail(text);
    };
    AfterRequest();
    // Tested before ok, because a failed write also breaks off the request and the disk error is
    // the real cause.
    if (!writeError.isEmpty())
        return failAndDrop(writeError);
    if (!ok)
        return failAndDrop(QStringLiteral("Download failed: ") + statusText);
    if (isInterruptionRequested())
        return failAndDrop(QStringLiteral("Cancelled"));
    if (status != 200)
        return failAndDrop(QStringLiteral("Download failed: HTTP %1 %2").arg(status).arg(statusText));
    if (!flushed)
        return failAndDrop(QStringLiteral("Can not write ") + part);
    QString why;
    if (!Replace(part, ZipFile, why))
        return failAndDrop(why);

    // From here on the archive is complete and is kept even if unpacking fails, hence Fail and not
    // failAndDrop.
    State.store(Unpacking, std::memory_order_release);
    const QString target = TargetDir + FileName;
    if (!QDir().mkpath(TargetDir))
        return Fail(QStringLiteral("Can not create ") + TargetDir);
    // A file left from before does not count as unpacked.
    bool found = false;
    if (!ExtractZipMember(ZipFile, FileName, target, &found, &why, MaxBytes))
        return Fail(why);
    if (!found || !QFileInfo::exists(target))
        return Fail(FileName + QStringLiteral(" is not in ") + ZipFile);
    // Stored last, so whoever sees Done finds the unpacked file in place.
    State.store(Done, std::memory_order_release);
}
