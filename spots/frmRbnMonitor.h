// The RBN monitor. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmRbnMonitor : public TPlaceholderWindow
{
public:
    explicit TfrmRbnMonitor(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmRbnMonitor"), QStringLiteral("RBN monitor"), owner) {}
};

inline TfrmRbnMonitor *frmRbnMonitor = nullptr;
