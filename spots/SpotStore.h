// The store of received spots that survives a restart through the spot
// snapshot file. Until the spot code exists it holds nothing: saving gives no
// lines and loading keeps none.
#pragma once

#include <QDateTime>
#include <QStringList>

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
