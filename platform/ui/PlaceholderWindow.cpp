/*
 * Shows a fixed notice and, on its first showing, centres itself on the main window or else on the
 * primary screen. All placeholders share one main window pointer, so it must be set before the
 * first of them is shown.
 */
#include "platform/ui/PlaceholderWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TPlaceholderWindow::TPlaceholderWindow(const QString &objectName, const QString &caption, QWidget *owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("This window is not available yet."), this));
}

void TPlaceholderWindow::SetMainWindow(QWidget *window)
{
    MainWindow = window;
}

void TPlaceholderWindow::showEvent(QShowEvent *event)
{
    // Placed once, like any new window; later showings keep where the
    // user moved it.
    if (!Placed) {
        Placed = true;
        QRect area;
        // The shared pointer turns null by itself when the main window is destroyed, and the
        // screen then takes its place.
        if (MainWindow && MainWindow != this && MainWindow->isVisible())
            area = MainWindow->frameGeometry();
        else if (QScreen *screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
        // With neither window nor screen the area stays invalid and the window is not moved.
        if (area.isValid()) {
            QRect frame = frameGeometry();
            frame.moveCenter(area.center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

bool IsPlaceholderWindow(const QWidget *window)
{
    return dynamic_cast<const TPlaceholderWindow *>(window) != nullptr;
}
