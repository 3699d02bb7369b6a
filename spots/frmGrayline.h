// The grayline map; the propagation windows fill it. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmGrayline : public TPlaceholderWindow
{
public:
    explicit TfrmGrayline(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmGrayline"), QStringLiteral("Grayline"), owner) {}
};

inline TfrmGrayline *frmGrayline = nullptr;
