#pragma once
// The SQL console's statement history: 50 texts, entry 1 the newest, kept in
// the settings section "SQLConsole" (keys "1" to "50", line breaks stored as
// TABs so that every entry stays on one line).
#include <QString>

#include <array>

class TMyIni;

class TSqlHistory
{
public:
    static constexpr int Count = 50;

    // Entry n (1 to Count); empty outside that range.
    QString Entry(int n) const;
    // The entry shown, 1 to Count.
    int Index() const { return HistoryIndex; }
    QString Current() const { return Entry(HistoryIndex); }

    // Unless text equals entry 1: shifts the others down (the oldest goes),
    // stores it as entry 1 and shows it. True when the history changed.
    bool Add(const QString &text);
    // To an older / newer entry when it is not empty; false otherwise.
    bool Prev();
    bool Next();

    // With ini nullptr: an empty history, nothing stored.
    void Load(const TMyIni *ini);
    // Writes every entry and flushes the settings files.
    void Save(TMyIni *ini) const;

private:
    std::array<QString, Count> History; // History[0] is entry 1
    int HistoryIndex = 1;
};
