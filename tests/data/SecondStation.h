#pragma once
// A second station saving into the open log while a job of this station runs.
#include "data/InternalConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

// A second station on the same log: a connection of its own, saving from a
// thread of its own, since a job may hold the log's rows locked until its
// commit (the save then waits for it, as a real station's would).
class TSecondStation
{
public:
    TSecondStation() : Con(CreateInternalConnection()) {}
    ~TSecondStation() { Join(); }

    // Starts the save of call and returns once its statement is on the way.
    void Save(const QString &call)
    {
        Join();
        Sent = false;
        Calls << call;
        Worker = std::thread([this, call] {
            try {
                Con->Query->Close();
                Con->Transaction->StartTransaction();
                Con->Query->SetSQL(QStringLiteral("insert into havrik_main (qsodate, time_on, callsign, freq, mode, "
                                                  "band) values ('2026-12-24', '12:00', '%1', 7.01, 'CW', '40M')")
                                       .arg(call));
                Sent = true;
                Con->Query->ExecSQL();
                Con->Query->Close();
                Con->Transaction->Commit();
            } catch (const std::exception &e) {
                Errors << QString::fromUtf8(e.what());
                Sent = true;
            }
        });
        const QDeadlineTimer deadline(10000);
        while (!Sent && !deadline.hasExpired())
            QThread::msleep(1);
    }
    void Join()
    {
        if (Worker.joinable())
            Worker.join();
    }

    QStringList Calls;
    QStringList Errors;

private:
    std::unique_ptr<TinternalConnection> Con;
    std::thread Worker;
    std::atomic<bool> Sent{false};
};
