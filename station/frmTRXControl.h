// The rig window: sets up the one rig client from the settings of the rig in
// use, shows its frequency on every display tick and passes it on, and is
// the only way other windows read or set the rig. Everything here runs on
// the GUI thread; while a rig connects (up to about 10 s with events
// processed) Radio is absent and every operation does nothing.
#pragma once

#include "station/RigControl.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Ui {
class TfrmTRXControl;
}

class QPushButton;
class TfrmRadioMemories;

class TfrmTRXControl : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmTRXControl(QWidget *owner = nullptr);
    ~TfrmTRXControl() override;

    Ui::TfrmTRXControl *Form() const { return ui.get(); }

    // ---- Rig set-up ----
    bool InitializeRig();
    void ScheduleRigInit();
    void InitRigAndWarn();
    void CloseRigs();
    void ShowRigInitError();
    // RunRigCtld_win off and host_win empty, "localhost" or "127.0.0.1".
    bool ExpectsLocalRigctld() const;

    // ---- Rig API (frequencies in kHz unless said; program mode names) ----
    void SetModeFreq(const QString &mode, const QString &freqKHz);
    void SetModeFreqBandwidth(double freqKHz, QString mode, int passband);
    void SetMode(QString mode, int passband);
    void MapDataMode(QString &mode) const;
    QString GetMode() const;    // empty without Radio
    QString GetRawMode() const; // empty without Radio
    double GetFreqKHz() const;
    double GetFreqMHz() const;
    bool GetModeFreqNewQSO(QString &mode, QString &freq) const;
    bool GetModeBand(QString &mode, QString &band) const;
    int GetModeBandwidth(QString mode) const;
    QString GetDefaultFreq(int band, const QString &mode) const;
    void SetXit(int offsetHz);
    void DisableXit();
    void ClearRitXit();
    void DisableRitXit();
    void PlayVoiceMemory(const QString &memory);
    void StopVoiceMemory();
    void SetTune(bool on);
    void SetDebugMode(bool on);
    void LoadUsrButtons();
    void LoadBandButtons();
    void LoadButtonBands();
    void SaveWindowPlacement();
    void cmbRigGetItems(QObject *sender = nullptr);
    void cmbRigCloseUp(QObject *sender = nullptr);
    void cmbRigChange();

    // ---- Controls (frmTRXControl_Controls.cpp) ----
    void btnBandClick(int tag); // tags 0 (160m) .. 11 (70cm)
    void btnCWClick();
    void btnSSBClick();
    void btnDATAClick();
    void btnAMClick();
    void btnFMClick();
    void btnVFOClick(int vfo); // VfoA, VfoB
    void btnMemStepClick(bool up);
    void btnMemWriClick();
    // The memory window: as a list shown without waiting (mnuOpenMem), or
    // modal, saving the memories on OK.
    void acAddModMemExecute(bool asList);
    // Frees a memory window shown as a list.
    void CloseMemoryList();
    QPointer<TfrmRadioMemories> MemoryList;
    void btPowerClick(QPushButton *button);
    void RunUsrCommand(const QString &rigNumber, const QString &digit);
    void OpenFreqInput();
    void CommitFreqInput();
    // direction: the sign of the wheel turn.
    void FreqInputWheel(int direction, Qt::KeyboardModifiers modifiers);
    // Alt+F, Ctrl+1 .. Ctrl+9 and Ctrl+0; true when the key was consumed.
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    // The item index of the rig selector cmbRig: the rig in use (0 none).
    int RigInUse() const;

    // "SSB" as the rig takes it: USB above 10 MHz and between 5 and 6 MHz.
    static QString ResolveSideband(const QString &mode, double freqKHz);
    // The displayed frequency text ("14.07400"; "0.00000" without one).
    QString DisplayedFreq() const;
    // The display shows a frequency (a number other than 0).
    bool DisplayShowsFreq() const;

    // The rig clock's tick: sets the rig's clock once, at the first change
    // of the local minute after it started.
    void tmrSetRigTimeTimer();

    // ---- Display tick ----
    void RefreshRigDisplay();
    void SetButtonBold(QPushButton *button, bool bold);
    void MarkBand(const QString &band);
    void MarkMode(const QString &mode);
    // The VFO the rig reports; both unmarked for a rig that reports none.
    void MarkVfo();

    // Window state (named as the rest of the program expects).
    bool FreqInputActive = false;
    QTimer *RigInitTimer = nullptr;
    QString RigInitError;
    TRigControl *Radio = nullptr;
    QString LastRawMode;
    std::array<QString, 12> ButtonBands;
    QString LastClockMinute;
    bool AutoMode = true;
    int MemInfoStep = 0;
    QString MemInfoFreq;
    QString RigNumber;
    static inline bool TuneActive = false;
    static inline QString TuneSavedMode;
    static inline int TuneSavedPass = 0;
    static inline bool MemModeRelatedCache = false;

    QTimer *tmrRadio = nullptr;
    QTimer *tmrSetRigTime = nullptr;

    // What the rig window needs of the QSO window; the QSO window sets these
    // when it is created (empty: nothing is read or written).
    struct TNewQSOLink
    {
        std::function<bool()> Offline;                     // cbOffline ticked
        std::function<void(const QString &)> SetRXFreq;    // edtRXFreq
        std::function<QString()> Freq;                     // cmbFreq text (MHz)
        std::function<QString()> Mode;                     // cmbMode text
        std::function<void()> InitCWKeyer;
        std::function<void()> Preferences; // the QSO window's preferences action
        std::function<void(const QString &key)> SetSplit;
        std::function<void()> FocusCallField;
    };
    static inline TNewQSOLink NewQSO;

    // The band maps and the grayline window: band, frequency (kHz), raw
    // mode. Each receiver adds itself under a key of its own and removes
    // itself when it goes, so none replaces another.
    class TRigStateReceivers
    {
    public:
        using TReceiver = std::function<void(const QString &band, double freqKHz, const QString &mode)>;
        void Add(const void *key, TReceiver receiver)
        {
            Remove(key);
            Receivers.emplace_back(key, std::move(receiver));
        }
        void Remove(const void *key)
        {
            std::erase_if(Receivers, [key](const auto &entry) { return entry.first == key; });
        }
        explicit operator bool() const { return !Receivers.empty(); }
        void operator()(const QString &band, double freqKHz, const QString &mode) const
        {
            // A copy: a receiver may remove itself while it is called.
            const auto receivers = Receivers;
            for (const auto &entry : receivers)
                entry.second(band, freqKHz, mode);
        }

    private:
        std::vector<std::pair<const void *, TReceiver>> Receivers;
    };
    static inline TRigStateReceivers RigStateToBandMaps;
    // The web service's rig report: frequency (kHz), mode.
    static inline std::function<void(double freqKHz, const QString &mode)> ReportRigStatus;
    // Called with each new rig client before it connects (tests shorten its
    // waits and inject its clock here).
    static inline std::function<void(TRigControl &radio)> PrepareRadio;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ConnectControls();
    bool FilterEvent(QObject *watched, QEvent *event);
    bool FreqInputAccepts(const QString &typed) const;
    void TogglePanel(QWidget *panel, class QAction *item, const QString &key);
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void tmrRadioTimer();
    void FreeRadio();
    QString TrxSection() const;
    QString BandSection() const;
    bool ConsoleDiagnostics() const;
    std::array<QPushButton *, 12> BandButtons() const;

    bool InitBusy = false;
    bool TickBusy = false;
    int InitGeneration = 0; // bumped whenever Radio is freed
    std::unique_ptr<Ui::TfrmTRXControl> ui;
};

inline TfrmTRXControl *frmTRXControl = nullptr;
