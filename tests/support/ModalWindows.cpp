#include "tests/support/ModalWindows.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

#include <memory>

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

QString AnswerFileDialog(const QString &file, const std::function<void()> &open)
{
    auto folder = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    auto answered = std::make_shared<bool>(false);
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [=](int left) {
        if (*done)
            return;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible()) {
                if (*answered) { // the name was refused: no test waits forever
                    dialog->reject();
                    return;
                }
                *folder = dialog->directory().absolutePath() + QLatin1Char('/');
                dialog->selectFile(file);
                static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept checks the name
                *answered = true;
                break;
            }
        if (left > 0)
            QTimer::singleShot(10, [poll, left] { (*poll)(left - 1); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(1000); });
    open();
    *done = true;
    return *folder;
}
