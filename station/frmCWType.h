// The CW typing window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmCWType : public TPlaceholderWindow
{
public:
    explicit TfrmCWType(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmCWType"), QStringLiteral("CW type"), owner) {}
};

inline TfrmCWType *frmCWType = nullptr;
