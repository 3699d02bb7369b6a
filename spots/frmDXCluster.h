// The DX cluster window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmDXCluster : public TPlaceholderWindow
{
public:
    explicit TfrmDXCluster(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmDXCluster"), QStringLiteral("DX cluster"), owner) {}
};

inline TfrmDXCluster *frmDXCluster = nullptr;
