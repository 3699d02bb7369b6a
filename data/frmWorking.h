#pragma once
// "Working in progress": reopens the log window's QSO list after an
// operation changed many QSOs and returns to the QSO that was current.
// Shown modally for one reload; the reload starts once the window is
// painted, and the window closes itself afterwards.
#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TfrmWorking;
}
class QTimer;

class TfrmWorking : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmWorking(QWidget *owner = nullptr);
    ~TfrmWorking() override;

    // Puts the window into TdmData::WorkingWindow.
    static void InstallWorkingWindow();

    // What the log window does around a reload, set once it exists:
    // ListReloaded puts its grid on the current row of qHAVRIK (the QSO id
    // it was asked for, 0 none); RefreshAll lays the list out again and
    // recounts (TfrmMain.RefreshAll). OwnerWindow gives the log window.
    static inline std::function<void(int qsoId)> ListReloaded;
    static inline std::function<void()> RefreshAll;
    static inline std::function<QWidget *()> OwnerWindow;

    int QsoId = 0; // below 1: stay on the first row

    void FormShow();
    void tmrWorkingTimer();
    void ReloadData();

    QTimer *tmrWorking;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmWorking> ui;
};
