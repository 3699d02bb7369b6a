// The rotator window: turns one of two rotators through the rotator daemon
// client, shows its azimuth and range, and draws the beam on the grayline
// map. The QSO window and the grayline window are reached through the hooks
// below, which the program's start-up fills.
#pragma once

#include "station/RotControl.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TfrmRotControl;
}

class QTimer;

class TfrmRotControl : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmRotControl(QWidget *owner = nullptr);
    ~TfrmRotControl() override;

    Ui::TfrmRotControl *Form() const { return ui.get(); }

    struct TNewQSOLink
    {
        std::function<QString()> LastAzimuth; // bearing last shown for the station
        std::function<QString()> MyLocator;
        std::function<void()> FocusCallField;
        std::function<void()> Preferences;    // the QSO window's preferences action
    };
    static inline TNewQSOLink NewQSO;

    // True while the grayline window is shown with its beam item checked.
    static inline std::function<bool()> BeamShown;
    // Draws the beam of azimuth (whole degrees) and length from the own position.
    static inline std::function<void(double lon, double lat, double lengthKm, int azimuth)> DrawBeam;

    bool InitializeRotor();
    void SynROT(double az, double azMin, double azMax, bool useMinMax);
    void UpdateAzimuth();
    TRotControl *Rotor() const { return rotor.get(); }

    // Azimuth of the beam track last drawn on the grayline map; -1 asks
    // for a new drawing.
    double LastBeamAzimuth = -1;

    // Handlers, public so tests can drive them.
    void FormShow();
    void mnuDirbtnsClick();
    void mnuMinMaxClick();
    void mnuStopbtnClick();
    void mnuPreferencesClick();
    void rbRotorClick();
    void lblAzimuthClick();
    bool edtAzimuthKeyPress(QChar key);
    void edtAzimuthLimit();
    void edtAzimuthEnter();
    void edtAzimuthMouseWheel(bool up, Qt::KeyboardModifiers modifiers);
    void edtAzimuthMouseLeave();
    void btnShortPClick();
    void btnLongPClick();
    void btnLeftClick();
    void btnRightClick();
    void btnStopClick();
    QTimer *tmrRotor = nullptr;
    QTimer *tmrStopRot = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Turn(bool right);
    void SetPanelColour(TRotPanelColour colour);

    std::unique_ptr<Ui::TfrmRotControl> ui;
    std::unique_ptr<TRotControl> rotor;
    bool WheelUsed = false;
    bool Busy = false; // the short waits below run the event loop
};

inline TfrmRotControl *frmRotControl = nullptr;
