// The job window's reference-data jobs: the reference tables from a folder
// (1), the country-file archive (2), the membership lists (9) and the DOK
// data (10).
#include "qsl/frmImportProgress.h"
#include "ui_frmImportProgress.h"

#include "core/ConsoleLog.h"
#include "core/DateStamp.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "data/SqlCursor.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/QslUpload.h"
#include "qsl/dmMembership.h"
#include "spots/RbnLogCache.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <typeinfo>

namespace {

// Job 1 opens each of these before it replaces anything, and one that can not be read stops the
// job. The files named later in the copy steps are optional and skipped when absent.
const char *const cRequiredReferenceFiles[] = {"Country.tab",   "CountryDel.tab", "Exceptions.tab", "CallResolution.tbl",
                                               "AreaQX4LM.tbl", "Ambiguous.tbl",  "iota.tbl"};

// No site of ours is published, so no host is assumed.
QString HostSetting(const char *key)
{
    // Without a settings object, or with the key unset or blank, the result is empty, which
    // callers take as "no host" and report instead of sending a request.
    QString host = ConfigIni ? ConfigIni->ReadString(QStringLiteral("Program"), QLatin1String(key), QString()).trimmed()
                             : QString();
    // Callers append paths that begin with a slash, so every trailing slash goes: "myhost//"
    // becomes "myhost".
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

// Written under a temporary name and renamed: a failure keeps the old file.
void WriteWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    // The tests run in this order and stop at the first failure, so after a short write commit()
    // is never reached and the temporary file is discarded when f goes out of scope.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EHavrikError(QStringLiteral("Can not write ") + path);
}

// The source is opened before the target is touched, so an unreadable source throws and leaves the
// target as it was. The whole file is held in memory on the way.
void CopyReplacing(const QString &from, const QString &to)
{
    QFile f(from);
    if (!f.open(QIODevice::ReadOnly))
        throw EHavrikError(QStringLiteral("Can not read ") + from);
    WriteWhole(to, f.readAll());
}

// A server can answer 200 with a web page in place of the list. Only the first 64 bytes after
// leading white space are compared, in lower case, so "\r\n<!DOCTYPE HTML ..." is recognised too.
bool LooksLikeHtml(const QByteArray &body)
{
    const QByteArray head = body.trimmed().left(64).toLower();
    return head.startsWith("<!doctype html") || head.startsWith("<html") || head.startsWith("<head")
           || head.startsWith("<body");
}

QString ErrorClassName(const std::exception &e)
{
    // typeid gives a name that depends on the compiler and may be mangled, so the program's own
    // error class is spelled out. The cast also matches classes derived from it.
    if (dynamic_cast<const EHavrikError *>(&e))
        return QStringLiteral("EHavrikError");
    return QString::fromLatin1(typeid(e).name());
}

} // namespace

// May be empty: callers must test for that before they build a URL from it.
QString TfrmImportProgress::RefDataHost()
{
    return HostSetting("RefDataHost");
}

QString TfrmImportProgress::DOKDataHost()
{
    return HostSetting("DOKDataHost");
}

QString TfrmImportProgress::RefDataHostMissing()
{
    return HostNotSetText(QStringLiteral("The host of the reference-data downloads"), QStringLiteral("Program"),
                          QStringLiteral("RefDataHost"));
}

// ---------------------------------------------------------------- job 1

void TfrmImportProgress::ImportReferenceTables()
{
    // File names are glued straight onto this folder, hence the closing slash. An empty SourceDir
    // stays empty, which makes the names relative to the current directory instead of the root.
    QString src = SourceDir;
    if (!src.isEmpty() && !src.endsWith(QLatin1Char('/')))
        src += QLatin1Char('/');
    auto status = [this](const QString &text) {
        ui->lblComment->setText(text);
        // Painted only: no event may run while the entity table's
        // transaction is open.
        repaint();
    };
    try {
        // Nothing is replaced unless every required file is there.
        for (const char *name : cRequiredReferenceFiles) {
            // Opening the file, rather than asking whether it exists, also catches one that is
            // there but can not be read.
            QFile f(src + QLatin1String(name));
            if (!f.open(QIODevice::ReadOnly))
                throw EHavrikError(QStringLiteral("Can not read required file ") + src + QLatin1String(name));
        }
        ::ImportReferenceTables(src, status);
        // The table import has returned, so waiting events may be handled again; its status calls
        // only painted.
        QCoreApplication::processEvents();

        const QString home = dmData->HomeDir;
        // An absent file is no error: the copy in the target folder and the data already loaded
        // stay in use. The reload comes after the copy so that it finds the new file, and a failed
        // copy throws, which ends the rest of the job.
        auto copyIfThere = [&](const char *name, const QString &folder, const std::function<void()> &reload) {
            const QString from = src + QLatin1String(name);
            if (!QFileInfo::exists(from))
                return;
            CopyReplacing(from, folder + QLatin1String(name));
            if (reload)
                reload();
        };
        status(QStringLiteral("Importing LoTW and eQSL users ..."));
        copyIfThere("lotw1.txt", home, [] { dmData->LoadLoTWUsers(); });
        copyIfThere("eqsl.txt", home, [] { dmData->LoadeQSLUsers(); });
        status(QStringLiteral("Loading MASTER.SCP ..."));
        copyIfThere("MASTER.SCP", home, [] { dmData->LoadSCPCalls(); });
        // The two reload hooks below are tested because they may be unset; the file is copied
        // either way.
        copyIfThere("sat_name.tab", home, [] {
            if (ReloadSatellites)
                ReloadSatellites();
        });
        copyIfThere("prop_mode.tab", home, [] {
            if (ReloadPropModes)
                ReloadPropModes();
        });
        // The empty function means that nothing is reloaded after this copy.
        copyIfThere("ContestName.tab", home, {});
        QCoreApplication::processEvents();

        status(QStringLiteral("Importing IOTA table ..."));
        // The lines are read into memory before the table is cleared, so the transaction below
        // does no file reading.
        const QStringList iota = ReadReferenceFileLines(src + QStringLiteral("iota.tbl"));
        TSQLQuery *q = dmData->qIOTAList;
        TSQLTransaction *t = dmData->trIOTAList;
        // The query and its transaction belong to dmData and may still be open from an earlier
        // use, so both are ended before a new transaction starts.
        q->Close();
        t->Rollback();
        q->SetParseSQL(false);
        t->StartTransaction();
        QStringList tooLong;
        try {
            // Clearing and filling share one transaction, which is committed only after the last
            // line has been inserted.
            q->SetSQL(dmSqlImpExp->ClearIotaListSql());
            q->ExecSQL();
            for (const QString &line : iota) {
                const QStringList f = line.split(QLatin1Char('|'));
                // Three fields are the minimum and a fourth is optional. A shorter line is named
                // on the console and skipped, a blank one is passed over silently, and neither
                // stops the import.
                if (f.size() < 3) {
                    if (!line.trimmed().isEmpty())
                        ConsoleWriteLine(QStringLiteral("iota.tbl: line skipped, too few fields: ") + line);
                    continue;
                }
                QString sql;
                if (f.size() == 3) {
                    sql = dmSqlImpExp->InsertIotaSql(f[0], f[1], f[2]);
                } else {
                    QString pref = f[3];
                    const qsizetype slash = pref.indexOf(QLatin1Char('/'));
                    if (slash >= 0)
                        pref.insert(slash, QStringLiteral(".*"));
                    sql = dmSqlImpExp->InsertIotaWithPrefSql(f[0], f[1], f[2], pref);
                    if (f[3].size() > 15)
                        tooLong << f[0];
                }
                // Length tests do not hold a row back: its insert is sent all the same and only
                // its first field is noted for the message after the commit.
                if (f[1].size() > 250)
                    tooLong << f[0];
                if (f[2].size() > 15)
                    tooLong << f[0];
                if (FDebugMode)
                    ConsoleWriteLine(sql);
                q->SetSQL(sql);
                q->ExecSQL();
            }
            t->Commit();
        } catch (...) {
            // The rollback comes first and the error is passed on to the outer handler, so its
            // message box opens with no transaction pending.
            q->Close();
            t->Rollback();
            throw;
        }
        // After the commit: a box lets events run.
        for (const QString &nr : tooLong)
            ShowMessage(QStringLiteral("IOTA ") + nr + QStringLiteral(": a field is longer than the table holds."),
                        this);
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("Error"), QString::fromUtf8(e.what()), mtError, mbOK, this);
    }
    // After a commit nothing is active and this does nothing. It matters when an error before the
    // inner block left an older transaction open.
    if (dmData && dmData->trIOTAList->Active())
        dmData->trIOTAList->Rollback();
}

// ---------------------------------------------------------------- downloads

bool TfrmImportProgress::Download(THttpClient &client, const QString &url)
{
    // The request lets events run while it waits; the flag is up for just that time. True means
    // only that the request was completed, so callers must still check ResultCode.
    FDownloading = true;
    const bool ok = RunRequestProcessingEvents(client, QStringLiteral("GET"), url);
    FDownloading = false;
    return ok;
}

// Fetches, stores and unpacks one archive. On false, reason holds the text for the user; on true,
// SourceDir points at the unpacked files.
bool TfrmImportProgress::DownloadArchive(const QString &url, const QString &file, QString &reason)
{
    THttpClient client;
    TdmUtils::ApplyProxySettings(client);
    client.OnBodyBytes = [this](qint64 bytes) { DownloadedBytes += bytes; };
    if (!Download(client, url)) {
        reason = client.ResultString;
        return false;
    }
    // An answer did arrive but is of no use: any code other than 200, or an empty body, is
    // reported with the server's own text.
    if (client.ResultCode != 200 || client.ResponseBody.isEmpty()) {
        reason = QStringLiteral("The server answered ") + QString::number(client.ResultCode) + QLatin1Char(' ')
                 + client.ResultString;
        return false;
    }
    // The archive is unpacked in the folder it is stored in, which may not exist before the first
    // download.
    const QString folder = QFileInfo(file).absolutePath() + QLatin1Char('/');
    QDir().mkpath(folder);
    try {
        WriteWhole(file, client.ResponseBody);
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
        return false;
    }
    if (!dmUtils || !dmUtils->UnpackTarGz(file, folder)) {
        reason = QStringLiteral("Can not unpack ") + file;
        return false;
    }
    // Set only after unpacking has worked, because ImportReferenceTables reads from this folder. A
    // failure leaves the former value.
    SourceDir = folder;
    return true;
}

// Makes sure that the folder has a readable date stamp. One that can be read is kept; otherwise
// the server is asked. No host, no answer or an unreadable date ends it quietly, since the import
// can do without the stamp.
void TfrmImportProgress::EnsureCountryVersionFile(const QString &folder)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    QDate date;
    if (ReadDateStampFile(dir + QStringLiteral("ver.dat"), date))
        return;
    QString text;
    const QString host = RefDataHost();
    if (host.isEmpty() || !dmUtils || !dmUtils->HttpGetText(host + QStringLiteral("/havrik-cnty-files/ver.dat"), text))
        return;
    if (!ParseStampDate(text, date))
        return;
    try {
        // The parsed date is written, not the server's text, so the file has the form yyyy-MM-dd
        // whatever form was received.
        WriteWhole(dir + QStringLiteral("ver.dat"), date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1());
    } catch (const std::exception &e) {
        ConsoleWriteLine(QString::fromUtf8(e.what()));
    }
}

void TfrmImportProgress::DownloadCountryFiles()
{
    const QString host = RefDataHost();
    if (host.isEmpty()) {
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Can not download the country files:\r\n") + RefDataHostMissing(),
                   mtError, mbOK, this);
        return;
    }
    const QString folder = dmData->HomeDir + QStringLiteral("ctyfiles/");
    const QString versionFile = folder + QStringLiteral("ver.dat");
    const QString keptVersion = versionFile + QStringLiteral(".old");
    // The old stamp goes aside for the unpacking: an archive without one
    // gets the server's, a failed run gets the old one back.
    QDir().mkpath(folder);
    // QFile::rename does not overwrite, so a copy left by an earlier run would make the rename
    // below fail.
    QFile::remove(keptVersion);
    const bool hadVersion = QFileInfo::exists(versionFile);
    QString reason;
    bool ok = false;
    // When the stamp can not be moved aside, the download is not even started and the reason goes
    // to the common error box.
    if (hadVersion && !QFile::rename(versionFile, keptVersion)) {
        reason = QStringLiteral("Can not write ") + versionFile;
    } else {
        ok = DownloadArchive(host + QStringLiteral("/havrik-cnty-files/havrik-cty.tar.gz"),
                             folder + QStringLiteral("havrik-cty.tar.gz"), reason);
        if (!ok && hadVersion) {
            // A run that failed late may already have unpacked a new stamp, which has to go before
            // the old one can be renamed back.
            QFile::remove(versionFile);
            QFile::rename(keptVersion, versionFile);
        }
    }
    if (!ok) {
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Can not download the country files:\r\n") + reason, mtError,
                   mbOK, this);
        return;
    }
    QFile::remove(keptVersion);
    // SourceDir was set by the download just finished. The stamp is completed first, then the
    // tables are imported from the same folder.
    EnsureCountryVersionFile(SourceDir);
    ImportReferenceTables();
}

void TfrmImportProgress::DownloadDOKData()
{
    const QString host = DOKDataHost();
    QString reason = host.isEmpty() ? HostNotSetText(QStringLiteral("The host of the DOK data download"),
                                                     QStringLiteral("Program"), QStringLiteral("DOKDataHost"))
                                    : QString();
    // A missing host fills reason, and the first test then skips the download. Otherwise
    // DownloadArchive fills it on failure, so both cases share one message.
    if (!reason.isEmpty()
        || !DownloadArchive(host + QStringLiteral("/havrik/doks.tar.gz"),
                            dmData->HomeDir + QStringLiteral("dok_data/doks.tar.gz"), reason))
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Can not download the DOK data:\r\n") + reason, mtError,
                   mbOK, this);
}

// ---------------------------------------------------------------- job 9

void TfrmImportProgress::SaveMembershipFile(const QStringList &lines, const QString &name)
{
    QDir().mkpath(dmData->MembersDir);
    // MembersDir and the name are joined without a separator, so the folder must end with one. The
    // last line gets a line end too.
    WriteWhole(dmData->MembersDir + name, (lines.join(QStringLiteral("\n")) + QLatin1Char('\n')).toUtf8());
}

void TfrmImportProgress::ImportMembershipList(const QStringList &lines, const QString &name)
{
    const QString table = dmMembership->ClubTableName(name);
    // An unknown name throws before the table is touched. DownloadMembershipFiles catches outside
    // its loop, so this also ends the run for the files that follow.
    if (table.isEmpty())
        throw EHavrikError(name + QStringLiteral(" is the list of no followed club"));
    ui->pBarProg->show();
    // Five lines give the range 0 to 4. The lower bound keeps an empty list from giving a maximum
    // of -1.
    ui->pBarProg->setRange(0, std::max<int>(0, lines.size() - 1));
    ui->pBarProg->setValue(0);
    TSQLTransaction *t = dmSqlImpExp->CommandCursor()->Transaction();
    // Events run every 500 lines: nothing else may commit this run's half.
    t->SetExclusive(true);
    try {
        dmSqlImpExp->ClearTable(table);
        // The first two lines are not member records and are skipped, so a file with no more than
        // two lines leaves the table empty.
        for (int i = 2; i < lines.size(); ++i) {
            if (!lines[i].trimmed().isEmpty()) {
                // A line with a bad date comes back empty (its console lines
                // name it): an empty date is no date on MariaDB, and one such
                // line must not cost the whole list.
                const TMemberRecord rec = TdmMembership::ParseMemberLine(lines[i]);
                if (!rec.ClubCall.isEmpty())
                    dmSqlImpExp->AddClubMember(table, rec.ClubNr, rec.ClubCall, rec.FromDate, rec.ToDate);
            }
            // Blank and rejected lines count too, because i is the line index: the bar moves at
            // 500, 1000 and so on.
            if (i % 500 == 0) {
                ui->pBarProg->setValue(i);
                QCoreApplication::processEvents();
            }
        }
        // Rows are gathered in batches, so the last incomplete batch must be sent before the
        // commit.
        dmSqlImpExp->FlushClubMembers(table);
        ui->pBarProg->setValue(ui->pBarProg->maximum());
        dmSqlImpExp->CommitCommand();
    } catch (...) {
        // Rows still waiting in the batch must not end up in the next list, and the exclusive mark
        // has to be lifted on this path as well.
        dmSqlImpExp->ResetBatch();
        t->SetExclusive(false);
        throw;
    }
    t->SetExclusive(false);
    QCoreApplication::processEvents();
    // Done after the commit, so that members looked up afresh come from the new list.
    if (dmData->RbnLogCache)
        dmData->RbnLogCache->InvalidateMembers();
}

void TfrmImportProgress::DownloadMembershipFiles()
{
    const QString host = TdmMembership::MembershipHost();
    if (host.isEmpty()) {
        MessageDlg(QStringLiteral("Error"), TdmMembership::MembershipHostMissing(), mtError, mbOK, this);
        return;
    }
    try {
        // A copy is walked, because events run inside the loop and could change the original list.
        const QStringList files = dmMembership ? dmMembership->FilesToUpdate : QStringList();
        for (const QString &entry : files) {
            if (entry.isEmpty())
                continue;
            // An entry may carry a path; only its file name is used for the URL, the local copy
            // and the table lookup.
            const QString name = QFileInfo(entry).fileName();
            ui->lblComment->setText(QStringLiteral("Downloading ") + name);
            QCoreApplication::processEvents();
            THttpClient client;
            TdmUtils::ApplyProxySettings(client);
            client.Timeout = 15000;
            client.ConnectTimeout = 10000;
            const QString url = host + QStringLiteral("/members/") + TdmUtils::UrlEncode(name);
            // An unusable answer costs only this file: the reason is shown and the loop goes on.
            // An exception from saving or importing ends the whole run.
            QString skipped;
            if (!Download(client, url))
                skipped = client.ResultString;
            else if (client.ResultCode != 200)
                skipped = QStringLiteral("the server answered ") + QString::number(client.ResultCode);
            else if (LooksLikeHtml(client.ResponseBody))
                skipped = QStringLiteral("the server sent a web page, not a list");
            if (!skipped.isEmpty()) {
                ui->lblCount->setText(name + QStringLiteral(" skipped: ") + skipped);
                ConsoleWriteLine(name + QStringLiteral(" skipped: ") + skipped);
                continue;
            }
            QString text = QString::fromUtf8(client.ResponseBody);
            text.remove(QLatin1Char('\r'));
            // A text ending in a line end gives one empty element too many: "a\nb\n" splits into
            // "a", "b" and "", and the last is dropped.
            QStringList lines = text.split(QLatin1Char('\n'));
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            ui->lblComment->setText(QStringLiteral("Importing ") + name);
            SaveMembershipFile(lines, name);
            // The list is read back from the saved file, so the table is filled from what is
            // really on disk and through the same reader as other reference files.
            lines = ReadReferenceFileLines(dmData->MembersDir + name);
            ImportMembershipList(lines, name);
            // Reached only when the import was committed, so a failed list keeps its former update
            // time.
            dmMembership->SaveLastUpdate(name, QDateTime::currentDateTime());
        }
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("Error"),
                   QStringLiteral("ERROR:\r\n\r\n") + ErrorClassName(e) + QStringLiteral(": ") + QString::fromUtf8(e.what()),
                   mtError, mbOK, this);
    }
}
