/*
 * Keeps a table of skimmer locators filled from a local JSON file and refreshes that file in the
 * background. EnsureSkimmerList() loads the file while the table is empty and, when the copy is
 * old enough, starts a thread with its own copies of the file name and proxy values. The thread
 * checks the answer in a table of its own and swaps the file; its finished signal then runs
 * SkimmerThreadDone() in the application object's thread, which clears the running flag and
 * reloads the shared table. That table and the fetch state have no lock, so the worker must not
 * touch them.
 */
#include "spots/SkimmerList.h"

#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "core/TextHelpers.h"
#include "core/ZorvanApi.h"
#include "core/dmUtils.h"
#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <memory>

namespace {

const QString Tag = QStringLiteral("RBN");
const QString ListName = QStringLiteral("rbn_skimmers.json");

// Changes a to z only; other letters stay as they are and the length never changes.
QString AsciiUpper(const QString &text)
{
    QString r = text;
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

bool InRange(QChar c, char first, char last)
{
    return c >= QLatin1Char(first) && c <= QLatin1Char(last);
}

// A missing member and one of another type both give an empty text, which LoadFromJson() rejects
// as a node or grid.
QString StringMember(const QJsonObject &object, const QString &name)
{
    const QJsonValue v = object.value(name);
    return v.isString() ? v.toString() : QString();
}

} // namespace

QString NormalizeSkimmerNode(const QString &text)
{
    QString r = AsciiUpper(TrimControlChars(text));
    if (r.size() > 1 && r.endsWith(QLatin1String("-#")))
        r.chop(2);
    return r;
}

bool IsValidGridLocator(const QString &text)
{
    const QString g = AsciiUpper(text);
    if (g.size() != 4 && g.size() != 6)
        return false;
    // "JO62qm" passes; "JS62" fails, since the first two letters end at R.
    if (!InRange(g[0], 'A', 'R') || !InRange(g[1], 'A', 'R') || !InRange(g[2], '0', '9') || !InRange(g[3], '0', '9'))
        return false;
    return g.size() == 4 || (InRange(g[4], 'A', 'X') && InRange(g[5], 'A', 'X'));
}

bool IsFileStale(const QString &fileName, double days)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return true;
    // A copy exactly as old as the limit is not stale yet, and neither is one dated in the future.
    return info.lastModified().msecsTo(SkimmerClock()) > qint64(days * 86400000.0);
}

bool TSkimmerLocations::LoadFromJson(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QStringLiteral("skimmers")).isArray())
        return false;
    QMap<QString, int> nodes;
    QStringList grids;
    for (const QJsonValue &item : doc.object().value(QStringLiteral("skimmers")).toArray()) {
        if (!item.isObject())
            continue;
        const QString node = AsciiUpper(TrimControlChars(StringMember(item.toObject(), QStringLiteral("node"))));
        const QString grid = AsciiUpper(TrimControlChars(StringMember(item.toObject(), QStringLiteral("grid"))));
        // A node that comes twice keeps its first locator.
        if (node.isEmpty() || node.contains(QLatin1Char(' ')) || !IsValidGridLocator(grid) || nodes.contains(node))
            continue;
        nodes.insert(node, int(grids.size()));
        grids << grid;
    }
    if (nodes.isEmpty())
        return false;
    // Set only after the whole text has passed, so a failed load keeps the old table, with its
    // indexes still matching Grids.
    Nodes = nodes;
    Grids = grids;
    UpdatedText = StringMember(doc.object(), QStringLiteral("updated"));
    return true;
}

bool TSkimmerLocations::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    return LoadFromJson(QString::fromUtf8(f.readAll()));
}

bool TSkimmerLocations::Lookup(const QString &node, QString &locator) const
{
    const auto it = Nodes.constFind(NormalizeSkimmerNode(node));
    locator = it == Nodes.constEnd() ? QString() : Grids.at(*it);
    return it != Nodes.constEnd();
}

void TSkimmerLocations::Clear()
{
    Nodes.clear();
    Grids.clear();
    UpdatedText.clear();
}

TSkimmerLocations &GetSkimmerLocations()
{
    static TSkimmerLocations table;
    return table;
}

void EnsureSkimmerList(const QString &folder)
{
    SkimmerListFile = QDir(folder).filePath(ListName);
    TSkimmerLocations &table = GetSkimmerLocations();
    if (table.Count() == 0)
        table.LoadFromFile(SkimmerListFile);
    const QDateTime now = SkimmerClock();
    // Only one download runs at a time. The hour counts from the start of the last attempt, so a
    // failed one also waits before it is tried again.
    if (SkimmerFetchRunning || (LastSkimmerFetch.isValid() && LastSkimmerFetch.msecsTo(now) < 3600 * 1000)
        || !IsFileStale(SkimmerListFile, 1))
        return;
    SkimmerFetchRunning = true;
    LastSkimmerFetch = now;
    auto *thread = new TSkimmerListThread();
    thread->FileName = SkimmerListFile;
    // This client sends nothing; it only receives the proxy settings, which are then copied for
    // the worker.
    THttpClient proxy;
    TdmUtils::ApplyProxySettings(proxy);
    thread->ProxyHost = proxy.ProxyHost;
    thread->ProxyPort = proxy.ProxyPort;
    thread->ProxyUser = proxy.ProxyUser;
    thread->ProxyPass = proxy.ProxyPass;
    // The application object as context makes the call run in its thread. Connected ahead of
    // deleteLater, so the sender still exists when Updated is read.
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(),
                     [thread] { TThreadDone::SkimmerThreadDone(thread); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TThreadDone::SkimmerThreadDone(TSkimmerListThread *sender)
{
    // Reset after a failed download too, or no further one would start.
    SkimmerFetchRunning = false;
    if (sender->Updated)
        GetSkimmerLocations().LoadFromFile(SkimmerListFile);
}

TSkimmerListThread::TSkimmerListThread()
{
    setStackSize(4 * 1024 * 1024);
}

void TSkimmerListThread::run()
{
    // An exception that left run() would end the program.
    try {
        Download();
    } catch (const std::exception &e) {
        LogException(Tag, QStringLiteral("skimmer list"), &e);
    } catch (...) {
        LogException(Tag, QStringLiteral("skimmer list"), nullptr);
    }
}

void TSkimmerListThread::Download()
{
    const QString host = TdmUtils::ZorvanHost();
    if (host.isEmpty()) {
        WriteDebugLog(Tag, QStringLiteral("skimmer list: ") + TdmUtils::ZorvanHostNotSetText());
        return;
    }
    THttpClient http;
    http.ProxyHost = ProxyHost;
    http.ProxyPort = ProxyPort;
    http.ProxyUser = ProxyUser;
    http.ProxyPass = ProxyPass;
    http.UserAgent = QString::fromLatin1(UserAgent);
    http.Timeout = 15000;
    http.ConnectTimeout = 15000;
    const QFileInfo old(FileName);
    // Lets the server answer 304 without a body when its list is no newer than the copy.
    if (old.exists())
        http.Headers.append({"If-Modified-Since", old.lastModified().toString(Qt::RFC2822Date).toLatin1()});
    if (!http.HttpMethod(QStringLiteral("GET"), host + QLatin1String(ZorvanSkimmersPath)))
        return;
    // The copy is still current; a new file time makes it count as fresh for another day.
    if (http.ResultCode == 304) {
        // Only a copy that is there is refreshed: an empty new file would
        // hold off the download for a day.
        QFile f(FileName);
        if (f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            f.setFileTime(SkimmerClock(), QFileDevice::FileModificationTime);
        return;
    }
    if (http.ResultCode != 200)
        return;
    const QString text = QString::fromUtf8(http.ResponseBody);
    TSkimmerLocations check;
    // Count() gives the accepted, distinct nodes: 50 entries with one duplicate count as 49 and
    // are refused.
    if (!check.LoadFromJson(text) || check.Count() < MinimumNodes)
        return;
    const QString temporary = FileName + QStringLiteral(".tmp");
    {
        // The block closes the file before the rename, which Windows may refuse for an open file.
        QFile f(temporary);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        const QByteArray data = text.toUtf8();
        // A short write, as on a full disk, must not reach the rename.
        if (f.write(data) != data.size() || !f.flush()) {
            f.close();
            f.remove();
            return;
        }
    }
    // Replaces the old copy in one step: a reader sees the old list or the
    // new one, never none.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(FileName).toStdString(), error);
    Updated = !error;
    if (error)
        QFile::remove(temporary);
}
