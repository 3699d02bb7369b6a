/*
 * Finds the SQLite log files of a folder and runs the operations on a single file: renaming,
 * clearing, deleting and numbering. A log's name is its file name, repeated in the log_list table,
 * while its number stands only in log_list, so reading or changing it opens the file for a moment.
 * Such operations open a connection, pass their SQL to the statement or query helpers, which wrap
 * it in a transaction, and free the connection again. ListSqliteLogs brings the parts together: it
 * lists the files, reads their numbers and settles missing or doubled ones.
 */
#include "data/LogCatalogue.h"

#include "data/HvkSqliteConnection.h"
#include "data/InternalConnection.h"
#include "data/LogSchema.h"
#include "data/QsoCount.h"
#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
const QString cBadChars = QStringLiteral("/\\:*?\"<>|");

// Counts the space (32) and everything below it; a no-break space (160) is not included and stays
// in a name.
bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

QString TrimBlanksAndControls(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s.at(b)))
        ++b;
    while (e > b && IsBlankOrControl(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

} // namespace

QString CheckLogName(const QString &name)
{
    // The trimmed text is only compared, never returned. Testing it for emptiness first gives a
    // name of nothing but spaces the message about an empty name, not the one about a space at the
    // ends.
    const QString trimmed = TrimBlanksAndControls(name);
    if (trimmed.isEmpty())
        return QStringLiteral("The log name is empty");
    if (trimmed != name)
        return QStringLiteral("The log name starts or ends with a space");
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("The log name starts with a dot");
    // The limit counts UTF-8 bytes: 100 ASCII letters pass, while 51 letters of two bytes each
    // make 102 and are refused.
    if (name.toUtf8().size() > 100)
        return QStringLiteral("The log name is longer than 100 characters");
    for (const QChar c : name) {
        if (c.unicode() < 32 || cBadChars.contains(c)) {
            QStringList chars;
            for (const QChar b : cBadChars)
                chars << QString(b);
            return QStringLiteral("The log name contains a character not allowed in a file name: ") + chars.join(QLatin1Char(' '));
        }
    }
    return QString();
}

// Makes a usable name out of free text instead of refusing it as CheckLogName does: "a/b" becomes
// "a_b", and "..x" becomes "x".
QString SanitizeLogName(const QString &name)
{
    QString s = name;
    for (QChar &c : s)
        if (c.unicode() < 32 || cBadChars.contains(c))
            c = QLatin1Char('_');
    // Control characters have become underscores by now, so this takes off just spaces.
    s = TrimBlanksAndControls(s);
    while (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    QByteArray utf8 = s.toUtf8();
    if (utf8.size() > 100) {
        qsizetype cut = 100;
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the start of
        // one. With a two-byte letter at bytes 99 and 100, cut goes from 100 to 99 and the whole
        // letter is dropped instead of half of it. Reading at(100) is in range because the size is
        // above 100.
        while (cut > 0 && (static_cast<unsigned char>(utf8.at(cut)) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
        // The cut can fall right behind a space inside the name, which would then be at its end.
        s = TrimBlanksAndControls(QString::fromUtf8(utf8));
    }
    // Text made up of dots or spaces alone ends up empty here.
    return s.isEmpty() ? QStringLiteral("log") : s;
}

QString SqliteLogFilePath(const QString &folder, const QString &name)
{
    QString f = folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + name + QLatin1String(cSqliteLogExtension);
}

QString SqliteLogNameFromPath(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    const QString ext = QLatin1String(cSqliteLogExtension);
    // A file with another extension loses just its last suffix: "a.b.db" gives "a.b".
    return file.endsWith(ext, Qt::CaseInsensitive) ? file.left(file.size() - ext.size()) : QFileInfo(path).completeBaseName();
}

QString UniqueSqliteLogPath(const QString &folder, const QString &name)
{
    QString path = SqliteLogFilePath(folder, name);
    // Tries "name", then "name (2)", "name (3)" and so on. Nothing is created here, so the path is
    // free just at the time of the check.
    for (int k = 2; QFile::exists(path); ++k)
        path = SqliteLogFilePath(folder, name + QStringLiteral(" (%1)").arg(k));
    return path;
}

bool SameSqliteFile(const QString &a, const QString &b)
{
    // Compares the absolute paths as text, upper and lower case being different. Symbolic links
    // are not resolved, and neither file has to exist.
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

QString LogDatabaseNameOf(int logNr)
{
    return LogDatabaseName(logNr);
}

std::unique_ptr<THvkSqliteConnection> OpenSqliteFileConnection(const QString &path, bool createIfMissing)
{
    auto c = std::make_unique<THvkSqliteConnection>();
    c->ConnectionName = QStringLiteral("InternalConnection");
    c->CreateIfMissing = createIfMissing;
    c->SetDatabaseName(path);
    c->Open();
    return c;
}

void FreeSqliteFileConnection(std::unique_ptr<THvkSqliteConnection> &connection)
{
    if (!connection)
        return;
    // An error while disconnecting is dropped because this is called from catch blocks, where a
    // second exception would hide the first. The pointer is null afterwards, so another call does
    // nothing.
    try {
        connection->Disconnect();
    } catch (...) {
    }
    connection.reset();
}

void ExecSqliteStatements(TSQLConnection *connection, const QStringList &statements)
{
    TSQLTransaction t;
    t.SetDatabase(connection);
    TSQLQuery q;
    q.SetDatabase(connection);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    t.StartTransaction();
    // The commit is inside the try, so a failed commit is rolled back too. An error of the
    // rollback itself is swallowed, and the caller gets the one that started it.
    try {
        for (const QString &sql : statements) {
            q.SetSQL(sql);
            q.ExecSQL();
        }
        t.Commit();
    } catch (...) {
        try { t.Rollback(); } catch (...) {}
        throw;
    }
}

QString QuerySqliteValue(TSQLConnection *connection, const QString &sql)
{
    TSQLTransaction t;
    t.SetDatabase(connection);
    TSQLQuery q;
    q.SetDatabase(connection);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    q.SetSQL(sql);
    try {
        q.Open();
        const QString v = q.IsEmpty() ? QString() : q.Fields(0)->AsString();
        q.Close();
        t.Rollback();
        return v;
    } catch (...) {
        try {
            q.Close();
            t.Rollback();
        } catch (...) {
        }
        throw;
    }
}

QStringList QuerySqliteColumn(TSQLConnection *connection, const QString &sql)
{
    TSQLTransaction t;
    t.SetDatabase(connection);
    TSQLQuery q;
    q.SetDatabase(connection);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    q.SetSQL(sql);
    q.Open();
    QStringList values;
    for (; !q.Eof(); q.Next())
        values << q.Fields(0)->AsString();
    q.Close();
    t.Rollback();
    return values;
}

QStringList ListSqliteUserTables(TSQLConnection *connection)
{
    // Tables left out of the result: the reference tables, which CopyMysqlLogToSqlite fills from
    // the common database, and the bookkeeping ones. A table added to the layout is listed, and so
    // copied, unless it is named here.
    QStringList skip;
    for (const QLatin1String &name : ReferenceTableNames)
        skip << name;
    // The kept QSO count is no data of its own: each log file keeps it.
    skip << QStringLiteral("log_list") << QStringLiteral("common_db_version") << cQsoCountTable;
    QStringList tables;
    // An underscore is a wildcard in LIKE. Escaped, it excludes just SQLite's own "sqlite_"
    // tables; without the escape a table named "sqlitex" would be lost as well.
    for (const QString &name : QuerySqliteColumn(connection, QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid")))
        if (!skip.contains(name, Qt::CaseInsensitive))
            tables << name;
    return tables;
}

QStringList ListSqliteLogFiles(const QString &folder, const QString &currentFile)
{
    QStringList files;
    if (!folder.isEmpty()) {
        const QDir dir(folder);
        const QString base = QDir(dir.absolutePath()).absolutePath() + QLatin1Char('/');
        for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*") + QLatin1String(cSqliteLogExtension)},
                                                     QDir::Files | QDir::Hidden)) {
            // The + 1 steps over the dot of the extension, since suffix() returns the text without
            // it.
            if (fi.suffix().compare(QLatin1String(cSqliteLogExtension + 1), Qt::CaseInsensitive) == 0)
                files << base + fi.fileName();
        }
    }
    // The open log may lie outside the folder. It is added then, but not twice when the folder has
    // it already, and not when the file is gone.
    if (!currentFile.isEmpty() && QFile::exists(currentFile)) {
        const bool listed = std::any_of(files.begin(), files.end(), [&](const QString &f) { return SameSqliteFile(f, currentFile); });
        if (!listed)
            files << QFileInfo(currentFile).absoluteFilePath();
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that the collator finds equal, such as "Log" and "log", are ordered by their paths, so
    // the order does not depend on how the folder was read.
    std::sort(files.begin(), files.end(), [&](const QString &a, const QString &b) {
        const int c = collator.compare(SqliteLogNameFromPath(a), SqliteLogNameFromPath(b));
        return c != 0 ? c < 0 : a < b;
    });
    return files;
}

int ReadSqliteLogNumber(const QString &file)
{
    auto c = OpenSqliteFileConnection(file);
    const QString v = QuerySqliteValue(c.get(), QStringLiteral("SELECT min(log_nr) FROM log_list"));
    FreeSqliteFileConnection(c);
    bool ok = false;
    const int nr = v.toInt(&ok);
    // Text that is not a whole number gives 0, which ListSqliteLogs takes as "no number yet".
    return ok ? nr : 0;
}

void WriteSqliteLogNumber(const QString &file, int logNr)
{
    auto c = OpenSqliteFileConnection(file);
    try {
        QStringList stmts;
        // Existing rows all get the number, as the UPDATE has no WHERE. Without a row one is
        // inserted, named after the file, because an UPDATE would change nothing.
        if (QuerySqliteValue(c.get(), QStringLiteral("SELECT count(*) FROM log_list")) != QLatin1String("0"))
            stmts << QStringLiteral("UPDATE log_list SET log_nr = %1").arg(logNr);
        else
            stmts << QStringLiteral("INSERT INTO log_list (log_nr, log_name, auto_open) VALUES (%1, %2, 0)")
                         .arg(logNr)
                         .arg(QuoteSqlString(SqliteLogNameFromPath(file)));
        ExecSqliteStatements(c.get(), stmts);
    } catch (...) {
        FreeSqliteFileConnection(c);
        throw;
    }
    FreeSqliteFileConnection(c);
}

// Gives each log a number above 0 that no other log in the list has. Read as 3, 3 and 0, the
// numbers become 3, 4 and 5; if the second file is the open log, it keeps 3 and the first becomes
// 4.
TSqliteLogs ListSqliteLogs(const QString &folder, const QString &currentFile, bool renumber)
{
    TSqliteLogs logs;
    int maxNr = 0;
    qsizetype current = -1;
    for (const QString &file : ListSqliteLogFiles(folder, currentFile)) {
        TSqliteLog log{file, 0};
        try {
            log.LogNr = ReadSqliteLogNumber(file);
        } catch (const std::exception &) {
            log.LogNr = 0; // an unreadable file still gets a number below
        }
        // The maximum is taken over all files before any number is given out, so a new number
        // can't collide with that of a file further down.
        maxNr = std::max(maxNr, log.LogNr);
        if (SameSqliteFile(file, currentFile))
            current = static_cast<qsizetype>(logs.size());
        logs.push_back(log);
    }
    // The open log is looked at first, so it keeps its number.
    if (current > 0) {
        // A copy, because the erase moves the later elements and would leave a reference pointing
        // at another log.
        const TSqliteLog open = logs[static_cast<size_t>(current)];
        logs.erase(logs.begin() + current);
        logs.insert(logs.begin(), open);
    }
    for (size_t i = 0; i < logs.size(); ++i) {
        bool clash = logs[i].LogNr <= 0;
        // Looks at earlier entries alone, so the first holder of a number keeps it and later ones
        // move.
        for (size_t k = 0; k < i && !clash; ++k)
            clash = logs[k].LogNr == logs[i].LogNr;
        if (!clash)
            continue;
        logs[i].LogNr = ++maxNr;
        // Without renumber the new number exists in the returned list only, and the file keeps its
        // old one.
        if (renumber) {
            try {
                WriteSqliteLogNumber(logs[i].FileName, logs[i].LogNr);
            } catch (const std::exception &) {
                // best effort: the list still carries the new number
            }
        }
    }
    std::stable_sort(logs.begin(), logs.end(), [](const TSqliteLog &a, const TSqliteLog &b) { return a.LogNr < b.LogNr; });
    return logs;
}

// Gaps are not filled: logs 1 and 4 give 5, and an empty list gives 1.
int NextFreeLogNumber(const TSqliteLogs &logs)
{
    int maxNr = 0;
    for (const TSqliteLog &l : logs)
        maxNr = std::max(maxNr, l.LogNr);
    return maxNr + 1;
}

void RenameSqliteLogFile(const QString &oldPath, const QString &newPath, const QString &name)
{
    if (QFile::exists(newPath))
        throw EHavrikError(QStringLiteral("File ") + newPath + QStringLiteral(" already exists"));
    if (!QFile::rename(oldPath, newPath))
        throw EHavrikError(QStringLiteral("Can not rename ") + oldPath + QStringLiteral(" to ") + newPath);
    // The "-wal" file can hold committed changes that are not yet in the main file, and SQLite
    // looks for it by the main file's name. It has to move before the open below, or those changes
    // would be missing.
    for (const char *suffix : {"-wal", "-shm"})
        if (QFile::exists(oldPath + QLatin1String(suffix)))
            QFile::rename(oldPath + QLatin1String(suffix), newPath + QLatin1String(suffix));
    // The name is written after the files have moved, so an error here reaches the caller with the
    // log already at newPath.
    auto c = OpenSqliteFileConnection(newPath);
    try {
        ExecSqliteStatements(c.get(), {QStringLiteral("UPDATE log_list SET log_name = ") + QuoteSqlString(name)});
    } catch (...) {
        FreeSqliteFileConnection(c);
        throw;
    }
    FreeSqliteFileConnection(c);
}

// Results are ignored: a file that does not exist is no error, which lets CreateSqliteBaseFile
// call this after an open that made nothing.
void DeleteSqliteLogFiles(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

void ClearSqliteLogFile(const QString &path, const QStringList &seedStatements)
{
    if (!QFile::exists(path))
        throw EHavrikError(QStringLiteral("Log file ") + path + QStringLiteral(" does not exist"));
    QStringList stmts;
    for (const QLatin1String &table : SqliteClearTableNames)
        stmts << QStringLiteral("DELETE FROM ") + table;
    stmts << QStringLiteral("INSERT INTO havrik_config (config_file) VALUES ('')");
    // The seed statements come after the deletes, which would otherwise remove their rows. All of
    // it runs in one transaction, so a failing statement leaves the log as it was.
    stmts << seedStatements;
    auto c = OpenSqliteFileConnection(path);
    try {
        ExecSqliteStatements(c.get(), stmts);
    } catch (...) {
        FreeSqliteFileConnection(c);
        throw;
    }
    FreeSqliteFileConnection(c);
}
