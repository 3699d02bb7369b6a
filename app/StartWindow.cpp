/*
 * Connects the window's two actions to their handlers, each run through RunGuarded; the exit
 * handler closes the window only on a Yes answer.
 */
#include "app/StartWindow.h"

#include "core/Version.h"
#include "platform/ui/MessageDlg.h"
#include "ui_StartWindow.h"

TfrmStartWindow::TfrmStartWindow(QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmStartWindow>())
{
    ui->setupUi(this);
    connect(ui->acAbout, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acAboutExecute(); }); });
    connect(ui->acExit, &QAction::triggered, this, [this] { RunGuarded(this, [this] { acExitExecute(); }); });
}

// Defined here because deleting the unique_ptr's Ui class needs its full type, which the header
// only forward-declares.
TfrmStartWindow::~TfrmStartWindow() = default;

void TfrmStartWindow::acAboutExecute()
{
    MessageDlg(QStringLiteral("Info ..."), VersionLine(), mtInformation, mbOK, this);
}

void TfrmStartWindow::acExitExecute()
{
    if (MessageDlg(QStringLiteral("Question ..."), QStringLiteral("Do you want to close HAVRIK?"),
                   mtConfirmation, mbYesNo, this)
        == mrYes)
        close();
}
