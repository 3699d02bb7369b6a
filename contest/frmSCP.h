// The super-check-partial window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmSCP : public TPlaceholderWindow
{
public:
    explicit TfrmSCP(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmSCP"), QStringLiteral("Super check partial"), owner) {}
};

inline TfrmSCP *frmSCP = nullptr;
