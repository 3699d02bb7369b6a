#pragma once
// The locators of the RBN skimmers: a local copy of the Zorvan skimmer list
// in "rbn_skimmers.json", downloaded again at most once an hour and only
// when the copy is more than a day old, and the node-to-locator table the
// grayline map reads. Everything but the download runs on the GUI thread.
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

class TSkimmerLocations
{
public:
    int Count() const { return int(Nodes.size()); }
    // Replaces the table only when the text is a skimmer list with at least
    // one usable node.
    bool LoadFromJson(const QString &text);
    // False when the file is missing or does not load.
    bool LoadFromFile(const QString &fileName);
    // The node's locator, asked in any case, with blanks or with "-#";
    // false and an empty locator when it is unknown.
    bool Lookup(const QString &node, QString &locator) const;
    void Clear();

    QMap<QString, int> Nodes; // node -> index into Grids
    QStringList Grids;        // in the order they were added
    QString UpdatedText;      // the list's "updated" member
};

// Without the characters of code 0 to 32 at both ends, upper case (ASCII),
// without a final "-#".
QString NormalizeSkimmerNode(const QString &text);
// A 4- or 6-character Maidenhead locator, in any case.
bool IsValidGridLocator(const QString &text);
// True when the file is missing or older than the days (by SkimmerClock).
bool IsFileStale(const QString &fileName, double days);

// The shared table; made at the first call.
TSkimmerLocations &GetSkimmerLocations();
// Called by the grayline window every minute with TdmData.HomeDir: loads
// the table when it is empty and starts a download when one is due.
void EnsureSkimmerList(const QString &folder);

// "Now" of the list's ages and intervals; tests put their own in place.
inline std::function<QDateTime()> SkimmerClock = [] { return QDateTime::currentDateTime(); };
// GUI thread only.
inline QString SkimmerListFile;
inline bool SkimmerFetchRunning = false;
inline QDateTime LastSkimmerFetch; // invalid: none yet this run

// One download of the list; frees itself when it ends.
class TSkimmerListThread : public QThread
{
    Q_OBJECT
public:
    TSkimmerListThread();

    QString FileName;
    QString ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    // A new file was put in place; read after the end.
    bool Updated = false;

    static constexpr const char *UserAgent = "HAVRIK/3.4.0_Win";
    // A shorter list is not taken as the service's list.
    static constexpr int MinimumNodes = 50;

protected:
    void run() override;

private:
    void Download();
};

class TThreadDone
{
public:
    // The download's end, on the GUI thread.
    static void SkimmerThreadDone(TSkimmerListThread *sender);
};
