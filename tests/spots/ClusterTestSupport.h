// Shared by the cluster window, server list and send-spot tests: pumping
// events with a deadline and answering the next modal dialog of a type.
#pragma once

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
