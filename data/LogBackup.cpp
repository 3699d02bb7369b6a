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
// one ordinary deflate stream: the file is one plain gzip member.
constexpr qint64 cGzipChunk = 1 << 20;
constexpr int cGzipThreads = 8;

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
    // The gzip header as zlib writes it: no name, no time, Unix.
    static const char header[10] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3};
    write(header, sizeof header);
    const int threads = qBound(1, QThread::idealThreadCount(), cGzipThreads);
    TStepReporter reporter(progress, QStringLiteral("compress"));
    const qint64 total = in.size();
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
        crc = crc32_combine(crc, chunk.Crc, chunk.Size);
        length += static_cast<quint64>(chunk.Size);
        reporter.At(static_cast<qint64>(length), total);
    }
    // Trailer: CRC-32 and the length modulo 2^32, little-endian.
    char trailer[8];
    for (int i = 0; i < 4; ++i) {
        trailer[i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
        trailer[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    write(trailer, sizeof trailer);
    SyncOpenFile(out);
    reporter.Done();
}

void GunzipFile(const QString &source, const QString &target)
{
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

void CopySqliteLogFile(const QString &source, const QString &target)
{
    if (ExpandedPath(source) == ExpandedPath(target))
        return;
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
