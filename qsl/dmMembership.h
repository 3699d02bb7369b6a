// The club membership module. Until its own code exists it is an empty module
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TdmMembership : public TPlaceholderModule
{
public:
    explicit TdmMembership(QObject *owner = nullptr) : TPlaceholderModule(QStringLiteral("dmMembership"), owner) {}
};

inline TdmMembership *dmMembership = nullptr;
