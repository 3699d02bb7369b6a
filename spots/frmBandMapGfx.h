// The graphical band map window. Until its drawing is written it is an
// empty window that says so; it already carries what the window manager
// reads and calls, so opening, listing and closing work as they will.
#pragma once

#include "spots/BandMapWindowsLayout.h"

#include <QWidget>

class QLabel;
class QStatusBar;

class TfrmBandMapGfx : public QWidget
{
public:
    // Only the window manager creates windows.
    static TfrmBandMapGfx *CreateForChoice(const TBandMapChoice &choice);

    TBandMapInstance Instance;
    // The stored band this auto window stands in for; empty otherwise.
    QString RequestedKey;
    QStatusBar *sbStatus = nullptr;
    // Panel 0 for short messages, panel 1 for the filter description.
    QLabel *StatusPanels[2] = {nullptr, nullptr};

    // Not built yet: they do nothing.
    void LoadSettings() {}
    void SetRigFreq(const QString &, double, const QString &) {}
    void SaveInstance() {}

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TfrmBandMapGfx();
    bool Placed = false;
};
