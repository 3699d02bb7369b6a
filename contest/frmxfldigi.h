// The fldigi link window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class Tfrmxfldigi : public TPlaceholderWindow
{
public:
    explicit Tfrmxfldigi(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmxfldigi"), QStringLiteral("fldigi"), owner) {}
};

inline Tfrmxfldigi *frmxfldigi = nullptr;
