/*
 * Drives a label and a bar from a stored position that is kept between 0 and the maximum, whatever
 * the caller passes. DoInit sets the range first; DoStep and DoPos then move the bar, repaint and
 * process events, while ShowStep only sets the widgets.
 */
#include "data/frmProgress.h"

#include "platform/ui/MessageDlg.h"
#include "ui_frmProgress.h"

#include <QCoreApplication>

TfrmProgress *frmProgress = nullptr;

TfrmProgress::TfrmProgress(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmProgress>())
{
    ui->setupUi(this);
    // The form's own range applies until DoInit is called.
    FMaximum = ui->p->maximum();
    RunGuarded(this, [this] { FormCreate(); });
}

TfrmProgress::~TfrmProgress()
{
    // Destroying some other instance must leave the shared pointer as it is.
    if (frmProgress == this)
        frmProgress = nullptr;
}

void TfrmProgress::FormCreate()
{
    hide();
}

void TfrmProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RunGuarded(this, [this] { FormShow(); });
}

void TfrmProgress::FormShow()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

QString TfrmProgress::InfoText() const
{
    return ui->lblInfo->text();
}

void TfrmProgress::ShowPosition()
{
    // A Qt bar without range is a busy indicator; an empty range stays empty.
    if (FMaximum <= 0) {
        ui->p->setRange(0, 1);
        ui->p->setValue(0);
    } else {
        ui->p->setRange(0, FMaximum);
        ui->p->setValue(FPosition);
    }
}

void TfrmProgress::DoInit(int maximum, int step)
{
    FMaximum = maximum;
    FStep = step;
    FPosition = 0;
    ShowPosition();
}

void TfrmProgress::DoStep(const QString &text)
{
    ui->lblInfo->setText(text);
    // With maximum 40 and step 10 the position runs 10, 20, 30, 40 and then stays at 40. qMax
    // keeps the upper bound from dropping below 0, because qBound needs its bounds in order.
    FPosition = qBound(0, FPosition + FStep, qMax(FMaximum, 0));
    ShowPosition();
    repaint();
    QCoreApplication::processEvents();
}

void TfrmProgress::DoPos(int position)
{
    FPosition = qBound(0, position, qMax(FMaximum, 0));
    ShowPosition();
    repaint();
    QCoreApplication::processEvents();
}

void TfrmProgress::ShowStep(const QString &text, int position)
{
    ui->lblInfo->setText(text);
    FPosition = qBound(0, position, qMax(FMaximum, 0));
    ShowPosition();
}
