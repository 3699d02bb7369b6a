// The text band map. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmBandMap : public TPlaceholderWindow
{
public:
    explicit TfrmBandMap(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmBandMap"), QStringLiteral("Band map"), owner) {}
};

inline TfrmBandMap *frmBandMap = nullptr;
