// The store of received spots that survives a restart through the spot
// snapshot file. Until the spot code exists it holds nothing: saving gives no
// lines and loading keeps none.
#pragma once

#include <QDateTime>
#include <QStringList>

#include <functional>

class TSpotStore
{
public:
    void SaveToStrings(QStringList &lines) const { lines.clear(); }
    void LoadFromStrings(const QStringList &, const QDateTime &) {}
    void Clear() {}
    // Drops the RBN spots of a source; nothing is kept yet.
    void RemoveSource(int) {}
    int LifetimeSeconds = 12 * 60;
};

inline TSpotStore SpotStore;

// One spot for the graphical band maps. kind: 0 RBN, 1 DX cluster, 2 by hand.
struct TBandMapSpot
{
    double FreqKHz = 0;
    QString Call, Mode, Band, Split;
    quint32 TextColor = 0, BackColor = 0;
    int Kind = 0;
    bool LoTW = false, EQSL = false;
    QString Spotter;
    int Source = 0;
};

// Where the spots for the graphical band maps go. Those maps are not built
// yet: without a receiver the spot is dropped.
inline std::function<void(const TBandMapSpot &spot)> BandMapSpotReceiver;

inline void AddBandMapSpot(double freqKHz, const QString &call, const QString &mode, const QString &band,
                           const QString &split, quint32 textColor, quint32 backColor, int kind, bool lotw,
                           bool eqsl, const QString &spotter, int source)
{
    if (BandMapSpotReceiver)
        BandMapSpotReceiver({freqKHz, call, mode, band, split, textColor, backColor, kind, lotw, eqsl, spotter, source});
}
