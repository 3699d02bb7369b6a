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
