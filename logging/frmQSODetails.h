// The QSO details window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmQSODetails : public TPlaceholderWindow
{
public:
    explicit TfrmQSODetails(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmQSODetails"), QStringLiteral("QSO details"), owner) {}
};

inline TfrmQSODetails *frmQSODetails = nullptr;
