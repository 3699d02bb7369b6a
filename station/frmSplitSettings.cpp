/*
 * Lets the user edit the split offsets kept in the configuration. Showing the dialog fills its
 * fields from there, OK writes every field back and closes, and Cancel closes without writing. A
 * stored signed number appears as an absolute value in a spin box plus a direction in the combo
 * box beside it.
 */
#include "station/frmSplitSettings.h"

#include "ui_frmSplitSettings.h"

#include "core/MyIni.h"
#include "platform/ui/MessageDlg.h"
#include "station/StationDialogs.h"

#include <QComboBox>
#include <QShowEvent>
#include <QSpinBox>

#include <algorithm>
#include <cstdlib>

namespace {

const QString cSplit = QStringLiteral("Split");

} // namespace

TfrmSplitSettings::TfrmSplitSettings(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmSplitSettings>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSplitSettings::~TfrmSplitSettings() = default;

void TfrmSplitSettings::Run(QWidget *owner)
{
    TfrmSplitSettings dialog(owner);
    ExecPublishedDialog(dialog, frmSplitSettings);
}

void TfrmSplitSettings::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising;
    // reloading then would overwrite edits not yet saved.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmSplitSettings::FormShow()
{
    for (int n = 1; n <= 9; ++n) {
        auto *spin = findChild<QSpinBox *>(QStringLiteral("edtSplit%1").arg(n));
        auto *side = findChild<QComboBox *>(QStringLiteral("cmbSplit%1").arg(n));
        const int value = ConfigIni->ReadInteger(cSplit, QString::number(n), 0);
        // Widened to 64 bits because the absolute value of the lowest int does not fit an int. A
        // stored -12000 shows as 9999 with the second direction.
        spin->setValue(int(std::min<qint64>(9999, std::llabs(qint64(value)))));
        side->setCurrentIndex(value < 0 ? 1 : 0);
    }
}

void TfrmSplitSettings::btnOKClick()
{
    for (int n = 1; n <= 9; ++n) {
        const auto *spin = findChild<QSpinBox *>(QStringLiteral("edtSplit%1").arg(n));
        const auto *side = findChild<QComboBox *>(QStringLiteral("cmbSplit%1").arg(n));
        const int value = spin->value();
        ConfigIni->WriteInteger(cSplit, QString::number(n), side->currentIndex() == 1 ? -value : value);
    }
    accept();
}
