#include "tests/support/ModalWindows.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

void RunEventsClosingModals(int ms, QStringList &closed)
{
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&closed] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            closed << modal->objectName();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
    });
    closer.start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}
