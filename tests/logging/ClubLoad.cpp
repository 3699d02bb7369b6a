#include "tests/logging/ClubLoad.h"

#include "tests/support/MariaDbServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <numeric>
#include <memory>
#include <vector>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Generous: a loaded machine starts nine program instances at once.
constexpr int cStartMs = 180000;

struct TReport
{
    QStringList Lines;
    bool Done = false;
};

TReport ReadReport(const QString &path)
{
    TReport r;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        r.Lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.Done = !r.Lines.isEmpty() && r.Lines.last() == S("DONE");
    return r;
}

class TRun
{
public:
    TRun(const TMariaDbServer &server, const QString &program, const QString &dir)
        : Server(server), Program(program), Dir(dir)
    {
    }

    // One helper process on a configuration folder of its own.
    QProcess *Start(const QString &name, const QStringList &extra)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(S("XDG_CONFIG_HOME"), Dir + S("/") + name + S("/config"));
        env.insert(S("XDG_DATA_HOME"), Dir + S("/") + name + S("/data"));
        env.insert(S("QT_QPA_PLATFORM"), S("offscreen"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(Program, QStringList{S("--host"), Server.Host(), S("--port"), QString::number(Server.Port()),
                                      S("--user"), Server.User(), S("--password"), Server.Password(), S("--out"),
                                      ReportOf(name)} + extra);
        Processes.push_back(std::move(p));
        return Processes.back().get();
    }
    QString ReportOf(const QString &name) const { return Dir + S("/") + name + S(".txt"); }

    // False when the process did not end in time (it is then killed).
    static bool Wait(QProcess *p, QDeadlineTimer deadline)
    {
        if (p->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return true;
        p->kill();
        p->waitForFinished(10000);
        return false;
    }

    const TMariaDbServer &Server;
    QString Program, Dir;
    std::vector<std::unique_ptr<QProcess>> Processes;
};

int Number(const QStringList &column) { return column.value(0, S("-1")).toInt(); }

} // namespace

TClubLoadResult RunClubLoad(const TMariaDbServer &server, const QString &stationProgram, int stations,
                            int perStation, const QString &workDir)
{
    TClubLoadResult result;
    QStringList &problems = result.Problems;
    TRun run(server, stationProgram, workDir);

    // The log and its journal exist before the stations come.
    QProcess *prepare = run.Start(S("prepare"), {S("--prepare")});
    if (!TRun::Wait(prepare, QDeadlineTimer(cStartMs)) || prepare->exitCode() != 0
        || !ReadReport(run.ReportOf(S("prepare"))).Done) {
        problems << S("the log could not be prepared: ") + ReadReport(run.ReportOf(S("prepare"))).Lines.join(S(" | "));
        return result;
    }

    const QString stop = workDir + S("/stop"), go = workDir + S("/go");
    QProcess *editor = run.Start(S("editor"), {S("--editor"), S("--stop"), stop, S("--go"), go});
    std::vector<QProcess *> savers;
    QStringList names{S("editor")};
    for (int k = 1; k <= stations; ++k) {
        names << S("s%1").arg(k);
        savers.push_back(run.Start(names.last(), {S("--station"), QString::number(k), S("--count"),
                                                   QString::number(perStation), S("--go"), go}));
    }
    // Started together once all are up, so the editor works beside the saves.
    const QDeadlineTimer ready(cStartMs);
    for (const QString &name : names)
        while (!QFile::exists(run.ReportOf(name) + S(".ready")) && !ready.hasExpired())
            QThread::msleep(10);
    QFile(go).open(QIODevice::WriteOnly);
    // A save takes well under a second even on a busy machine.
    const QDeadlineTimer deadline(cStartMs + qint64(perStation) * 1000);
    for (int k = 0; k < stations; ++k)
        if (!TRun::Wait(savers[size_t(k)], deadline))
            problems << S("station %1 did not finish in time").arg(k + 1);
    QFile(stop).open(QIODevice::WriteOnly);
    if (!TRun::Wait(editor, QDeadlineTimer(60000)))
        problems << S("the editor did not finish in time");

    // What the stations say they did.
    QMap<QString, int> savedCalls; // call -> station
    qint64 first = 0, last = 0;
    for (int k = 1; k <= stations; ++k) {
        const TReport report = ReadReport(run.ReportOf(S("s%1").arg(k)));
        if (!report.Done)
            problems << S("station %1 gave no complete report").arg(k);
        QSet<QString> serials;
        for (const QString &line : report.Lines) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f[0] == S("QSO") && f.size() == 4) {
                savedCalls[f[1]] = k;
                if (serials.contains(f[2]))
                    problems << S("station %1 sent serial %2 twice").arg(k).arg(f[2]);
                serials << f[2];
                result.LongestSaveUs = std::max(result.LongestSaveUs, f[3].toLongLong());
            } else if (f[0] == S("FAIL") || f[0] == S("BOX")) {
                problems << S("station %1: %2").arg(k).arg(line);
            } else if (f[0] == S("START") && f.size() == 2) {
                first = first == 0 ? f[1].toLongLong() : std::min(first, f[1].toLongLong());
            } else if (f[0] == S("END") && f.size() == 2) {
                last = std::max(last, f[1].toLongLong());
            }
        }
    }
    result.Saved = int(savedCalls.size());
    result.Seconds = last > first ? double(last - first) / 1000.0 : 0;
    if (result.Saved != stations * perStation)
        problems << S("%1 of %2 saves stored").arg(result.Saved).arg(stations * perStation);

    const TReport editorReport = ReadReport(run.ReportOf(S("editor")));
    if (!editorReport.Done)
        problems << S("the editor gave no complete report");
    QMap<int, int> edits; // id -> stored edits
    QSet<int> deleted;
    QString counter;
    for (const QString &line : editorReport.Lines) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f[0] == S("EDIT") && f.size() == 2)
            ++edits[f[1].toInt()];
        else if (f[0] == S("DEL") && f.size() == 2)
            deleted << f[1].toInt();
        else if (f[0] == S("COUNT") && f.size() == 2)
            counter = f[1];
        else if (f[0] == S("BOX"))
            problems << S("editor: ") + line;
    }
    for (const int n : edits)
        result.Edits += n;
    result.Deletes = int(deleted.size());

    // What the log holds, read by a session of its own.
    const QString db = S("havrik001."); // log 1
    auto column = [&](const QString &sql) {
        QString e;
        const QStringList r = server.QueryColumn(QString(sql).replace(S("{db}"), db), &e);
        if (!e.isEmpty())
            problems << S("query failed: ") + e;
        return r;
    };
    // Deleted QSOs by their calls, from the journal's own record of them.
    QSet<QString> deletedCalls;
    for (const QString &call : column(S("select old_callsign from {db}log_changes where cmd = 'DELETE'")))
        deletedCalls << call;
    if (deletedCalls.size() != result.Deletes)
        problems << S("%1 deletes journaled for %2 deleted QSOs").arg(deletedCalls.size()).arg(result.Deletes);

    const QStringList doubled = column(S("select callsign from {db}havrik_main group by callsign having count(*) > 1"));
    if (!doubled.isEmpty())
        problems << S("QSOs in the log more than once: ") + doubled.mid(0, 10).join(S(", "));
    QSet<QString> present;
    for (const QString &call : column(S("select callsign from {db}havrik_main")))
        present << call;
    QStringList missing, extra;
    for (auto it = savedCalls.cbegin(); it != savedCalls.cend(); ++it)
        if (!present.contains(it.key()) && !deletedCalls.contains(it.key()))
            missing << it.key();
    for (const QString &call : present)
        if (!savedCalls.contains(call))
            extra << call;
    for (const QString &call : deletedCalls)
        if (present.contains(call))
            extra << call + S(" (deleted)");
    if (!missing.isEmpty())
        problems << S("%1 saved QSOs are not in the log: ").arg(missing.size()) + missing.mid(0, 10).join(S(", "));
    if (!extra.isEmpty())
        problems << S("%1 QSOs in the log that no station saved: ").arg(extra.size()) + extra.mid(0, 10).join(S(", "));

    // One journal row per change: an INSERT per saved QSO, an UPDATE per
    // stored edit, a DELETE per delete, and nothing else but the start mark.
    const int inserts = Number(column(S("select count(*) from {db}log_changes where cmd = 'INSERT'")));
    const int insertedCalls =
        Number(column(S("select count(distinct callsign) from {db}log_changes where cmd = 'INSERT'")));
    if (inserts != result.Saved || insertedCalls != result.Saved)
        problems << S("%1 INSERT journal rows (%2 calls) for %3 saved QSOs").arg(inserts).arg(insertedCalls).arg(result.Saved);
    QMap<int, int> journaledEdits;
    for (const QString &id : column(S("select id_havrik_main from {db}log_changes where cmd = 'UPDATE'")))
        ++journaledEdits[id.toInt()];
    if (journaledEdits != edits)
        problems << S("%1 UPDATE journal rows for %2 stored edits")
                        .arg(std::accumulate(journaledEdits.cbegin(), journaledEdits.cend(), 0))
                        .arg(result.Edits);
    const QStringList others =
        column(S("select cmd from {db}log_changes where cmd not in ('INSERT', 'UPDATE', 'DELETE', 'ALLDONE')"));
    if (!others.isEmpty())
        problems << S("other journal rows: ") + others.mid(0, 10).join(S(", "));

    // No serial twice within a station, as the log has them.
    for (int k = 1; k <= stations; ++k) {
        const QStringList twice = column(S("select stx from {db}havrik_main where callsign like 'S%1X%' "
                                           "group by stx having count(*) > 1")
                                             .arg(k));
        if (!twice.isEmpty())
            problems << S("station %1 has serials twice in the log: ").arg(k) + twice.mid(0, 10).join(S(", "));
    }
    const QString fresh = column(S("select count(*) from {db}havrik_main")).value(0);
    if (counter != fresh)
        problems << S("the log window counts %1 QSOs, the log has %2").arg(counter, fresh);
    return result;
}
