/*
 * Paints the program's logo in code and shows it in a frameless start-up window. The logo is
 * rendered once into Picture, which also fixes the window size. Image1 is a plain child widget;
 * the event filter catches its paint events and draws the picture with the version text on top.
 */
#include "logging/frmSplash.h"

#include "core/Version.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>

// Measures are fractions of the given size, so one routine serves different sizes. At 399 x 262
// the mast stands at x = 79 and runs from y = 230 up to 65.
QPixmap ProgramLogo(int width, int height)
{
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(16, 40, 90));
    sky.setColorAt(1, QColor(70, 130, 200));
    p.fillRect(pixmap.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    // An antenna mast with a beam, the mark of the program.
    p.setPen(QPen(Qt::white, qMax(2, width / 100)));
    const int mastX = width / 5;
    p.drawLine(mastX, height - height / 8, mastX, height / 4);
    p.drawLine(mastX - width / 10, height / 4, mastX + width / 10, height / 4);
    p.drawLine(mastX - width / 14, height / 3, mastX + width / 14, height / 3);
    // The texts shrink to the room right of the mast, so a small logo (the
    // About box's) shows the whole name.
    const int left = width / 3;
    // At a width of 399 the texts start at 133 and have 399 - 133 - 12 = 254 pixels, which leaves
    // a small margin on the right.
    const int room = width - left - qMax(2, width / 32);
    // The font is passed by value, so the caller's copy keeps its size. The size drops pixel by
    // pixel until the text fits; the floor of 4 ends the loop even when there is no room at all.
    const auto fitted = [&p, room](QFont font, int pixels, const QString &text) {
        font.setPixelSize(pixels);
        while (font.pixelSize() > 4 && QFontMetrics(font).horizontalAdvance(text) > room)
            font.setPixelSize(font.pixelSize() - 1);
        p.setFont(font);
    };
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    fitted(font, qMax(10, height / 4), QStringLiteral("HAVRIK"));
    p.drawText(QRect(left, 0, room, height * 2 / 3), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("HAVRIK"));
    font.setBold(false);
    fitted(font, qMax(8, height / 14), QStringLiteral("amateur radio logbook"));
    p.drawText(QRect(left, height / 2, room, height / 4), Qt::AlignTop | Qt::AlignLeft,
               QStringLiteral("amateur radio logbook"));
    return pixmap;
}

TfrmSplash::TfrmSplash(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::SplashScreen), Image1(new QWidget(this))
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Starting HAVRIK ..."));
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->installEventFilter(this);
    // Must precede FormCreate, which takes the window size from the picture.
    Picture = ProgramLogo(399, 262);
    FormCreate();
}

void TfrmSplash::FormCreate()
{
    setFixedSize(Picture.size());
    Image1->setGeometry(0, 0, Picture.width(), Picture.height());
    // Without a primary screen the window is not moved. On an available area of 1920 x 1080 at the
    // origin, the centre (959, 539) less (199, 130) puts the corner at (760, 409).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    repaint();
}

void TfrmSplash::Image1Paint(QPainter &painter)
{
    painter.drawPixmap(0, 0, Picture);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 0));
    // A QRect built from two points includes both, hence the - 1. With the 399 x 262 picture the
    // area is 129 x 17 pixels, and the clip cuts off a longer version text.
    const QRect clip(QPoint(270, 245), QPoint(Picture.width() - 1, Picture.height() - 1));
    painter.setClipRect(clip);
    painter.drawText(clip, Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(cProgramVersion));
}

bool TfrmSplash::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1 && event->type() == QEvent::Paint) {
        // A widget may be painted only during its own paint event, which is being delivered here.
        // Returning true then keeps Image1's own handler from running.
        QPainter painter(Image1);
        Image1Paint(painter);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
