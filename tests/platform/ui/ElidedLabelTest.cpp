// A status-bar panel with a text far wider than its window: the window keeps
// its width, the panel shows the start of the text and the tooltip the rest.
#include "platform/ui/ElidedLabel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolTip>
#include <gtest/gtest.h>

TEST(ElidedLabelTest, ALongTextNeitherWidensTheWindowNorGetsLost)
{
    QMainWindow window;
    auto *panel = new TElidedLabel(window.statusBar());
    window.statusBar()->addPermanentWidget(panel);
    window.resize(400, 200);
    window.show();
    const QString text = QStringLiteral("UDP port 2237 on 127.0.0.1 is in use by another program: ").repeated(8);
    panel->setText(text);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(window.width(), 400);
    EXPECT_LE(window.minimumSizeHint().width(), 400);
    EXPECT_EQ(panel->text(), text);
    const QString shown = panel->ShownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(text.startsWith(shown.chopped(1))) << shown.toStdString();

    // The whole text as the tooltip while it is cut.
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), panel->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(panel, &tip);
    EXPECT_EQ(QToolTip::text(), text);
    QToolTip::hideText();
    panel->setText(QStringLiteral("Connected"));
    QApplication::processEvents();
    EXPECT_EQ(panel->ShownText(), QStringLiteral("Connected"));
}
