// The text band map. Until its own code exists it is an empty window
// kept in its place in the start-up order.
#pragma once

#include "platform/ui/PlaceholderWindow.h"

class TfrmBandMap : public TPlaceholderWindow
{
public:
    explicit TfrmBandMap(QWidget *owner = nullptr) : TPlaceholderWindow(QStringLiteral("frmBandMap"), QStringLiteral("Band map"), owner) {}

    // A spot for the map (frequency in kHz, position in degrees, colours
    // as 32-bit values). The map shows nothing yet, so it keeps nothing.
    virtual void AddToBandMap(double freqKHz, const QString &call, const QString &mode, const QString &band,
                              const QString &split, double latitude, double longitude, quint32 textColor,
                              quint32 backColor, bool sent, bool lotw, bool eqsl)
    {
        (void)freqKHz, (void)call, (void)mode, (void)band, (void)split, (void)latitude, (void)longitude;
        (void)textColor, (void)backColor, (void)sent, (void)lotw, (void)eqsl;
    }
};

inline TfrmBandMap *frmBandMap = nullptr;
