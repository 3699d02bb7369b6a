// The reminder window. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmReminder : public TPlaceholderWindow
{
public:
    explicit TfrmReminder(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmReminder"), QStringLiteral("Reminder"), owner) {}
};

inline TfrmReminder *frmReminder = nullptr;
