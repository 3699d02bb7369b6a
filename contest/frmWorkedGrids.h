// The worked-grids map. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmWorkedGrids : public TPlaceholderWindow
{
public:
    explicit TfrmWorkedGrids(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmWorkedGrids"), QStringLiteral("Worked grids"), owner) {}
};

inline TfrmWorkedGrids *frmWorkedGrids = nullptr;
