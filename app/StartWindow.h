// Placeholder main window so the program starts with a window of its own; the
// real start-up (QSO window, log window and the other permanent windows)
// replaces it. Keep it tiny.
#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class TfrmStartWindow;
}

class TfrmStartWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmStartWindow(QWidget *parent = nullptr);
    ~TfrmStartWindow() override;

    void acAboutExecute();
    void acExitExecute();

private:
    std::unique_ptr<Ui::TfrmStartWindow> ui;
};
