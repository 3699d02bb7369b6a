// The propagation window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmPropagation : public TPlaceholderWindow
{
public:
    explicit TfrmPropagation(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmPropagation"), QStringLiteral("Propagation"), owner) {}
};

inline TfrmPropagation *frmPropagation = nullptr;
