/*
 * Loads up to two card images for one callsign and keeps the window sized to the one on the
 * current tab. Run sets Call before the modal loop starts, the first show loads both files, and
 * later tab changes only resize from the pixmaps already in memory. Every way of closing ends in
 * done, which stores the placement.
 */
#include "qsl/frmQSLViewer.h"

#include "ui_frmQSLViewer.h"

#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"

#include <QLayout>
#include <QShowEvent>

TfrmQSLViewer::TfrmQSLViewer(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmQSLViewer>())
{
    ui->setupUi(this);
    // The window follows the picture, not the layout's minimum.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    for (QLabel *image : {ui->imgFront, ui->imgBack}) {
        // With the Ignored policy the labels' size hints no longer count, so the user can shrink
        // the window below the picture's size.
        image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    setMinimumSize(1, 1);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pgQSL, &QTabWidget::currentChanged, this, [this] { RunGuarded(this, [this] { pgQSLPageChanged(); }); });
}

TfrmQSLViewer::~TfrmQSLViewer() = default;

void TfrmQSLViewer::Run(QWidget *owner, const QString &callsign)
{
    TfrmQSLViewer window(owner);
    window.Call = callsign;
    window.exec();
}

void TfrmQSLViewer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance after minimising; loading
    // again then would undo the user's own sizing.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmQSLViewer::FormShow()
{
    dmUtils->RestoreWindowPlacement(this);
    // The file name helpers keep any callsign inside "call_data".
    const QString name = dmUtils->CallToFileName(Call);
    FFrontFile = dmUtils->QSLFrontImageFile(name);
    FBackFile = dmUtils->QSLBackImageFile(name);
    if (!FFrontFile.isEmpty() && FFront.load(FFrontFile)) {
        ui->imgFront->setPixmap(FFront);
        SizeTo(FFront);
    }
    if (!FBackFile.isEmpty() && FBack.load(FBackFile))
        ui->imgBack->setPixmap(FBack);
}

void TfrmQSLViewer::SizeTo(const QPixmap &picture)
{
    if (picture.isNull())
        return;
    // The 35 is a fixed allowance on top of the panel: an 800 x 500 picture with a 40 pixel Panel1
    // gives 800 x 575.
    resize(picture.width(), ui->Panel1->height() + picture.height() + 35);
}

void TfrmQSLViewer::pgQSLPageChanged()
{
    if (ui->pgQSL->currentWidget() == ui->tabBack) {
        // Without a back picture the window keeps the size it had.
        if (!FBack.isNull())
            SizeTo(FBack);
    } else
        SizeTo(FFront);
}

void TfrmQSLViewer::FormClose()
{
    dmUtils->StoreWindowPlacement(this);
}

void TfrmQSLViewer::done(int result)
{
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}
