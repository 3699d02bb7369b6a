// US states of callers from the FCC licence data: the entity file
// "ctyfiles/EN.dat" is turned once into the sorted list
// "ctyfiles/fcc_states.tab" (call=state), which is loaded and searched.
// Switching the decode monitor's "USt" on loads, renews, builds or
// downloads that list (SwitchOn).
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class QWidget;
class TFccDownload;

// Compares the keys of two "key=value" lines: a position past the end or
// holding "=" counts as -1, any other as its character code; the first
// difference decides. A shorter key sorts before a longer one it begins.
int KeyValueCompare(const QString &a, const QString &b);
void SortKeyValueList(QStringList &list);
// Binary search in a list sorted with KeyValueCompare: the line index of
// key, -1 when key is empty or missing.
int FindKeyValue(const QStringList &list, const QString &key);

// What one conversion did.
struct TFccConversion
{
    qint64 Read = 0, Rejected = 0, Written = 0, Duplicates = 0;
    QString Error; // a file error; the counts then stop where it happened
};

// EN.dat into fcc_states.tab (first line "call=state", then each call with
// the state of its highest licence record number), fcc_rejects.txt and
// fcc_dupes.txt, all in the folder of sourceFile; each written under a
// temporary name and put in place when complete.
// step is told of each stage ("Reading file...", "Sorting...(May take some
// time!)", "Writing file...", "Done !").
TFccConversion ConvertFccEnFile(const QString &sourceFile);
TFccConversion ConvertFccEnFile(const QString &sourceFile, const std::function<void(const QString &)> &step);

class TUsStates : public QObject
{
public:
    // folder: where "ctyfiles/" is, with a trailing separator; empty:
    // TdmData.HomeDir.
    explicit TUsStates(const QString &folder = QString(), QObject *owner = nullptr);
    ~TUsStates() override;

    QString StatesFile() const;
    QString SourceFile() const;
    QString ZipFile() const;
    // [MonWsjtx] FCC_Addr's default and the host named in the messages.
    static QString DefaultAddress();
    static QString HostName(const QString &address);

    // Loads fcc_states.tab once (while the list has lines) and sorts it.
    bool Load();
    bool Loaded() const { return !FccStates.isEmpty(); }
    // The state of a call, empty when unknown; calls found are cached.
    QString Lookup(const QString &call);
    // The state of a call graded by WkdState on band and mode: grade 0
    // never worked, 1 on this band and mode (the state then lower-cased),
    // 2 on the band, 3 elsewhere; -1 for an unknown call.
    QString LookupUsState(const QString &call, const QString &band, const QString &mode, int &grade);

    // Switching "USt" on: true when the list is loaded and the box stays
    // on; false when it goes off (a question declined, or a download
    // started, after which DownloadFinished switches it on again).
    bool SwitchOn(QWidget *parent);
    // Asks for the address and starts the download.
    void StartFccDownload(QWidget *parent);
    // The download poll (tmrFCC, every 1000 ms while a download runs).
    void tmrFCCTimer();
    // Stops a running download, waits for it and hides the progress window
    // (the monitor's close).
    void CancelDownload();
    bool Downloading() const { return Download != nullptr; }
    // Called after a successful download: the monitor switches "USt" on,
    // which offers the conversion.
    std::function<void()> DownloadFinished;
    // The window boxes belong to.
    QWidget *Parent = nullptr;

    QStringList FccStates;
    QHash<QString, QString> FoundStates;
    QTimer *tmrFCC = nullptr;

private:
    QString Folder;
    QString DownloadHost;
    std::unique_ptr<TFccDownload> Download;
};

// Gives the decode monitor its state list: switching "USt" on runs
// SwitchOn, its state lookups go to the list, closing the window stops a
// download and empties the list.
void ConnectUsStatesToMonitor();
