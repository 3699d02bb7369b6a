/*
 * Edits the RBN spot filter as one section of the settings: showing the dialog fills the fields
 * from it, and OK checks them and writes them back. All checks come before the first write, so a
 * refused entry leaves the stored filter as it was, and Cancel writes nothing. The dialog does not
 * apply the filter; Execute tells its caller whether OK went through, and the caller reloads it.
 * Loading and saving name the same keys separately, so a new field needs a line in both.
 */
#include "spots/frmRbnFilter.h"

#include "ui_frmRbnFilter.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"
#include "spots/RbnMonitor.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>

namespace {
const QString cSection = QStringLiteral("RBNFilter");

// Typed letters become capitals; the cursor stays where it was.
void UpperCaseEdit(QLineEdit *edit)
{
    // textEdited fires for typing only, so the setText below does not call this again. It also
    // means that text set by code, such as a picked country, is not capitalised.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        // setText puts the cursor at the end, which would make typing in the middle of a text
        // jump.
        const int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(pos);
    });
}

// Lists are stored without blanks, so "OK, DL" is saved as "OK,DL".
QString WithoutSpaces(const QString &text)
{
    QString result = text;
    result.remove(QLatin1Char(' '));
    return result;
}
} // namespace

TfrmRbnFilter::TfrmRbnFilter(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmRbnFilter>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    for (QLineEdit *edit : {ui->edtDXOnlyCall, ui->edtDXOnlyExpres, ui->edtSrcCont, ui->edtSrcCall, ui->edtDXCont,
                            ui->edtDXBand, ui->edtDXMode, ui->edtDXCnty, ui->edtDXCNotCnty})
        UpperCaseEdit(edit);
    // Makes a button put a fixed value into its field. The value is captured by copy because the
    // lambda runs long after the constructor has ended.
    auto all = [this](QPushButton *button, QLineEdit *edit, const QString &value) {
        connect(button, &QPushButton::clicked, this, [edit, value] { edit->setText(value); });
    };
    all(ui->btnSrcContAll, ui->edtSrcCont, QLatin1String(cRbnAllContinents));
    all(ui->btnSrcCallAll, ui->edtSrcCall, QString());
    all(ui->btnDxContAll, ui->edtDXCont, QLatin1String(cRbnAllContinents));
    all(ui->btnDxBandsAll, ui->edtDXBand, QLatin1String(cRbnAllBands));
    all(ui->btnDxModeAll, ui->edtDXMode, QLatin1String(cRbnAllModes));
    // OK is not wired to accept: btnOKClick calls it itself once everything is checked and
    // written.
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnDXCCnty, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnDXCCntyClick(); }); });
    connect(ui->btnDXCNotCnty, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { btnDXCNotCntyClick(); }); });
}

TfrmRbnFilter::~TfrmRbnFilter() = default;

// True only after OK has saved the settings, so the caller can read them at once. RunModal, if
// set, takes the place of exec and supplies the dialog result.
bool TfrmRbnFilter::Execute(QWidget *owner)
{
    TfrmRbnFilter dialog(owner);
    const int result = RunModal ? RunModal(dialog) : dialog.exec();
    return result == QDialog::Accepted;
}

void TfrmRbnFilter::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A restore by the window system skips the reload, which would overwrite what the user has
    // typed so far.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmRbnFilter::FormShow()
{
    if (parentWidget()) {
        const QRect owner = parentWidget()->window()->frameGeometry();
        // Centres the dialog on the owner's top-level window. An 800 by 600 frame at (100, 100)
        // has its centre at (499, 399); a 400 by 300 dialog has its own at (199, 149), so it moves
        // to (300, 250).
        move(owner.center() - rect().center());
    }
    if (!ConfigIni)
        return;
    // The defaults given here decide what a settings file without the section shows: all
    // continents, bands and modes, every call, and 48 hours.
    auto str = [](const char *key, const QString &def = QString()) {
        return ConfigIni->ReadString(cSection, QString::fromLatin1(key), def);
    };
    auto flag = [](const char *key, bool def) { return ConfigIni->ReadBool(cSection, QString::fromLatin1(key), def); };
    ui->edtSrcCont->setText(str("SrcCont", QLatin1String(cRbnAllContinents)));
    ui->edtSrcCall->setText(str("SrcCall"));
    ui->rbIgnWkdHour->setChecked(flag("IgnHour", true));
    ui->edtLastHours->setText(QString::number(ConfigIni->ReadInteger(cSection, QStringLiteral("IgnHourValue"), 48)));
    ui->rbIgnWkdDate->setChecked(flag("IgnDate", false));
    ui->edtDate->setText(str("IgnDateValue"));
    ui->edtTime->setText(str("IgnTimeValue"));
    ui->rbAllDx->setChecked(flag("AllowAllCall", true));
    ui->rbOnlyCall->setChecked(flag("AllowOnlyCall", false));
    ui->edtDXOnlyCall->setText(str("AllowOnlyCallValue"));
    ui->rbOnlyCallReg->setChecked(flag("AllowOnlyCallReg", false));
    ui->edtDXOnlyExpres->setText(str("AllowOnlyCallRegValue"));
    ui->edtDXCont->setText(str("AllowCont", QLatin1String(cRbnAllContinents)));
    ui->edtDXBand->setText(str("AllowBands", QLatin1String(cRbnAllBands)));
    ui->edtDXMode->setText(str("AllowModes", QLatin1String(cRbnAllModes)));
    ui->edtDXCnty->setText(str("AllowCnty"));
    ui->edtDXCNotCnty->setText(str("NotCnty"));
    ui->chkOnlyLoTW->setChecked(flag("LoTWOnly", false));
    ui->chkOnlyeQSL->setChecked(flag("eQSLOnly", false));
    ui->chkNewDXConly->setChecked(flag("NewDXCOnly", false));
    // A settings file with neither choice set keeps exactly one checked.
    if (!ui->rbIgnWkdHour->isChecked() && !ui->rbIgnWkdDate->isChecked())
        ui->rbIgnWkdHour->setChecked(true);
    // The same rule for the three call choices, falling back to all calls.
    if (!ui->rbAllDx->isChecked() && !ui->rbOnlyCall->isChecked() && !ui->rbOnlyCallReg->isChecked())
        ui->rbAllDx->setChecked(true);
}

// Shows the message, then puts the focus on the field at fault. It does not stop the caller, which
// has to return by itself to keep the dialog open.
bool TfrmRbnFilter::Refuse(QLineEdit *edit, const QString &text)
{
    MessageDlg(QStringLiteral("Error..."), text, mtError, mbOK, this);
    edit->setFocus();
    return false;
}

void TfrmRbnFilter::btnOKClick()
{
    // An unreadable number blocks OK only while the hours choice is active. Otherwise "abc" or an
    // empty field is quietly replaced by 48, so a number is always there to be stored.
    bool hoursOk = false;
    ui->edtLastHours->text().toInt(&hoursOk);
    if (!hoursOk) {
        if (ui->rbIgnWkdHour->isChecked()) {
            Refuse(ui->edtLastHours, QStringLiteral("Please enter correct number of hours, please"));
            return;
        }
        ui->edtLastHours->setText(QStringLiteral("48"));
    }
    // Date and time belong to the same choice: with it active a bad value is refused, without it
    // the value is cleared and so saved as empty.
    if (!dmUtils->IsDateValid(ui->edtDate->text())) {
        if (ui->rbIgnWkdDate->isChecked()) {
            Refuse(ui->edtDate, QStringLiteral("Enter date in correct format, please"));
            return;
        }
        ui->edtDate->clear();
    }
    if (!dmUtils->IsTimeValid(ui->edtTime->text())) {
        if (ui->rbIgnWkdDate->isChecked()) {
            Refuse(ui->edtTime, QStringLiteral("Enter time in correct format, please"));
            return;
        }
        ui->edtTime->clear();
    }
    // A pattern that does not compile would refuse every spot.
    if (ui->rbOnlyCallReg->isChecked() && !QRegularExpression(ui->edtDXOnlyExpres->text()).isValid()) {
        Refuse(ui->edtDXOnlyExpres, QStringLiteral("Enter a valid regular expression, please"));
        return;
    }
    // A field that is empty or holds only blanks is taken as no restriction and gets the full
    // list. The call and country fields are left out, so they may be saved empty.
    auto fill = [](QLineEdit *edit, const char *value) {
        if (edit->text().trimmed().isEmpty())
            edit->setText(QLatin1String(value));
    };
    fill(ui->edtSrcCont, cRbnAllContinents);
    fill(ui->edtDXCont, cRbnAllContinents);
    fill(ui->edtDXBand, cRbnAllBands);
    fill(ui->edtDXMode, cRbnAllModes);

    // For comma lists and calls, where blanks carry no meaning.
    auto list = [this](const char *key, QLineEdit *edit) {
        ConfigIni->WriteString(cSection, QString::fromLatin1(key), WithoutSpaces(edit->text()));
    };
    auto flag = [](const char *key, bool value) { ConfigIni->WriteBool(cSection, QString::fromLatin1(key), value); };
    list("SrcCont", ui->edtSrcCont);
    list("SrcCall", ui->edtSrcCall);
    flag("IgnHour", ui->rbIgnWkdHour->isChecked());
    ConfigIni->WriteInteger(cSection, QStringLiteral("IgnHourValue"), ui->edtLastHours->text().toInt());
    flag("IgnDate", ui->rbIgnWkdDate->isChecked());
    ConfigIni->WriteString(cSection, QStringLiteral("IgnDateValue"), ui->edtDate->text());
    ConfigIni->WriteString(cSection, QStringLiteral("IgnTimeValue"), ui->edtTime->text());
    flag("AllowAllCall", ui->rbAllDx->isChecked());
    flag("AllowOnlyCall", ui->rbOnlyCall->isChecked());
    list("AllowOnlyCallValue", ui->edtDXOnlyCall);
    flag("AllowOnlyCallReg", ui->rbOnlyCallReg->isChecked());
    // Written as typed and not through list, since a blank inside a regular expression is part of
    // the pattern.
    ConfigIni->WriteString(cSection, QStringLiteral("AllowOnlyCallRegValue"), ui->edtDXOnlyExpres->text());
    list("AllowCont", ui->edtDXCont);
    list("AllowBands", ui->edtDXBand);
    list("AllowModes", ui->edtDXMode);
    list("AllowCnty", ui->edtDXCnty);
    list("NotCnty", ui->edtDXCNotCnty);
    flag("LoTWOnly", ui->chkOnlyLoTW->isChecked());
    flag("eQSLOnly", ui->chkOnlyeQSL->isChecked());
    flag("NewDXCOnly", ui->chkNewDXConly->isChecked());
    // Comes last, so that Execute reports success only when every key has been written.
    accept();
}

// Appends one picked country to a list field. A cancelled pick or an empty prefix leaves the field
// alone; picking DL with "OK" in the field gives "OK, DL", and the blank is dropped on saving.
void TfrmRbnFilter::AddCountry(QLineEdit *edit)
{
    if (!PickCountry) {
        ShowNotAvailable(QStringLiteral("Country list"), this);
        return;
    }
    QString prefix;
    if (!PickCountry(this, prefix) || prefix.isEmpty())
        return;
    edit->setText(edit->text().isEmpty() ? prefix : edit->text() + QStringLiteral(", ") + prefix);
}

void TfrmRbnFilter::btnDXCCntyClick()
{
    AddCountry(ui->edtDXCnty);
}

// Works on the field saved as NotCnty, while the handler above works on AllowCnty.
void TfrmRbnFilter::btnDXCNotCntyClick()
{
    AddCountry(ui->edtDXCNotCnty);
}
