/*
 * Shows the band table in a grid and has one row at a time edited in TfrmChangeFreq. The query and
 * its transaction belong to dmData, and the list holds them open while it is shown.
 * RefreshBandGrid ends the old read and starts a new one, and FormClose gives it back. A change
 * therefore runs in a fixed order: read the row, end the read, write, then refresh.
 */
#include "station/frmFreq.h"

#include "ui_frmChangeFreq.h"
#include "ui_frmFreq.h"

#include "core/Fixed4.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"
#include "station/StationDialogs.h"
#include "station/frmChangeFreq.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QStyledItemDelegate>

namespace {

// "####0.000;;": three decimals, nothing for zero.
class TFreqDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only an exact zero is blank: 14.35 shows as "14.350" and 0.0001 as "0.000". A value that is
    // not a number is shown as it is.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return value.toString();
        return number == 0 ? QString() : QString::number(number, 'f', 3);
    }
};

const char *const cColumns[][2] = {{"band", "Band"},       {"b_begin", "Begin"},         {"b_end", "End"},
                                   {"cw", "CW"},           {"rtty", "Data"},             {"ssb", "SSB"},
                                   {"rx_offset", "RX offset"}, {"tx_offset", "TX offset"}};

// Fifteen significant digits hide binary rounding and add no trailing zeros, so 14.35 is offered
// for editing as "14.35" and not in the grid's padded form.
QString Shortest(const TField *field)
{
    return QString::number(field->AsFloat(), 'g', 15);
}

} // namespace

TfrmFreq::TfrmFreq(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmFreq>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FreqDelegate = new TFreqDelegate(ui->dbgrdFreq);
    QHeaderView *header = ui->dbgrdFreq->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Column widths are saved as soon as they change, but resizes that happen while the window is
    // hidden are not.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (dmUtils && isVisible())
            RunGuarded(this, [this] { dmUtils->SaveForm(this); });
    });
    // Going through the button keeps one path for both, including its guard; click() does nothing
    // while the button is disabled.
    connect(ui->dbgrdFreq, &QTableView::doubleClicked, this, [this] { ui->btnChange->click(); });
    connect(ui->btnChange, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnChangeClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmFreq::~TfrmFreq()
{
    // A list taken down without closing still gives its read back.
    RunGuarded(nullptr, [this] { FormClose(); });
}

void TfrmFreq::Run(QWidget *owner)
{
    TfrmFreq list(owner);
    ExecPublishedDialog(list, frmFreq);
}

void TfrmFreq::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmFreq::FormShow()
{
    Closed = false;
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    RefreshBandGrid(QString());
}

// FormClose must come first: QDialog::done hides the window, and the placement is stored only
// while it is visible.
void TfrmFreq::done(int result)
{
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}

void TfrmFreq::FormClose()
{
    // Both done() and the destructor call this, and Closed lets only the first call act. The flag
    // starts false, so a list that was never shown also releases the query.
    if (Closed || !dmData)
        return;
    Closed = true;
    if (dmUtils && isVisible())
        dmUtils->StoreWindowPlacement(this);
    dmData->qFreqs->Close();
    if (dmData->trFreqs->Active())
        dmData->trFreqs->Rollback();
}

void TfrmFreq::RefreshBandGrid(const QString &band)
{
    TSQLQuery *q = dmData->qFreqs;
    // The query is closed before its transaction is rolled back, and the old transaction is ended
    // before a new one starts, so the rows come from a fresh read.
    q->Close();
    if (dmData->trFreqs->Active())
        dmData->trFreqs->Rollback();
    q->SetSQL(dmSqlRef->BandsSql());
    dmData->trFreqs->StartTransaction();
    q->Open();
    // There is a read to give back again, so FormClose must be able to act once more.
    Closed = false;
    QTableView *grid = ui->dbgrdFreq;
    TDataSetModel *model = dmData->dsrFreqs;
    for (const auto &column : cColumns)
        if (TField *field = q->FieldByName(QString::fromLatin1(column[0])))
            field->SetDisplayLabel(QString::fromLatin1(column[1]));
    if (grid->model() != model)
        grid->setModel(model);
    // The labels were set on the fields behind the model's back; this signal makes the header read
    // them again. qMax keeps the last section from being -1 when there are no columns.
    emit model->headerDataChanged(Qt::Horizontal, 0, qMax(0, model->columnCount() - 1));
    const int from = model->FieldColumn(QStringLiteral("b_begin"));
    // Columns from b_begin onwards show frequencies; the others get the default delegate back. If
    // b_begin is not found, from is negative and no column gets the frequency format.
    for (int column = 0; column < model->columnCount(); ++column)
        grid->setItemDelegateForColumn(column, column >= from && from >= 0 ? FreqDelegate : nullptr);

    if (!band.isEmpty()) {
        // A band that is not found leaves the query at its end, and the selection is then cleared
        // below.
        q->First();
        while (!q->Eof() && q->FieldByName(QStringLiteral("band"))->AsString() != band)
            q->Next();
    }
    if (dmUtils)
        dmUtils->LoadForm(this);
    // Done after LoadForm, so column 0 ends up hidden whatever layout was loaded.
    grid->setColumnHidden(0, true);
    const int bandColumn = model->FieldColumn(QStringLiteral("band"));
    // RecNo counts from 1 and model rows from 0: record 3 is row 2.
    if (!q->IsEmpty() && !q->Eof())
        grid->setCurrentIndex(model->index(int(q->RecNo()) - 1, qMax(bandColumn, 0)));
    else
        grid->setCurrentIndex(QModelIndex());
}

void TfrmFreq::btnChangeClick()
{
    TSQLQuery *q = dmData->qFreqs;
    const QModelIndex current = ui->dbgrdFreq->currentIndex();
    if (!q->Active() || q->IsEmpty() || !current.isValid())
        return;
    // The row chosen in the grid decides, so the query is moved to it before any field is read.
    q->SetRecNo(current.row() + 1);
    // Copied now because the query is closed before the band is needed, both to write the row and
    // to find it again.
    const QString band = q->FieldByName(QStringLiteral("band"))->AsString();
    TfrmChangeFreq dialog(this);
    auto *f = dialog.Form();
    const std::pair<QLineEdit *, const char *> edits[] = {
        {f->edtBegin, "b_begin"}, {f->edtEnd, "b_end"},           {f->edtCW, "cw"},
        {f->edtData, "rtty"},     {f->edtSSB, "ssb"},             {f->edtRXOffset, "rx_offset"},
        {f->edtTXOffset, "tx_offset"}};
    for (const auto &[edit, field] : edits)
        edit->setText(Shortest(q->FieldByName(QString::fromLatin1(field))));
    if (ExecStationDialog(dialog) != QDialog::Accepted)
        return;
    // A text that does not parse becomes a default TFixed4; the dialog's OK has already tested
    // each of these texts.
    auto value = [](const QLineEdit *edit) { return TFixed4::Parse(edit->text()).value_or(TFixed4()); };
    // The list's read is given back before the row is written.
    q->Close();
    if (dmData->trFreqs->Active())
        dmData->trFreqs->Rollback();
    dmData->UpdateBand(band, value(f->edtBegin), value(f->edtEnd), value(f->edtCW), value(f->edtData),
                       value(f->edtSSB), value(f->edtRXOffset), value(f->edtTXOffset));
    RefreshBandGrid(band);
}
