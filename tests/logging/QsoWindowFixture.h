// The program's instances as at start-up, with an SQLite log open in a
// temporary home and the QSO window shown; the log manager's answer is
// scripted and modal windows are closed as they appear.
#pragma once

#include "app/ProgramInstances.h"
#include "core/MyIni.h"
#include "data/DatabaseBackend.h"
#include "data/InternalConnection.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "tests/data/TestQueries.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/TempConfigDir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TQsoWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const bool mysql = Backend == cBackendMySql;
        if (mysql) {
            HAVRIK_REQUIRE_MARIADB();
            ASSERT_TRUE(TMariaDbServer::Shared().ResetDatabases());
        }
        // Station call set and changelog seen: the start-up asks nothing.
        WriteLoginFile(Config.ConfigDir(), mysql ? "[Login]\nBackend=mysql\n[Changelog]\nVersion=3.4.0_Win\n"
                                                 : "[Login]\nBackend=sqlite\n[Changelog]\nVersion=3.4.0_Win\n");
        ::testing::internal::CaptureStdout();
        Instances = std::make_unique<TProgramInstances>(QStringList{QStringLiteral("havrik")});
        ::testing::internal::GetCapturedStdout();
        TfrmNewQSO::RunLogManager = [this, mysql](QWidget *, bool fromMenu) {
            if (fromMenu)
                return TfrmNewQSO::TLogManagerAnswer{QDialog::Rejected, 0, QString()};
            if (mysql) {
                const TMariaDbServer &server = TMariaDbServer::Shared();
                const QString port = QString::number(server.Port());
                if (!dmData->ConnectToMySQL(server.Host(), port, server.User(), server.Password()))
                    return TfrmNewQSO::TLogManagerAnswer{QDialog::Rejected, 0, QString()};
                SetConnectionInfo(server.Host(), port, server.User(), server.Password(), QString());
            }
            dmData->PrepareCommonDatabase();
            dmData->OpenLog(1);
            if (mysql)
                SetConnectionInfoLog(1);
            ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("Call"), StationCall);
            ConfigIni->WriteString(QStringLiteral("Station"), QStringLiteral("LOC"), StationLocator);
            BeforeStart();
            return TfrmNewQSO::TLogManagerAnswer{QDialog::Accepted, 1, dmData->GetLogName(1)};
        };
        ShowMainWindow();
        ASSERT_EQ(dmData->GetCurrentLogNr(), 1);
    }
    void TearDown() override
    {
        ::testing::internal::CaptureStdout();
        Instances.reset();
        ::testing::internal::GetCapturedStdout();
    }
    // Runs inside the start-up, with the log open and before the window loads
    // its settings: the place for settings a test needs at start-up.
    virtual void BeforeStart() {}

    // Lets the event loop run for a while, closing modal windows.
    void RunEvents(int ms) { RunEventsClosingModals(ms, Modals); }
    // Runs the event loop while busy() holds, at most timeoutMs; false when
    // it still holds then (workers that never ended).
    static bool RunEventsWhile(const std::function<bool()> &busy, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (busy()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCoreApplication::processEvents();
        return true;
    }
    void ShowMainWindow()
    {
        frmNewQSO->show();
        RunEvents(300);
    }
    // Statements and queries on the open log's main connection.
    void Exec(const QString &sql) { ExecStatements(dmData->MainCon, {sql}); }
    QStringList Rows(const QString &sql) { return QueryRows(dmData->MainCon, sql); }

    template <typename T> T *Widget(const char *name) const
    {
        T *widget = frmNewQSO->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The engine of the log; a test sets it before SetUp runs.
    int Backend = cBackendSqlite;
    QString StationCall = QStringLiteral("OK1XYZ");
    QString StationLocator = QStringLiteral("JO70FD");
    TTempConfigDir Config;
    TMessageDlgRecorder Boxes;
    std::unique_ptr<TProgramInstances> Instances;
    QStringList Modals;
};
