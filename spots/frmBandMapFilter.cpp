/*
 * Fills the dialog from ConfigIni each time it is shown and writes it back only after btnOKClick
 * has accepted the input. The values are spread over two sections of the store, which other band
 * map windows also read. OK and Cancel both end in done, where the window placement is stored
 * whatever the result. The dialog hands nothing to an open map itself: a window sees new values
 * when it next loads its settings.
 */
#include "spots/frmBandMapFilter.h"

#include "ui_frmBandMapFilter.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"

namespace {

// The active band and reverse order switches live in the first section, everything else of this
// dialog in the second. A key moved to the other section would lose its stored value.
const QString cBandMap = QStringLiteral("BandMap");
const QString cFilter = QStringLiteral("BandMapFilter");

} // namespace

TfrmBandMapFilter::TfrmBandMapFilter(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmBandMapFilter>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmBandMapFilter"));
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
TfrmBandMapFilter::~TfrmBandMapFilter() = default;

void TfrmBandMapFilter::showEvent(QShowEvent *event)
{
    RunGuarded(this, [this] { FormShow(); });
    QDialog::showEvent(event);
}

// accept and reject both pass through here, so the placement is kept after a cancel too. It is
// taken before QDialog::done hides the window.
void TfrmBandMapFilter::done(int result)
{
    RunGuarded(this, [this] {
        if (dmUtils)
            dmUtils->StoreWindowPlacement(this);
    });
    QDialog::done(result);
}

void TfrmBandMapFilter::FormShow()
{
    // Placement comes before the ConfigIni test, so the window is still positioned when there is
    // no settings store to read.
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    if (!ConfigIni)
        return;
    // One choice of three is stored as three separate flags. With none stored, the defaults select
    // "show all".
    ui->rbShowAll->setChecked(ConfigIni->ReadBool(cFilter, QStringLiteral("ShowAll"), true));
    ui->rbNoWkdHour->setChecked(ConfigIni->ReadBool(cFilter, QStringLiteral("NoWkdHour"), false));
    ui->rbNoWkdDate->setChecked(ConfigIni->ReadBool(cFilter, QStringLiteral("NoWkdDate"), false));
    ui->edtLastHours->setText(QString::number(ConfigIni->ReadInteger(cFilter, QStringLiteral("LastHours"), 48)));
    ui->edtDate->setText(ConfigIni->ReadString(cFilter, QStringLiteral("LastDate"), QString()));
    ui->edtTime->setText(ConfigIni->ReadString(cFilter, QStringLiteral("LastTime"), QString()));
    ui->chkShowActiveBandFil->setChecked(ConfigIni->ReadBool(cBandMap, QStringLiteral("OnlyActiveBand"), false));
    ui->chkRevOrder->setChecked(ConfigIni->ReadBool(cBandMap, QStringLiteral("ReverseOrder"), false));
    ui->chkOnlyeQSL->setChecked(ConfigIni->ReadBool(cFilter, QStringLiteral("OnlyeQSL"), false));
    ui->chkOnlyLoTW->setChecked(ConfigIni->ReadBool(cFilter, QStringLiteral("OnlyLoTW"), false));
    ui->seFreqWidth->setValue(ConfigIni->ReadInteger(cFilter, QStringLiteral("FreqWidth"), 12));
    ui->seCallWidth->setValue(ConfigIni->ReadInteger(cFilter, QStringLiteral("CallWidth"), 12));
}

void TfrmBandMapFilter::btnOKClick()
{
    // The hours are checked whichever rule is selected, because they are written on each accepted
    // OK. An empty field or "2.5" fails the conversion and keeps the dialog open.
    bool ok = false;
    const int hours = ui->edtLastHours->text().toInt(&ok);
    if (!ok) {
        MessageDlg(QStringLiteral("Info..."), QStringLiteral("Please enter correct number of hours"), mtInformation,
                   mbOK, this);
        ui->edtLastHours->setFocus();
        return;
    }
    // Date and time matter only to this rule; under the other two they are stored as typed. A
    // missing dmUtils counts as an invalid date, so the time check below can rely on the pointer.
    if (ui->rbNoWkdDate->isChecked()) {
        if (!dmUtils || !dmUtils->IsDateValid(ui->edtDate->text())) {
            MessageDlg(QStringLiteral("Info..."), QStringLiteral("Please enter correct date (yyyy-mm-dd)"),
                       mtInformation, mbOK, this);
            ui->edtDate->setFocus();
            return;
        }
        if (!dmUtils->IsTimeValid(ui->edtTime->text())) {
            MessageDlg(QStringLiteral("Info..."), QStringLiteral("Please enter correct time (HH:MM)"), mtInformation,
                       mbOK, this);
            ui->edtTime->setFocus();
            return;
        }
    }
    // All checks are behind this point, so a refused entry leaves the stored settings as they
    // were.
    ConfigIni->WriteBool(cFilter, QStringLiteral("ShowAll"), ui->rbShowAll->isChecked());
    ConfigIni->WriteBool(cFilter, QStringLiteral("NoWkdHour"), ui->rbNoWkdHour->isChecked());
    ConfigIni->WriteBool(cFilter, QStringLiteral("NoWkdDate"), ui->rbNoWkdDate->isChecked());
    ConfigIni->WriteInteger(cFilter, QStringLiteral("LastHours"), hours);
    ConfigIni->WriteString(cFilter, QStringLiteral("LastDate"), ui->edtDate->text());
    ConfigIni->WriteString(cFilter, QStringLiteral("LastTime"), ui->edtTime->text());
    ConfigIni->WriteBool(cFilter, QStringLiteral("OnlyeQSL"), ui->chkOnlyeQSL->isChecked());
    ConfigIni->WriteBool(cFilter, QStringLiteral("OnlyLoTW"), ui->chkOnlyLoTW->isChecked());
    ConfigIni->WriteBool(cBandMap, QStringLiteral("OnlyActiveBand"), ui->chkShowActiveBandFil->isChecked());
    ConfigIni->WriteBool(cBandMap, QStringLiteral("ReverseOrder"), ui->chkRevOrder->isChecked());
    ConfigIni->WriteInteger(cFilter, QStringLiteral("FreqWidth"), ui->seFreqWidth->value());
    ConfigIni->WriteInteger(cFilter, QStringLiteral("CallWidth"), ui->seCallWidth->value());
    accept();
}
