/*
 * Fills and drives the two combo boxes. Each colour entry keeps its value as item data, and
 * selecting and reading go by that value, not by the text or position.
 */
#include "preferences/PreferencesWidgets.h"

#include "core/ToolkitColor.h"
#include "spots/colorMemo.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The standard colours, then the two system colours the pages use.
const qint64 cListed[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                          0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
                          0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0};

void AddColor(QComboBox *box, qint64 color)
{
    box->addItem(ColorSwatch(color), ColorDisplayName(color), color);
}

} // namespace

QIcon ColorSwatch(qint64 color)
{
    QPixmap pixmap(14, 14);
    // The mask turns a negative system colour into its unsigned form: -2147483640 becomes
    // 0x80000008.
    pixmap.fill(ResolveColor(TColor(color & 0xFFFFFFFF)));
    {
        // The block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&pixmap);
        painter.setPen(QColor(Qt::darkGray));
        // A one-pixel pen draws from 0 to 13 inclusive, just the edge of the 14 pixel square.
        painter.drawRect(0, 0, 13, 13);
    }
    return QIcon(pixmap);
}

TColorBox::TColorBox(QWidget *parent) : QComboBox(parent)
{
    for (qint64 color : cListed)
        AddColor(this, color);
    AddColor(this, WindowText);
    AddColor(this, -2147483643);
    setCurrentIndex(findData(WindowText));
}

qint64 TColorBox::Selected() const
{
    return currentIndex() < 0 ? WindowText : currentData().toLongLong();
}

void TColorBox::SetSelected(qint64 color)
{
    // The files keep 32-bit numbers; 0x80000008 and -2147483640 are one value.
    if (color > 0x7FFFFFFFLL)
        color -= 0x100000000LL;
    int index = findData(color);
    if (index < 0) {
        AddColor(this, color);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

void TPortCombo::showPopup()
{
    // Emitted first, so a directly connected slot can refill the list before it opens.
    emit DropDown();
    QComboBox::showPopup();
}
