// Generated logs of a given size kept in the build folder's bench-cache, so
// a benchmark fills each size once: the log of the open data side is
// replaced by the cached file, which is made on first use by fill.
#pragma once

#include "data/dmData.h"
#include "data/dmSqlSchema.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "tests/exchange/GeneratedLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdlib>
#include <functional>
#include <iostream>

#ifndef HAVRIK_BENCH_CACHE
#define HAVRIK_BENCH_CACHE "."
#endif

// HAVRIK_BENCH_WITHOUT_INDEXES, a comma list of QSO-table index names:
// those are dropped after the open, to measure what each one buys;
// "main_index" goes back to the order columns alone.
inline void DropBenchIndexes(TdmData &dm)
{
    const QStringList names =
        qEnvironmentVariable("HAVRIK_BENCH_WITHOUT_INDEXES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        bool known = false;
        for (const TIndexDefinition &index : MainIndexDefinitions)
            known = known || name == index.Name;
        if (!known) {
            std::cerr << "HAVRIK_BENCH_WITHOUT_INDEXES: no index " << name.toStdString() << "\n";
            std::abort();
        }
        dm.MainCon->ExecuteDirect(dmSqlSchema->DropIndexSql(name));
        if (name == QLatin1String("main_index"))
            dm.MainCon->ExecuteDirect(dmSqlSchema->CreateIndexSql(name, QStringLiteral("qsodate DESC,time_on DESC")));
    }
    if (!names.isEmpty())
        std::cerr << "without the indexes " << names.join(QLatin1Char(',')).toStdString() << "\n";
}

// Opens log 1 of the data side as the cached file name, made by fill on the
// emptied log when it is not there yet.
inline void OpenCachedLog(TdmData &dm, const QString &name, const std::function<void()> &fill)
{
    const QString cache = QStringLiteral(HAVRIK_BENCH_CACHE "/") + name;
    dm.DisconnectAll();
    dm.OpenLog(1);
    const QString logFile = dm.SqliteFile;
    if (!QFile::exists(cache)) {
        dm.MainCon->ExecuteDirect(QStringLiteral("DELETE FROM havrik_main"));
        QElapsedTimer clock;
        clock.start();
        fill();
        std::cerr << "generated " << name.toStdString() << " in " << clock.elapsed() << " ms\n";
        dm.DisconnectAll();
        QDir().mkpath(QStringLiteral(HAVRIK_BENCH_CACHE));
        QFile::remove(cache + QStringLiteral(".part"));
        if (!QFile::copy(logFile, cache + QStringLiteral(".part"))
            || !QFile::rename(cache + QStringLiteral(".part"), cache))
            std::abort();
    } else {
        dm.DisconnectAll();
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(logFile + QLatin1String(suffix));
        if (!QFile::copy(cache, logFile))
            std::abort();
    }
    dm.OpenLog(1);
    DropBenchIndexes(dm);
}

// count generated QSOs by one prepared statement in one transaction.
inline void FillGeneratedQsos(TSQLConnection *connection, int count)
{
    TSQLTransaction t;
    t.SetDatabase(connection);
    TSQLQuery q;
    q.SetDatabase(connection);
    q.SetTransaction(&t);
    q.SetSQL(QStringLiteral("INSERT INTO havrik_main (qsodate,time_on,time_off,callsign,band,mode,freq,name,qth,"
                            "remarks,qsl_s,qsl_r) VALUES (:d,:t,:o,:c,:b,:m,:f,:n,:q,:r,:s,:v)"));
    t.StartTransaction();
    q.Prepare();
    TParams &p = q.Params();
    for (int i = 0; i < count; ++i) {
        const TGeneratedQso g = GeneratedQso(i);
        int k = 0;
        for (const QString *v : {&g.Date, &g.TimeOn, &g.TimeOff, &g.Call, &g.Band, &g.Mode})
            p.Items(k++)->SetAsString(*v);
        p.Items(k++)->SetAsFloat(g.Freq.toDouble());
        for (const QString *v : {&g.Name, &g.Qth, &g.Remarks, &g.QslS, &g.QslR})
            p.Items(k++)->SetAsString(*v);
        q.ExecSQL();
    }
    t.Commit();
}
