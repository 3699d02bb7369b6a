// The log window; the QSO list code fills it. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmMain : public TPlaceholderWindow
{
public:
    explicit TfrmMain(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmMain"), QStringLiteral("QSO list"), owner) {}
};

inline TfrmMain *frmMain = nullptr;
