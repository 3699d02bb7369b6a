/*
 * Two dialogs maintain the RBN server entries that dmSqlRef stores: one edits a single entry, the
 * other lists them all. Sources has the same order as the list box, so a row number is also an
 * index into it. Add, edit and delete write to the database first and then reload the whole list,
 * naming the entry to select. SelectedId brings the wanted entry in and holds the selected one
 * afterwards.
 */
#include "spots/frmRbnSources.h"

#include "ui_frmRbnSourceEdit.h"
#include "ui_frmRbnSources.h"

#include "data/dmSqlRef.h"
#include "platform/ui/MessageDlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QShowEvent>

// ---------------------------------------------------------------- one source

TfrmRbnSourceEdit::TfrmRbnSourceEdit(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmRbnSourceEdit>())
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui->edtDescription->setFocus();
}

TfrmRbnSourceEdit::~TfrmRbnSourceEdit() = default;

bool TfrmRbnSourceEdit::EditSource()
{
    // The caller fills Source beforehand. The fields work on copies, so Cancel leaves Source as it
    // was.
    ui->edtDescription->setText(Source.Name);
    ui->edtAddress->setText(Source.Server);
    ui->edtPort->setText(QString::number(Source.Port));
    ui->edtUserName->setText(Source.Call);
    ui->edtDescription->setFocus();
    return exec() == QDialog::Accepted;
}

void TfrmRbnSourceEdit::btnOKClick()
{
    const QString name = ui->edtDescription->text().trimmed();
    const QString server = ui->edtAddress->text().trimmed();
    if (name.isEmpty() || server.isEmpty()) {
        ShowMessage(QStringLiteral("Name and server must be filled in."), this);
        return;
    }
    bool ok = false;
    // Empty or non-numeric text clears ok; 0 and 65536 convert but fail the range test.
    const int port = ui->edtPort->text().trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        ShowMessage(QStringLiteral("Port must be a number between 1 and 65535."), this);
        return;
    }
    // Written only after both checks have passed, so a refused entry never leaves Source half
    // changed. The user name is not checked and may be empty.
    Source.Name = name;
    Source.Server = server;
    Source.Port = port;
    Source.Call = ui->edtUserName->text().toUpper().trimmed();
    accept();
}

// ---------------------------------------------------------------- the list

TfrmRbnSources::TfrmRbnSources(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmRbnSources>())
{
    ui->setupUi(this);
    connect(ui->btnAdd, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnAddClick(); }); });
    connect(ui->btnEdit, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnEditClick(); }); });
    connect(ui->btnDelete, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnDeleteClick(); }); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->lbSources, &QListWidget::itemDoubleClicked, this,
            [this] { RunGuarded(this, [this] { btnEditClick(); }); });
    // Follows the user's selection. Row -1, meaning no current row, fails the test and leaves
    // SelectedId alone.
    connect(ui->lbSources, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < Sources.size())
            SelectedId = Sources.at(row).Id;
    });
}

TfrmRbnSources::~TfrmRbnSources() = default;

void TfrmRbnSources::showEvent(QShowEvent *event)
{
    // Loading waits until the dialog is shown, so a SelectedId set after construction still takes
    // effect.
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { LoadSources(SelectedId); });
}

void TfrmRbnSources::LoadSources(int id)
{
    Sources.clear();
    if (dmSqlRef)
        dmSqlRef->LoadRbnSources(Sources);
    // Clearing and refilling move the current row, and the handler from the constructor would
    // overwrite SelectedId on the way. With signals blocked, it has to be set by hand at the end.
    const QSignalBlocker block(ui->lbSources);
    ui->lbSources->clear();
    int selected = -1;
    for (int i = 0; i < Sources.size(); ++i) {
        ui->lbSources->addItem(RbnSourceCaption(Sources.at(i)));
        // With ids 3, 7 and 9, asking for 7 selects row 1, and asking for 5 finds nothing and
        // falls back to row 0. An empty list gives -1 and keeps the old SelectedId.
        if (selected < 0 && Sources.at(i).Id == id)
            selected = i;
    }
    if (selected < 0 && !Sources.isEmpty())
        selected = 0;
    ui->lbSources->setCurrentRow(selected);
    if (selected >= 0)
        SelectedId = Sources.at(selected).Id;
}

bool TfrmRbnSources::GetSelectedSource(TRbnSource &source) const
{
    const int row = ui->lbSources->currentRow();
    if (row < 0 || row >= Sources.size()) {
        // On failure the caller gets a default entry, not its old contents.
        source = TRbnSource();
        return false;
    }
    source = Sources.at(row);
    return true;
}

bool TfrmRbnSources::Edit(TfrmRbnSourceEdit &editor)
{
    return RunEditor ? RunEditor(editor) : editor.EditSource();
}

void TfrmRbnSources::btnAddClick()
{
    TfrmRbnSourceEdit editor(this);
    editor.Source.Port = cDefaultRbnPort;
    if (!Edit(editor))
        return;
    // The id of the new entry makes the reload select it.
    const int id = dmSqlRef->AddRbnSource(editor.Source);
    LoadSources(id);
}

void TfrmRbnSources::btnEditClick()
{
    TRbnSource source;
    if (!GetSelectedSource(source))
        return;
    TfrmRbnSourceEdit editor(this);
    // The copy includes Id, which the editor never touches, so the update and the reload refer to
    // the same entry.
    editor.Source = source;
    if (!Edit(editor))
        return;
    dmSqlRef->UpdateRbnSource(editor.Source);
    LoadSources(editor.Source.Id);
}

void TfrmRbnSources::btnDeleteClick()
{
    TRbnSource source;
    if (!GetSelectedSource(source))
        return;
    if (MessageDlg(QStringLiteral("Question ..."), QStringLiteral("Delete \"") + source.Name + QStringLiteral("\"?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    dmSqlRef->DeleteRbnSource(source.Id);
    // Unless an entry has id 0, this selects the first remaining row.
    LoadSources(0);
}
