#pragma once
// One Reverse Beacon Network server entry (a row of rbn_sources).
#include <QString>

struct TRbnSource
{
    int Id = 0;
    QString Name;
    QString Server;
    int Port = 0;
    QString Call;
};

// The public RBN server, "host:port", and the word of its host by which it
// is recognised among the sources (in the lower-cased address).
inline constexpr char cDefaultRbnServerText[] = "telnet.reversebeacon.net:7000";
inline constexpr char cPublicRbnServerWord[] = "reversebeacon";
inline constexpr int cDefaultRbnPort = 7000;

// Name + " (" + server + ":" + port + ")".
QString RbnSourceCaption(const TRbnSource &source);
// [RBN] MainSourceId, 0 when unset.
int GetRbnMainSourceId();
