/*
 * Lets the seven numbers of one band be edited as text and checks them twice: an event filter
 * drops typed characters that a signed decimal cannot hold, then OK tests each whole text. The
 * dialog neither reads nor stores the band. Its opener fills the fields before showing it and
 * reads them back after it is accepted.
 */
#include "station/frmChangeFreq.h"

#include "ui_frmChangeFreq.h"

#include "platform/ui/MessageDlg.h"
#include "station/StationDialogs.h"

#include <QKeyEvent>
#include <QShowEvent>

TfrmChangeFreq::TfrmChangeFreq(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmChangeFreq>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    for (QLineEdit *edit : {ui->edtBegin, ui->edtEnd, ui->edtCW, ui->edtData, ui->edtSSB, ui->edtRXOffset,
                            ui->edtTXOffset})
        edit->installEventFilter(this);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmChangeFreq::~TfrmChangeFreq() = default;

void TfrmChangeFreq::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimized window is restored; it
    // must not move the dialog or its focus again.
    if (event->spontaneous())
        return;
    if (QWidget *owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
    ui->edtBegin->setFocus();
}

bool TfrmChangeFreq::ChkKeyPress(const QLineEdit *edit, const QString &typed)
{
    for (const QChar c : typed) {
        if (c == QLatin1Char('.')) {
            // A second point is let in only when the selection holds the first, since typing
            // replaces the selection: with "14.025" fully selected, "." is accepted.
            if (edit->text().contains(QLatin1Char('.')) && !edit->selectedText().contains(QLatin1Char('.')))
                return false;
        } else if (!c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-') && c != QChar(8)
                   && c != QChar(0x7f)) {
            return false;
        }
    }
    return true;
}

bool TfrmChangeFreq::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *edit = qobject_cast<QLineEdit *>(watched);
        // Keys without text (arrows, Tab) move as usual.
        if (edit && !key->text().isEmpty() && key->text().at(0).isPrint() && !ChkKeyPress(edit, key->text()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmChangeFreq::btnOKClick()
{
    // The key filter judges characters, not their position, and pasted text does not pass through
    // it, so the whole texts are tested here. The first one that fails gets the focus and the
    // dialog stays open.
    for (QLineEdit *edit : {ui->edtSSB, ui->edtData, ui->edtCW, ui->edtBegin, ui->edtEnd, ui->edtRXOffset,
                            ui->edtTXOffset}) {
        if (!IsDecimalWithPlaces(edit->text(), 4)) {
            MessageDlg(QStringLiteral("Error"), QStringLiteral("You must enter correct frequency!"), mtError, mbOK,
                       this);
            edit->setFocus();
            return;
        }
    }
    accept();
}
