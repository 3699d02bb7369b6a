#pragma once
// Links the QSO window's hooks to the small logging windows (notes,
// reminder, reference call, long note), the update and version checks and the
// country-table reload, and clears them again.
void LinkLoggingWindows();
void UnlinkLoggingWindows();
