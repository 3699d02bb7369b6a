/*
 * Lists the files of one folder whose extensions match a fixed mask and opens the chosen one
 * through dmUtils, by button or double-click. Run sets the folder of the callsign before the modal
 * loop starts; showing the window then restores its placement and reads the list again. Closing
 * goes through done, which stores the placement.
 */
#include "qsl/frmCallAttachment.h"

#include "ui_frmCallAttachment.h"

#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"

#include <QDir>
#include <QShowEvent>

namespace {
const QString cMask = QStringLiteral("*.pdf;*.jpg;*.png;*.gif;*.txt;*.html");
}

TfrmCallAttachment::TfrmCallAttachment(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmCallAttachment>())
{
    ui->setupUi(this);
    connect(ui->btnView, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnViewClick(); }); });
    connect(ui->flAttach, &QListWidget::itemDoubleClicked, this,
            [this] { RunGuarded(this, [this] { flAttachDblClick(); }); });
    connect(ui->btnClose1, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmCallAttachment::~TfrmCallAttachment() = default;

void TfrmCallAttachment::Run(QWidget *owner, const QString &callsign)
{
    TfrmCallAttachment window(owner);
    window.SetDirectory(dmUtils->CallAttachmentDir(callsign));
    window.exec();
}

void TfrmCallAttachment::SetDirectory(const QString &folder)
{
    FDirectory = folder;
    FillList();
}

void TfrmCallAttachment::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns; they must not move the window or reread the list.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmCallAttachment::FormShow()
{
    dmUtils->RestoreWindowPlacement(this);
    FillList();
}

void TfrmCallAttachment::FillList()
{
    ui->flAttach->clear();
    // An empty path would make QDir stand for the program's current folder and list foreign files.
    if (FDirectory.isEmpty())
        return;
    const QDir dir(FDirectory);
    // The mask's extensions in any letter case, as a file list box matches them.
    const QStringList files = dir.entryList(cMask.split(QLatin1Char(';')), QDir::Files, QDir::Name | QDir::IgnoreCase);
    ui->flAttach->addItems(files);
}

void TfrmCallAttachment::FormClose()
{
    dmUtils->StoreWindowPlacement(this);
}

void TfrmCallAttachment::done(int result)
{
    // Accept, reject and the title bar's close all end in done, so the placement is stored here,
    // before the base class hides the window.
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}

void TfrmCallAttachment::btnViewClick()
{
    QListWidgetItem *item = ui->flAttach->currentItem();
    // Without a current row, as in an empty list, the button does nothing.
    if (!item)
        return;
    // An absolute path: the program's current folder, which other threads
    // may rely on, is left alone.
    dmUtils->OpenFileOrURL(QDir(FDirectory).absoluteFilePath(item->text()));
}

void TfrmCallAttachment::flAttachDblClick()
{
    btnViewClick();
}
