/*
 * Maintains the stored callsign alerts through two modal dialogs: a list and an entry form for one
 * alert. The list reads through the shared query dmData->Q2 inside transaction trQ2; showing the
 * window opens them and closing it closes the query and rolls the transaction back. Adding,
 * editing and deleting go through dmSqlUserData, and RefreshList then reopens the query so the
 * grid shows the result. The entry form writes nothing itself: its caller presets it, runs it, and
 * reads the values back after it was accepted.
 */
#include "spots/frmCallAlert.h"

#include "ui_frmCallAlert.h"
#include "ui_frmNewCallAlert.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlUserData.h"
#include "platform/HavrikError.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QHeaderView>
#include <QShowEvent>

namespace {

const QString AlertSection = QStringLiteral("DxCluster");
const QString AlertKey = QStringLiteral("AlertRegExp");

// Relies on "ALL" standing at index 0, where the constructor puts it. The search is exact and
// case-sensitive: with ALL, 20M, 40M in the box, "20M" selects index 1, while "20m" is appended
// and selected as index 3.
void SelectOrAll(QComboBox *combo, const QString &value)
{
    if (value.isEmpty()) {
        combo->setCurrentIndex(0);
        return;
    }
    int index = combo->findText(value);
    if (index < 0) {
        // A value no longer offered stays what it was rather than becoming "ALL".
        combo->addItem(value);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

} // namespace

// ---- Entry dialog ----

TfrmNewCallAlert::TfrmNewCallAlert(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmNewCallAlert>())
{
    ui->setupUi(this);
    if (dmUtils) {
        dmUtils->FillModeCombo(ui->cmbMode);
        dmUtils->FillBandCombo(ui->cmbBand);
    }
    // Inserted after the filling, so "ALL" takes index 0 ahead of whatever the fill added. Band()
    // and Mode() depend on that position, and without dmUtils the boxes still have this one entry.
    ui->cmbMode->insertItem(0, QStringLiteral("ALL"));
    ui->cmbBand->insertItem(0, QStringLiteral("ALL"));
    // OK goes through Button1Click instead of accept(), so that a failed check can leave the
    // dialog open with the input intact.
    connect(ui->Button1, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { Button1Click(); }); });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmNewCallAlert::~TfrmNewCallAlert() = default;

void TfrmNewCallAlert::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps the focus where the user left it.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmNewCallAlert::FormShow()
{
    ui->edtCall->setFocus();
}

void TfrmNewCallAlert::Button1Click()
{
    if (ui->edtCall->text().isEmpty()) {
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("You have to insert a callsign, here!"), mtError, mbOK,
                   this);
        ui->edtCall->setFocus();
        return;
    }
    // CheckAlertPattern reports a bad pattern by throwing. The exception is turned into a message
    // here and the dialog stays open; without CheckPattern the text is accepted as it is.
    if (CheckPattern && dmSqlUserData) {
        try {
            dmSqlUserData->CheckAlertPattern(ui->edtCall->text());
        } catch (const std::exception &e) {
            MessageDlg(QStringLiteral("Error ..."),
                       QStringLiteral("This is not a valid regular expression:") + QStringLiteral("\r\n")
                           + ExceptionMessage(e),
                       mtError, mbOK, this);
            ui->edtCall->setFocus();
            return;
        }
    }
    accept();
}

void TfrmNewCallAlert::SelectBand(const QString &band)
{
    SelectOrAll(ui->cmbBand, band);
}

void TfrmNewCallAlert::SelectMode(const QString &mode)
{
    SelectOrAll(ui->cmbMode, mode);
}

QString TfrmNewCallAlert::Band() const
{
    // Index 0 is "ALL" and -1 means nothing is selected; both give an empty string. The test is on
    // position, not on the text.
    return ui->cmbBand->currentIndex() <= 0 ? QString() : ui->cmbBand->currentText();
}

QString TfrmNewCallAlert::Mode() const
{
    return ui->cmbMode->currentIndex() <= 0 ? QString() : ui->cmbMode->currentText();
}

// ---- List ----

TfrmCallAlert::TfrmCallAlert(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmCallAlert>())
{
    ui->setupUi(this);
    ui->dbgrdCallAlert->horizontalHeader()->setSectionsMovable(true);
    ui->dbgrdCallAlert->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Model = new TDataSetModel(this);
    const std::pair<QAction *, void (TfrmCallAlert::*)()> actions[] = {{ui->acNew, &TfrmCallAlert::acNewExecute},
                                                                       {ui->acEdit, &TfrmCallAlert::acEditExecute},
                                                                       {ui->acDelete, &TfrmCallAlert::acDeleteExecute},
                                                                       {ui->acClose, &TfrmCallAlert::acCloseExecute}};
    // Buttons and actions are paired by index, so both arrays must keep the same order. A click
    // triggers the action, and the action runs the handler, which gives button and action one
    // common path.
    QPushButton *buttons[] = {ui->Button1, ui->Button2, ui->Button3, ui->Button4};
    for (int i = 0; i < 4; ++i) {
        QAction *action = actions[i].first;
        const auto handler = actions[i].second;
        buttons[i]->setText(action->text());
        connect(buttons[i], &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::triggered, this, [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
    }
}

TfrmCallAlert::~TfrmCallAlert() = default;

void TfrmCallAlert::Run(QWidget *owner)
{
    TfrmCallAlert window(owner);
    window.exec();
}

void TfrmCallAlert::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

// Accepting, rejecting, Escape and the window's close button all end in done() in QDialog, which
// makes it the one place for the cleanup. FormClose runs first, while the window is still shown
// and its layout can be stored.
void TfrmCallAlert::done(int result)
{
    RunGuarded(this, [this] { FormClose(); });
    QDialog::done(result);
}

void TfrmCallAlert::FormShow()
{
    Closed = false;
    QTableView *grid = ui->dbgrdCallAlert;
    // The model and the link are attached on the first show only; a later show of the same window
    // finds them in place and just reopens the list.
    if (grid->model() != Model) {
        Model->SetDataSet(dmData->Q2);
        grid->setModel(Model);
        GridLink.Link(grid, dmData->Q2);
    }
    RefreshList(0);
    // Once the list is open: the stored layout names the grid's columns.
    if (dmUtils)
        dmUtils->LoadForm(this);
    ui->chkAllowRegExp->setChecked(ConfigIni && ConfigIni->ReadBool(AlertSection, AlertKey, false));
}

void TfrmCallAlert::FormClose()
{
    // Keeps a repeated done() from saving the layout and settings twice. FormShow clears the flag,
    // so a window shown again is also closed properly again.
    if (Closed)
        return;
    Closed = true;
    if (dmUtils)
        dmUtils->SaveForm(this);
    // The query is closed before the transaction it reads in is rolled back. That transaction is
    // the one RefreshList began.
    dmData->Q2->Close();
    if (ConfigIni)
        ConfigIni->WriteBool(AlertSection, AlertKey, ui->chkAllowRegExp->isChecked());
    if (dmData->trQ2->Active())
        dmData->trQ2->Rollback();
}

void TfrmCallAlert::RefreshList(int id)
{
    TSQLQuery *q = dmData->Q2;
    // The order matters: close the query, end the old transaction, begin a new one, then open.
    // Reopening inside the old transaction could keep showing the rows as they were when it began.
    q->Close();
    if (dmData->trQ2->Active())
        dmData->trQ2->Rollback();
    dmData->trQ2->StartTransaction();
    q->SetSQL(dmSqlUserData->SqlGetCallAlerts());
    q->Open();
    QTableView *grid = ui->dbgrdCallAlert;
    // Columns are looked up after opening, when the fields are known; a negative result means the
    // field is absent. The hidden id column still serves Locate and CurrentId.
    const int idColumn = Model->FieldColumn(QStringLiteral("id"));
    if (idColumn >= 0)
        grid->setColumnHidden(idColumn, true);
    for (const char *shown : {"callsign", "band", "mode"}) {
        const int column = Model->FieldColumn(QString::fromLatin1(shown));
        if (column >= 0)
            grid->setColumnWidth(column, 100);
    }
    if (id > 0) {
        grid->setUpdatesEnabled(false);
        q->Locate(QStringLiteral("id"), {id});
        grid->setUpdatesEnabled(true);
    }
    SyncGridToQuery();
}

void TfrmCallAlert::SyncGridToQuery()
{
    GridLink.ShowQueryRow(Model->FieldColumn(QStringLiteral("callsign")));
}

// With no open query or no row, CurrentValue gives an empty string and toInt() turns it into 0.
// Callers therefore treat 0 or less as "nothing selected".
int TfrmCallAlert::CurrentId() const
{
    return CurrentValue("id").toInt();
}

QString TfrmCallAlert::CurrentValue(const char *field) const
{
    TSQLQuery *q = dmData->Q2;
    if (!q->Active() || q->IsEmpty())
        return QString();
    return q->FieldByName(QString::fromLatin1(field))->AsString();
}

bool TfrmCallAlert::PrepareEntry(TfrmNewCallAlert &entry)
{
    // Takes the checkbox as it stands now, not the stored setting, which is written only on
    // closing. It must be set before exec(), because OK reads it.
    entry.CheckPattern = ui->chkAllowRegExp->isChecked();
    return entry.exec() == QDialog::Accepted;
}

void TfrmCallAlert::acNewExecute()
{
    TfrmNewCallAlert entry(this);
    entry.SelectBand(QString());
    entry.SelectMode(QString());
    if (PrepareEntry(entry)) {
        const QString call = entry.Form()->edtCall->text();
        dmSqlUserData->AddCallAlert(call, entry.Band(), entry.Mode());
        // The new row's id is looked up by the same callsign, band and mode that were just stored,
        // so the list can stand on the new alert.
        RefreshList(dmSqlUserData->CallAlertId(call, entry.Band(), entry.Mode()));
    }
    ui->dbgrdCallAlert->setFocus();
}

void TfrmCallAlert::acEditExecute()
{
    // The id is taken before the entry dialog runs, so the change goes to the row that was current
    // when editing began.
    const int id = CurrentId();
    if (id <= 0)
        return;
    TfrmNewCallAlert entry(this);
    entry.setWindowTitle(QStringLiteral("Edit callsign alert"));
    entry.Form()->edtCall->setText(CurrentValue("callsign"));
    entry.SelectBand(CurrentValue("band"));
    entry.SelectMode(CurrentValue("mode"));
    if (PrepareEntry(entry)) {
        dmSqlUserData->EditCallAlert(id, entry.Form()->edtCall->text(), entry.Band(), entry.Mode());
        RefreshList(id);
    }
    ui->dbgrdCallAlert->setFocus();
}

void TfrmCallAlert::acDeleteExecute()
{
    const int id = CurrentId();
    if (id <= 0)
        return;
    if (MessageDlg(QStringLiteral("Question"), QStringLiteral("Do you really want to delete this callsign?"),
                   mtConfirmation, mbYesNo, this)
        != mrYes)
        return;
    dmSqlUserData->DeleteCallAlert(id);
    // The deleted row cannot be found again, so 0 is passed and no row is sought.
    RefreshList(0);
    ui->dbgrdCallAlert->setFocus();
}

void TfrmCallAlert::acCloseExecute()
{
    close();
}
