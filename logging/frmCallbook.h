// The callbook answer window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmCallbook : public TPlaceholderWindow
{
public:
    explicit TfrmCallbook(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmCallbook"), QStringLiteral("Callbook"), owner) {}
};

inline TfrmCallbook *frmCallbook = nullptr;
