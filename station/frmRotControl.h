// The rotator window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmRotControl : public TPlaceholderWindow
{
public:
    explicit TfrmRotControl(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmRotControl"), QStringLiteral("Rotor control"), owner) {}

    // Azimuth of the beam track last drawn on the grayline map; -1 asks
    // for a new drawing.
    double LastBeamAzimuth = 0;
};

inline TfrmRotControl *frmRotControl = nullptr;
