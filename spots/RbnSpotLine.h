#pragma once
// One skimmer spot line of the Reverse Beacon Network ("DX de ..."), split
// into its words, and the bounded queue that hands spots from the GUI
// thread to a worker.
#include <QString>

#include <mutex>
#include <vector>

struct TRbnSpotLine
{
    QString Spotter;     // the skimmer's call, cut before its first "-"
    QString SpotterNode; // the spotter word without a final "-#"
    QString Call;
    QString FreqText;
    double Freq = 0;     // kHz
    QString Mode;
    int Snr = 0;         // dB
    QString Info;        // words 6 .. n, without the time word
    QString Time;        // "hhmmZ", or empty
};

// True for a skimmer spot line; the record is then filled, else empty.
bool ParseRbnSpotLine(const QString &line, TRbnSpotLine &spot);
// Exactly four digits and "Z" or "z"; the digits are not checked as a time.
bool IsSpotTimeHHMMZ(const QString &word);

struct TRbnQueuedSpot
{
    QString Line;
    TRbnSpotLine Spot;
};

// A ring of fixed capacity: a push into a full queue overwrites the
// oldest element and counts it as dropped. Every operation takes the lock.
class TRbnSpotQueue
{
public:
    explicit TRbnSpotQueue(int capacity);

    void Push(const QString &line, const TRbnSpotLine &spot);
    bool Pop(QString &line, TRbnSpotLine &spot);
    void Clear();
    int Count() const;
    qint64 DroppedCount() const;
    int Capacity() const { return static_cast<int>(Items.size()); }

private:
    mutable std::mutex Lock;
    std::vector<TRbnQueuedSpot> Items;
    int Head = 0;
    int FCount = 0;
    qint64 Dropped = 0;
};
