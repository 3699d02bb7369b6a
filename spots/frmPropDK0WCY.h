// The DK0WCY propagation report. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmPropDK0WCY : public TPlaceholderWindow
{
public:
    explicit TfrmPropDK0WCY(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmPropDK0WCY"), QStringLiteral("DK0WCY propagation"), owner) {}
};

inline TfrmPropDK0WCY *frmPropDK0WCY = nullptr;
