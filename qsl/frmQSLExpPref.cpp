/*
 * Carries the label export choices between the settings and the controls of the dialog: FormShow
 * fills the controls on each show and btnOKClick writes them back. Both walk cQslLabelFields,
 * which ties the name of a check box to its key and default. Cancel writes nothing, so the next
 * show brings back the stored values.
 */
#include "qsl/frmQSLExpPref.h"

#include "ui_frmQSLExpPref.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/QslLabelFields.h"

#include <QCheckBox>
#include <QShowEvent>

namespace {
const QString cSection = QStringLiteral("QSLExport");
}

TfrmQSLExpPref::TfrmQSLExpPref(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmQSLExpPref>())
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton *toggle : {ui->tgSplitRST_S, ui->tgSplitRST_R})
        connect(toggle, &QPushButton::toggled, this, [this, toggle] { tgSplit_Click(toggle); });
}

TfrmQSLExpPref::~TfrmQSLExpPref() = default;

void TfrmQSLExpPref::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmQSLExpPref::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    // Boxes are looked up by object name at run time, and an entry without a matching box is
    // skipped silently. A box renamed in the form therefore needs the same change in the table.
    for (const TQslLabelField &f : cQslLabelFields)
        if (auto *box = findChild<QCheckBox *>(QLatin1String(f.Box)))
            box->setChecked(ConfigIni->ReadBool(cSection, QLatin1String(f.StoredKey), f.ShownByDefault));
    ui->cbxDateFormat->setCurrentIndex(ConfigIni->ReadInteger(cSection, QStringLiteral("DateFormat"), 0));
    ui->tgSplitRST_S->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("SplitRST_S"), false));
    ui->tgSplitRST_R->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("SplitRST_R"), false));
    // The toggled signal comes only when the state changes, so a button that already had the
    // stored state would not be styled without these direct calls.
    tgSplit_Click(ui->tgSplitRST_S);
    tgSplit_Click(ui->tgSplitRST_R);
}

void TfrmQSLExpPref::tgSplit_Click(QPushButton *toggle)
{
    // Pressed: green bold; released: the default look.
    toggle->setStyleSheet(toggle->isChecked() ? QStringLiteral("color: green; font-weight: bold;") : QString());
}

void TfrmQSLExpPref::btnOKClick()
{
    // Unchanged boxes are written too, so after the first OK the stored value counts and
    // ShownByDefault no longer does.
    for (const TQslLabelField &f : cQslLabelFields)
        if (auto *box = findChild<QCheckBox *>(QLatin1String(f.Box)))
            ConfigIni->WriteBool(cSection, QLatin1String(f.StoredKey), box->isChecked());
    ConfigIni->WriteInteger(cSection, QStringLiteral("DateFormat"), ui->cbxDateFormat->currentIndex());
    ConfigIni->WriteBool(cSection, QStringLiteral("SplitRST_S"), ui->tgSplitRST_S->isChecked());
    ConfigIni->WriteBool(cSection, QStringLiteral("SplitRST_R"), ui->tgSplitRST_R->isChecked());
    accept();
}
