// Start-up steps of the country files: the shipped reference files are
// copied into the user's folders once, and "dxcc_data" is built from that
// copy when it has no "country.tab" yet.
#include "core/ConsoleLog.h"
#include "core/DxccFileCheck.h"
#include "data/dmData.h"
#include "platform/HavrikError.h"

#include <QDateTime>
#include <QFile>
#include <QList>

#include <filesystem>
#include <system_error>

namespace {

// Written under a temporary name and renamed over the target, so a reader
// never sees half a file and a failure leaves the old one in place.
bool WriteReplacing(const QString &path, const QByteArray &bytes, const QDateTime &modified = QDateTime())
{
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool ok = file.write(bytes) == bytes.size() && file.flush();
    // After the flush, so that no later write moves the time again.
    if (ok && modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
    std::error_code error;
    if (ok)
        std::filesystem::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData(), error);
    if (!ok || error) {
        QFile::remove(part);
        return false;
    }
    return true;
}

bool CopyReplacing(const QString &from, const QString &to, bool keepTime)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return false;
    return WriteReplacing(to, bytes, keepTime ? source.fileTime(QFileDevice::FileModificationTime) : QDateTime());
}

// The lines of a text file as a line list reads them: split at CR LF, LF or
// CR, a final line break adds no empty line. A missing file is an error.
QList<QByteArray> LoadLineList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EHavrikError(QStringLiteral("Unable to open file \"%1\"").arg(path));
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EHavrikError(QStringLiteral("Unable to read file \"%1\"").arg(path));
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The country table `name` of folder `from` checked against the copy in
// folder `inUse` (when that one is there and sound).
TDxccFileCheck CheckAgainst(const QString &from, const QString &inUse, const char *name)
{
    const QString file = QLatin1String(name);
    const bool needsEntities = CountryTableNeedsEntities(file);
    int entitiesInUse = 0;
    if (!inUse.isEmpty() && QFile::exists(inUse + file)) {
        const TDxccFileCheck current = CheckCountryTableFile(inUse + file, needsEntities, 0);
        if (current.Passed())
            entitiesInUse = current.Entities;
    }
    return CheckCountryTableFile(from + file, needsEntities, entitiesInUse);
}

} // namespace

void TdmData::CopyShippedCtyFiles()
{
    const QString shipped = ShareDir + QStringLiteral("ctyfiles/");
    const QString local = HomeDir + QStringLiteral("ctyfiles/");

    // "AreaQX4LM.tbl" marks a home copy that is there: from then on the
    // user's (or a downloaded) set is kept.
    if (!QFile::exists(local + QStringLiteral("AreaQX4LM.tbl"))) {
        if (DebugLevel >= 1) {
            ConsoleWriteLine(QString());
            ConsoleWriteLine(QStringLiteral("Ctyfiles dir: ") + shipped);
            ConsoleWriteLine(QStringLiteral("Local ctyfiles dir: ") + local);
        }
        // The set is copied whole or not at all: a shipped table that fails
        // leaves the home copy as it is, without the marker, so the copy is
        // tried again once the shipped set is sound.
        QStringList failed;
        for (const char *name : cCountryTableFiles) {
            const TDxccFileCheck check = CheckAgainst(shipped, local, name);
            if (!check.Passed())
                failed.append(check.Text());
        }
        if (failed.isEmpty()) {
            for (const char *name : {"AreaQX4LM.tbl", "CallResolution.tbl", "Country.tab", "CountryDel.tab",
                                     "Ambiguous.tbl", "Exceptions.tab", "iota.tbl", "qslmgr.csv", "ver.dat"})
                CopyReplacing(shipped + QLatin1String(name), local + QLatin1String(name), true);
        } else {
            CountryFileProblems.append(failed);
        }
    } else {
        // A country table gone from the home copy comes back from the
        // shipped set; without it no call would resolve.
        for (const char *name : cCountryTableFiles) {
            if (QFile::exists(local + QLatin1String(name)))
                continue;
            const TDxccFileCheck check = CheckAgainst(shipped, QString(), name);
            if (check.Passed())
                CopyReplacing(shipped + QLatin1String(name), local + QLatin1String(name), true);
            else
                CountryFileProblems.append(check.Text());
        }
    }
    if (!QFile::exists(local + QStringLiteral("us_states.tab")))
        CopyReplacing(shipped + QStringLiteral("us_states.tab"), local + QStringLiteral("us_states.tab"), false);

    // Files of the home folder itself ship in the share folder itself; the
    // "ctyfiles" folder is the second place looked at.
    const struct {
        const char *name;
        bool keepTime;
    } homeFiles[] = {{"lotw1.txt", true}, {"eqsl.txt", true}, {"MASTER.SCP", true},
                     {"sat_name.tab", false}, {"prop_mode.tab", false}};
    for (const auto &f : homeFiles) {
        const QString name = QLatin1String(f.name);
        if (QFile::exists(HomeDir + name))
            continue;
        const QString source = QFile::exists(ShareDir + name) ? ShareDir + name : shipped + name;
        CopyReplacing(source, HomeDir + name, f.keepTime);
    }
}

void TdmData::BuildDxccDataFiles()
{
    const QString local = HomeDir + QStringLiteral("ctyfiles/");
    const QString dxcc = HomeDir + QStringLiteral("dxcc_data/");
    if (QFile::exists(dxcc + QStringLiteral("country.tab")))
        return;

    // Every source is read and checked before anything is written: a
    // missing or damaged one raises and leaves the folder as it was.
    QByteArray country;
    for (const char *name : {"Country.tab", "CallResolution.tbl", "AreaQX4LM.tbl"}) {
        const QList<QByteArray> lines = LoadLineList(local + QLatin1String(name));
        const TDxccFileCheck check = CheckAgainst(local, QString(), name);
        if (!check.Passed())
            throw EHavrikError(check.Text());
        for (const QByteArray &line : lines)
            country += line + '\n';
    }
    const TDxccFileCheck deleted = CheckAgainst(local, QString(), "CountryDel.tab");
    if (!deleted.Passed() && !deleted.Missing)
        throw EHavrikError(deleted.Text());

    CopyReplacing(local + QStringLiteral("CountryDel.tab"), dxcc + QStringLiteral("country_del.tab"), false);
    CopyReplacing(local + QStringLiteral("Exceptions.tab"), dxcc + QStringLiteral("exceptions.tab"), false);
    CopyReplacing(local + QStringLiteral("Ambiguous.tbl"), dxcc + QStringLiteral("ambiguous.tab"), false);
    // "country.tab" says the folder is built, so it comes last: a build cut
    // short is done again at the next start.
    if (!WriteReplacing(dxcc + QStringLiteral("country.tab"), country))
        throw EHavrikError(QStringLiteral("Unable to create file \"%1\"").arg(dxcc + QStringLiteral("country.tab")));
}
