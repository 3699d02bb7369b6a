// The CW memory-keys window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmCWKeys : public TPlaceholderWindow
{
public:
    explicit TfrmCWKeys(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmCWKeys"), QStringLiteral("CW memory keys"), owner) {}
};

inline TfrmCWKeys *frmCWKeys = nullptr;
