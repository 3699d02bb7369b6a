/*
 * Keeps a fixed number of statements, newest first, with a 1-based position for stepping through
 * them. Loading and saving turn line breaks into tabs and back, so each entry fits one ini line.
 */
#include "data/SqlHistory.h"

#include "core/MyIni.h"
#include "data/SqlConsole.h"

namespace {
const QString cSection = QStringLiteral("SQLConsole");
}

QString TSqlHistory::Entry(int n) const
{
    return n >= 1 && n <= Count ? History[size_t(n - 1)] : QString();
}

bool TSqlHistory::Add(const QString &text)
{
    if (text == History[0])
        return false;
    // Runs from the oldest slot down so that each entry is copied before it is overwritten; the
    // last one drops out.
    for (int i = Count - 1; i > 0; --i)
        History[size_t(i)] = History[size_t(i - 1)];
    History[0] = text;
    HistoryIndex = 1;
    return true;
}

bool TSqlHistory::Prev()
{
    // An empty slot ends the used part of the list, so stepping stops there.
    if (HistoryIndex >= Count || Entry(HistoryIndex + 1).isEmpty())
        return false;
    ++HistoryIndex;
    return true;
}

bool TSqlHistory::Next()
{
    if (HistoryIndex <= 1 || Entry(HistoryIndex - 1).isEmpty())
        return false;
    --HistoryIndex;
    return true;
}

void TSqlHistory::Load(const TMyIni *ini)
{
    for (int n = 1; n <= Count; ++n) {
        QString text = ini ? ini->ReadString(cSection, QString::number(n), QString()) : QString();
        // "\n", the editor's own line break, so that the statement compares
        // equal to the editor's text when it is run again.
        text.replace(QLatin1Char('\t'), QLatin1Char('\n'));
        History[size_t(n - 1)] = TrimSqlText(text);
    }
    HistoryIndex = 1;
}

void TSqlHistory::Save(TMyIni *ini) const
{
    if (!ini)
        return;
    const bool caching = ini->GetCacheUpdates();
    ini->SetCacheUpdates(true);
    for (int n = 1; n <= Count; ++n) {
        QString text = History[size_t(n - 1)];
        // Pairs go first, otherwise the "\r" would be left in front of the tab.
        text.replace(QLatin1String("\r\n"), QLatin1String("\t"));
        text.replace(QLatin1Char('\n'), QLatin1Char('\t'));
        ini->WriteString(cSection, QString::number(n), text);
    }
    ini->SetCacheUpdates(caching);
    ini->SaveToDisk();
}
