// The keyer factory of the QSO window: one keyer object at a time, built for
// the rig in use from its [CW<n>] settings.
#include "logging/frmNewQSO.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"
#include "station/CWDaemon.h"
#include "station/CWHamLib.h"
#include "station/CWK3NG.h"
#include "station/CWWinKeyer.h"

#include "ui_frmNewQSO.h"

#include <QAction>

namespace {

QString Key(const char *name)
{
    return TdmUtils::PlatformKey(QString::fromLatin1(name));
}

} // namespace

// Sets the callbacks for closing the keyer and for stopping its sending; the second accepts a null
// keyer. MenuItem45 stays disabled until InitCWKeyer picks type 1 or 3.
void TfrmNewQSO::ConnectCWKeyer()
{
    CloseCWKeyer = [this] { FreeCWKeyer(); };
    StopCWKeyerSending = [](TCWDevice *keyer) {
        if (keyer)
            keyer->StopSending();
    };
    ui->MenuItem45->setEnabled(false);
    connect(ui->MenuItem45, &QAction::triggered, this,
            [this] { ShowNotAvailable(ui->MenuItem45->text(), this); });
}

void TfrmNewQSO::FreeCWKeyer()
{
    if (!CWKeyer)
        return;
    // The member is cleared before Release, so code that runs during the release finds no keyer
    // instead of one being torn down. A second call returns at once.
    TCWDevice *keyer = CWKeyer;
    CWKeyer = nullptr;
    keyer->Release();
}

// Copies the fields as they stand at the moment of the call. Serial numbers stay text, so a typed
// 001 keeps its zeros.
TCWMacroQso TfrmNewQSO::CWMacroQso() const
{
    TCWMacroQso qso;
    qso.Call = ui->edtCall->text();
    qso.Rst = ui->edtHisRST->text();
    qso.Stx = ui->edtContestSerialSent->text();
    qso.StxString = ui->edtContestExchangeMessageSent->text();
    qso.Srx = ui->edtContestSerialReceived->text();
    qso.SrxString = ui->edtContestExchangeMessageReceived->text();
    qso.Name = ui->edtName->text();
    qso.Greeting = ui->lblGreeting->text();
    return qso;
}

// Can be called again after a rig or settings change: the old keyer is released before the new one
// is created, so the window never holds two. The number of the current rig selects the section,
// for example CW2 for rig 2.
void TfrmNewQSO::InitCWKeyer()
{
    if (CWKeyer) {
        SetStatusPanelText(2, QString());
        FreeCWKeyer();
    }
    const QString n = QString::number(CurrentRigNr());
    const QString section = QStringLiteral("CW") + n;
    const bool debug = TCWDevice::DebugRule();
    if (debug)
        ConsoleWriteLine(QStringLiteral("Radio") + n + QStringLiteral(" CW settings:"));
    // A missing type reads as 0. That and any number without a case leave the keyer null and the
    // speed 0.
    const int type = ConfigIni->ReadInteger(section, Key("Type"), 0);
    if (debug)
        ConsoleWriteLine(QStringLiteral("CW init keyer type:") + QString::number(type));
    ui->MenuItem45->setEnabled(false);

    int speed = 0;
    bool potSpeed = false;
    TCWDevice *keyer = nullptr;
    switch (type) {
    case 1: {
        keyer = new TCWWinKeyerUSB;
        keyer->DebugMode = debug;
        keyer->Port = ConfigIni->ReadString(section, Key("wk_port"), QString());
        keyer->Device = keyer->Port;
        keyer->PortSpeed = 1200;
        potSpeed = ConfigIni->ReadBool(section, Key("PotSpeed"), false);
        // The -1 means that the speed is left to the pot: SetSpeed is then skipped below and 0 is
        // reported to SetCWTypeSpeed.
        speed = potSpeed ? -1 : ConfigIni->ReadInteger(section, Key("wk_speed"), 30);
        ui->MenuItem45->setEnabled(true);
        break;
    }
    case 2:
        keyer = new TCWDaemon;
        keyer->DebugMode = debug;
        keyer->Port = ConfigIni->ReadString(section, Key("cw_port"), QString());
        keyer->Device = ConfigIni->ReadString(section, Key("cw_address"), QString());
        keyer->PortSpeed = 0;
        speed = ConfigIni->ReadInteger(section, Key("cw_speed"), 30);
        break;
    case 3:
        keyer = new TCWK3NG;
        keyer->DebugMode = debug;
        keyer->Port = ConfigIni->ReadString(section, Key("K3NGPort"), QString());
        keyer->Device = keyer->Port;
        keyer->PortSpeed = ConfigIni->ReadInteger(section, Key("K3NGSerSpeed"), 115200);
        speed = ConfigIni->ReadInteger(section, Key("K3NGSpeed"), 30);
        ui->MenuItem45->setEnabled(true);
        break;
    case 4: {
        keyer = new TCWHamLib;
        keyer->DebugMode = debug;
        // This type takes its address from the rig's own section: for rig 2 the host and port come
        // from TRX2, while the speed and buffer option still come from CW2.
        const QString trx = QStringLiteral("TRX") + n;
        keyer->Port = ConfigIni->ReadString(trx, Key("RigCtldPort"), QStringLiteral("4532"));
        keyer->Device = ConfigIni->ReadString(trx, Key("host"), QStringLiteral("localhost"));
        keyer->UseHamlibBuffer = ConfigIni->ReadBool(section, Key("UseHamlibBuffer"), false);
        speed = ConfigIni->ReadInteger(section, Key("HamLibSpeed"), 30);
        break;
    }
    default:
        break;
    }

    // Stored before Open, so code that looks at CWKeyer while the port is being opened already
    // sees the new object. Port, device and port speed are set by then; the sending speed follows
    // after Open.
    CWKeyer = keyer;
    if (keyer) {
        keyer->Open();
        if (speed > 0)
            keyer->SetSpeed(static_cast<uint16_t>(speed));
    }
    // A speed of 30 shows as 30WPM and no keyer as 0WPM. Pot WPM appears only for type 1 with
    // PotSpeed on, where the number would be the -1 marker.
    SetStatusPanelText(4, type == 1 && potSpeed ? QStringLiteral("Pot WPM")
                                                : QString::number(std::max(speed, 0)) + QStringLiteral("WPM"));
    // This callback may be unset. It is also told when there is no keyer, with a speed of 0.
    if (SetCWTypeSpeed)
        SetCWTypeSpeed(std::max(speed, 0));
}
