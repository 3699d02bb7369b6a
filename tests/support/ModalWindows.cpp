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
        QWidget *modal = QApplication::activeModalWidget();
        // The job window runs its job and closes itself (a new log's country
        // tables at start-up, for one); rejecting it would do nothing.
        if (modal && modal->objectName() != QLatin1String("frmImportProgress")) {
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
