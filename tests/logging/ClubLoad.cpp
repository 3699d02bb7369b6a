#include "tests/logging/ClubLoad.h"

#include "tests/support/MariaDbServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <numeric>
#include <memory>
#include <tuple>
#include <vector>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Generous: a loaded machine starts nine program instances at once.
constexpr int cStartMs = 180000;
// A save that began this soon after the server's return may still fail: the
// station may not have noticed yet that the server is back.
constexpr qint64 cReturnGraceMs = 5000;

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString QuoteSql(const QString &text) { return S("'") + QString(text).replace(S("'"), S("''")) + S("'"); }

// The box that tells the operator that the QSO was not stored.
bool SaysNotStored(const QString &text)
{
    static const QRegularExpression re(S("not (been )?(stored|saved|written)|nothing was (written|stored|saved)|is not in the log"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

// The last lines of a file, joined.
QString Tail(const QString &path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QStringList all = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(S(" | "));
}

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
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(ErrorsOf(name));
        p->start(Program, QStringList{S("--host"), Server.Host(), S("--port"), QString::number(Server.Port()),
                                      S("--user"), Server.User(), S("--password"), Server.Password(), S("--out"),
                                      ReportOf(name)} + extra);
        Processes.push_back(std::move(p));
        return Processes.back().get();
    }
    QString ReportOf(const QString &name) const { return Dir + S("/") + name + S(".txt"); }
    QString ErrorsOf(const QString &name) const { return Dir + S("/") + name + S(".err"); }

    // Why a helper failed, never empty: how it ended, the end of what it
    // reported and of what it printed.
    QString Why(const QString &name, const QProcess *p, bool finished) const
    {
        QString why = !finished ? S("did not finish in time and was killed")
                      : p->exitStatus() == QProcess::CrashExit
                          ? S("crashed (%1)").arg(p->errorString())
                          : S("ended with exit code %1").arg(p->exitCode());
        if (p->error() == QProcess::FailedToStart)
            why = S("could not be started: ") + p->errorString() + S(" (") + Program + S(")");
        const QString report = Tail(ReportOf(name), 6), errors = Tail(ErrorsOf(name), 6);
        why += report.isEmpty() ? S("; no report") : S("; report: ") + report;
        if (!errors.isEmpty())
            why += S("; printed: ") + errors;
        return why;
    }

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

TClubLoadResult RunClubLoad(TMariaDbServer &server, const QString &stationProgram, int stations,
                            int perStation, const QString &workDir)
{
    TClubLoadPlan plan;
    plan.Stations = stations;
    plan.PerStation = perStation;
    return RunClubLoad(server, stationProgram, plan, workDir);
}

TClubLoadResult RunClubLoad(TMariaDbServer &server, const QString &stationProgram, const TClubLoadPlan &plan,
                            const QString &workDir)
{
    const int stations = plan.Stations, perStation = plan.PerStation;
    TClubLoadResult result;
    QStringList &problems = result.Problems;
    TRun run(server, stationProgram, workDir);

    // The log and its journal exist before the stations come.
    QProcess *prepare = run.Start(S("prepare"), {S("--prepare")});
    const bool prepared = TRun::Wait(prepare, QDeadlineTimer(cStartMs));
    if (!prepared || prepare->exitCode() != 0 || !ReadReport(run.ReportOf(S("prepare"))).Done) {
        problems << S("the log could not be prepared: the helper ") + run.Why(S("prepare"), prepare, prepared);
        return result;
    }

    const QString stop = workDir + S("/stop"), go = workDir + S("/go");
    QProcess *editor = run.Start(S("editor"), {S("--editor"), S("--stop"), stop, S("--go"), go});
    QProcess *job = plan.JobStation ? run.Start(S("job"), {S("--job"), S("--stop"), stop, S("--go"), go}) : nullptr;
    std::vector<QProcess *> savers;
    QStringList names{S("editor")};
    if (job)
        names << S("job");
    for (int k = 1; k <= stations; ++k) {
        names << S("s%1").arg(k);
        QStringList args{S("--station"), QString::number(k), S("--count"), QString::number(perStation), S("--go"), go};
        if (plan.TypeCalls)
            args << S("--type") << S("--seconds") << QString::number(plan.StationSeconds);
        savers.push_back(run.Start(names.last(), args));
    }
    // Started together once all are up, so the editor works beside the saves.
    const QDeadlineTimer ready(cStartMs);
    for (const QString &name : names)
        while (!QFile::exists(run.ReportOf(name) + S(".ready")) && !ready.hasExpired())
            QThread::msleep(10);
    for (qsizetype i = 0; i < names.size(); ++i)
        if (!QFile::exists(run.ReportOf(names[i]) + S(".ready")))
            problems << S("%1 was not ready in time: ").arg(names[i])
                            + run.Why(names[i], run.Processes[size_t(i) + 1].get(),
                                   run.Processes[size_t(i) + 1]->state() == QProcess::NotRunning);
    QFile(go).open(QIODevice::WriteOnly);
    // A save takes well under a second even on a busy machine; a typing
    // station gives up by itself after its time.
    const QDeadlineTimer deadline(plan.TypeCalls ? qint64(plan.StationSeconds) * 1000 + 120000
                                                 : cStartMs + qint64(perStation) * 1000);
    std::vector<bool> finished(savers.size(), false);
    for (;;) {
        bool running = false;
        for (size_t k = 0; k < savers.size(); ++k) {
            if (!finished[k])
                finished[k] = savers[k]->waitForFinished(20);
            running = running || !finished[k];
        }
        if (!running || deadline.hasExpired())
            break;
        if (plan.OutageMs <= 0 || result.StopMs != 0)
            continue;
        // The outage comes once a third of the QSOs are stored.
        int stored = 0;
        for (int k = 1; k <= stations; ++k)
            for (const QString &line : ReadReport(run.ReportOf(S("s%1").arg(k))).Lines)
                stored += line.startsWith(S("QSO ")) ? 1 : 0;
        if (stored * 3 < stations * perStation)
            continue;
        result.StopMs = NowMs();
        server.Stop();
        // The server stays away for the outage; the stations go on meanwhile.
        const QDeadlineTimer away(plan.OutageMs);
        while (!away.hasExpired())
            QThread::msleep(50);
        const TRequirement back = server.Restart();
        result.ReturnMs = NowMs();
        if (!back.IsReady())
            problems << S("the server did not come back: ") + QString::fromStdString(back.message);
    }
    for (size_t k = 0; k < savers.size(); ++k)
        if (!finished[k] && !TRun::Wait(savers[k], QDeadlineTimer(1)))
            problems << S("station %1 ").arg(k + 1) + run.Why(S("s%1").arg(k + 1), savers[k], false);
    if (plan.OutageMs > 0 && result.StopMs == 0)
        problems << S("the stations finished before the server was stopped");
    QFile(stop).open(QIODevice::WriteOnly);
    if (!TRun::Wait(editor, QDeadlineTimer(60000)))
        problems << S("the editor ") + run.Why(S("editor"), editor, false);
    if (job && !TRun::Wait(job, QDeadlineTimer(120000)))
        problems << S("the job station ") + run.Why(S("job"), job, false);

    // Inside the outage: a save that ended after the stop and began before
    // the server was back (with a little grace).
    auto inOutage = [&](qint64 from, qint64 to) {
        return result.StopMs != 0 && to >= result.StopMs
               && from <= (result.ReturnMs != 0 ? result.ReturnMs : NowMs()) + cReturnGraceMs;
    };

    // What the stations say they did.
    QMap<QString, int> savedCalls;      // call -> station
    QMap<QString, QString> savedSerial; // call -> serial sent
    QSet<QString> failedCalls;
    // Failed saves whose box said their outcome is unknown.
    QSet<QString> unknownCalls;
    qint64 first = 0, last = 0;
    for (int k = 1; k <= stations; ++k) {
        const TReport report = ReadReport(run.ReportOf(S("s%1").arg(k)));
        if (!report.Done)
            problems << S("station %1 gave no complete report").arg(k);
        QSet<QString> serials;
        int stored = 0;
        qint64 nextAfterReturn = -1;
        // FAIL lines of the outage with their time, for the boxes they showed.
        QList<std::pair<qint64, qint64>> outageFails;
        QList<std::tuple<QString, qint64, qint64>> failedAt;
        QStringList boxes;
        for (const QString &line : report.Lines) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f[0] == S("QSO") && f.size() >= 4) {
                ++stored;
                savedCalls[f[1]] = k;
                savedSerial[f[1]] = f[2];
                if (serials.contains(f[2]))
                    problems << S("station %1 sent serial %2 twice").arg(k).arg(f[2]);
                serials << f[2];
                result.LongestSaveUs = std::max(result.LongestSaveUs, f[3].toLongLong());
                const qint64 end = f.value(5).toLongLong();
                if (result.ReturnMs != 0 && end >= result.ReturnMs && nextAfterReturn < 0)
                    nextAfterReturn = end;
            } else if (f[0] == S("FAIL") && f.size() >= 3) {
                ++result.Failed;
                failedCalls << f[1];
                const qint64 from = f.value(3).toLongLong(), to = f.value(4).toLongLong();
                failedAt.append({f[1], from, to});
                if (!inOutage(from, to))
                    problems << S("station %1: %2 (outside the outage)").arg(k).arg(line);
                else if (f.value(5).toInt() == 0)
                    problems << S("station %1: %2 (no box said so)").arg(k).arg(line);
                else
                    outageFails.append({from, to});
            } else if (f[0] == S("BOX")) {
                boxes << line;
            } else if (f[0] == S("GIVEUP")) {
                problems << S("station %1 gave up: %2 QSOs stored in %3 attempts").arg(k).arg(f.value(1), f.value(2));
            } else if (f[0] == S("START") && f.size() == 2) {
                first = first == 0 ? f[1].toLongLong() : std::min(first, f[1].toLongLong());
            } else if (f[0] == S("END") && f.size() == 2) {
                last = std::max(last, f[1].toLongLong());
            }
        }
        // Only a "not stored" box of a save that failed in the outage, or
        // one of a stored QSO whose follow-up failed in it, is allowed; any
        // other box is a problem.
        for (const QString &line : boxes) {
            const qint64 at = line.section(QLatin1Char(' '), 1, 1).toLongLong();
            if (line.contains(S("The QSO is saved, but")) && inOutage(at, at))
                continue;
            // The server went between the commit and its answer: the station
            // is told to check the log, so the QSO may be there or not.
            if (line.contains(S("could not be found out")) && inOutage(at, at)) {
                for (const auto &[call, from, to] : failedAt)
                    if (at >= from && at <= to)
                        unknownCalls << call;
                continue;
            }
            const bool ofAFail = std::any_of(outageFails.cbegin(), outageFails.cend(), [at](const auto &fail) {
                return at >= fail.first && at <= fail.second;
            });
            if (!ofAFail || !SaysNotStored(line))
                problems << S("station %1: %2").arg(k).arg(line);
        }
        if (stored != perStation)
            problems << S("station %1 stored %2 of %3 QSOs").arg(k).arg(stored).arg(perStation);
        if (result.ReturnMs != 0) {
            result.SecondsToNextSave << (nextAfterReturn < 0 ? -1.0 : double(nextAfterReturn - result.ReturnMs) / 1000.0);
            if (nextAfterReturn < 0)
                problems << S("station %1 stored nothing after the server was back").arg(k);
        }
    }
    result.Saved = int(savedCalls.size());
    result.Seconds = last > first ? double(last - first) / 1000.0 : 0;
    if (result.Saved != stations * perStation)
        problems << S("%1 of %2 saves stored").arg(result.Saved).arg(stations * perStation);

    // The editor and the job station may see boxes only while the server is away.
    auto otherBoxes = [&](const QString &who, const QStringList &lines) {
        for (const QString &line : lines) {
            if (!line.startsWith(S("BOX ")))
                continue;
            const qint64 at = line.section(QLatin1Char(' '), 1, 1).toLongLong();
            if (!inOutage(at, at))
                problems << who + S(": ") + line;
        }
    };
    if (job) {
        const TReport jobReport = ReadReport(run.ReportOf(S("job")));
        if (!jobReport.Done)
            problems << S("the job station gave no complete report");
        for (const QString &line : jobReport.Lines)
            result.JobRuns += line.startsWith(S("JOB ")) ? 1 : 0;
        if (result.JobRuns == 0)
            problems << S("the bulk job never ran");
        otherBoxes(S("job"), jobReport.Lines);
    }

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
    }
    otherBoxes(S("editor"), editorReport.Lines);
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
    // An unknown outcome that is in the log counts as stored from here on;
    // its station sent the next QSO with the same serial, as it was not told.
    QStringList unknownStored;
    for (const QString &call : unknownCalls) {
        failedCalls.remove(call);
        if (present.contains(call)) {
            savedCalls[call] = call.mid(1, 1).toInt();
            unknownStored << QuoteSql(call);
        }
    }
    result.Saved = int(savedCalls.size());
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
    QStringList stillThere;
    for (const QString &call : failedCalls)
        if (present.contains(call) || deletedCalls.contains(call))
            stillThere << call;
    if (!stillThere.isEmpty())
        problems << S("%1 QSOs reported as not stored are in the log: ").arg(stillThere.size())
                        + stillThere.mid(0, 10).join(S(", "));
    // Each stored QSO carries the serial its station sent with it.
    QStringList wrongSerial;
    for (const QString &row : column(S("select concat(callsign, ' ', coalesce(stx, '')) from {db}havrik_main"))) {
        const QString call = row.section(QLatin1Char(' '), 0, 0), stx = row.section(QLatin1Char(' '), 1, 1);
        if (savedSerial.contains(call) && stx.toInt() != savedSerial.value(call).toInt())
            wrongSerial << S("%1 (sent %2, stored %3)").arg(call, savedSerial.value(call), stx);
    }
    if (!wrongSerial.isEmpty())
        problems << S("%1 QSOs stored with another serial: ").arg(wrongSerial.size()) + wrongSerial.mid(0, 10).join(S(", "));
    // Every stored QSO has its INSERT row, so it reaches the online logs.
    QSet<QString> journaled;
    for (const QString &call : column(S("select distinct callsign from {db}log_changes where cmd = 'INSERT'")))
        journaled << call;
    QStringList unjournaled;
    for (auto it = savedCalls.cbegin(); it != savedCalls.cend(); ++it)
        if (!journaled.contains(it.key()))
            unjournaled << it.key();
    if (!unjournaled.isEmpty())
        problems << S("%1 stored QSOs have no journal row: ").arg(unjournaled.size()) + unjournaled.mid(0, 10).join(S(", "));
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
        const QString unknown = unknownStored.isEmpty() ? QString()
                                                        : S(" and callsign not in (%1)").arg(unknownStored.join(S(",")));
        const QStringList twice = column(S("select stx from {db}havrik_main where callsign like 'S%1X%'%2 "
                                           "group by stx having count(*) > 1")
                                             .arg(k)
                                             .arg(unknown));
        if (!twice.isEmpty())
            problems << S("station %1 has serials twice in the log: ").arg(k) + twice.mid(0, 10).join(S(", "));
    }
    const QString fresh = column(S("select count(*) from {db}havrik_main")).value(0);
    if (counter != fresh)
        problems << S("the log window counts %1 QSOs, the log has %2").arg(counter, fresh);
    return result;
}
