#include "data/LogBackup.h"

#include "data/HvkSqliteConnection.h"
#include "data/LogCatalogue.h"
#include "data/LogCopy.h"
#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/WorkThenFinish.h"
#include "platform/db/SQLite3Connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QThread>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <vector>
#include <sqlite3.h>
#include <zlib.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
constexpr qint64 cBlockSize = 65536;

QString ExpandedPath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

void SyncOpenFile(QFile &file)
{
    file.flush();
#ifdef Q_OS_WIN
    const int rc = _commit(file.handle());
#else
    const int rc = ::fsync(file.handle());
#endif
    if (rc != 0)
        throw EHavrikError(QStringLiteral("Can not write ") + file.fileName() + QStringLiteral(" to disk"));
}

void SyncFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw EHavrikError(QStringLiteral("Can not open ") + path + QStringLiteral(": ") + f.errorString());
    SyncOpenFile(f);
}

// So the rename itself survives a power cut; best effort.
void SyncFolderOf(const QString &path)
{
#ifndef Q_OS_WIN
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

void RemoveWithCompanions(const QString &path)
{
    for (const QString &f : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        if (QFile::exists(f) && !QFile::remove(f))
            throw EHavrikError(QStringLiteral("Can not delete ") + f);
}

void RemoveQuietly(const QStringList &files)
{
    for (const QString &f : files)
        QFile::remove(f);
}

// The temporaries a backup to target writes; nothing of them may outlive a
// failed run either.
void DiscardBackupTemporaries(const QString &snapshot, const QString &part)
{
    RemoveQuietly({snapshot, snapshot + QStringLiteral("-wal"), snapshot + QStringLiteral("-shm"), part});
}

// Runs work; on any failure the backup's temporaries go before the error
// travels on, so the folder holds what it held before the run.
template <class Work>
void CleaningUpBackup(const QString &snapshot, const QString &part, Work work)
{
    try {
        work();
    } catch (...) {
        DiscardBackupTemporaries(snapshot, part);
        throw;
    }
}

// The snapshot is the first file a backup creates: a folder that takes no
// new file is named with the system's reason, before the log is read.
void CheckBackupFolderWritable(const QString &snapshot)
{
    QFile probe(snapshot);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EHavrikError(QStringLiteral("Can not write the backup to ") + QFileInfo(snapshot).absolutePath()
                           + QStringLiteral(": ") + probe.errorString());
    probe.close();
    probe.remove();
}

// The gzip stream is made of chunks deflated on several threads at once,
// each ending on a byte boundary (a full flush), so that together they are
// one ordinary deflate stream: the file is one plain gzip member. Each chunk
// starts from a fresh state, so each can be inflated on its own as well.
constexpr qint64 cGzipChunk = 1 << 20;
constexpr int cGzipThreads = 8;
// The gzip extra subfield of the chunk sizes: "HV", its length, the size of
// a chunk before deflating (all but the last), then each deflated size.
const QByteArray cChunkIndexId = QByteArrayLiteral("HV");
constexpr qint64 cMaxIndexedChunks = (65535 - 4 - 4) / 4;

QByteArray LittleEndian32(quint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

quint32 ReadLittleEndian32(const char *p)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

// One chunk of an indexed gzip file on its own: raw deflate data that ends
// on a full flush, or at the stream's end for the last one.
QByteArray InflateChunk(const QByteArray &data, qint64 expected, bool last, bool &ok)
{
    ok = false;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return {};
    QByteArray out(static_cast<qsizetype>(expected), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_NO_FLUSH);
    const qint64 produced = static_cast<qint64>(out.size()) - z.avail_out;
    if (rc == Z_OK && z.avail_out == 0 && z.avail_in > 0) {
        // The output is full, but the flush's empty block or the stream's
        // end is still to come: it may add no byte.
        Bytef spare[16];
        z.next_out = spare;
        z.avail_out = sizeof spare;
        rc = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out != sizeof spare)
            rc = Z_DATA_ERROR;
    }
    ok = z.avail_in == 0 && (last ? rc == Z_STREAM_END : (rc == Z_OK || rc == Z_BUF_ERROR) && produced == expected);
    if (last)
        out.resize(static_cast<qsizetype>(produced));
    inflateEnd(&z);
    return out;
}

QByteArray DeflateChunk(const QByteArray &block, bool final, int level)
{
    z_stream z{};
    // Negative window bits: raw deflate data, the gzip frame is written around it.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EHavrikError(QStringLiteral("Can not start the gzip compression"));
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(block.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.constData()));
    z.avail_in = static_cast<uInt>(block.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, final ? Z_FINISH : Z_FULL_FLUSH);
    const bool complete = final ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0 && z.avail_out > 0;
    out.resize(out.size() - static_cast<qsizetype>(z.avail_out));
    deflateEnd(&z);
    if (!complete)
        throw EHavrikError(QStringLiteral("gzip compression failed"));
    return out;
}

// One step of a backup reported at most every 100 ms, and once when done.
class TStepReporter
{
public:
    TStepReporter(const TBackupStepProgress &progress, const QString &step) : FProgress(progress), FStep(step) {}
    bool Due() const { return FProgress && (!FClock.isValid() || FClock.elapsed() >= 100); }
    void At(qint64 done, qint64 total)
    {
        if (!Due())
            return;
        FClock.start();
        FProgress(FStep, total > 0 ? static_cast<int>(qBound(qint64(0), done * 100 / total, qint64(99))) : 0);
    }
    void Done() const
    {
        if (FProgress)
            FProgress(FStep, 100);
    }

private:
    const TBackupStepProgress &FProgress;
    QString FStep;
    QElapsedTimer FClock;
};

// "VACUUM INTO" is one statement; how far it got shows in the size of the
// snapshot against that of the log.
struct TVacuumProgress
{
    TStepReporter Reporter;
    QString Snapshot;
    qint64 Total = 0;
};

int VacuumProgressHandler(void *context)
{
    auto *p = static_cast<TVacuumProgress *>(context);
    try {
        if (p->Reporter.Due())
            p->Reporter.At(QFileInfo(p->Snapshot).size(), p->Total);
    } catch (...) {
        // A progress display that fails is no reason to stop the backup.
    }
    return 0;
}

bool DefaultRenameOverFile(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            ec);
    return !ec;
}
} // namespace

std::function<bool(const QString &from, const QString &to)> RenameOverFile = DefaultRenameOverFile;

QRegularExpression BackupLeftoverPattern(const QString &target)
{
    static const QRegularExpression stamped(QStringLiteral(
        "^(.*)\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}(\\.havrik)(\\.gz)?$"));
    static const QRegularExpression plain(QStringLiteral("^(.*\\.havrik)(\\.gz)?$"));
    const QString name = QFileInfo(target).fileName();
    QString stem;
    if (const QRegularExpressionMatch m = stamped.match(name); m.hasMatch())
        stem = QRegularExpression::escape(m.captured(1))
               + QStringLiteral("\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.havrik(\\.gz)?");
    else if (const QRegularExpressionMatch m = plain.match(name); m.hasMatch())
        stem = QRegularExpression::escape(m.captured(1)) + QStringLiteral("(\\.gz)?");
    else
        stem = QRegularExpression::escape(name);
    return QRegularExpression(QLatin1Char('^') + stem + QStringLiteral("(\\.snapshot(-wal|-shm)?|\\.part)$"));
}

void RemoveLeftoverFiles(const QString &folder, const QRegularExpression &names)
{
    const QDir dir(folder);
    // Best effort: a stale file that will not go is no reason to refuse the work.
    for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (names.match(f).hasMatch())
            QFile::remove(dir.filePath(f));
}

void RemoveBackupLeftovers(const QString &target)
{
    RemoveLeftoverFiles(QFileInfo(target).absolutePath(), BackupLeftoverPattern(target));
}

void PrepareBackupTemporaries(const QString &target, QString &snapshot, QString &part)
{
    snapshot = target + QStringLiteral(".snapshot");
    part = target + QStringLiteral(".part");
    RemoveWithCompanions(snapshot);
    if (QFile::exists(part) && !QFile::remove(part))
        throw EHavrikError(QStringLiteral("Can not delete ") + part);
    RemoveBackupLeftovers(target);
}

void ReplaceWithPart(const QString &part, const QString &target)
{
    SyncFile(part);
    if (!RenameOverFile(part, target))
        throw EHavrikError(QStringLiteral("Can not rename ") + part + QStringLiteral(" to ") + target);
    SyncFolderOf(target);
}

void GzipFile(const QString &source, const QString &target, const TBackupStepProgress &progress, int level)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EHavrikError(QStringLiteral("Can not open ") + source + QStringLiteral(": ") + in.errorString());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EHavrikError(QStringLiteral("Can not create ") + target + QStringLiteral(": ") + out.errorString());
    auto write = [&](const char *data, qint64 size) {
        if (size > 0 && out.write(data, size) != size)
            throw EHavrikError(QStringLiteral("Can not write ") + target + QStringLiteral(": ") + out.errorString());
    };
    const int threads = qBound(1, QThread::idealThreadCount(), cGzipThreads);
    TStepReporter reporter(progress, QStringLiteral("compress"));
    const qint64 total = in.size();
    // The gzip header: no name, no time, Unix; in its extra field, the size
    // of each deflated chunk (filled in at the end), so that a restore can
    // inflate the chunks side by side. Other readers skip the field.
    const qint64 chunks = std::max<qint64>(1, (total + cGzipChunk - 1) / cGzipChunk);
    const bool indexed = chunks <= cMaxIndexedChunks;
    QByteArray header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    qint64 indexAt = 0;
    if (indexed) {
        header[3] = 4; // FEXTRA
        const quint16 field = static_cast<quint16>(4 + 4 * chunks);
        const quint16 extra = static_cast<quint16>(4 + field);
        header += static_cast<char>(extra & 0xFF);
        header += static_cast<char>(extra >> 8);
        header += cChunkIndexId;
        header += static_cast<char>(field & 0xFF);
        header += static_cast<char>(field >> 8);
        header += LittleEndian32(static_cast<quint32>(cGzipChunk));
        indexAt = header.size();
        header += QByteArray(static_cast<qsizetype>(4 * chunks), '\0');
    }
    write(header.constData(), header.size());
    QByteArray index;
    uLong crc = crc32(0L, Z_NULL, 0);
    quint64 length = 0;
    bool last = false;
    // A chunk's deflated data and checksum, made on a thread of its own.
    struct TPacked
    {
        QByteArray Data;
        uLong Crc;
        qint64 Size;
    };
    // While the oldest chunk is awaited and written, the next ones are read
    // and deflated: at most one chunk a thread in flight.
    std::deque<std::future<TPacked>> inFlight;
    auto waitForAll = qScopeGuard([&] {
        for (std::future<TPacked> &f : inFlight)
            if (f.valid())
                f.wait();
    });
    for (;;) {
        while (!last && static_cast<int>(inFlight.size()) < threads) {
            QByteArray block = in.read(cGzipChunk);
            if (in.error() != QFileDevice::NoError)
                throw EHavrikError(QStringLiteral("Can not read ") + source + QStringLiteral(": ") + in.errorString());
            last = in.atEnd();
            inFlight.push_back(std::async(std::launch::async, [block = std::move(block), final = last, level] {
                return TPacked{DeflateChunk(block, final, level),
                               crc32(0L, reinterpret_cast<const Bytef *>(block.constData()), static_cast<uInt>(block.size())),
                               block.size()};
            }));
        }
        if (inFlight.empty())
            break;
        const TPacked chunk = inFlight.front().get();
        inFlight.pop_front();
        write(chunk.Data.constData(), chunk.Data.size());
        index += LittleEndian32(static_cast<quint32>(chunk.Data.size()));
        crc = crc32_combine(crc, chunk.Crc, chunk.Size);
        length += static_cast<quint64>(chunk.Size);
        reporter.At(static_cast<qint64>(length), total);
    }
    // Trailer: CRC-32 and the length modulo 2^32, little-endian.
    const QByteArray trailer = LittleEndian32(static_cast<quint32>(crc))
                               + LittleEndian32(static_cast<quint32>(length & 0xFFFFFFFFu));
    write(trailer.constData(), trailer.size());
    // A file that changed size while it was read keeps an index of zeros,
    // which no reader takes.
    if (indexed && index.size() == 4 * chunks) {
        const qint64 end = out.pos();
        if (!out.seek(indexAt))
            throw EHavrikError(QStringLiteral("Can not write ") + target + QStringLiteral(": ") + out.errorString());
        write(index.constData(), index.size());
        if (!out.seek(end))
            throw EHavrikError(QStringLiteral("Can not write ") + target + QStringLiteral(": ") + out.errorString());
    }
    SyncOpenFile(out);
    reporter.Done();
}

namespace {
// The chunks of an indexed file inflated on several threads at once and
// written in order; the checksum and length of the whole are checked as
// gunzip would.
void GunzipIndexedFile(QFile &in, const std::vector<qint64> &sizes, qint64 chunk, qint64 dataAt,
                       const QString &source, const QString &target)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EHavrikError(QStringLiteral("Can not create ") + target + QStringLiteral(": ") + out.errorString());
    const QString damaged = QStringLiteral("The gzip file is damaged: ") + source;
    if (!in.seek(dataAt))
        throw EHavrikError(damaged);
    struct TInflated
    {
        QByteArray Data;
        uLong Crc;
        bool Ok;
    };
    const int threads = qBound(1, QThread::idealThreadCount(), cGzipThreads);
    std::deque<std::future<TInflated>> inFlight;
    auto waitForAll = qScopeGuard([&] {
        for (std::future<TInflated> &f : inFlight)
            if (f.valid())
                f.wait();
    });
    uLong crc = crc32(0L, Z_NULL, 0);
    quint64 length = 0;
    size_t next = 0;
    for (;;) {
        while (next < sizes.size() && static_cast<int>(inFlight.size()) < threads) {
            QByteArray data = in.read(sizes[next]);
            if (in.error() != QFileDevice::NoError)
                throw EHavrikError(QStringLiteral("Can not read ") + source + QStringLiteral(": ") + in.errorString());
            if (data.size() != sizes[next])
                throw EHavrikError(damaged);
            const bool last = next + 1 == sizes.size();
            inFlight.push_back(std::async(std::launch::async, [data = std::move(data), chunk, last] {
                TInflated r;
                r.Data = InflateChunk(data, chunk, last, r.Ok);
                r.Crc = crc32(0L, reinterpret_cast<const Bytef *>(r.Data.constData()), static_cast<uInt>(r.Data.size()));
                return r;
            }));
            ++next;
        }
        if (inFlight.empty())
            break;
        const TInflated piece = inFlight.front().get();
        inFlight.pop_front();
        if (!piece.Ok)
            throw EHavrikError(damaged);
        if (!piece.Data.isEmpty() && out.write(piece.Data.constData(), piece.Data.size()) != piece.Data.size())
            throw EHavrikError(QStringLiteral("Can not write ") + target + QStringLiteral(": ") + out.errorString());
        crc = crc32_combine(crc, piece.Crc, piece.Data.size());
        length += static_cast<quint64>(piece.Data.size());
    }
    const QByteArray trailer = in.read(8);
    if (trailer.size() != 8 || ReadLittleEndian32(trailer.constData()) != static_cast<quint32>(crc)
        || ReadLittleEndian32(trailer.constData() + 4) != static_cast<quint32>(length & 0xFFFFFFFFu))
        throw EHavrikError(damaged);
}

// The deflated chunk sizes of a gzip file this program wrote, and where its
// data begins; false for any other gzip file.
bool ReadChunkIndex(QFile &in, std::vector<qint64> &sizes, qint64 &chunk, qint64 &dataAt)
{
    const QByteArray head = in.peek(12);
    if (head.size() < 12 || head[3] != 4) // FEXTRA alone
        return false;
    const qint64 extra = static_cast<unsigned char>(head[10]) | static_cast<unsigned char>(head[11]) << 8;
    const QByteArray field = in.peek(12 + extra).mid(12);
    if (field.size() != extra || extra < 8 || field.left(2) != cChunkIndexId)
        return false;
    const qint64 length = static_cast<unsigned char>(field[2]) | static_cast<unsigned char>(field[3]) << 8;
    if (length != extra - 4 || length < 8 || length % 4 != 0)
        return false;
    chunk = ReadLittleEndian32(field.constData() + 4);
    dataAt = 12 + extra;
    qint64 sum = 0;
    sizes.clear();
    for (qint64 i = 8; i < length + 4; i += 4) {
        const qint64 size = ReadLittleEndian32(field.constData() + i);
        if (size == 0)
            return false;
        sizes.push_back(size);
        sum += size;
    }
    return chunk > 0 && chunk <= cGzipChunk * 64 && dataAt + sum + 8 == in.size();
}
} // namespace

void GunzipFile(const QString &source, const QString &target)
{
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            throw EHavrikError(QStringLiteral("Can not open ") + source + QStringLiteral(": ") + in.errorString());
        std::vector<qint64> sizes;
        qint64 chunk = 0, dataAt = 0;
        if (ReadChunkIndex(in, sizes, chunk, dataAt)) {
            GunzipIndexedFile(in, sizes, chunk, dataAt, source, target);
            return;
        }
    }

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EHavrikError(QStringLiteral("Can not open ") + source + QStringLiteral(": ") + in.errorString());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EHavrikError(QStringLiteral("Can not create ") + target + QStringLiteral(": ") + out.errorString());
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        throw EHavrikError(QStringLiteral("Can not start the gzip decompression"));
    QByteArray outBuf(cBlockSize, Qt::Uninitialized);
    const QString damaged = QStringLiteral("The gzip file is damaged: ") + source;
    try {
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            QByteArray block = in.read(cBlockSize);
            if (in.error() != QFileDevice::NoError)
                throw EHavrikError(QStringLiteral("Can not read ") + source + QStringLiteral(": ") + in.errorString());
            if (block.isEmpty())
                throw EHavrikError(damaged); // ended before the stream did
            z.next_in = reinterpret_cast<Bytef *>(block.data());
            z.avail_in = static_cast<uInt>(block.size());
            do {
                z.next_out = reinterpret_cast<Bytef *>(outBuf.data());
                z.avail_out = static_cast<uInt>(outBuf.size());
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                    throw EHavrikError(damaged);
                const qint64 have = outBuf.size() - z.avail_out;
                if (have > 0 && out.write(outBuf.constData(), have) != have)
                    throw EHavrikError(QStringLiteral("Can not write ") + target + QStringLiteral(": ") + out.errorString());
            } while (z.avail_out == 0 && rc != Z_STREAM_END);
        }
        inflateEnd(&z);
    } catch (...) {
        inflateEnd(&z);
        throw;
    }
}

void FinishBackupFile(const QString &snapshot, const QString &part, const QString &target, bool compress,
                      const TBackupStepProgress &progress)
{
    const QString wal = snapshot + QStringLiteral("-wal");
    if (QFile::exists(wal) && QFileInfo(wal).size() > 0)
        throw EHavrikError(QStringLiteral("The backup was not written completely: ") + snapshot);
    QFile::remove(wal);
    QFile::remove(snapshot + QStringLiteral("-shm"));
    if (compress) {
        GzipFile(snapshot, part, progress);
        QFile::remove(snapshot);
    } else if (!QFile::rename(snapshot, part)) {
        throw EHavrikError(QStringLiteral("Can not rename ") + snapshot + QStringLiteral(" to ") + part);
    }
    ReplaceWithPart(part, target);
}

void BackupSqliteLog(const QString &logFile, const QString &target, bool compress, const TBackupStepProgress &progress)
{
    if (!QFile::exists(logFile))
        throw EHavrikError(QStringLiteral("There is no log file ") + logFile);
    if (ExpandedPath(target) == ExpandedPath(logFile))
        throw EHavrikError(QStringLiteral("The backup can not replace the log itself: ") + target);
    QString snapshot, part;
    PrepareBackupTemporaries(target, snapshot, part);
    CheckBackupFolderWritable(snapshot);
    CleaningUpBackup(snapshot, part, [&] {
        // A plain read-only connection: the program's own one may write index
        // statistics when it opens, and would then wait for a writer of the log.
        TSQLite3Connection c;
        c.SetOpenFlags(SQLITE_OPEN_READONLY);
        c.SetDatabaseName(logFile);
        RunThenFinish(
            [&] {
                c.Open();
                c.ExecuteDirect(QStringLiteral("PRAGMA trusted_schema=OFF"));
                c.ExecuteDirect(QStringLiteral("PRAGMA busy_timeout=5000"));
                // The snapshot is only a step: the file that takes the
                // backup's name is synced before its rename. A sync of the
                // snapshot too took a fifth of the backup.
                c.ExecuteDirect(QStringLiteral("PRAGMA synchronous=OFF"));
                TVacuumProgress vacuum{TStepReporter(progress, QStringLiteral("copy")), snapshot,
                                       QFileInfo(logFile).size() + QFileInfo(logFile + QStringLiteral("-wal")).size()};
                if (progress)
                    sqlite3_progress_handler(c.Handle(), 10000, &VacuumProgressHandler, &vacuum);
                try {
                    c.ExecuteDirect(QStringLiteral("VACUUM INTO ") + QuoteSqlString(snapshot));
                } catch (const std::exception &e) {
                    sqlite3_progress_handler(c.Handle(), 0, nullptr, nullptr);
                    throw EHavrikError(QStringLiteral("Can not write the backup to ") + QFileInfo(snapshot).absolutePath()
                                       + QStringLiteral(": ") + QString::fromUtf8(e.what()));
                }
                sqlite3_progress_handler(c.Handle(), 0, nullptr, nullptr);
                vacuum.Reporter.Done();
            },
            [&] { c.Disconnect(); });
        FinishBackupFile(snapshot, part, target, compress, progress);
    });
}

void BackupMysqlLog(QString &report, TSQLConnection *mysql, const QString &commonDatabase,
                    const QString &logDatabase, int logNr, const QString &target, bool hasTriggers, bool compress,
                    const TTableCopyProgress &progress)
{
    report.clear();
    QString snapshot, part;
    PrepareBackupTemporaries(target, snapshot, part);
    CheckBackupFolderWritable(snapshot);
    CleaningUpBackup(snapshot, part, [&] {
        TTableCopyResults results;
        CopyMysqlLogToSqlite(results, mysql, commonDatabase, logDatabase, logNr, snapshot, hasTriggers, progress);
        auto c = OpenSqliteFileConnection(snapshot);
        QStringList left;
        RunThenFinish(
            [&] {
                for (const TTableCopyResult &r : results) {
                    const QString counted = QuerySqliteValue(c.get(), QStringLiteral("SELECT count(*) FROM ") + r.Table);
                    if (counted != QString::number(r.Rows))
                        throw EHavrikError(QStringLiteral("Table %1: %2 rows read, %3 in the backup")
                                               .arg(r.Table)
                                               .arg(r.Rows)
                                               .arg(counted));
                    if (!r.SkippedColumns.isEmpty())
                        left << r.Table + QStringLiteral(": ") + r.SkippedColumns;
                }
            },
            [&] { FreeSqliteFileConnection(c); });
        FinishBackupFile(snapshot, part, target, compress);
        report = left.join(QStringLiteral("; "));
    });
}

namespace {
// A log this process has open is copied page by page through the engine:
// its descriptors stay untouched (closing one would drop the connections'
// locks) and what is still in its "-wal" comes along.
void CopyOpenSqliteFile(const QString &source, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    RemoveWithCompanions(part);
    TSQLite3Connection from;
    from.SetOpenFlags(SQLITE_OPEN_READONLY);
    from.SetDatabaseName(source);
    TSQLite3Connection to;
    to.SetOpenFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    to.SetDatabaseName(part);
    try {
        RunThenFinish(
            [&] {
                from.Open();
                from.ExecuteDirect(QStringLiteral("PRAGMA busy_timeout=5000"));
                to.Open();
                sqlite3_backup *copy = sqlite3_backup_init(to.Handle(), "main", from.Handle(), "main");
                if (!copy)
                    throw EHavrikError(QStringLiteral("Can not copy ") + source + QStringLiteral(": ")
                                       + QString::fromUtf8(sqlite3_errmsg(to.Handle())));
                // The source's busy timeout covers a writer; a copy that still
                // finds the log locked tries again a few times.
                int rc = sqlite3_backup_step(copy, -1);
                for (int tries = 0; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && tries < 50; ++tries) {
                    sqlite3_sleep(100);
                    rc = sqlite3_backup_step(copy, -1);
                }
                sqlite3_backup_finish(copy);
                if (rc != SQLITE_DONE)
                    throw EHavrikError(QStringLiteral("Can not copy ") + source + QStringLiteral(": ")
                                       + QString::fromUtf8(sqlite3_errstr(rc)));
                // The copy is a file of its own: nothing of it left in a "-wal".
                to.ExecuteDirect(QStringLiteral("PRAGMA journal_mode=DELETE"));
            },
            [&] {
                to.Disconnect();
                from.Disconnect();
            });
        ReplaceWithPart(part, target);
    } catch (...) {
        RemoveQuietly({part, part + QStringLiteral("-wal"), part + QStringLiteral("-shm"),
                       part + QStringLiteral("-journal")});
        throw;
    }
}
} // namespace

bool MoveSqliteLogFile(const QString &source, const QString &target)
{
    if (ExpandedPath(source) == ExpandedPath(target) || IsSqliteFileOpenHere(source))
        return false;
    const QString wal = source + QStringLiteral("-wal");
    if (QFile::exists(wal) && QFileInfo(wal).size() > 0)
        return false;
    const QString part = target + QStringLiteral(".part");
    if (QFile::exists(part) && !QFile::remove(part))
        return false;
    // The system's own rename: Qt's would copy across file systems.
    const QByteArray from = QFile::encodeName(source), to = QFile::encodeName(part);
    if (std::rename(from.constData(), to.constData()) != 0)
        return false;
    try {
        ReplaceWithPart(part, target);
    } catch (...) {
        // The file goes back where it was, for another try.
        std::rename(to.constData(), from.constData());
        throw;
    }
    return true;
}

void CopySqliteLogFile(const QString &source, const QString &target)
{
    if (ExpandedPath(source) == ExpandedPath(target))
        return;
    if (IsSqliteFileOpenHere(source)) {
        CopyOpenSqliteFile(source, target);
        return;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EHavrikError(QStringLiteral("Can not open ") + source + QStringLiteral(": ") + in.errorString());
    const QString part = target + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EHavrikError(QStringLiteral("Can not create ") + part + QStringLiteral(": ") + out.errorString());
    try {
        for (;;) {
            const QByteArray block = in.read(cBlockSize);
            if (in.error() != QFileDevice::NoError)
                throw EHavrikError(QStringLiteral("Can not read ") + source + QStringLiteral(": ") + in.errorString());
            if (block.isEmpty())
                break;
            if (out.write(block) != block.size())
                throw EHavrikError(QStringLiteral("Can not write ") + part + QStringLiteral(": ") + out.errorString());
        }
        // A small file sits in the write buffer until here: a full disk shows now.
        if (!out.flush())
            throw EHavrikError(QStringLiteral("Can not write ") + part + QStringLiteral(": ") + out.errorString());
        out.close();
        in.close();
        ReplaceWithPart(part, target);
    } catch (...) {
        out.close();
        QFile::remove(part);
        throw;
    }
}
