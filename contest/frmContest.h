// The contest window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmContest : public TPlaceholderWindow
{
public:
    explicit TfrmContest(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmContest"), QStringLiteral("Contest"), owner) {}
};

inline TfrmContest *frmContest = nullptr;
