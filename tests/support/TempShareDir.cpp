/*
 * Copies the share tree found next to the test program's folder into a temporary one, then spoils
 * or restores single files in that copy. The built tree is only read: Damage and Restore both take
 * the original from there and write to CtyFile. Every failure to read, copy or write throws, so a
 * test does not go on with a half-prepared folder.
 */
#include "tests/support/TempShareDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <stdexcept>

namespace {

QString BuiltShare()
{
    // cleanPath drops a trailing slash, so one is added for the callers that append to or cut off
    // this prefix: /b/tests gives /b/share/havrik/.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/havrik")) + u'/';
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("TTempShareDir: cannot write " + path.toStdString());
}

} // namespace

TTempShareDir::TTempShareDir()
{
    if (!dir_.isValid())
        throw std::runtime_error("TTempShareDir: no temporary folder");
    const QString from = BuiltShare();
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Cutting the 16 characters of /b/share/havrik/ off a file's path leaves, say,
        // ctyfiles/Country.tab, which keeps the subfolders in the copy.
        const QString to = Path() + file.mid(from.size());
        QDir().mkpath(QFileInfo(to).path());
        if (!QFile::copy(file, to))
            throw std::runtime_error("TTempShareDir: cannot copy " + file.toStdString());
    }
    // A source folder that does not exist gives an iterator with no entries and no error, so the
    // loop alone would pass unnoticed.
    if (!QFile::exists(CtyFile("Country.tab")))
        throw std::runtime_error("TTempShareDir: no shipped files in " + from.toStdString());
}

QString TTempShareDir::Path() const
{
    return dir_.path() + u'/';
}

QString TTempShareDir::Original(const char *name) const
{
    return BuiltShare() + QStringLiteral("ctyfiles/") + QLatin1String(name);
}

void TTempShareDir::Damage(const char *name, TDamage damage, int *line)
{
    const QString path = CtyFile(name);
    // Reading the original, not the copy, keeps damages from adding up: Cut after Empty still cuts
    // the full text.
    QFile original(Original(name));
    if (!original.open(QIODevice::ReadOnly))
        throw std::runtime_error("TTempShareDir: no shipped " + std::string(name));
    const QByteArray text = original.readAll();
    switch (damage) {
    case Missing:
        QFile::remove(path);
        break;
    case Empty:
        Write(path, QByteArray());
        break;
    case Cut: {
        // Halfway through the file, in the middle of a record's fields.
        qsizetype at = text.indexOf('|', text.size() / 2);
        // Moves to the second separator from the middle, so a whole field precedes the cut:
        // a|b|c|d|e (middle 4) goes from 5 to 7 and leaves a|b|c|d.
        at = text.indexOf('|', at + 1);
        if (line)
            *line = static_cast<int>(text.left(at).count('\n')) + 1;
        Write(path, text.left(at));
        break;
    }
    case Random: {
        QByteArray noise(static_cast<qsizetype>(text.size()), '\0');
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator generator(7);
        for (char &c : noise)
            c = static_cast<char>(generator.bounded(256));
        Write(path, noise);
        break;
    }
    }
}

void TTempShareDir::Restore(const char *name)
{
    // QFile::copy does not overwrite an existing file, so the damaged one goes first.
    QFile::remove(CtyFile(name));
    if (!QFile::copy(Original(name), CtyFile(name)))
        throw std::runtime_error("TTempShareDir: cannot restore " + std::string(name));
}

const char *TTempShareDir::DamageName(TDamage damage)
{
    switch (damage) {
    case Missing: return "missing";
    case Empty: return "empty";
    case Cut: return "cut";
    case Random: return "random";
    }
    return "?";
}
