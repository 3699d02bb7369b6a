/*
 * Turns a "|"-joined text into list rows, lets them be added, changed, moved, deleted or reset,
 * and joins them again. Run sets Desc and Values before showing, because showing builds the rows
 * from them. Later edits live only in the list widget, and GetValues reads the result from there,
 * not from Values. Cancel gives no value at all, which callers can tell from the empty text of an
 * emptied list.
 */
#include "station/frmNewQSODefValues.h"

#include "ui_frmNewQSODefValues.h"

#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"
#include "station/StationDialogs.h"

#include <QShowEvent>

TfrmNewQSODefValues::TfrmNewQSODefValues(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmNewQSODefValues>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Connects a button to a member function given by pointer, so that each of these handlers runs
    // inside RunGuarded.
    auto onClick = [this](QPushButton *button, void (TfrmNewQSODefValues::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
    };
    onClick(ui->Button1, &TfrmNewQSODefValues::Button1Click);
    onClick(ui->Button2, &TfrmNewQSODefValues::Button2Click);
    onClick(ui->btnDelete, &TfrmNewQSODefValues::btnDeleteClick);
    onClick(ui->btnMoveUp, &TfrmNewQSODefValues::btnMoveUpClick);
    onClick(ui->btnMoveDwn, &TfrmNewQSODefValues::btnMoveDwnClick);
    onClick(ui->Button3, &TfrmNewQSODefValues::Button3Click);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmNewQSODefValues::~TfrmNewQSODefValues() = default;

std::optional<QString> TfrmNewQSODefValues::Run(const QString &desc, const QString &values, QWidget *owner)
{
    TfrmNewQSODefValues editor(owner);
    editor.Desc = desc;
    editor.Values = values;
    if (ExecPublishedDialog(editor, frmNewQSODefValues) != QDialog::Accepted)
        return std::nullopt;
    // The dialog is closed but not yet destroyed, so its rows can still be read.
    return editor.GetValues();
}

void TfrmNewQSODefValues::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmNewQSODefValues::FormShow()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    setWindowTitle(QStringLiteral("Change new QSO window default values - ") + Desc);
    ui->lblDesc->setText(Desc);
    ui->edtValue->clear();
    LoadValues();
}

// The placement has to be stored before QDialog::done hides the window, because FormClose skips a
// hidden one.
void TfrmNewQSODefValues::done(int result)
{
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}

void TfrmNewQSODefValues::FormClose()
{
    if (dmUtils && isVisible())
        dmUtils->StoreWindowPlacement(this);
}

void TfrmNewQSODefValues::LoadValues()
{
    ui->lbValues->clear();
    // Skipping empty parts absorbs the leading separator that GetValues writes: "|7.030|14.025"
    // gives two rows and no blank one.
    for (const QString &value : Values.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        ui->lbValues->addItem(value);
}

void TfrmNewQSODefValues::Button1Click()
{
    QListWidget *list = ui->lbValues;
    const int selected = list->currentRow();
    const int count = list->count();
    // The new entry goes below the selected row: with row 0 of three selected it becomes row 1.
    // With no selection currentRow is -1, which makes the insert position 0.
    if (count == 0 || selected == count - 1)
        list->addItem(ui->edtValue->text());
    else
        list->insertItem(selected + 1, ui->edtValue->text()); // nothing selected: at the top
    ui->edtValue->clear();
}

void TfrmNewQSODefValues::Button2Click()
{
    QListWidget *list = ui->lbValues;
    // An empty text is accepted as a row here, but GetValues leaves it out of the result.
    if (QListWidgetItem *item = list->currentItem(); item && list->count() > 0)
        item->setText(ui->edtValue->text());
    list->setFocus();
}

void TfrmNewQSODefValues::btnDeleteClick()
{
    QListWidget *list = ui->lbValues;
    const int selected = list->currentRow();
    if (selected < 0 || list->count() == 0)
        return;
    // takeItem hands ownership to the caller, so the item must be deleted here.
    delete list->takeItem(selected);
    // Selects the row above the deleted one, or the new first row when the first was deleted, so
    // repeated deleting works upwards.
    if (list->count() > 0)
        list->setCurrentRow(qMax(0, selected - 1));
}

void TfrmNewQSODefValues::Move(int by)
{
    QListWidget *list = ui->lbValues;
    const int selected = list->currentRow();
    const int target = selected + by;
    // The test of selected is needed on its own: with no selection, moving down gives -1 + 1 = 0,
    // which looks like a valid target.
    if (selected >= 0 && target >= 0 && target < list->count()) {
        QListWidgetItem *item = list->takeItem(selected);
        // The target index holds after the removal too: moving B down in A, B, C leaves A, C, and
        // inserting at 2 gives A, C, B.
        list->insertItem(target, item);
        // The selection follows the moved entry, so further clicks keep moving the same one.
        list->setCurrentRow(target);
    }
    list->setFocus();
}

void TfrmNewQSODefValues::btnMoveUpClick()
{
    Move(-1);
}

void TfrmNewQSODefValues::btnMoveDwnClick()
{
    Move(1);
}

void TfrmNewQSODefValues::Button3Click()
{
    // Desc doubles as the list's kind; with other texts the button does nothing. The defaults
    // replace the rows shown, but they count only after OK.
    if (Desc == QLatin1String("Frequency"))
        Values = TdmUtils::DefaultFreqList();
    else if (Desc == QLatin1String("Mode"))
        Values = TdmUtils::DefaultModeList();
    else
        return;
    LoadValues();
}

// Rows "a" and "b" give "|a|b"; the leading separator does no harm, as LoadValues skips empty
// parts.
QString TfrmNewQSODefValues::GetValues() const
{
    QString values;
    for (int row = 0; row < ui->lbValues->count(); ++row) {
        const QString value = ui->lbValues->item(row)->text();
        if (!value.isEmpty())
            values += QLatin1Char('|') + value;
    }
    return values;
}
