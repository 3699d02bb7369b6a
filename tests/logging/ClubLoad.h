// A club log under load: stations in processes of their own (the program's
// instances, each on its own configuration folder) save QSOs on one MariaDB
// log through the contest window and the QSO window while one more station
// edits and deletes some of them; then the log, its change journal, the
// serials and the log window's counter are checked against what each station
// says it did. A plan may add a server stop in the middle of the saves and a
// station running a bulk job beside them; then a save may fail while the
// server is away, but only with a box saying so, and a QSO given up is not
// in the log. The load test runs it small, the benchmark at full size.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TMariaDbServer;

// What the run does beyond the stations' saves and the editor.
struct TClubLoadPlan
{
    int Stations = 8;
    int PerStation = 60;
    // The stations type each call key by key and click Save; each goes on
    // until PerStation QSOs are stored or StationSeconds have passed.
    bool TypeCalls = false;
    int StationSeconds = 600;
    // A server stop of this length once a third of the QSOs are stored
    // (0: none); the harness restarts it on the same port and data.
    int OutageMs = 0;
    // A further station runs Remove dupes again and again during the saves.
    bool JobStation = false;
};

struct TClubLoadResult
{
    int Saved = 0;   // QSOs the stations stored
    int Edits = 0;   // edits the editor stored
    int Deletes = 0; // QSOs the editor deleted
    double Seconds = 0;       // from the first save's start to the last save's end
    qint64 LongestSaveUs = 0; // the slowest single save
    int Failed = 0;  // saves the stations were told did not store
    int JobRuns = 0; // runs of the bulk job
    qint64 StopMs = 0, ReturnMs = 0; // the outage, ms since the epoch
    // Per station: seconds from the server's return to its next stored QSO
    // (-1 when there was none).
    QList<double> SecondsToNextSave;
    // Every check that failed, one line each; empty when all held.
    QStringList Problems;

    double QsosPerSecond() const { return Seconds > 0 ? Saved / Seconds : 0; }
};

// stationProgram: the havrik_club_station helper; workDir: an empty folder
// for the stations' configuration folders and reports. The server must be
// running, with no log databases yet.
TClubLoadResult RunClubLoad(TMariaDbServer &server, const QString &stationProgram, int stations,
                            int perStation, const QString &workDir);
// With an outage the server must be an instance of the caller's own.
TClubLoadResult RunClubLoad(TMariaDbServer &server, const QString &stationProgram, const TClubLoadPlan &plan,
                            const QString &workDir);
