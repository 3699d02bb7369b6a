/*
 * Two modal dialogs that each edit one string. The static Run methods build the dialog on the
 * stack, preset its field, wait in exec() and copy the text back only after acceptance, so on
 * Cancel the caller's string is unchanged. The call prompt refuses an empty text, while the note
 * editor accepts one and also keeps its size and position in the settings.
 */
#include "logging/frmSmallDialogs.h"

#include "ui_frmLongNote.h"
#include "ui_frmRefCall.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "logging/EnterKeyFilter.h"
#include "logging/UpperCaseValidator.h"
#include "platform/ui/MessageDlg.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>

// ---- Reference call ----

TfrmRefCall::TfrmRefCall(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmRefCall>())
{
    ui->setupUi(this);
    ui->edtIdCall->setValidator(new TUpperCaseValidator(ui->edtIdCall));
    // Enter takes the same way as the OK button, so the test for an empty callsign applies to
    // both.
    new TEnterKeyFilter(ui->edtIdCall, [this] { btnOKClick(); });
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmRefCall::~TfrmRefCall() = default;

QLineEdit *TfrmRefCall::edtIdCall() const { return ui->edtIdCall; }
QPushButton *TfrmRefCall::btnOK() const { return ui->btnOK; }
QPushButton *TfrmRefCall::btnCancel() const { return ui->btnCancel; }

bool TfrmRefCall::Run(QWidget *owner, QString &idCall)
{
    TfrmRefCall dialog(owner);
    dialog.ui->edtIdCall->setText(idCall);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    idCall = dialog.ui->edtIdCall->text();
    return true;
}

void TfrmRefCall::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The fonts are applied when the program shows the dialog, not when the window system restores
    // it.
    if (!event->spontaneous())
        RunGuarded(this, [this] { dmUtils->ApplyFontSettings(this); });
}

void TfrmRefCall::btnOKClick()
{
    // Returning without accept() keeps exec() running, so the user can correct the field or
    // cancel.
    if (ui->edtIdCall->text().isEmpty()) {
        MessageDlg(QStringLiteral("Info ..."), QStringLiteral("You must enter callsign!"), mtInformation, mbOK, this);
        ui->edtIdCall->setFocus();
        return;
    }
    accept();
}

// ---- Long note ----

namespace {
const QString cLongNote = QStringLiteral("LongNote");
}

TfrmLongNote::TfrmLongNote(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmLongNote>())
{
    ui->setupUi(this);
    connect(ui->btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Taken before resize(), as the designed size is the default while no size is stored.
    const QSize designed = size();
    resize(ConfigIni->ReadInteger(cLongNote, QStringLiteral("Width"), designed.width()),
           ConfigIni->ReadInteger(cLongNote, QStringLiteral("Height"), designed.height()));
    move(ConfigIni->ReadInteger(cLongNote, QStringLiteral("Left"), 10),
         ConfigIni->ReadInteger(cLongNote, QStringLiteral("Top"), 10));
    dmUtils->ApplyFontSettings(this);
}

TfrmLongNote::~TfrmLongNote() = default;

QPlainTextEdit *TfrmLongNote::mNote() const { return ui->mNote; }
QPushButton *TfrmLongNote::btnSave() const { return ui->btnSave; }
QPushButton *TfrmLongNote::btnCancel() const { return ui->btnCancel; }

bool TfrmLongNote::Run(QWidget *owner, QString &note)
{
    TfrmLongNote dialog(owner);
    dialog.ui->mNote->setPlainText(note);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    note = dialog.ui->mNote->toPlainText();
    return true;
}

void TfrmLongNote::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The focus is set on the first show but not pulled back to the note on a restore from the
    // window system.
    if (!event->spontaneous())
        ui->mNote->setFocus();
}

// The geometry is kept on every close, whatever the answer.
void TfrmLongNote::done(int result)
{
    // Stored before QDialog::done() hides the window. x() and y() include the frame just as move()
    // does, and width() and height() leave it out just as resize() does, so the window does not
    // drift or grow from one use to the next.
    RunGuarded(this, [this] {
        ConfigIni->WriteInteger(cLongNote, QStringLiteral("Height"), height());
        ConfigIni->WriteInteger(cLongNote, QStringLiteral("Width"), width());
        ConfigIni->WriteInteger(cLongNote, QStringLiteral("Top"), y());
        ConfigIni->WriteInteger(cLongNote, QStringLiteral("Left"), x());
    });
    QDialog::done(result);
}
