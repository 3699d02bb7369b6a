/*
 * Connects the program to the selected radio through a rigctld client and keeps the rig window in
 * step with it. Choosing a rig sets its number, which selects the configuration sections;
 * initialising then builds a client, connects it and publishes it as the current radio. A timer
 * reads that radio, writes the frequency label and passes the state on to the band maps, the QSO
 * window and the status report. Several methods later read the label rather than the radio, so
 * they see the frequency of the last tick. Connecting runs the event loop, so guards and a
 * generation counter keep overlapping calls apart.
 */
#include "station/frmTRXControl.h"

#include "ui_frmTRXControl.h"

#include "core/ConsoleLog.h"
#include "core/Fixed4.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/HavrikError.h"
#include "platform/ui/MessageDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QShowEvent>

#include <cmath>

namespace {

// Serves both as the common section and as the prefix of the per-rig sections, as in TRX and TRX1.
const QString cTRX = QStringLiteral("TRX");

// Reads and writes of one setting must both go through here, or they may address different
// entries.
QString Key(const char *name)
{
    return TdmUtils::PlatformKey(QString::fromLatin1(name));
}

// [DefFreq] key prefixes of the band buttons, in tag order.
const std::array<const char *, 12> cBandPrefixes = {"160", "80", "40", "30", "20", "17",
                                                    "15",  "12", "10", "6",  "2",  "70"};
// Used when [DefFreq] names no caption. The position in this array, in the prefixes, in the
// default frequencies and in BandButtons() is one shared index, so a change of order must be made
// in all of them.
const std::array<const char *, 12> cBandButtonCaptions = {"160m", "80m", "40m", "30m", "20m", "17m",
                                                          "15m",  "12m", "10m", "6m",  "2m",  "70cm"};

struct TDefaultFreqRow
{
    double Cw, Ssb, Rtty, Am, Fm;
};
// Values in kHz, one row per band button. Row 4 is 20 m, so its RTTY default is 14090.
const std::array<TDefaultFreqRow, 12> cDefaultFreqs = {{
    {1830, 1830, 1845, 1845, 1845},
    {3525, 3750, 3590, 3750, 3750},
    {7015, 7080, 7040, 7080, 7080},
    {10110, 10130, 10130, 10130, 10130},
    {14025, 14195, 14090, 14195, 14195},
    {18080, 18140, 18110, 18140, 18140},
    {21025, 21255, 21090, 21255, 21255},
    {24895, 24925, 24910, 24925, 24925},
    {28025, 28550, 28090, 28550, 28550},
    {50090, 51300, 51300, 51300, 51300},
    {144050, 144300, 144300, 144300, 145300},
    {432050, 432300, 432100, 433600, 433500},
}};

QString ShortestNumber(double value)
{
    // Fifteen digits keep the fraction that the default six would lose (14074.123 would become
    // 14074.1), while binary rounding noise and trailing zeros stay out of the text.
    return QString::number(value, 'g', 15);
}

// Groups of rig modes for the mode-related frequency memories.
int ModeGroup(const QString &raw)
{
    static const QStringList voice = {QStringLiteral("LSB"), QStringLiteral("FM"), QStringLiteral("AM"),
                                      QStringLiteral("USB")};
    static const QStringList data = {QStringLiteral("DATA"), QStringLiteral("RTTY"), QStringLiteral("PKTLSB"),
                                     QStringLiteral("PKTFM"), QStringLiteral("PKTUSB")};
    if (voice.contains(raw))
        return 1;
    if (data.contains(raw))
        return 2;
    // CW, an empty mode and whatever is in neither list share group 0.
    return 0;
}

} // namespace

TfrmTRXControl::TfrmTRXControl(QWidget *owner) : QMainWindow(owner), ui(std::make_unique<Ui::TfrmTRXControl>())
{
    ui->setupUi(this);
    tmrRadio = new QTimer(this);
    tmrRadio->setObjectName(QStringLiteral("tmrRadio"));
    tmrRadio->setInterval(500);
    tmrSetRigTime = new QTimer(this);
    tmrSetRigTime->setObjectName(QStringLiteral("tmrSetRigTime"));
    tmrSetRigTime->setInterval(1000);
    // Not wrapped in RunGuarded here because the handler does that itself, inside its own re-entry
    // check. The timer is started by InitializeRig.
    connect(tmrRadio, &QTimer::timeout, this, [this] { tmrRadioTimer(); });
    connect(tmrSetRigTime, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { tmrSetRigTimeTimer(); }); });
    ConnectControls();
    FormCreate();

    // These hooks capture this window, so the destructor has to clear them before the object is
    // gone.
    TdmData::FreqMemRigHooks.GetRawMode = [this] { return GetRawMode(); };
    TdmData::FreqMemRigHooks.ShowMemNr = [this](const QString &text, bool red) {
        ui->edtMemNr->setStyleSheet(red ? QStringLiteral("color: red") : QString());
        ui->edtMemNr->setText(text);
    };
    TdmData::FreqMemRigHooks.SetMemDisplayCounter = [this](qint32 value) { MemInfoStep = value; };
    // A log opening re-reads the rig list and the rig in use, then connects.
    TdmData::LogOpenHooks.InitRig = [this] {
        // The order matters: the list must exist before cmbRigCloseUp can derive RigNumber from
        // it, and InitRigAndWarn reads the sections named by that number.
        cmbRigGetItems();
        cmbRigCloseUp();
        InitRigAndWarn();
    };
}

TfrmTRXControl::~TfrmTRXControl()
{
    FormDestroy();
    TdmData::FreqMemRigHooks = {};
    TdmData::LogOpenHooks.InitRig = nullptr;
    // Another instance may have been published since; its pointer is left alone.
    if (frmTRXControl == this)
        frmTRXControl = nullptr;
}

void TfrmTRXControl::FormCreate()
{
    Radio = nullptr;
    AutoMode = true;
    RigInitTimer = new QTimer(this);
    RigInitTimer->setObjectName(QStringLiteral("RigInitTimer"));
    RigInitTimer->setInterval(200);
    // Together with the short interval this merges requests: each ScheduleRigInit restarts the
    // wait, so a burst of them ends in one initialisation.
    RigInitTimer->setSingleShot(true);
    connect(RigInitTimer, &QTimer::timeout, this, [this] {
        RunGuarded(this, [this] {
            RigInitTimer->stop();
            InitializeRig();
            if (!RigInitError.isEmpty())
                ShowRigInitError();
        });
    });
}

void TfrmTRXControl::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Shows caused by the window system, such as a restore, do not reload the settings.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmTRXControl::closeEvent(QCloseEvent *event)
{
    // Closing the window saves its state but leaves the radio connected; FormDestroy and CloseRigs
    // are what free it.
    RunGuarded(this, [this] { FormClose(); });
    QMainWindow::closeEvent(event);
}

void TfrmTRXControl::FormShow()
{
    if (!ConfigIni)
        return;
    LoadUsrButtons();
    LoadBandButtons();
    LoadButtonBands();
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    cmbRigGetItems();
    cmbRigCloseUp();
    // An empty mode counts as group 0, so with mode-related memories on, the next tick that finds
    // a voice or data mode reopens the memory list.
    LastRawMode.clear();
    MemModeRelatedCache = ConfigIni->ReadBool(cTRX, Key("MemModeRelated"), false);
    auto panel = [](QWidget *widget, QAction *item, bool on) {
        widget->setVisible(on);
        item->setChecked(on);
    };
    // The default is the panel's present state, so a missing key changes nothing. isVisibleTo is
    // asked because isVisible would also depend on the window itself being on screen.
    panel(ui->gbInfo, ui->mnuShowInfo, ConfigIni->ReadBool(cTRX, Key("MemShowInfo"), ui->gbInfo->isVisibleTo(this)));
    panel(ui->gbVfo, ui->mnuShowVfo, ConfigIni->ReadBool(cTRX, Key("ShowVfo"), ui->gbVfo->isVisibleTo(this)));
    panel(ui->pnlUsr, ui->mnuShowUsr, ConfigIni->ReadBool(cTRX, Key("ShowUsr"), ui->pnlUsr->isVisibleTo(this)));
    FreqInputActive = false;
}

void TfrmTRXControl::FormClose()
{
    if (!ConfigIni)
        return;
    ConfigIni->WriteInteger(cTRX, Key("RigInUse"), ui->cmbRig->currentIndex());
    SaveWindowPlacement();
}

void TfrmTRXControl::FormDestroy()
{
    if (ConsoleDiagnostics()) {
        ConsoleWriteLine(QStringLiteral("Closing TRXControl window"));
        ConsoleWriteLine(QStringLiteral("Closing rigs... "));
    }
    FreeRadio();
}

bool TfrmTRXControl::ConsoleDiagnostics() const
{
    if (!dmData)
        return false;
    const int level = dmData->DebugLevel;
    // A negative level is a bit mask in its absolute value, and bit 8 turns this output on: -8 and
    // -12 do, -4 does not.
    return level > 0 || (level < 0 && ((-level) & 8));
}

QString TfrmTRXControl::TrxSection() const
{
    // Rig 2 gives the section TRX2. RigNumber must have been set by cmbRigCloseUp first.
    return cTRX + RigNumber;
}

QString TfrmTRXControl::BandSection() const
{
    return QStringLiteral("Band") + RigNumber;
}

void TfrmTRXControl::FreeRadio()
{
    // A connection still being made is dropped when it returns.
    ++InitGeneration;
    delete Radio;
    // Null is the sign for "no rig" that the tick and the calls below test for, so it must follow
    // the delete at once.
    Radio = nullptr;
}

// ---- rig set-up ----

bool TfrmTRXControl::InitializeRig()
{
    // Connecting processes events: a second initialisation meanwhile (a
    // click, the preferences timer) is turned away.
    if (InitBusy)
        return false;
    InitBusy = true;
    // The window can be destroyed while events are processed below. This pointer then turns null,
    // and from there on no member may be touched.
    QPointer<TfrmTRXControl> self(this);
    // Clears InitBusy on every way out, exceptions included, and writes nothing if the window no
    // longer exists.
    struct TBusyReset
    {
        QPointer<TfrmTRXControl> &Window;
        ~TBusyReset()
        {
            if (Window)
                Window->InitBusy = false;
        }
    } busyReset{self};

    // Filled again just for a failed connection. An unset model or a cancelled attempt returns
    // false with the text empty, and callers use that to decide whether there is something to
    // show.
    RigInitError.clear();
    tmrRadio->stop();
    FreeRadio();
    QCoreApplication::processEvents();
    if (!self)
        return false;
    // Taken after FreeRadio above, which raises the counter itself; a value from before that call
    // could never match at the check after Connect.
    const int generation = InitGeneration;

    const QString section = TrxSection();
    bool isNumber = false;
    const int model = ConfigIni->ReadString(section, Key("model"), QString()).trimmed().toInt(&isNumber);
    // A missing, blank or non-numeric model means the rig is not configured.
    if (!isNumber) {
        if (ui->cmbRig->currentIndex() >= 0)
            ui->cmbRig->setItemText(ui->cmbRig->currentIndex(), RigNumber + QStringLiteral(" Is not Set"));
        // The display timer is stopped at this point, so no tick will clear the old rig's
        // frequency and marks; it is done by hand.
        ui->lblFreq->setText(QStringLiteral("0.0000"));
        MarkBand(QString());
        MarkMode(QString());
        return false;
    }

    auto radio = std::make_unique<TRigControl>();
    radio->DebugMode = (dmData && dmData->DebugLevel > 0) || ConfigIni->ReadBool(cTRX, Key("Debug"), false);
    radio->RigId = static_cast<uint16_t>(model);
    int port = ConfigIni->ReadInteger(section, Key("RigCtldPort"), 4532);
    // Ports outside 1024 to 65534 fall back to the default instead of being clamped.
    if (port > 65534 || port < 1024)
        port = 4532;
    int poll = ConfigIni->ReadInteger(section, Key("poll"), 500);
    // The upper limit also keeps the value inside the 16 bits it is stored in below: 70000 would
    // wrap to 4464, but is replaced by 500 here.
    if (poll > 60000 || poll < 10)
        poll = 500;
    radio->RigCtldPort = static_cast<uint16_t>(port);
    radio->RigPoll = static_cast<uint16_t>(poll);
    radio->RigCtldPath = ConfigIni->ReadString(cTRX, Key("RigCtldPath"),
                                               dmUtils ? dmUtils->LocateExternalProgram(QStringLiteral("rigctld"))
                                                       : QStringLiteral("/usr/bin/rigctld"));
    radio->RigCtldArgs = dmUtils ? dmUtils->RigctldArguments(RigNumber.toInt()) : QString();
    radio->RunRigCtld = ConfigIni->ReadBool(section, Key("RunRigCtld"), false);
    radio->RigDevice = ConfigIni->ReadString(section, Key("device"), QString());
    radio->RigCtldHost = ConfigIni->ReadString(section, Key("host"), QStringLiteral("localhost"));
    radio->RigSendCWR = ConfigIni->ReadBool(section, Key("CWR"), false);
    radio->RigChkVfo = ConfigIni->ReadBool(section, Key("ChkVfo"), true);
    radio->RigPowerOn = ConfigIni->ReadBool(section, Key("RigPwrON"), true);
    radio->CombinedPoll = ConfigIni->ReadBool(section, Key("CPollR"), true);
    // Runs after the settings are filled in and before the connection, so the hook can still
    // override each of them.
    if (PrepareRadio)
        PrepareRadio(*radio);

    tmrRadio->setInterval(poll);
    // Started before connecting and left running if that fails. Ticks without a rig show zero and
    // can still feed the band maps from the QSO window.
    tmrRadio->start();
    LoadUsrButtons();
    const bool powerButtons = ConfigIni->ReadBool(cTRX, Key("PowerButtons"), false);
    ui->pnlPower->setVisible(powerButtons);
    ui->mnuShowPwr->setChecked(powerButtons);

    // The client stays out of Radio while it connects, so ticks and clicks
    // meanwhile find no rig.
    const bool connected = radio->Connect();
    // Only locals are used from here if the window is gone; the client is freed by its unique_ptr.
    if (!self)
        return false;
    // FreeRadio ran during the connection, for instance through CloseRigs. The new client is
    // dropped and no error text is set, as this is not a failure to report.
    if (generation != InitGeneration)
        return false; // the rig was closed meanwhile
    if (!connected) {
        RigInitError = QStringLiteral("Could not connect to rigctld at ") + radio->RigCtldHost + QLatin1Char(':') +
                       QString::number(radio->RigCtldPort) + QLatin1Char('.');
        // The client's own message is added just when it says more than the sentence above.
        if (!radio->LastError.isEmpty() && radio->LastError != QLatin1String("Could not connect to rigctld"))
            RigInitError += QLatin1Char('\n') + radio->LastError;
        return false;
    }
    // Ownership moves to the raw member here; FreeRadio deletes it.
    Radio = radio.release();

    const bool noReset = ConfigIni->ReadBool(QStringLiteral("CW") + RigNumber, Key("NoReset"), false);
    const int keyerType = ConfigIni->ReadInteger(QStringLiteral("CW") + RigNumber, Key("Type"), 0);
    // The keyer is reloaded unless the user asked for no reset, and type 4, the Hamlib keyer
    // according to the message below, is reloaded even then. Radio is already set, so the hook can
    // reach the new rig.
    if (!noReset || keyerType == 4) {
        if (NewQSO.InitCWKeyer)
            NewQSO.InitCWKeyer();
        if (ConsoleDiagnostics())
            ConsoleWriteLine(QStringLiteral("CW keyer reloaded by TRControl radio") + RigNumber +
                             QStringLiteral(" change"));
    } else if (ConsoleDiagnostics()) {
        ConsoleWriteLine(QStringLiteral("User want: No reset and keyer not Hamlib: No restart by TRControl radio") +
                         RigNumber + QStringLiteral(" change"));
    }
    if (ConfigIni->ReadBool(section, Key("UTC2Rig"), false)) {
        // An empty minute makes the first timer tick record the current one instead of sending the
        // clock straight away.
        LastClockMinute.clear();
        tmrSetRigTime->start();
        if (ConsoleDiagnostics())
            ConsoleWriteLine(QStringLiteral("Set UTC to radio") + RigNumber + QStringLiteral(" on next full minute"));
    }
    return true;
}

void TfrmTRXControl::ScheduleRigInit()
{
    // Starting a running timer begins its wait anew, which is what merges quick successive
    // requests.
    RigInitTimer->start();
}

void TfrmTRXControl::InitRigAndWarn()
{
    // Stays silent on success, on an unset or cancelled rig, and when rigctld is remote or started
    // by the program. The path through RigInitTimer shows any error text.
    if (InitializeRig() || RigInitError.isEmpty() || !ExpectsLocalRigctld())
        return;
    // Queued so that the modal box opens after the caller, such as a log being opened, has
    // returned to the event loop. A call still queued is dropped with the window.
    QMetaObject::invokeMethod(
        this, [this] { RunGuarded(this, [this] { ShowRigInitError(); }); }, Qt::QueuedConnection);
}

void TfrmTRXControl::CloseRigs()
{
    // Also cancels a connection in progress, since FreeRadio raises the generation that
    // InitializeRig checks.
    FreeRadio();
}

bool TfrmTRXControl::ExpectsLocalRigctld() const
{
    if (!ConfigIni)
        return false;
    const QString section = TrxSection();
    // When the program starts rigctld itself, the advice to start it by hand does not apply.
    if (ConfigIni->ReadBool(section, Key("RunRigCtld"), false))
        return false;
    const QString host = ConfigIni->ReadString(section, Key("host"), QStringLiteral("localhost")).trimmed();
    // An empty host counts as the local machine.
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host == QLatin1String("127.0.0.1");
}

void TfrmTRXControl::ShowRigInitError()
{
    // A copy, so the advice is not added to RigInitError itself and cannot pile up when the box is
    // shown again.
    QString text = RigInitError;
    if (ExpectsLocalRigctld())
        text += QStringLiteral("\n\nHAVRIK does not start rigctld for this radio. Tick \"Run rigctld when program "
                               "starts\" in Preferences - TRX control, or start rigctld yourself.");
    MessageDlg(QStringLiteral("TRX control"), text, mtWarning, mbOK, this);
}

// ---- display tick ----

void TfrmTRXControl::tmrRadioTimer()
{
    // A box shown from a failed tick runs its own event loop: the ticks
    // meanwhile are skipped.
    if (TickBusy)
        return;
    TickBusy = true;
    RunGuarded(this, [this] { RefreshRigDisplay(); });
    TickBusy = false;
}

QString TfrmTRXControl::DisplayedFreq() const
{
    return ui->lblFreq->text();
}

bool TfrmTRXControl::DisplayShowsFreq() const
{
    // "0.00000" from the tick, "0.0000" from the design and the unset rig.
    bool ok = false;
    // Judged by the label, not by the radio, so the answer is as old as the last tick and includes
    // any local oscillator offset.
    const double shown = DisplayedFreq().toDouble(&ok);
    return ok && shown != 0;
}

void TfrmTRXControl::RefreshRigDisplay()
{
    // Zero stands for "no frequency" through the whole method.
    double f = 0;
    QString mode;
    double rxlo = 0, txlo = 0;
    if (Radio) {
        f = Radio->GetFreqMHz();
        // The getters give the band offset alone while the rig has reported
        // nothing: that is no frequency.
        if (std::fabs(f - Radio->RXOffset) < 1e-9)
            f = 0;
        mode = Radio->GetMode();
        // TXLO is only read here and added further down, so the receive frequency below is built
        // from the rig's own value. Text that is no number counts as 0.
        if (ConfigIni->ReadBool(QStringLiteral("NewQSO"), QStringLiteral("UseTXLO"), false))
            txlo = dmUtils->DotStrToFloat(ConfigIni->ReadString(QStringLiteral("NewQSO"), QStringLiteral("TXLO"),
                                                                QString())).value_or(0);
        if (ConfigIni->ReadBool(QStringLiteral("NewQSO"), QStringLiteral("UseRXLO"), false)) {
            rxlo = dmUtils->DotStrToFloat(ConfigIni->ReadString(QStringLiteral("NewQSO"), QStringLiteral("RXLO"),
                                                                QString())).value_or(0);
            const bool offline = NewQSO.Offline && NewQSO.Offline();
            // With the rig on 28.5 and RXLO 116 the QSO window gets 144.5. Nothing is sent while
            // it is offline, so a hand-entered frequency stays.
            if (f != 0 && f + rxlo != 0 && !offline && NewQSO.SetRXFreq)
                NewQSO.SetRXFreq(ShortestNumber(f + rxlo));
        }
    }
    // A local oscillator alone is no rig frequency either.
    if (f != 0)
        f += txlo;
    // MHz with five decimals, that is steps of 10 Hz. Band lookup, DisplayShowsFreq and
    // GetModeFreqNewQSO all work from this text, so it must be set before them.
    ui->lblFreq->setText(QString::number(f, 'f', 5));
    MarkMode(mode);
    MarkVfo();

    // A small state machine for the memory label. Set to 1, it counts up to 4 over three ticks,
    // which gives the rig time to reach the memory's frequency. The fourth tick notes the
    // frequency, and the first later tick that shows another one clears the label.
    if (MemInfoStep >= 1 && MemInfoStep <= 3) {
        ++MemInfoStep;
    } else if (MemInfoStep == 4) {
        MemInfoFreq = DisplayedFreq();
        MemInfoStep = 5;
    } else if (MemInfoStep == 5 && DisplayedFreq() != MemInfoFreq) {
        ui->edtMemNr->clear();
        MemInfoStep = 0;
    }

    // Without a rig frequency the band maps can follow the QSO window instead. If that is off or
    // its frequency is not a number, they get an empty band and 0 kHz.
    if (f == 0) {
        QString band;
        double khz = 0;
        QString qsoMode;
        if (ConfigIni->ReadBool(QStringLiteral("BandMap"), QStringLiteral("UseNewQSOFreqMode"), false) &&
            NewQSO.Freq) {
            const QString qsoFreq = NewQSO.Freq();
            if (const std::optional<double> mhz = dmUtils->DotStrToFloat(qsoFreq)) {
                band = dmUtils->BandFromFreq(qsoFreq);
                khz = *mhz * 1000;
                qsoMode = NewQSO.Mode ? NewQSO.Mode() : QString();
            }
        }
        if (RigStateToBandMaps)
            RigStateToBandMaps(band, khz, qsoMode);
        MarkBand(QString());
        // Leaves before the memory list, the status report and the power buttons, which all keep
        // their present state.
        return;
    }

    const QString raw = Radio ? Radio->GetRawMode() : QString();
    const bool memModeRelated = ConfigIni->ReadBool(cTRX, Key("MemModeRelated"), false);
    // A changed setting reopens the list whatever the mode is, so it is tested ahead of the group
    // comparison.
    if (memModeRelated != MemModeRelatedCache) {
        MemModeRelatedCache = memModeRelated;
        if (dmData)
            dmData->OpenFreqMemories(raw);
    } else if (memModeRelated && ModeGroup(LastRawMode) != ModeGroup(raw)) {
        // Updated only when the group changes. Going from USB to FM stays in the voice group and
        // reopens nothing; going from USB to CW does.
        LastRawMode = raw;
        if (dmData)
            dmData->OpenFreqMemories(raw);
    }

    // Looked up from the label, so with a transverter this is the band on the air, not the one the
    // rig is tuned to.
    const QString band = dmUtils->BandFromFreq(DisplayedFreq());
    MarkBand(band);
    if (RigStateToBandMaps)
        RigStateToBandMaps(band, f * 1000, raw);
    if (ConfigIni->ReadBool(QStringLiteral("OnlineLog"), QStringLiteral("ZoRigReport"), false) && ReportRigStatus) {
        QString reportMode = NewQSO.Mode ? NewQSO.Mode() : QString();
        // The mode in the QSO window takes precedence over the rig's.
        if (reportMode.isEmpty())
            reportMode = mode;
        ReportRigStatus(f * 1000, reportMode);
    }
    // Radio is tested again because the hooks called above run other code.
    const bool canPower = Radio && Radio->CanPowerStat;
    for (QPushButton *button : {ui->btPon, ui->btPoff, ui->btPstby})
        button->setEnabled(canPower);
}

void TfrmTRXControl::SetButtonBold(QPushButton *button, bool bold)
{
    QFont font = button->font();
    // The tick asks for the same state again and again; returning early spares setting an equal
    // font each time.
    if (font.bold() == bold)
        return;
    font.setBold(bold);
    button->setFont(font);
}

std::array<QPushButton *, 12> TfrmTRXControl::BandButtons() const
{
    // Must stay in the order of the band arrays at the top, which are read with the same index.
    return {ui->btn160m, ui->btn80m, ui->btn40m, ui->btn30m, ui->btn20m, ui->btn17m,
            ui->btn15m,  ui->btn12m, ui->btn10m, ui->btn6m,  ui->btn2m,  ui->btn70cm};
}

void TfrmTRXControl::MarkBand(const QString &band)
{
    const auto buttons = BandButtons();
    // The test for an empty band keeps a button whose own band is empty from being marked when no
    // band is known.
    for (size_t i = 0; i < buttons.size(); ++i)
        SetButtonBold(buttons[i], !band.isEmpty() && ButtonBands[i] == band);
}

void TfrmTRXControl::MarkMode(const QString &mode)
{
    const QString data = ConfigIni ? ConfigIni->ReadString(BandSection(), QStringLiteral("Datacmd"),
                                                           QStringLiteral("RTTY"))
                                   : QStringLiteral("RTTY");
    // The data command wins over the plain names: with Datacmd set to FM, a rig in FM marks DATA
    // and not FM. An empty mode clears all five buttons.
    const bool isData = !mode.isEmpty() && mode == data;
    SetButtonBold(ui->btnDATA, isData);
    SetButtonBold(ui->btnCW, !isData && mode == QLatin1String("CW"));
    SetButtonBold(ui->btnSSB, !isData && mode == QLatin1String("SSB"));
    SetButtonBold(ui->btnAM, !isData && mode == QLatin1String("AM"));
    SetButtonBold(ui->btnFM, !isData && mode == QLatin1String("FM"));
}

void TfrmTRXControl::MarkVfo()
{
    // Without a rig the last marking stays as it is.
    if (!Radio)
        return;
    if (!Radio->CanGetVfo) {
        SetButtonBold(ui->btnVFOA, false);
        SetButtonBold(ui->btnVFOB, false);
        return;
    }
    const TVfo vfo = Radio->GetCurrVFO();
    // Any other answer, neither A nor B, also leaves the last marking in place.
    if (vfo == VfoA || vfo == VfoB) {
        SetButtonBold(ui->btnVFOA, vfo == VfoA);
        SetButtonBold(ui->btnVFOB, vfo == VfoB);
    }
}

// ---- rig API ----

QString TfrmTRXControl::ResolveSideband(const QString &mode, double freqKHz)
{
    if (mode != QLatin1String("SSB"))
        return mode;
    // USB above 10 MHz and between 5 and 6 MHz, LSB elsewhere: 7080 gives LSB, 14195 and 5350 give
    // USB. Exactly 10000 still gives LSB.
    return (freqKHz > 5000 && freqKHz < 6000) || freqKHz > 10000 ? QStringLiteral("USB") : QStringLiteral("LSB");
}

void TfrmTRXControl::SetModeFreq(const QString &mode, const QString &freqKHz)
{
    // Nothing is sent until a tick has shown a real frequency from the rig.
    if (!DisplayShowsFreq())
        return;
    const int passband = GetModeBandwidth(mode);
    bool ok = false;
    // Accepts a point as the decimal sign whatever the locale; "14025,5" ends in the exception
    // below.
    const double f = freqKHz.trimmed().toDouble(&ok);
    if (!ok)
        throw EHavrikError(QStringLiteral("\"%1\" is not a valid floating point value").arg(freqKHz));
    SetModeFreqBandwidth(f, ResolveSideband(mode, f), passband);
}

void TfrmTRXControl::SetModeFreqBandwidth(double freqKHz, QString mode, int passband)
{
    // Needed for callers that pass SSB directly. After SetModeFreq it changes nothing, because LSB
    // and USB pass through untouched.
    mode = ResolveSideband(mode, freqKHz);
    MapDataMode(mode);
    if (!Radio)
        return;
    TFixed4 rx, tx;
    // The offsets depend on the target frequency, which the lookup takes in MHz. Without dmData
    // both stay as constructed.
    if (dmData)
        dmData->GetBandOffsets(TFixed4::FromDouble(freqKHz / 1000), rx, tx);
    if (!Radio)
        return;
    Radio->RXOffset = rx.ToDouble();
    Radio->TXOffset = tx.ToDouble();
    Radio->SetFreqKHz(freqKHz);
    // With AutoMode off just the frequency changes and the rig keeps its mode.
    if (AutoMode) {
        TRigMode rigMode;
        rigMode.Mode = mode.left(10);
        rigMode.Pass = passband;
        Radio->SetModePass(rigMode);
    }
}

void TfrmTRXControl::MapDataMode(QString &mode) const
{
    const QString section = BandSection();
    const QString upper = mode.toUpper();
    // Replaces the program's data mode by the command the rig understands. With Datamode FT8 and
    // Datacmd PKTUSB, both "ft8" and "RTTY" become PKTUSB; other modes are left alone.
    if (upper == QLatin1String("RTTY") ||
        upper == ConfigIni->ReadString(section, QStringLiteral("Datamode"), QStringLiteral("RTTY")).toUpper())
        mode = ConfigIni->ReadString(section, QStringLiteral("Datacmd"), QStringLiteral("RTTY"));
}

void TfrmTRXControl::SetMode(QString mode, int passband)
{
    // Unlike SetModeFreqBandwidth this sends the mode whatever AutoMode says, and it does not
    // choose a sideband.
    MapDataMode(mode);
    if (!Radio)
        return;
    TRigMode rigMode;
    rigMode.Mode = mode.left(10);
    rigMode.Pass = passband;
    Radio->SetModePass(rigMode);
}

QString TfrmTRXControl::GetMode() const
{
    return Radio ? Radio->GetMode() : QString();
}

QString TfrmTRXControl::GetRawMode() const
{
    return Radio ? Radio->GetRawMode() : QString();
}

double TfrmTRXControl::GetFreqKHz() const
{
    // Comes straight from the client, so it lacks the TXLO offset that the label includes.
    return Radio ? Radio->GetFreqKHz() : 0;
}

double TfrmTRXControl::GetFreqMHz() const
{
    return Radio ? Radio->GetFreqMHz() : 0;
}

bool TfrmTRXControl::GetModeFreqNewQSO(QString &mode, QString &freq) const
{
    if (!Radio || !DisplayShowsFreq())
        return false;
    // The frequency is the label's text, with any oscillator offset, while the mode is asked from
    // the rig. On false neither output is touched.
    freq = DisplayedFreq();
    mode = GetMode();
    return true;
}

bool TfrmTRXControl::GetModeBand(QString &mode, QString &band) const
{
    // The mode is filled in and the band cleared even when the result is false, so callers must
    // check the result before using the band.
    mode = GetMode();
    band.clear();
    if (!DisplayShowsFreq())
        return false;
    band = dmUtils ? dmUtils->BandFromFreq(DisplayedFreq()) : QString();
    return true;
}

int TfrmTRXControl::GetModeBandwidth(QString mode) const
{
    // Both sidebands share the single SSB width in the configuration.
    if (mode == QLatin1String("LSB") || mode == QLatin1String("USB"))
        mode = QStringLiteral("SSB");
    static const QList<QPair<QString, int>> defaults = {{QStringLiteral("CW"), 500},  {QStringLiteral("SSB"), 1800},
                                                        {QStringLiteral("RTTY"), 500}, {QStringLiteral("AM"), 3000},
                                                        {QStringLiteral("FM"), 2500}};
    for (const auto &entry : defaults)
        if (mode == entry.first)
            return ConfigIni ? ConfigIni->ReadInteger(BandSection(), entry.first, entry.second) : entry.second;
    // Modes outside the table, such as PKTUSB, get 500 and have no setting of their own.
    return 500;
}

QString TfrmTRXControl::GetDefaultFreq(int band, const QString &mode) const
{
    if (band < 0 || band >= int(cDefaultFreqs.size()))
        return QStringLiteral("0");
    const TDefaultFreqRow &row = cDefaultFreqs[band];
    // CW is the fallback column: a mode not tested below gets the CW frequency.
    QString column = QStringLiteral("cw");
    double def = row.Cw;
    if (mode == QLatin1String("SSB")) {
        column = QStringLiteral("ssb");
        def = row.Ssb;
    } else if (mode == QLatin1String("RTTY")) {
        column = QStringLiteral("rtty");
        def = row.Rtty;
    } else if (mode == QLatin1String("AM")) {
        column = QStringLiteral("am");
        def = row.Am;
    } else if (mode == QLatin1String("FM")) {
        column = QStringLiteral("fm");
        def = row.Fm;
    }
    const double value = ConfigIni ? ConfigIni->ReadFloat(QStringLiteral("DefFreq"),
                                                          QString::fromLatin1(cBandPrefixes[band]) + column, def)
                                   : def;
    // Rounded to four decimals of a kHz, so a stored 7040.12346 is returned as 7040.1235 and 14025
    // as plain 14025.
    return ShortestNumber(std::round(value * 10000) / 10000);
}

void TfrmTRXControl::SetXit(int offsetHz)
{
    if (Radio)
        Radio->SetXit(offsetHz);
}

void TfrmTRXControl::DisableXit()
{
    if (Radio)
        Radio->DisableXit();
}

void TfrmTRXControl::ClearRitXit()
{
    // Clearing waits for a shown frequency; DisableRitXit below needs just a rig.
    if (Radio && DisplayShowsFreq()) {
        Radio->ClearRit();
        Radio->ClearXit();
    }
}

void TfrmTRXControl::DisableRitXit()
{
    if (Radio) {
        Radio->DisableRit();
        Radio->DisableXit();
    }
}

void TfrmTRXControl::PlayVoiceMemory(const QString &memory)
{
    if (Radio && Radio->CanSendVoice)
        Radio->SendVoiceMemory(memory);
}

void TfrmTRXControl::StopVoiceMemory()
{
    if (Radio && Radio->CanSendVoice)
        Radio->StopVoiceMemory();
}

void TfrmTRXControl::SetTune(bool on)
{
    if (!Radio)
        return;
    if (on) {
        // A second "on" must not get through: it would save AM as the mode to return to.
        if (TuneActive)
            return;
        TuneSavedMode = GetMode();
        // This is the width configured for the mode, not the one the rig was using, so that is
        // what comes back after tuning.
        TuneSavedPass = GetModeBandwidth(TuneSavedMode);
        SetMode(QStringLiteral("AM"), 0);
        // Keyed after the mode change has been sent, and released before the old mode is restored
        // below.
        Radio->PttOn();
        TuneActive = true;
    } else {
        // Sent even if no tuning was started here, so "off" also releases the transmitter in that
        // case.
        Radio->PttOff();
        if (TuneActive)
            SetMode(TuneSavedMode, TuneSavedPass);
        TuneActive = false;
    }
}

void TfrmTRXControl::SetDebugMode(bool on)
{
    if (Radio)
        Radio->DebugMode = on;
}

void TfrmTRXControl::LoadUsrButtons()
{
    if (!ConfigIni)
        return;
    // The names belong to one rig, so InitializeRig calls this again after a change of rig.
    const QString section = TrxSection();
    ui->btnUsr1->setText(ConfigIni->ReadString(section, Key("usr1name"), QStringLiteral("Usr1")));
    ui->btnUsr2->setText(ConfigIni->ReadString(section, Key("usr2name"), QStringLiteral("Usr2")));
    ui->btnUsr3->setText(ConfigIni->ReadString(section, Key("usr3name"), QStringLiteral("Usr3")));
}

void TfrmTRXControl::LoadBandButtons()
{
    if (!ConfigIni)
        return;
    const auto buttons = BandButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setText(ConfigIni->ReadString(QStringLiteral("DefFreq"),
                                                  QString::fromLatin1(cBandPrefixes[i]) + QStringLiteral("btn"),
                                                  QString::fromLatin1(cBandButtonCaptions[i])));
}

void TfrmTRXControl::LoadButtonBands()
{
    if (!ConfigIni || !dmUtils)
        return;
    for (size_t i = 0; i < ButtonBands.size(); ++i) {
        // The 70 cm button is placed by 430000 rather than by its CW default of 432050.
        const double def = i == 11 ? 430000 : cDefaultFreqs[i].Cw;
        const double khz =
            ConfigIni->ReadFloat(QStringLiteral("DefFreq"), QString::fromLatin1(cBandPrefixes[i]) + QStringLiteral("cw"),
                                 def);
        // The band comes from the button's configured CW frequency, in MHz, so a button moved to
        // another band lights up for that band in MarkBand.
        ButtonBands[i] = dmUtils->BandFromFreq(ShortestNumber(khz / 1000));
    }
}

void TfrmTRXControl::SaveWindowPlacement()
{
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

void TfrmTRXControl::cmbRigGetItems(QObject *)
{
    if (!ConfigIni)
        return;
    // Clearing and refilling changes the current index, and without the blocker each change would
    // reach the handlers as if the user had picked a rig.
    const QSignalBlocker blocker(ui->cmbRig);
    ui->cmbRig->clear();
    // The blank entry at 0 makes the list index equal to the rig number.
    ui->cmbRig->addItem(QString());
    const int count = ConfigIni->ReadInteger(cTRX, Key("RigCount"), 2);
    for (int i = 1; i <= count; ++i) {
        const QString desc = ConfigIni->ReadString(cTRX + QString::number(i), Key("Desc"), QString());
        ui->cmbRig->addItem(QString::number(i) + (desc.isEmpty() ? QStringLiteral(" None") : QLatin1Char(' ') + desc));
    }
    const int inUse = ConfigIni->ReadInteger(cTRX, Key("RigInUse"), 1);
    // A stored index outside the list is ignored; cmbRigCloseUp then moves on to rig 1.
    if (inUse >= 0 && inUse < ui->cmbRig->count())
        ui->cmbRig->setCurrentIndex(inUse);
}

void TfrmTRXControl::cmbRigCloseUp(QObject *)
{
    // The blank entry is no rig, so the choice moves to the first one.
    if (ui->cmbRig->currentIndex() < 1 && ui->cmbRig->count() > 1) {
        const QSignalBlocker blocker(ui->cmbRig);
        ui->cmbRig->setCurrentIndex(1);
    }
    // Covers a list that holds nothing but the blank entry: RigNumber is then still 1, so the
    // section names stay valid.
    const int index = std::max(1, ui->cmbRig->currentIndex());
    RigNumber = QString::number(index);
    if (ConfigIni)
        ConfigIni->WriteInteger(cTRX, Key("RigInUse"), index);
}

int TfrmTRXControl::RigInUse() const
{
    return std::max(0, ui->cmbRig->currentIndex());
}

void TfrmTRXControl::tmrSetRigTimeTimer()
{
    // Started again only by the two waiting branches below. Once the clock has been sent the timer
    // stays off until the next successful InitializeRig.
    tmrSetRigTime->stop();
    // The local minute of the program's clock, which tests can drive.
    const QDateTime now = TdmUtils::NowUtc ? TdmUtils::NowUtc() : QDateTime::currentDateTimeUtc();
    const QString minute = QString::number(now.toLocalTime().time().minute());
    if (LastClockMinute.isEmpty()) {
        LastClockMinute = minute;
        tmrSetRigTime->start();
        return;
    }
    // The command carries no seconds, so it has to go out just as a minute begins. Started at
    // 12:34:20, the first tick notes 34, later ones wait, and the tick that sees 35 sends the
    // time, about a second late at most.
    if (minute == LastClockMinute) {
        tmrSetRigTime->start();
        return;
    }
    const QDateTime utc = dmUtils ? dmUtils->GetUtcDateTime() : QDateTime::currentDateTimeUtc();
    // The +00 at the end gives the time zone, so the time must be UTC; the local minute above
    // serves just to notice the change.
    const QString command =
        QStringLiteral("+\\set_clock ") + utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm")) + QStringLiteral("+00");
    if (ConsoleDiagnostics())
        ConsoleWriteLine(command);
    // If the rig has been closed meanwhile the command is dropped and not repeated.
    if (Radio)
        Radio->SendRawCommand(command);
}
