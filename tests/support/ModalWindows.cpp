#include "tests/support/ModalWindows.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// Closes the modal window on top every 20 ms while it lives.
class TModalCloser
{
public:
    explicit TModalCloser(QStringList &closed)
    {
        Closer.setInterval(20);
        QObject::connect(&Closer, &QTimer::timeout, [&closed] {
            QWidget *modal = QApplication::activeModalWidget();
            // The job window runs its job and closes itself (a new log's
            // country tables at start-up, for one); rejecting it would do
            // nothing.
            if (modal && modal->objectName() != QLatin1String("frmImportProgress")) {
                closed << modal->objectName();
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
            }
        });
        Closer.start();
    }

private:
    QTimer Closer;
};

} // namespace

void RunEventsClosingModals(int ms, QStringList &closed)
{
    TModalCloser closer(closed);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void RunClosingModals(const std::function<void()> &work, QStringList &closed)
{
    TModalCloser closer(closed);
    work();
}
