/*
 * Lets the operator edit one band map's worked-station rule and spot filters in a modal dialog.
 * Edit copies the caller's settings and two explanatory texts into the dialog, showEvent fills the
 * fields from that copy through FormShow, and btnOKClick checks the input and writes it back to
 * the copy. Only an accepted dialog hands the result to the caller, so Cancel leaves the caller's
 * settings as they were. QsoRule is 0 for the global rule, 1 for the map's own hours or date, and
 * 2 for none.
 */
#include "spots/frmBandMapGfxFilter.h"
#include "ui_frmBandMapGfxFilter.h"

#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Changes hours only when the trimmed text is a whole number, because toInt returns 0 on failure.
// The caller's number thus survives an empty or unreadable field.
bool ReadHours(const QString &text, int &hours)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        hours = value;
    return ok;
}

} // namespace

TfrmBandMapGfxFilter::TfrmBandMapGfxFilter(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmBandMapGfxFilter>())
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the ui class is complete; unique_ptr cannot delete a type that the header
// only declares.
TfrmBandMapGfxFilter::~TfrmBandMapGfxFilter() = default;

void TfrmBandMapGfxFilter::showEvent(QShowEvent *event)
{
    RunGuarded(this, [this] { FormShow(); });
    QDialog::showEvent(event);
}

void TfrmBandMapGfxFilter::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    ui->lblGlobal->setText(S("Currently: ") + GlobalText);
    if (Instance.QsoRule == 0)
        ui->rbGlobal->setChecked(true);
    else if (Instance.QsoRule == 2)
        ui->rbNone->setChecked(true);
    else if (Instance.UseLastHours)
        ui->rbCustomHours->setChecked(true);
    else
        ui->rbCustomDate->setChecked(true);
    ui->edtLastHours->setText(QString::number(Instance.LastHours));
    ui->edtDate->setText(Instance.SinceDate);
    ui->edtTime->setText(Instance.SinceTime);
    ui->chkOnlyLoTW->setChecked(Instance.OnlyLoTW);
    ui->chkOnlyeQSL->setChecked(Instance.OnlyEQSL);
    ui->chkOnlyCurrMode->setChecked(Instance.OnlyCurrMode);
    ui->lblRbn->setText(RbnText.isEmpty() ? QString()
                                          : S("RBN spots are already limited to spotters in ") + RbnText
                                                + S(" (RBN control window > Filter); this map cannot bring the "
                                                    "others back."));
}

void TfrmBandMapGfxFilter::btnOKClick()
{
    const auto refuse = [this](const char *text, QWidget *field) {
        MessageDlg(S("Info..."), S(text), mtInformation, mbOK, this);
        field->setFocus();
    };
    // Starts from the stored number, so an unreadable hours field blocks OK only under the hours
    // rule and otherwise keeps the old value.
    int hours = Instance.LastHours;
    const bool hoursOk = ReadHours(ui->edtLastHours->text(), hours);
    if (ui->rbCustomHours->isChecked() && !hoursOk)
        return refuse("Please enter correct number of hours", ui->edtLastHours);
    const QString date = ui->edtDate->text().trimmed(), time = ui->edtTime->text().trimmed();
    if (ui->rbCustomDate->isChecked()) {
        if (!dmUtils || !dmUtils->IsDateValid(date))
            return refuse("Please enter correct date (yyyy-mm-dd)", ui->edtDate);
        if (!dmUtils->IsTimeValid(time))
            return refuse("Please enter correct time (HH:MM)", ui->edtTime);
    }
    // All checks come before the first assignment, so refused input leaves Instance untouched and
    // the dialog open.
    if (ui->rbGlobal->isChecked()) {
        Instance.QsoRule = 0;
    } else if (ui->rbNone->isChecked()) {
        Instance.QsoRule = 2;
    } else {
        Instance.QsoRule = 1;
        // Written only for rule 1, so choosing global or none keeps the earlier pick between hours
        // and date.
        Instance.UseLastHours = ui->rbCustomHours->isChecked();
    }
    Instance.LastHours = hours;
    Instance.SinceDate = date;
    Instance.SinceTime = time;
    Instance.OnlyLoTW = ui->chkOnlyLoTW->isChecked();
    Instance.OnlyEQSL = ui->chkOnlyeQSL->isChecked();
    Instance.OnlyCurrMode = ui->chkOnlyCurrMode->isChecked();
    accept();
}

bool TfrmBandMapGfxFilter::Edit(QWidget *parent, TBandMapInstance &instance, const QString &globalText,
                                const QString &rbnText)
{
    TfrmBandMapGfxFilter dialog(parent);
    dialog.Instance = instance;
    dialog.GlobalText = globalText;
    dialog.RbnText = rbnText;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    instance = dialog.Instance;
    return true;
}
