#pragma once

#include "core/HelpViewer.h"
#include "data/dmData.h"

#include <QString>

// Opens a shipped help page, such as "h21.html#bh19": in the browser, or in
// the program's help window where the computer has no browser.
// Inline: the windows that call it sit in libraries below this one.
inline void OpenHelpPage(const QString &page)
{
    ShowHelpFile(dmData->HelpDir + page);
}
