// The rig window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmTRXControl : public TPlaceholderWindow
{
public:
    explicit TfrmTRXControl(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmTRXControl"), QStringLiteral("TRX control"), owner) {}
};

inline TfrmTRXControl *frmTRXControl = nullptr;
