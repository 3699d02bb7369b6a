// The window that shows an eQSL card.
#pragma once

#include <QSize>

class QDialog;
class QPixmap;
class QString;

// Fills viewer with the card at full size. A card larger than the screen
// scrolls inside a window that fits it, title bar allowed for.
void FillEQslCardViewer(QDialog &viewer, const QString &call, const QPixmap &card);

// The window size for content of that size on a screen with that free area.
QSize EQslCardViewerSize(const QSize &content, const QSize &area);
