// The online log upload window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmLogUploadStatus : public TPlaceholderWindow
{
public:
    explicit TfrmLogUploadStatus(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmLogUploadStatus"), QStringLiteral("Online log upload status"), owner) {}
};

inline TfrmLogUploadStatus *frmLogUploadStatus = nullptr;
