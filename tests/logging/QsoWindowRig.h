// The rig window of the QSO window's tests on the real rigctld dummy, its
// display showing a frequency.
#pragma once

#include "core/MyIni.h"
#include "station/RigControl.h"
#include "station/frmTRXControl.h"
#include "tests/support/HamlibDaemon.h"

#include <QTest>
#include <gtest/gtest.h>

// Writes one rig's settings pointing at the running daemon, has the rig window refill its rig list
// from them, connects, and waits up to ten seconds. The settings must be in ConfigIni before the
// list is refilled. An ASSERT here returns only from this function, so a caller must check
// HasFatalFailure itself.
inline void ConnectQsoWindowRig(const THamlibDaemon &daemon)
{
    TfrmTRXControl::PrepareRadio = [](TRigControl &radio) { radio.ConnectStepMs = 10; };
    const QString trx = QStringLiteral("TRX1");
    ConfigIni->WriteString(trx, QStringLiteral("model_win"), QStringLiteral("1"));
    ConfigIni->WriteString(trx, QStringLiteral("host_win"), daemon.Host());
    ConfigIni->WriteInteger(trx, QStringLiteral("RigCtldPort_win"), daemon.Port());
    ConfigIni->WriteInteger(trx, QStringLiteral("poll_win"), 100);
    ConfigIni->WriteBool(trx, QStringLiteral("RunRigCtld_win"), false);
    ConfigIni->WriteBool(trx, QStringLiteral("ChkVfo_win"), false);
    ConfigIni->WriteInteger(QStringLiteral("TRX"), QStringLiteral("RigInUse_win"), 1);
    frmTRXControl->cmbRigGetItems();
    frmTRXControl->cmbRigCloseUp();
    ASSERT_TRUE(frmTRXControl->InitializeRig()) << frmTRXControl->RigInitError.toStdString();
    // qWaitFor keeps the event loop running, so timers and sockets still work during the wait.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmTRXControl->DisplayShowsFreq(); }, 10000))
        << daemon.LogFile().toStdString();
}
