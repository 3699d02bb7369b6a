// The rotator window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmRotControl : public TPlaceholderWindow
{
public:
    explicit TfrmRotControl(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmRotControl"), QStringLiteral("Rotor control"), owner) {}
};

inline TfrmRotControl *frmRotControl = nullptr;
