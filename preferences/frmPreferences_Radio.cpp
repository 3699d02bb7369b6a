// The rig, rotator, mode and CW keyer pages of the preferences dialog. Up
// to six radios, each in [TRX<n>], [Band<n>] and [CW<n>]; the three pages
// show one radio each and write the one they leave at once (Cancel puts the
// sections back from the opening's snapshot).
#include "preferences/frmPreferences.h"

#include "ui_frmPreferences.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "logging/UpperCaseValidator.h"
#include "platform/ui/MessageDlg.h"
#include "preferences/PreferencesKeys.h"
#include "preferences/PreferencesWidgets.h"
#include "station/frmTRXControl.h"

#include <QFileInfo>
#include <QRegularExpressionValidator>
#include <QScopeGuard>

namespace {

const QString cTRX = QStringLiteral("TRX");
const QString cROT = QStringLiteral("ROT");
// Start of the downward sweep in TrimRadioSections. It has to be at least the largest number
// edtRigCount can hold, or sections above it would survive when the count is lowered.
const int cMaxRadios = 6;

// The load and the save of a value must agree on using this; a key written with the platform
// suffix is not found by a read without it.
QString Key(const char *name)
{
    return TdmUtils::PlatformKey(QLatin1String(name));
}

QString TrxSection(int radio)
{
    return QStringLiteral("TRX") + QString::number(radio);
}

QString BandSection(int radio)
{
    return QStringLiteral("Band") + QString::number(radio);
}

QString CWSection(int radio)
{
    return QStringLiteral("CW") + QString::number(radio);
}

// Looks at the stored section and not at the model combo, so a newly chosen model counts only once
// SaveTRXSettings has written it. The mode and CW pages rely on this to decide whether a radio may
// be saved.
bool HasModel(int radio)
{
    return !ConfigIni->ReadString(TrxSection(radio), Key("model"), QString()).isEmpty();
}

// Keys of one section, each bound to a control; "_win" added to each key.
struct TTextKey
{
    QLineEdit *Edit;
    // The bare name; the load and save helpers pass it through Key themselves. TBoolKey entries
    // further down are given the finished key instead, so the two kinds of table must not be
    // filled alike.
    const char *Key;
    QString Default;
};
struct TIndexKey
{
    QComboBox *Combo;
    const char *Key;
};
struct TSpinKey
{
    QSpinBox *Spin;
    const char *Key;
    int Default;
};

void LoadTexts(const QString &section, const std::vector<TTextKey> &keys)
{
    for (const TTextKey &k : keys)
        k.Edit->setText(ConfigIni->ReadString(section, Key(k.Key), k.Default));
}
void SaveTexts(const QString &section, const std::vector<TTextKey> &keys)
{
    for (const TTextKey &k : keys)
        ConfigIni->WriteString(section, Key(k.Key), k.Edit->text());
}
void LoadIndexes(const QString &section, const std::vector<TIndexKey> &keys)
{
    for (const TIndexKey &k : keys) {
        const int index = ConfigIni->ReadInteger(section, Key(k.Key), 0);
        // A stored index the combo does not have falls back to the first item: with 4 items, 3 is
        // taken, while 4 and -1 both become 0.
        k.Combo->setCurrentIndex(index >= 0 && index < k.Combo->count() ? index : 0);
    }
}
void SaveIndexes(const QString &section, const std::vector<TIndexKey> &keys)
{
    for (const TIndexKey &k : keys)
        ConfigIni->WriteInteger(section, Key(k.Key), k.Combo->currentIndex());
}
// The platform flag chooses between the suffixed and the plain key. The same table needs the same
// flag in SaveSpins, or the saved numbers would never be read back. QSpinBox moves a value outside
// its range to the nearest limit.
void LoadSpins(const QString &section, const std::vector<TSpinKey> &keys, bool platform)
{
    for (const TSpinKey &k : keys)
        k.Spin->setValue(ConfigIni->ReadInteger(
            section, platform ? Key(k.Key) : QString::fromLatin1(k.Key), k.Default));
}
void SaveSpins(const QString &section, const std::vector<TSpinKey> &keys, bool platform)
{
    for (const TSpinKey &k : keys)
        ConfigIni->WriteInteger(section, platform ? Key(k.Key) : QString::fromLatin1(k.Key), k.Spin->value());
}

// The model number of a model combo: the text before the first blank of
// the chosen item, or what the operator typed.
QString ModelOf(const QComboBox *combo)
{
    const QString text = combo->currentText().trimmed();
    const QString model = dmUtils->RigModelFromComboItem(combo->currentText());
    // Where no number can be taken from the item, the trimmed text itself is stored, which keeps a
    // number that FillModels put into the edit without a list.
    return model.isEmpty() ? text : model;
}

// Fills a model combo from the daemon's list; where the list cannot be had
// the stored number stays in the edit, so OK does not lose the radio.
bool FillModels(QComboBox *combo, const QString &lister, const QString &model)
{
    // The false result means only that the lister is not an existing file. LoadRadioPages gathers
    // it over both rotors to show one message instead of two.
    if (!QFileInfo(lister).isFile()) {
        combo->clear();
        combo->setEditText(model);
        return false;
    }
    dmUtils->FillRigModelCombo(model, lister, combo);
    // The list was read but does not hold the stored model, so the number is put in the edit to
    // survive the next save.
    if (combo->currentIndex() < 0)
        combo->setEditText(model);
    return true;
}

// An index the combo lacks is ignored and the old selection stays. With two radios the combo holds
// three items, counting the blank one, so index 3 changes nothing.
void SetRadioIndex(QComboBox *combo, int index)
{
    if (index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

} // namespace

namespace {

struct TRigControls
{
    std::vector<TTextKey> Texts1, Texts2, Buttons;
    std::vector<TBoolKey> Bools;
    std::vector<TIndexKey> Serial;
};

// One table serves both LoadTRXSettings and SaveTRXSettings, so a control added here is read and
// written under the same key. The defaults matter only on loading, for keys that are absent.
TRigControls RigControls(Ui::TfrmPreferences *ui)
{
    TRigControls c;
    c.Texts1 = {{ui->edtPoll, "poll", "500"}, {ui->edtRadioName, "Desc", ""}};
    c.Bools = {{ui->chkRSendCWR, Key("CWR"), false}, {ui->chkRVfo, Key("ChkVfo"), true}};
    c.Texts2 = {{ui->edtRRigCtldPort, "RigCtldPort", "4532"}, {ui->edtRRigCtldArgs, "ExtraRigCtldArgs", ""}};
    c.Serial = {{ui->cmbSpeedR, "SerialSpeed"}, {ui->cmbDataBitsR, "DataBits"}, {ui->cmbStopBitsR, "StopBits"},
                {ui->cmbParityR, "Parity"},     {ui->cmbHanshakeR, "HandShake"}, {ui->cmbDTRR, "DTR"},
                {ui->cmbRTSR, "RTS"}};
    c.Buttons = {{ui->edtUsr1RName, "usr1name", "Usr1"}, {ui->edtUsr2RName, "usr2name", "Usr2"},
                 {ui->edtUsr3RName, "usr3name", "Usr3"}, {ui->edtUsr1R, "usr1", ""},
                 {ui->edtUsr2R, "usr2", ""},             {ui->edtUsr3R, "usr3", ""}};
    return c;
}

std::vector<TBoolKey> RigSwitches(Ui::TfrmPreferences *ui)
{
    return {{ui->chkRunRigCtld, Key("RunRigCtld"), false},
            {ui->chkRPwrOn, Key("RigPwrON"), true},
            {ui->chkUTC2R, Key("UTC2Rig"), false},
            {ui->chkCPollR, Key("CPollR"), true},
            {ui->chkVoiceR, Key("RigVoice"), true}};
}

struct TRotControls
{
    QComboBox *Model, *Device;
    std::vector<TTextKey> Texts;
    std::vector<TBoolKey> Bools;
    QLineEdit *Host;
    std::vector<TIndexKey> Serial;
    // The same check box as the RunRotCtld entry in Bools, kept a second time so RotorModelChange
    // can reach it without relying on its place in that table.
    QCheckBox *Run;
};

// The two rotor sheets hold the same controls, named with the rotor's number.
TRotControls RotControls(Ui::TfrmPreferences *ui, int rotor)
{
    const QString n = QString::number(rotor);
    // Puts the rotor number into the pattern: "edtRot%1Poll" gives edtRot2Poll for rotor 2. The
    // widget has to lie under TabROTcontrol, and its class has to be the one the wrappers below
    // cast to. Q_ASSERT stops on a missing name in debug builds.
    auto get = [ui, &n](const char *pattern) {
        QWidget *w = ui->TabROTcontrol->findChild<QWidget *>(QString::fromLatin1(pattern).arg(n));
        Q_ASSERT(w);
        return w;
    };
    auto edit = [&](const char *pattern) { return static_cast<QLineEdit *>(get(pattern)); };
    auto combo = [&](const char *pattern) { return static_cast<QComboBox *>(get(pattern)); };
    auto check = [&](const char *pattern) { return static_cast<QCheckBox *>(get(pattern)); };
    // The values follow the field order of TRotControls. The poll edit has to remain the first
    // entry of Texts, because ConnectRadioHandlers puts the digits validator on Texts.front().
    return {combo("cmbModelRot%1"),
            combo("edtRot%1Device"),
            {{edit("edtRot%1Poll"), "poll", QStringLiteral("500")},
             {edit("edtRotor%1"), "Desc", QStringLiteral("Rotor ") + n},
             {edit("edtRot%1RotCtldPort"), "RotCtldPort", QStringLiteral("4533")},
             {edit("edtRot%1RotCtldArgs"), "ExtraRotCtldArgs", QString()}},
            {{check("chkRot%1RunRotCtld"), Key("RunRotCtld"), false},
             {check("chkRot%1AzMinMax"), Key("RotAzMinMax"), false}},
            edit("edtRot%1Host"),
            {{combo("cmbSpeedRot%1"), "SerialSpeed"},
             {combo("cmbDataBitsRot%1"), "DataBits"},
             {combo("cmbStopBitsRot%1"), "StopBits"},
             {combo("cmbParityRot%1"), "Parity"},
             {combo("cmbHanshakeRot%1"), "HandShake"},
             {combo("cmbDTRRot%1"), "DTR"},
             {combo("cmbRTSRot%1"), "RTS"}},
            check("chkRot%1RunRotCtld")};
}

// Load and save both pass false for the platform flag with this table. The width of the data modes
// goes under the key RTTY.
std::vector<TSpinKey> BandwidthKeys(Ui::TfrmPreferences *ui)
{
    return {{ui->edtCW, "CW", 500}, {ui->edtSSB, "SSB", 1800}, {ui->edtData, "RTTY", 500},
            {ui->edtAM, "AM", 3000}, {ui->edtFM, "FM", 2500}};
}

// Goes with the platform flag set to true, unlike the bandwidths. The speeds of the different
// keyers have keys of their own, so changing the interface type does not lose the speed set for
// another one.
std::vector<TSpinKey> KeyerSpeeds(Ui::TfrmPreferences *ui)
{
    return {{ui->edtWinSpeed, "wk_speed", 30},    {ui->edtCWSpeed, "cw_speed", 30},
            {ui->edtWinMinSpeed, "wk_min", 5},    {ui->edtWinMaxSpeed, "wk_max", 60},
            {ui->edtK3NGSpeed, "K3NGSpeed", 30}, {ui->edtHamLibSpeed, "HamLibSpeed", 30}};
}

} // namespace

// Links the controls to their handlers. Signals that also fire when code changes a value are used
// for marking changes and for small corrections; saving one radio and loading another hangs on the
// signals that need the operator. The handlers that mark changes test Loading, so filling the
// pages does not count as an edit.
void TfrmPreferences::ConnectRadioHandlers()
{
    // The returned lambda holds its own copy of the handler, so it stays valid after this method
    // and its local helpers are gone.
    auto guarded = [this](std::function<void()> handler) {
        return [this, handler] { RunGuarded(this, handler); };
    };
    auto text = [&](QLineEdit *edit, std::function<void()> handler) {
        connect(edit, &QLineEdit::textChanged, this, guarded(handler));
    };
    auto box = [&](QAbstractButton *check, std::function<void()> handler) {
        connect(check, &QAbstractButton::toggled, this, guarded(handler));
    };
    auto index = [&](QComboBox *combo, std::function<void()> handler) {
        connect(combo, &QComboBox::currentIndexChanged, this, guarded(handler));
    };
    // QComboBox emits activated only for a choice made by the operator, also when the same item is
    // picked again. The radio selectors depend on that: setCurrentIndex from code must not start
    // another save and load.
    auto closeUp = [&](QComboBox *combo, std::function<void()> handler) {
        connect(combo, &QComboBox::activated, this, guarded(handler));
    };
    auto click = [&](QPushButton *button, std::function<void()> handler) {
        connect(button, &QPushButton::clicked, this, guarded(handler));
    };

    index(ui->cmbRadioNr, [this] { cmbRadioNrChange(); });
    index(ui->cmbRadioModes, [this] { cmbRadioModesChange(); });
    index(ui->cmbCWRadio, [this] { cmbCWRadioChange(); });
    closeUp(ui->cmbRadioNr, [this] { cmbRadioNrCloseUp(); });
    closeUp(ui->cmbRadioModes, [this] { cmbRadioModesCloseUp(); });
    closeUp(ui->cmbCWRadio, [this] { cmbCWRadioCloseUp(); });
    // editingFinished comes with Enter or on losing the focus, so the count is stored and the
    // selectors are rebuilt once per entry and not for each digit or step.
    connect(ui->edtRigCount, &QSpinBox::editingFinished, this, guarded([this] { edtRigCountChange(); }));
    OnExit(ui->edtPoll, [this] { edtPollExit(); });

    const auto trx = [this] { TRXParamsChange(); };
    for (QLineEdit *edit : {ui->edtRigCtldPath, ui->edtPoll, ui->edtRRigCtldArgs, ui->edtRRigCtldPort, ui->edtRadioName,
                            ui->edtRHost, ui->edtRotCtldPath})
        text(edit, trx);
    for (QCheckBox *check : {ui->chkRSendCWR, ui->chkRunRigCtld, ui->chkRVfo, ui->chkRPwrOn, ui->chkUTC2R,
                             ui->chkCPollR, ui->chkVoiceR})
        box(check, trx);
    for (QComboBox *combo : {ui->cmbSpeedR, ui->cmbDataBitsR, ui->cmbStopBitsR, ui->cmbParityR, ui->cmbHanshakeR,
                             ui->cmbDTRR, ui->cmbRTSR})
        index(combo, trx);
    connect(ui->edtRDevice, &QComboBox::currentTextChanged, this, guarded(trx));
    // During loading the handler gets nullptr, which keeps it from ticking chkRunRigCtld over the
    // value read from the section.
    connect(ui->cmbModelRig, &QComboBox::currentIndexChanged, this,
            guarded([this] { cmbModelRigChange(Loading ? nullptr : ui->cmbModelRig); }));

    for (int rotor : {1, 2}) {
        const TRotControls c = RotControls(ui.get(), rotor);
        const auto rot = [this] { RotorParamsChange(); };
        for (const TTextKey &k : c.Texts)
            text(k.Edit, rot);
        text(c.Host, rot);
        for (const TBoolKey &k : c.Bools)
            box(k.Box, rot);
        for (const TIndexKey &k : c.Serial)
            index(k.Combo, rot);
        connect(c.Device, &QComboBox::currentTextChanged, this, guarded(rot));
        index(c.Model, [this, rotor] { rotor == 1 ? cmbModelRot1Change() : cmbModelRot2Change(); });
        auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
        // The pattern lets through digits and also an empty field. The validator belongs to the
        // dialog and is deleted with it.
        c.Texts.front().Edit->setValidator(digits);
    }

    // The port list is filled anew each time it drops down, with the current text handed over as
    // the port to keep.
    for (TPortCombo *combo : {ui->edtRDevice, ui->edtRot1Device, ui->edtRot2Device, ui->edtWinPort, ui->edtK3NGPort})
        connect(combo, &TPortCombo::DropDown, this, guarded([this, combo] { SerialPortDropDown(combo); }));

    ui->edtDigiModes->setValidator(new TUpperCaseValidator(this));
    OnExit(ui->edtDigiModes, [this] { edtDigiModesExit(); });
    text(ui->edtDataCmd, [this] { edtDataCmdChange(); });

    index(ui->cmbIfaceType, [this] { cmbIfaceTypeChange(); });
    // The buffer box is a keyer setting like the interface type, so toggling it has to mark the
    // keyer as changed too.
    box(ui->chkUseHLBuffer, [this] { cmbIfaceTypeChange(); });
    closeUp(ui->cmbIfaceType, [this] { cmbIfaceTypeCloseUp(); });
    box(ui->cbNoKeyerReset, [this] { cbNoKeyerResetChange(); });
    box(ui->chkPotSpeed, [this] { chkPotSpeedChange(); });
    for (QSpinBox *spin : {ui->edtWinSpeed, ui->edtCWSpeed, ui->edtWinMinSpeed, ui->edtWinMaxSpeed, ui->edtK3NGSpeed,
                           ui->edtHamLibSpeed})
        connect(spin, &QSpinBox::valueChanged, this, guarded([this] { edtWinSpeedChange(); }));
    for (QLineEdit *edit : {ui->edtCWAddress, ui->edtCWPort, ui->edtK3NGSerSpeed})
        text(edit, [this] { edtWinSpeedChange(); });
    for (QComboBox *combo : {static_cast<QComboBox *>(ui->edtWinPort), static_cast<QComboBox *>(ui->edtK3NGPort)})
        connect(combo, &QComboBox::currentTextChanged, this, guarded([this] { edtWinSpeedChange(); }));
    // Qt sends customContextMenuRequested only under this policy.
    ui->tabCWInterface->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tabCWInterface, &QWidget::customContextMenuRequested, this, [this] { tabCWInterfaceContextPopup(); });

    click(ui->btnChangeDefaultFreq, [this] { btnChangeDefaultFreqClick(); });
    click(ui->btnSplit, [this] { btnSplitClick(); });
    click(ui->btnAddTrxMem, [this] { btnAddTrxMemClick(); });
    click(ui->btnKeyMacros, [this] { btnKeyMacrosClick(); });
}

// QWidget has no signal for losing the focus, so the dialog watches the widget through its own
// event filter, and ExitHandlers ties the widget to what is to run then.
void TfrmPreferences::OnExit(QWidget *widget, std::function<void()> handler)
{
    widget->installEventFilter(this);
    ExitHandlers.emplace_back(widget, std::move(handler));
}

// ---- opening and OK ----

void TfrmPreferences::LoadRadioPages()
{
    // Loading is a counter and not a flag because the loaders nest. This method raises it to 1,
    // FillRadioCombos to 2 and LoadModeSettings to 3; each guard takes back its own step, so the
    // change handlers stay quiet until the outermost loader ends, even after an exception.
    ++Loading;
    const auto done = qScopeGuard([this] { --Loading; });
    ui->edtRigCtldPath->setText(
        ConfigIni->ReadString(cTRX, Key("RigCtldPath"), dmUtils->LocateExternalProgram(QStringLiteral("rigctld"))));
    ui->chkTrxControlDebug->setChecked(ConfigIni->ReadBool(cTRX, Key("Debug"), false));
    ui->chkModeRelatedOnly->setChecked(ConfigIni->ReadBool(cTRX, Key("MemModeRelated"), false));
    // Has to be set before FillRadioCombos, which takes the number of radio items from this spin
    // box.
    ui->edtRigCount->setValue(ConfigIni->ReadInteger(cTRX, Key("RigCount"), 2));
    // Selects the radio in use and loads the mode and CW pages for it. The radio page is not
    // included, hence the separate call after it.
    FillRadioCombos(true);
    LoadTRXSettings(ui->cmbRadioNr->currentIndex() < 1 ? 1 : ui->cmbRadioNr->currentIndex());

    ui->edtRotCtldPath->setText(ConfigIni->ReadString(cROT, Key("RotCtldPath"), dmUtils->DefaultRotctldPath()));
    const QString rotctld = ui->edtRotCtldPath->text();
    bool listed = true;
    for (int rotor : {1, 2}) {
        const QString section = cROT + QString::number(rotor);
        const TRotControls c = RotControls(ui.get(), rotor);
        // FillModels stands to the left of &&, so the second rotor's combo is filled even when the
        // first one has already failed.
        listed = FillModels(c.Model, rotctld, ConfigIni->ReadString(section, Key("model"), QString())) && listed;
        dmUtils->FillSerialPortCombo(ConfigIni->ReadString(section, Key("device"), QString()), c.Device);
        LoadTexts(section, c.Texts);
        LoadBools(section, c.Bools);
        c.Host->setText(ConfigIni->ReadString(section, Key("host"), QStringLiteral("localhost")));
        LoadIndexes(section, c.Serial);
    }
    if (!listed)
        MessageDlg(QStringLiteral("Error"),
                   QStringLiteral("rotctld binary not found, unable to load list of supported rotators!\r\n\r\n"
                                  "Fix path to rotctld in ROT control tab."),
                   mtError, mbOK, this);
    // These three run at the end to bring the run boxes in line with the loaded models, since the
    // change signals may not fire when a value stays the same. Loading is still raised, so nothing
    // gets marked as changed.
    cmbModelRigChange(nullptr);
    cmbModelRot1Change();
    cmbModelRot2Change();
}

void TfrmPreferences::LoadModesPage()
{
    ui->edtDigiModes->setText(ConfigIni->ReadString(QStringLiteral("Modes"), QStringLiteral("Digi"), QString()));
    // Filled first, because LoadModeSettings looks for the stored Datamode in this combo and an
    // empty list would give no match.
    dmUtils->FillModeCombo(ui->cmbDataMode);
    LoadModeSettings(ModesRadioShown);
}

void TfrmPreferences::SaveRadioPages()
{
    ConfigIni->WriteString(cTRX, Key("RigCtldPath"), ui->edtRigCtldPath->text());
    ConfigIni->WriteBool(cTRX, Key("Debug"), ui->chkTrxControlDebug->isChecked());
    ConfigIni->WriteBool(cTRX, Key("MemModeRelated"), ui->chkModeRelatedOnly->isChecked());
    ConfigIni->WriteInteger(cTRX, Key("RigCount"), ui->edtRigCount->value());
    // The radio page goes first: SaveModeSettings and SaveCWSettings ask HasModel, which reads
    // what this call stores. The other way round, the mode and keyer values of a newly entered
    // radio would be skipped. TrimRadioSections comes last so that it also removes sections just
    // written for a radio beyond the count.
    SaveTRXSettings(TrxRadioShown);
    SaveModeSettings(ModesRadioShown);
    SaveCWSettings(CWRadioShown);
    TrimRadioSections();

    ConfigIni->WriteString(cROT, Key("RotCtldPath"), ui->edtRotCtldPath->text());
    for (int rotor : {1, 2}) {
        const QString section = cROT + QString::number(rotor);
        const TRotControls c = RotControls(ui.get(), rotor);
        ConfigIni->WriteString(section, Key("device"), c.Device->currentText());
        ConfigIni->WriteString(section, Key("model"), ModelOf(c.Model));
        SaveTexts(section, c.Texts);
        SaveBools(section, c.Bools);
        ConfigIni->WriteString(section, Key("host"), c.Host->text());
        SaveIndexes(section, c.Serial);
    }
}

// ---- one radio ----

void TfrmPreferences::LoadTRXSettings(int radio)
{
    ++Loading;
    const auto done = qScopeGuard([this] { --Loading; });
    const QString section = TrxSection(radio);
    const QString model = ConfigIni->ReadString(section, Key("model"), QString());
    if (QFileInfo(ui->edtRigCtldPath->text()).isFile()) {
        FillModels(ui->cmbModelRig, ui->edtRigCtldPath->text(), model);
    } else {
        // Without the list the stored number stays, so OK keeps the radio.
        ui->cmbModelRig->clear();
        ui->cmbModelRig->setEditText(model);
        MessageDlg(QStringLiteral("Error"),
                   QStringLiteral("rigctld binary not found, unable to load list of supported rigs!\r\n\r\n"
                                  "Fix path to rigctld in TRX control tab."),
                   mtError, mbOK, this);
    }
    dmUtils->FillSerialPortCombo(ConfigIni->ReadString(section, Key("device"), QString()), ui->edtRDevice);
    const TRigControls c = RigControls(ui.get());
    LoadTexts(section, c.Texts1);
    LoadBools(section, c.Bools);
    LoadTexts(section, c.Texts2);
    LoadBools(section, RigSwitches(ui.get()));
    ui->edtRHost->setText(ConfigIni->ReadString(section, Key("host"), QStringLiteral("localhost")));
    LoadIndexes(section, c.Serial);
    LoadTexts(section, c.Buttons);
    // Tells the next save which section the controls belong to. The selector cannot be used for
    // that, as it already shows the new radio when the save runs.
    TrxRadioShown = radio;
    cmbModelRigChange(nullptr);
}

void TfrmPreferences::SaveTRXSettings(int radio)
{
    // An empty model means the radio is given up. For radio 2 that erases TRX2, Band2 and CW2
    // together, so no mode or keyer settings remain without a radio.
    if (ui->cmbModelRig->currentText().trimmed().isEmpty()) {
        for (const QString &section : {TrxSection(radio), BandSection(radio), CWSection(radio)})
            ConfigIni->EraseSection(section);
        return;
    }
    const QString section = TrxSection(radio);
    const TRigControls c = RigControls(ui.get());
    ConfigIni->WriteString(section, Key("model"), ModelOf(ui->cmbModelRig));
    ConfigIni->WriteString(section, Key("device"), ui->edtRDevice->currentText());
    SaveTexts(section, c.Texts1);
    SaveBools(section, c.Bools);
    SaveTexts(section, c.Texts2);
    SaveBools(section, RigSwitches(ui.get()));
    ConfigIni->WriteString(section, Key("host"), ui->edtRHost->text());
    SaveIndexes(section, c.Serial);
    SaveTexts(section, c.Buttons);
}

void TfrmPreferences::LoadModeSettings(int radio)
{
    ++Loading;
    const auto done = qScopeGuard([this] { --Loading; });
    const QString section = BandSection(radio);
    // The bandwidth keys carry no platform suffix.
    LoadSpins(section, BandwidthKeys(ui.get()), false);
    // A stored mode that is not in the list gives -1 and leaves the combo without a selection.
    ui->cmbDataMode->setCurrentIndex(
        ui->cmbDataMode->findText(ConfigIni->ReadString(section, QStringLiteral("Datamode"), QStringLiteral("RTTY"))));
    ui->edtDataCmd->setText(ConfigIni->ReadString(section, QStringLiteral("Datacmd"), QStringLiteral("RTTY")));
    ui->chkModeReverse->setChecked(ConfigIni->ReadBool(section, QStringLiteral("UseReverse"), false));
    ModesRadioShown = radio;
    ui->lblNoRigForMode->setVisible(!HasModel(radio));
}

void TfrmPreferences::SaveModeSettings(int radio)
{
    // Without a stored model nothing is written, so the band section erased by SaveTRXSettings is
    // not created again.
    if (!HasModel(radio))
        return;
    const QString section = BandSection(radio);
    SaveSpins(section, BandwidthKeys(ui.get()), false);
    ConfigIni->WriteString(section, QStringLiteral("Datamode"), ui->cmbDataMode->currentText());
    ConfigIni->WriteString(section, QStringLiteral("Datacmd"), ui->edtDataCmd->text());
    ConfigIni->WriteBool(section, QStringLiteral("UseReverse"), ui->chkModeReverse->isChecked());
}

void TfrmPreferences::LoadCWSettings(int radio)
{
    ++Loading;
    const auto done = qScopeGuard([this] { --Loading; });
    const QString section = CWSection(radio);
    const int type = ConfigIni->ReadInteger(section, Key("Type"), 0);
    // The same fallback as in LoadIndexes: a type outside the list selects the first item.
    ui->cmbIfaceType->setCurrentIndex(type >= 0 && type < ui->cmbIfaceType->count() ? type : 0);
    ui->cbNoKeyerReset->setChecked(ConfigIni->ReadBool(section, Key("NoReset"), false));
    dmUtils->FillSerialPortCombo(ConfigIni->ReadString(section, Key("wk_port"), QString()), ui->edtWinPort);
    ui->chkPotSpeed->setChecked(ConfigIni->ReadBool(section, Key("PotSpeed"), false));
    LoadSpins(section, KeyerSpeeds(ui.get()), true);
    ui->edtCWAddress->setText(ConfigIni->ReadString(section, Key("cw_address"), QStringLiteral("localhost")));
    ui->edtCWPort->setText(ConfigIni->ReadString(section, Key("cw_port"), QStringLiteral("6789")));
    dmUtils->FillSerialPortCombo(ConfigIni->ReadString(section, Key("K3NGPort"), QString()), ui->edtK3NGPort);
    ui->edtK3NGSerSpeed->setText(QString::number(ConfigIni->ReadInteger(section, Key("K3NGSerSpeed"), 115200)));
    ui->chkUseHLBuffer->setChecked(ConfigIni->ReadBool(section, Key("UseHamlibBuffer"), false));
    CWRadioShown = radio;
    ui->lblNoRigForCW->setVisible(!HasModel(radio));
    // Sets the enabled state of edtWinSpeed even when setChecked changed nothing and so sent no
    // signal. As Loading is still raised, the keyer is not marked as changed.
    chkPotSpeedChange();
}

void TfrmPreferences::SaveCWSettings(int radio)
{
    // The same rule as in SaveModeSettings: the CW section of a radio without a model must not
    // come back.
    if (!HasModel(radio))
        return;
    const QString section = CWSection(radio);
    ConfigIni->WriteInteger(section, Key("Type"), ui->cmbIfaceType->currentIndex());
    ConfigIni->WriteBool(section, Key("NoReset"), ui->cbNoKeyerReset->isChecked());
    ConfigIni->WriteString(section, Key("wk_port"), ui->edtWinPort->currentText());
    ConfigIni->WriteBool(section, Key("PotSpeed"), ui->chkPotSpeed->isChecked());
    SaveSpins(section, KeyerSpeeds(ui.get()), true);
    ConfigIni->WriteString(section, Key("cw_address"), ui->edtCWAddress->text());
    ConfigIni->WriteString(section, Key("cw_port"), ui->edtCWPort->text());
    ConfigIni->WriteString(section, Key("K3NGPort"), ui->edtK3NGPort->currentText());
    bool ok = false;
    const int speed = ui->edtK3NGSerSpeed->text().trimmed().toInt(&ok);
    // Text that is no whole number keeps the speed already stored: "9600" is written as 9600,
    // while "fast" writes back the old value, or 115200 if there was none.
    ConfigIni->WriteInteger(section, Key("K3NGSerSpeed"),
                            ok ? speed : ConfigIni->ReadInteger(section, Key("K3NGSerSpeed"), 115200));
    ConfigIni->WriteBool(section, Key("UseHamlibBuffer"), ui->chkUseHLBuffer->isChecked());
}

// Rebuilds the three selectors from the stored names. Item 0 is blank, so an item's index equals
// its radio number, which the rest of the file relies on. With applyRigInUse the selectors go to
// the stored RigInUse; without it only the radio page's selection is put back.
void TfrmPreferences::FillRadioCombos(bool applyRigInUse)
{
    ++Loading;
    const auto done = qScopeGuard([this] { --Loading; });
    const int trxIndex = ui->cmbRadioNr->currentIndex();
    auto name = [](int radio) {
        const QString section = TrxSection(radio);
        if (!HasModel(radio))
            return QString::number(radio) + QStringLiteral(" None");
        return QString::number(radio) + QLatin1Char(' ') + ConfigIni->ReadString(section, Key("Desc"), QString());
    };
    for (QComboBox *combo : {ui->cmbRadioNr, ui->cmbRadioModes, ui->cmbCWRadio}) {
        // Clearing the combo and adding its first item both change the current index, and the
        // change handlers must not see a half-built list.
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItem(QString());
    }
    for (int radio = 1; radio <= ui->edtRigCount->value(); ++radio)
        ui->cmbRadioNr->addItem(name(radio));
    // These two selectors follow the stored count, the radio page follows the spin box.
    // edtRigCountChange writes the key before it calls this method, so both loops then run to the
    // same number.
    const int stored = ConfigIni->ReadInteger(cTRX, Key("RigCount"), 2);
    for (int radio = 1; radio <= stored; ++radio) {
        ui->cmbRadioModes->addItem(name(radio));
        ui->cmbCWRadio->addItem(name(radio));
    }
    SetRadioIndex(ui->cmbRadioNr, trxIndex);
    const int inUse = ConfigIni->ReadInteger(cTRX, Key("RigInUse"), 1);
    // A RigInUse beyond the count is reset to radio 1 and then selected: with 3 radios left, a
    // stored 4 becomes 1.
    if (inUse < 1 || inUse > ui->edtRigCount->value()) {
        ConfigIni->WriteInteger(cTRX, Key("RigInUse"), 1);
        applyRigInUse = true;
    }
    if (applyRigInUse) {
        const int radio = ConfigIni->ReadInteger(cTRX, Key("RigInUse"), 1);
        for (QComboBox *combo : {ui->cmbRadioNr, ui->cmbRadioModes, ui->cmbCWRadio})
            SetRadioIndex(combo, radio);
    }
    // Catches selectors still on the blank item after the rebuild. If radio 4 was selected and the
    // count is now 3, SetRadioIndex has ignored the 4 and radio 1 is taken here.
    for (QComboBox *combo : {ui->cmbRadioNr, ui->cmbRadioModes, ui->cmbCWRadio})
        if (combo->currentIndex() < 1)
            SetRadioIndex(combo, 1);
    const int shown = ui->cmbRadioNr->currentIndex() < 1 ? 1 : ui->cmbRadioNr->currentIndex();
    // The mode and CW pages are both loaded for the radio of the radio page. Their own selectors
    // are moved by the caller, as in cmbRadioNrCloseUp.
    LoadModeSettings(shown);
    LoadCWSettings(shown);
}

void TfrmPreferences::TrimRadioSections()
{
    // -1 and 0 are the combo indexes for no selection and for the blank item, never radio numbers,
    // so sections under them hold no radio.
    for (int radio : {-1, 0})
        for (const QString &section : {TrxSection(radio), BandSection(radio), CWSection(radio)})
            ConfigIni->EraseSection(section);
    const int count = ui->edtRigCount->value();
    // A count of 3 erases the sections of radios 6, 5 and 4; a count of 6 erases none.
    if (count < cMaxRadios)
        for (int radio = cMaxRadios; radio > count; --radio)
            for (const QString &section : {TrxSection(radio), BandSection(radio), CWSection(radio)})
                ConfigIni->EraseSection(section);
    const int inUse = ConfigIni->ReadInteger(cTRX, Key("RigInUse"), 1);
    if (inUse < 1 || inUse > count)
        ConfigIni->WriteInteger(cTRX, Key("RigInUse"), 1);
    // Comes after the trimming and the check of RigInUse, so the rig window builds its list from
    // the final sections.
    if (frmTRXControl)
        frmTRXControl->cmbRigGetItems(nullptr);
}

// ---- handlers ----

namespace {

// Keeps the blank item from being chosen. A combo with nothing but that item is left alone, as it
// has no radio to move to. The call may fire the change handler once more, which finds index 1 and
// ends.
void AtLeastOne(QComboBox *combo)
{
    if (combo->currentIndex() < 1 && combo->count() > 1)
        combo->setCurrentIndex(1);
}

// Index and radio number are the same; -1 and 0 both count as radio 1, so the callers get a number
// that names a real section.
int RadioOf(const QComboBox *combo)
{
    return combo->currentIndex() < 1 ? 1 : combo->currentIndex();
}

} // namespace

// Also runs when code moves the selector, so it only steers away from the blank item. Saving and
// loading belong to cmbRadioNrCloseUp.
void TfrmPreferences::cmbRadioNrChange()
{
    AtLeastOne(ui->cmbRadioNr);
}

void TfrmPreferences::cmbRadioModesChange()
{
    AtLeastOne(ui->cmbRadioModes);
}

void TfrmPreferences::cmbCWRadioChange()
{
    AtLeastOne(ui->cmbCWRadio);
}

void TfrmPreferences::cmbRadioNrCloseUp()
{
    AtLeastOne(ui->cmbRadioNr);
    // Going from radio 1 to 3, this stores the controls in TRX1 before LoadTRXSettings fills them
    // from TRX3. FillRadioCombos has to follow the save, since the item names come from the stored
    // model and Desc, and it clears the other two selectors, which is why they are set last.
    SaveTRXSettings(TrxRadioShown);
    LoadTRXSettings(RadioOf(ui->cmbRadioNr));
    FillRadioCombos(false);
    SetRadioIndex(ui->cmbRadioModes, ui->cmbRadioNr->currentIndex());
    SetRadioIndex(ui->cmbCWRadio, ui->cmbRadioNr->currentIndex());
}

void TfrmPreferences::cmbRadioModesCloseUp()
{
    AtLeastOne(ui->cmbRadioModes);
    // The selector already shows the new radio, so the old one is taken from ModesRadioShown.
    // Loading first would overwrite values not yet saved.
    SaveModeSettings(ModesRadioShown);
    LoadModeSettings(RadioOf(ui->cmbRadioModes));
}

void TfrmPreferences::cmbCWRadioCloseUp()
{
    AtLeastOne(ui->cmbCWRadio);
    SaveCWSettings(CWRadioShown);
    LoadCWSettings(RadioOf(ui->cmbCWRadio));
}

void TfrmPreferences::tabTRXcontrolEnter()
{
    LoadTRXSettings(RadioOf(ui->cmbRadioNr));
}

void TfrmPreferences::tabModesExit()
{
    SaveModeSettings(ModesRadioShown);
    // Hands the radio chosen here on to the other pages. The CW selector copies cmbRadioNr and not
    // cmbRadioModes, so both agree even when cmbRadioNr lacks that item and stays where it was.
    SetRadioIndex(ui->cmbRadioNr, ui->cmbRadioModes->currentIndex());
    SetRadioIndex(ui->cmbCWRadio, ui->cmbRadioNr->currentIndex());
}

void TfrmPreferences::tabCWInterfaceExit()
{
    // The counterpart of tabModesExit: saves under the radio shown, then moves the radio page's
    // selector and lets the modes selector follow that one.
    SaveCWSettings(CWRadioShown);
    SetRadioIndex(ui->cmbRadioNr, ui->cmbCWRadio->currentIndex());
    SetRadioIndex(ui->cmbRadioModes, ui->cmbRadioNr->currentIndex());
}

// The page being left is handled first, because its exit stores values and moves the selectors
// that the entered page then reads. The close-up handler serves as the exit of the radio page, as
// it saves the radio and brings the other two pages to it.
void TfrmPreferences::RadioPageChanged(int left, int entered)
{
    const QWidget *from = ui->pgPreferences->widget(left);
    if (from == ui->tabTRXcontrol)
        cmbRadioNrCloseUp();
    else if (from == ui->tabModes)
        tabModesExit();
    else if (from == ui->tabCWInterface)
        tabCWInterfaceExit();
    // The pages that show a radio follow the selector they now share.
    const QWidget *to = ui->pgPreferences->widget(entered);
    // The radio page is reloaded on each entry. The mode and CW pages are loaded only when the
    // shared selector points to a radio other than the one they show.
    if (to == ui->tabTRXcontrol)
        tabTRXcontrolEnter();
    else if (to == ui->tabModes && RadioOf(ui->cmbRadioModes) != ModesRadioShown)
        LoadModeSettings(RadioOf(ui->cmbRadioModes));
    else if (to == ui->tabCWInterface && RadioOf(ui->cmbCWRadio) != CWRadioShown)
        LoadCWSettings(RadioOf(ui->cmbCWRadio));
}

void TfrmPreferences::edtRigCountChange()
{
    // Stored before the rebuild because FillRadioCombos reads this key for the mode and CW
    // selectors.
    ConfigIni->WriteInteger(cTRX, Key("RigCount"), ui->edtRigCount->value());
    FillRadioCombos(false);
}

void TfrmPreferences::edtPollExit()
{
    bool ok = false;
    // Only the ok flag is of interest. " 250 " passes and stays as typed; an empty field or "abc"
    // is replaced by 500, the default the poll field also has in RigControls.
    ui->edtPoll->text().trimmed().toInt(&ok);
    if (!ok)
        ui->edtPoll->setText(QStringLiteral("500"));
}

// TrxSettingsChanged decides in ReapplySettings whether the rig is started again, so values set by
// the loaders must not raise it.
void TfrmPreferences::TRXParamsChange()
{
    if (!Loading)
        TrxSettingsChanged = true;
}

void TfrmPreferences::RotorParamsChange()
{
    if (!Loading)
        RotorSettingsChanged = true;
}

// Item 1 of the list switches the run box off and locks it; other choices release it. A later item
// chosen outside loading also ticks the box if the host is empty or the local machine, while a
// remote host leaves it as it was. A null sender means that only the lock is to be brought up to
// date.
void TfrmPreferences::cmbModelRigChange(QObject *sender)
{
    ui->chkRunRigCtld->setEnabled(true);
    const int index = ui->cmbModelRig->currentIndex();
    if (index == 1) {
        ui->chkRunRigCtld->setChecked(false);
        ui->chkRunRigCtld->setEnabled(false);
    } else if (sender && index > 1) {
        const QString host = ui->edtRHost->text().trimmed();
        if (host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
            || host == QStringLiteral("127.0.0.1"))
            ui->chkRunRigCtld->setChecked(true);
    }
    TRXParamsChange();
}

// Unlike the rig, a rotor model never ticks the run box by itself: item 1 clears and locks it, and
// another choice only makes it available again.
void TfrmPreferences::RotorModelChange(int rotor)
{
    const TRotControls c = RotControls(ui.get(), rotor);
    if (c.Model->currentIndex() == 1) {
        c.Run->setChecked(false);
        c.Run->setEnabled(false);
    } else {
        c.Run->setEnabled(true);
    }
    RotorParamsChange();
}

void TfrmPreferences::cmbModelRot1Change()
{
    RotorModelChange(1);
}

void TfrmPreferences::cmbModelRot2Change()
{
    RotorModelChange(2);
}

void TfrmPreferences::SerialPortDropDown(QObject *sender)
{
    // A null sender or an object that is no combo gives nullptr here, and nothing happens.
    if (auto *combo = qobject_cast<QComboBox *>(sender))
        dmUtils->FillSerialPortCombo(combo->currentText(), combo);
}

void TfrmPreferences::edtDigiModesExit()
{
    ConfigIni->WriteString(QStringLiteral("Modes"), QStringLiteral("Digi"), ui->edtDigiModes->text());
    // The refill changes the combo's selection, which is not an edit by the operator.
    ++Loading;
    const auto done = qScopeGuard([this] { --Loading; });
    const QString text = ui->cmbDataMode->currentText();
    const int index = ui->cmbDataMode->currentIndex();
    dmUtils->FillModeCombo(ui->cmbDataMode);
    const int again = ui->cmbDataMode->findText(text);
    // The mode is looked for by its text first, as its position may have moved. If it is gone, the
    // old position is kept when the new list reaches that far: position 7 in a list of 6 becomes
    // -1, no selection.
    ui->cmbDataMode->setCurrentIndex(again >= 0 ? again : (index < ui->cmbDataMode->count() ? index : -1));
}

void TfrmPreferences::edtDataCmdChange()
{
    // Changes the text to capitals and drops a last character other than A to Z or 0 to 9. setText
    // fires textChanged and runs this handler again, so "rtty-/" goes to "RTTY-" and then to
    // "RTTY". The comparison before setText ends the repetition.
    QString text = ui->edtDataCmd->text().toUpper();
    if (!text.isEmpty()) {
        const QChar last = text.back();
        if (!((last >= QLatin1Char('A') && last <= QLatin1Char('Z')) || (last >= QLatin1Char('0') && last <= QLatin1Char('9'))))
            text.chop(1);
    }
    if (text != ui->edtDataCmd->text())
        ui->edtDataCmd->setText(text);
    ui->edtDataCmd->setCursorPosition(int(ui->edtDataCmd->text().size()));
}

// The common end of the keyer handlers; CWSettingsChanged makes ReapplySettings start the keyer
// again on OK.
void TfrmPreferences::cmbIfaceTypeChange()
{
    if (!Loading)
        CWSettingsChanged = true;
}

namespace {

// Position in cmbIfaceType and also the number stored under Type, so changing the order of the
// items would give stored settings another meaning.
const int cHamlibKeyer = 4;

} // namespace

void TfrmPreferences::cmbIfaceTypeCloseUp()
{
    cmbIfaceTypeChange();
    // The no-reset option and this keyer exclude each other. Here the keyer was chosen last, so
    // the option gives way; cbNoKeyerResetChange covers the case where the box is ticked last.
    if (ui->cbNoKeyerReset->isChecked() && ui->cmbIfaceType->currentIndex() == cHamlibKeyer)
        ui->cbNoKeyerReset->setChecked(false);
}

void TfrmPreferences::cbNoKeyerResetChange()
{
    // Clearing the box fires toggled and runs this handler a second time; the box is off by then,
    // so it goes no deeper.
    if (ui->cbNoKeyerReset->isChecked() && ui->cmbIfaceType->currentIndex() == cHamlibKeyer)
        ui->cbNoKeyerReset->setChecked(false);
    cmbIfaceTypeChange();
}

void TfrmPreferences::chkPotSpeedChange()
{
    // While the speed comes from the pot, the speed field has no use and is locked. LoadCWSettings
    // calls this too, so the lock fits the radio just loaded.
    ui->edtWinSpeed->setEnabled(!ui->chkPotSpeed->isChecked());
    cmbIfaceTypeChange();
}

void TfrmPreferences::edtWinSpeedChange()
{
    cmbIfaceTypeChange();
}

namespace {

// The editors are callables set elsewhere and may be empty; calling an empty std::function would
// throw, so the operator gets a notice with the button's caption instead.
void RunEditor(const std::function<void(QWidget *)> &editor, const QString &caption, QWidget *owner)
{
    if (editor)
        editor(owner);
    else
        ShowNotAvailable(caption, owner);
}

} // namespace

void TfrmPreferences::btnChangeDefaultFreqClick()
{
    RunEditor(RunDefaultFreqEditor, ui->btnChangeDefaultFreq->text(), this);
}

void TfrmPreferences::btnSplitClick()
{
    RunEditor(RunSplitEditor, ui->btnSplit->text(), this);
}

void TfrmPreferences::btnAddTrxMemClick()
{
    RunEditor(RunRadioMemories, ui->btnAddTrxMem->text(), this);
}

void TfrmPreferences::btnKeyMacrosClick()
{
    RunEditor(RunKeyTexts, ui->btnKeyMacros->text(), this);
}
