// Shared by the cluster window, server list and send-spot tests: pumping
// events with a deadline and answering the next modal dialog of a type.
#pragma once

#include "data/SqlCursor.h"
#include "core/MyIni.h"
#include "data/dmDXCC.h"
#include "data/dmSqlRef.h"
#include "spots/RbnSource.h"
#include "spots/colorMemo.h"
#include "spots/dmDXCluster.h"
#include "tests/data/OpenDataModule.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The data modules with a SQLite log open and the cluster module, for the
// cluster window's tests.
class TClusterModules : public TDataModules
{
protected:
    // False after a fatal failure.
    bool StartClusterModules()
    {
        StartModules(cBackendSqlite);
        if (::testing::Test::HasFatalFailure())
            return false;
        Dm->tmrDBPing->stop();
        OpenFirstLog(cBackendSqlite);
        Module = std::make_unique<TdmDXCluster>();
        dmDXCluster = Module.get();
        return !::testing::Test::HasFatalFailure();
    }
    void StopClusterModules()
    {
        Module.reset();
        dmDXCluster = nullptr;
        StopModules();
    }

    std::unique_ptr<TdmDXCluster> Module;
};

// One QSO at a date ("yyyy-mm-dd") and time ("hh:mm") with the fields a
// spot's status depends on.
inline void InsertQsoAt(TSQLConnection *c, const char *date, const char *time, const char *call, int adif,
                        const char *band, const char *freq, const char *mode, const char *qslR = "",
                        const char *lotw = "", const char *eqsl = "")
{
    const auto t = [](const char *v) { return QuoteSqlString(QString::fromUtf8(v)); };
    ExecStatements(c, {QStringLiteral("INSERT INTO havrik_main (qsodate,time_on,callsign,freq,mode,band,adif,qsl_r,"
                                      "lotw_qslr,eqsl_qsl_rcvd) VALUES (")
                       + QStringList{t(date), t(time), t(call), QString::fromLatin1(freq), t(mode), t(band),
                                     QString::number(adif), t(qslR), t(lotw), t(eqsl)}
                             .join(QLatin1Char(','))
                       + QLatin1Char(')')});
}

// The same on 2026-06-01 at 10:00.
inline void InsertQso(TSQLConnection *c, const char *call, int adif, const char *band, const char *freq,
                      const char *mode, const char *qslR = "", const char *lotw = "", const char *eqsl = "")
{
    InsertQsoAt(c, "2026-06-01", "10:00", call, adif, band, freq, mode, qslR, lotw, eqsl);
}

// Makes a node on 127.0.0.1 the only RBN source and the main one; its id.
inline int UseOnlyLocalRbnSource(quint16 port, const QString &call)
{
    QList<TRbnSource> sources;
    dmSqlRef->LoadRbnSources(sources);
    for (const TRbnSource &s : sources)
        dmSqlRef->DeleteRbnSource(s.Id);
    TRbnSource local;
    local.Name = QStringLiteral("Local");
    local.Server = QStringLiteral("127.0.0.1");
    local.Port = port;
    local.Call = call;
    const int id = dmSqlRef->AddRbnSource(local);
    ConfigIni->WriteInteger(QStringLiteral("RBN"), QStringLiteral("MainSourceId"), id);
    return id;
}

// Log 1 open on the parameter's engine with the cluster module, made before
// the log opens as at start-up (the opening selects the log on its connection).
class TClusterModuleTest : public TOpenDataModuleTest
{
protected:
    void BeforeOpenLog() override
    {
        Dm->tmrDBPing->stop();
        Dxc = std::make_unique<TdmDXCluster>();
        dmDXCluster = Dxc.get();
    }
    void TearDown() override
    {
        Dxc.reset();
        dmDXCluster = nullptr;
        TOpenDataModuleTest::TearDown();
    }

    std::unique_ptr<TdmDXCluster> Dxc;
};

// The entries of the debug log in the folder under a tag, without time and thread.
inline QStringList DebugLogEntries(const QString &configDir, const QString &tag)
{
    QFile f(configDir + QStringLiteral("havrik-debug.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList r;
    for (const QString &l : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype at = l.indexOf(QStringLiteral("] ") + tag + QStringLiteral(": "));
        if (at >= 0)
            r << l.mid(at + tag.size() + 4);
    }
    return r;
}

// The data modules with the country tables, the cluster module (made before
// the log opens, as at start-up) and a SQLite log, for the tests that judge
// spots against the log.
class TSpotJudgeModules : public TDataModules
{
protected:
    // False after a fatal failure.
    bool StartJudgeModules(const std::function<TdmDXCluster *()> &makeModule = [] { return new TdmDXCluster(); })
    {
        StartModules(cBackendSqlite);
        if (::testing::Test::HasFatalFailure())
            return false;
        Dm->tmrDBPing->stop();
        StartDxccModule();
        Module.reset(makeModule());
        dmDXCluster = Module.get();
        OpenFirstLog(cBackendSqlite);
        return !::testing::Test::HasFatalFailure();
    }
    void StopJudgeModules()
    {
        Module.reset();
        dmDXCluster = nullptr;
        StopDxccModule();
        StopModules();
    }
    void AddQso(const char *call, int adif, const char *band, const char *freq, const char *mode, const char *qslR = "")
    {
        InsertQso(Dm->MainCon, call, adif, band, freq, mode, qslR);
    }
    QStringList DebugLogLines(const QString &tag) const { return DebugLogEntries(Config.ConfigDir(), tag); }

    std::unique_ptr<TdmDXCluster> Module;
};

inline bool PumpUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Runs `answer` on the first modal dialog of type T that comes up within
// five seconds; `answer` closes it. A dialog that never comes leaves the
// count at 0 for the test to see.
template <class T>
void WhenModal(std::function<void(T *)> answer, int *answered = nullptr)
{
    auto *timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, started, answer, answered] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            if (answered)
                ++*answered;
            answer(dialog);
        } else if (started->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

inline QStringList MemoLines(const TcolorMemo *memo)
{
    QStringList r;
    for (int i = 0; i <= memo->LastLineIndex(); ++i) {
        QString text;
        TColor tc, bc;
        qint32 tag;
        memo->ReadLine(text, tc, bc, tag, i);
        r << text;
    }
    return r;
}
