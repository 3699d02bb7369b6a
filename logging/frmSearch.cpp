/*
 * Turns a column choice and a text into a search of the QSO list. On a filter result
 * btnSearchClick only moves to a matching row; otherwise it first probes with a separate query and
 * replaces the list only when the probe finds something. The flags IsFilter and IsSearch in dmData
 * tell the two cases apart and are set here after a successful probe. The index of cmbSearch ties
 * the parts together: 0 date, 1 callsign, 2 name, 3 QTH, both for the column name and for the SQL
 * builder.
 */
#include "logging/frmSearch.h"

#include "ui_frmSearch.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "logging/frmMain.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"
#include "platform/WorkThenFinish.h"

#include <QKeyEvent>
#include <QShowEvent>

namespace {

const QString cSection = QStringLiteral("Search");

} // namespace

TfrmSearch::TfrmSearch(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmSearch>())
{
    ui->setupUi(this);
    ui->edtText->installEventFilter(this);
    connect(ui->btnSearch, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnSearchClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->cmbSearch, &QComboBox::currentIndexChanged, this, [this] { cmbSearchChange(); });
    // Callsigns are searched in upper case. setText does not emit textEdited, so the handler does
    // not call itself, and the cursor is put back because setText moves it to the end.
    connect(ui->edtText, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (ui->cmbSearch->currentIndex() != 1 || text == text.toUpper())
            return;
        const int at = ui->edtText->cursorPosition();
        ui->edtText->setText(text.toUpper());
        ui->edtText->setCursorPosition(at);
    });
}

TfrmSearch::~TfrmSearch() = default;

void TfrmSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Running FormShow then would refill the combo box and reset the choice.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

bool TfrmSearch::LocateMode() const
{
    // A search sets both flags, so a search from its result runs a new query; IsFilter alone means
    // a result of the filter dialog.
    return dmData->IsFilter && !dmData->IsSearch;
}

void TfrmSearch::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    {
        // Clearing and filling the box changes its index. The signals are held back here and in
        // the index changes below, and cmbSearchChange runs once when the final item is set.
        const QSignalBlocker blocker(ui->cmbSearch);
        ui->cmbSearch->clear();
        ui->cmbSearch->addItems({QStringLiteral("QSO Date"), QStringLiteral("Callsign"), QStringLiteral("Name"),
                                 QStringLiteral("QTH")});
    }
    // A filtered list, including an earlier search result, starts with callsign; the stored choice
    // is used on the full list.
    if (dmData->IsFilter) {
        const QSignalBlocker blocker(ui->cmbSearch);
        ui->cmbSearch->setCurrentIndex(1);
    } else {
        LoadSettings();
    }
    ui->edtText->setFocus();
    cmbSearchChange();
    if (LocateMode()) {
        ui->mHelp->hide();
        resize(width(), height() - 90);
        ui->grbOptions->setEnabled(false);
    }
}

void TfrmSearch::LoadSettings()
{
    if (!ConfigIni)
        return;
    const QSignalBlocker blocker(ui->cmbSearch);
    ui->chkSortByDate->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("SortByDate"), false));
    ui->chkInclude->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("Include"), false));
    const int index = ConfigIni->ReadInteger(cSection, QStringLiteral("Index"), 1);
    // The combo box must be filled before this, as the stored index is checked against its count.
    // With four items a stored 7 falls back to 1, callsign.
    ui->cmbSearch->setCurrentIndex(index >= 0 && index < ui->cmbSearch->count() ? index : 1);
}

void TfrmSearch::SaveSettings()
{
    if (!ConfigIni)
        return;
    ConfigIni->WriteBool(cSection, QStringLiteral("SortByDate"), ui->chkSortByDate->isChecked());
    ConfigIni->WriteBool(cSection, QStringLiteral("Include"), ui->chkInclude->isChecked());
    ConfigIni->WriteInteger(cSection, QStringLiteral("Index"), ui->cmbSearch->currentIndex());
}

void TfrmSearch::cmbSearchChange()
{
    const bool callsign = ui->cmbSearch->currentIndex() == 1;
    // Text typed under another item is still in mixed case when the user switches to callsign.
    if (callsign)
        ui->edtText->setText(ui->edtText->text().toUpper());
    // On a filter result the options have no effect: they stay off.
    ui->grbOptions->setEnabled(ui->cmbSearch->currentIndex() != 0 && !LocateMode());
}

bool TfrmSearch::edtTextKeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Goes through the button, so Enter takes the same guarded path as a click. The key is
    // reported as consumed so that QDialog does not also use it to press a default button.
    ui->btnSearch->click();
    return true;
}

bool TfrmSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edtText && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (edtTextKeyPress(key->key()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmSearch::FormCloseQuery()
{
    SaveSettings();
    return true;
}

// Both accept() and reject() end here, so the settings are stored on Cancel too.
void TfrmSearch::done(int result)
{
    FormCloseQuery();
    QDialog::done(result);
}

void TfrmSearch::btnSearchClick()
{
    SaveSettings();
    const QString text = ui->edtText->text();
    if (text.isEmpty())
        return;
    static const char *const columns[] = {"qsodate", "callsign", "name", "qth"};
    // An empty selection has index -1; the bounds keep it within the four columns.
    const int item = qBound(0, ui->cmbSearch->currentIndex(), 3);
    TSQLQuery *list = dmData->qHAVRIK;

    if (LocateMode()) {
        if (dmData->LocateRecord(list, QLatin1String(columns[item]), text, item == 0, true))
            accept();
        else
            ShowMessage(text + QStringLiteral(" not found"), this);
        return;
    }

    const QString sql = dmSqlQso->QuickSearchSql(item, text, ui->chkInclude->isChecked(),
                                                 ui->chkSortByDate->isChecked(), dmData->SortOrder != 0);
    TSQLQuery *probe = dmData->Q;
    // The probe runs on dmData's Q and trQ, which may still be in use from earlier work, so the
    // query is closed and a running transaction is ended before the new statement is set.
    probe->Close();
    if (dmData->trQ->Active())
        dmData->trQ->Rollback();
    probe->SetSQL(dmSqlQso->QuickSearchSql(item, text, ui->chkInclude->isChecked(), ui->chkSortByDate->isChecked(),
                                           dmData->SortOrder != 0, 1));
    dmData->trQ->StartTransaction();
    probe->Open();
    // Found needs both a row and a nonzero first field; a row with 0 counts as no match.
    const bool found = !probe->Eof() && probe->Fields(0)->AsInteger() != 0;
    probe->Close();
    // The probe only reads, so its transaction is rolled back. Until this point the displayed list
    // has not been touched.
    dmData->trQ->Rollback();

    if (found) {
        // The list is a search result from here on, also when its reload fails.
        const QString where = dmSqlQso->QuickSearchCondition(item, text, ui->chkInclude->isChecked());
        const bool byDate = ui->chkSortByDate->isChecked();
        // The values are captured by copy, so the step does not depend on the dialog's controls.
        auto finish = [where, byDate, sql] {
            dmData->IsFilter = true;
            dmData->IsSearch = true;
            dmData->SetFilterParts(where, QString(), byDate ? QStringLiteral("order by qsodate") : QString());
            dmData->FilterSql = sql; // the statement of the list as shown
            if (frmMain)
                frmMain->RefreshCounters();
        };
        RunThenFinish([&] {
            list->Close();
            dmData->trHAVRIK->Rollback();
            list->SetSQL(sql);
            dmData->trHAVRIK->StartTransaction();
            list->Open();
            // Comes after Open, so a reload that throws does not reach it and the dialog is not
            // accepted.
            accept();
        }, finish);
    } else {
        ShowMessage(text + QStringLiteral(" not found"), this);
    }
    // Reached after a new list and after a failed probe alike; the locate path has returned
    // earlier.
    if (frmMain)
        frmMain->RefreshDetailPanel();
}
