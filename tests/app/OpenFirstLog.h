// The assembled program's first start as the window tests of this folder
// drive it: the log manager answers with log 1 (made when missing) and the
// update checks stay off.
#pragma once

#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/TempConfigDir.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QStringList>

// A fresh configuration on the SQLite engine: the login file the first-start
// dialog would write.
inline bool WriteSqliteLogin(const TTempConfigDir &config)
{
    QDir().mkpath(config.ConfigDir());
    QFile login(config.ConfigDir() + QStringLiteral("havrik_login.cfg"));
    return login.open(QIODevice::WriteOnly) && login.write("[Login]\nBackend=sqlite\n") > 0;
}

// Shows the QSO window with log 1 open; the events of ms milliseconds run,
// modal windows closed.
inline void ShowQsoWindowWithFirstLog(int ms)
{
    TfrmNewQSO::RunLogManager = [](QWidget *, bool) {
        dmData->PrepareCommonDatabase();
        if (!dmData->LogExists(1))
            dmData->CreateSqliteLog(QStringLiteral("Log 001"), 0);
        dmData->OpenLog(1);
        return TfrmNewQSO::TLogManagerAnswer{QDialog::Accepted, 1, dmData->GetLogName(1)};
    };
    TfrmNewQSO::StartUpdateChecks = [] {};
    QStringList modals;
    frmNewQSO->show();
    RunEventsClosingModals(ms, modals);
}

// Puts back the hooks ShowQsoWindowWithFirstLog set.
inline void ClearFirstLogHooks()
{
    TfrmNewQSO::RunLogManager = nullptr;
    TfrmNewQSO::StartUpdateChecks = nullptr;
}
