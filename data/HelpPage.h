#pragma once

#include "core/dmUtils.h"
#include "data/dmData.h"

#include <QString>

// Opens a shipped help page, such as "h21.html#bh19", in the browser.
// Inline: the windows that call it sit in libraries below this one.
inline void OpenHelpPage(const QString &page)
{
    dmUtils->OpenFileInBrowser(QStringLiteral("file://") + dmData->HelpDir + page);
}
