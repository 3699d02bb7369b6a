// A club log under load: stations in processes of their own (the program's
// instances, each on its own configuration folder) save QSOs on one MariaDB
// log through the contest window and the QSO window while one more station
// edits and deletes some of them; then the log, its change journal, the
// serials and the log window's counter are checked against what each station
// says it did. The load test runs it small, the benchmark at full size.
#pragma once

#include <QString>
#include <QStringList>

class TMariaDbServer;

struct TClubLoadResult
{
    int Saved = 0;   // QSOs the stations stored
    int Edits = 0;   // edits the editor stored
    int Deletes = 0; // QSOs the editor deleted
    double Seconds = 0;       // from the first save's start to the last save's end
    qint64 LongestSaveUs = 0; // the slowest single save
    // Every check that failed, one line each; empty when all held.
    QStringList Problems;

    double QsosPerSecond() const { return Seconds > 0 ? Saved / Seconds : 0; }
};

// stationProgram: the havrik_club_station helper; workDir: an empty folder
// for the stations' configuration folders and reports. The server must be
// running, with no log databases yet.
TClubLoadResult RunClubLoad(const TMariaDbServer &server, const QString &stationProgram, int stations,
                            int perStation, const QString &workDir);
