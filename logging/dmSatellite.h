// The satellite and propagation-mode lists. Until its own code exists it is
// an empty module kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TdmSatellite : public TPlaceholderModule
{
public:
    explicit TdmSatellite(QObject *owner = nullptr) : TPlaceholderModule(QStringLiteral("dmSatellite"), owner) {}
};

inline TdmSatellite *dmSatellite = nullptr;
