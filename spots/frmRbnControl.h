// The RBN connection window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmRbnControl : public TPlaceholderWindow
{
public:
    explicit TfrmRbnControl(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmRbnControl"), QStringLiteral("RBN control"), owner) {}
};

inline TfrmRbnControl *frmRbnControl = nullptr;
