/*
 * Runs the modal choice of export columns around an embedded frame that holds the boxes and edits.
 * Showing the dialog loads the stored choice and hides the edits that don't apply to the coming
 * export. OK passes the chosen columns through ExportColumnsRefusal before saving and accepting,
 * and a refusal keeps the dialog open.
 */
#include "exchange/frmExportPref.h"

#include "ui_frmExportPref.h"

#include "core/dmUtils.h"
#include "exchange/fraExportPref.h"
#include "logging/frmMain.h"
#include "platform/ui/MessageDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QShowEvent>

TfrmExportPref::TfrmExportPref(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmExportPref>())
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnReSet, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnReSetClick(); }); });
    connect(fraExportPref1()->chkAutoColumn(), &QCheckBox::toggled, this,
            [this] { RunGuarded(this, [this] { chkAutoColumnChange(); }); });
}

TfrmExportPref::~TfrmExportPref() = default;

TfraExportPref *TfrmExportPref::fraExportPref1() const { return ui->fraExportPref1; }

bool TfrmExportPref::ForHtml() const { return frmMain && frmMain->ExportToHtml; }

void TfrmExportPref::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example after minimising; loading again
    // then would overwrite changes not yet saved.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmExportPref::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    fraExportPref1()->LoadExportPref();
    if (ForHtml()) {
        // The toggled signal comes only with a change of state, so a box that loads in the state
        // it already had would leave the width edits showing without this call.
        if (fraExportPref1()->chkAutoColumn()->isChecked())
            HideWidthEdits(true);
    } else {
        // Widths and headings belong to the HTML page only.
        HideAllEdits(true);
        fraExportPref1()->chkAutoColumn()->hide();
    }
}

void TfrmExportPref::HideAllEdits(bool hide)
{
    for (QLineEdit *edit : fraExportPref1()->findChildren<QLineEdit *>())
        edit->setVisible(!hide);
}

void TfrmExportPref::HideWidthEdits(bool hide)
{
    // A width is told from a heading by its text, a whole number.
    for (QLineEdit *edit : fraExportPref1()->findChildren<QLineEdit *>()) {
        // "10" counts as a width and is hidden; "Date", an empty text and "-5" leave their edits
        // as they are.
        bool number = false;
        const int value = edit->text().toInt(&number);
        if (number && value >= 0)
            edit->setVisible(!hide);
    }
}

void TfrmExportPref::chkAutoColumnChange()
{
    if (ForHtml())
        HideWidthEdits(fraExportPref1()->chkAutoColumn()->isChecked());
}

void TfrmExportPref::btnOKClick()
{
    // The choice stays open for the user to mend.
    const QString refusal = ExportColumnsRefusal(fraExportPref1()->ChosenColumns());
    if (!refusal.isEmpty()) {
        MessageDlg(windowTitle(), refusal, mtWarning, mbOK, this);
        return;
    }
    fraExportPref1()->SaveExportPref();
    accept();
}

void TfrmExportPref::btnReSetClick()
{
    // The first press of a run clears the boxes, the second ticks them, and so on by turns.
    for (QCheckBox *box : fraExportPref1()->findChildren<QCheckBox *>())
        box->setChecked(ReSetState);
    ReSetState = !ReSetState;
}
