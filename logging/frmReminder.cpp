/*
 * Runs a reminder window from one timer that serves two exclusive modes: a countdown in minutes,
 * or a 10 s poll that compares the UTC clock with a typed hh:mm. btCloseClick turns the controls
 * into a timer state, stores them and hides the window; the Close button, the title bar, Esc and
 * the start-up load all end there. When the reminder is due, ReminderCheck stops the timer and
 * brings the window up, so nothing more fires until the window is closed again.
 */
#include "logging/frmReminder.h"

#include "ui_frmReminder.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/frmNewQSO.h"
#include "platform/ui/MessageDlg.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTimer>

#include <cstdio>

namespace {

const QString cSection = QStringLiteral("Reminder");

bool Debug()
{
    return dmData && dmData->DebugLevel > 0;
}

// Selects the whole field when it gets the focus and runs onExit on leaving.
class TMinutesFieldFilter : public QObject
{
public:
    // The edit is the parent and so deletes the filter. Whatever onExit captures must live as long
    // as the edit does.
    TMinutesFieldFilter(QLineEdit *edit, std::function<void()> onExit) : QObject(edit), OnExit(std::move(onExit))
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast holds because the constructor installs the filter on a QLineEdit and nowhere
        // else.
        auto *edit = static_cast<QLineEdit *>(watched);
        // The selection waits for the next pass of the event loop: a mouse click that gives the
        // focus is handled after FocusIn and would clear it again. With edit as context, the call
        // is dropped if the edit is gone by then.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        else if (event->type() == QEvent::FocusOut)
            OnExit();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> OnExit;
};

} // namespace

TfrmReminder::TfrmReminder(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmReminder>())
{
    ui->setupUi(this);
    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("tmrRemi"));
    // 30 minutes is just a start value; the timer is not running yet, and btCloseClick sets an
    // interval before it starts it.
    FTimer->setInterval(1800000);
    // Typing is limited to three digits, so the largest countdown, 999 minutes or 59940000 ms,
    // fits an int. An empty field is also accepted here and is dealt with in btCloseClick.
    ui->RemindTimeSet->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), ui->RemindTimeSet));
    new TMinutesFieldFilter(ui->RemindTimeSet, [this] { RunGuarded(this, [this] { RemindTimeSetExit(); }); });
    connect(FTimer, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { ReminderCheck(); }); });
    connect(ui->btClose, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btCloseClick(); }); });
    // The two boxes exclude each other, yet both may be off. Unchecking the other box emits
    // toggled(false), which its handler ignores, so the pair cannot call each other in a loop.
    connect(ui->chRemi, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            ui->chUTRemi->setChecked(false);
    });
    connect(ui->chUTRemi, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            ui->chRemi->setChecked(false);
    });
    // textEdited reports the user's typing but not setText, so a time loaded from the settings is
    // shown as stored.
    connect(ui->RemindUThour, &QLineEdit::textEdited, this,
            [this] { RunGuarded(this, [this] { RemindUThourChange(); }); });
}

TfrmReminder::~TfrmReminder()
{
    // The global is cleared only if it still points here, so deleting one window cannot drop the
    // pointer to another.
    if (frmReminder == this)
        frmReminder = nullptr;
}

QCheckBox *TfrmReminder::chRemi() const { return ui->chRemi; }
QCheckBox *TfrmReminder::chUTRemi() const { return ui->chUTRemi; }
QLineEdit *TfrmReminder::RemindTimeSet() const { return ui->RemindTimeSet; }
QLineEdit *TfrmReminder::RemindUThour() const { return ui->RemindUThour; }
QLineEdit *TfrmReminder::RemiMemo() const { return ui->RemiMemo; }
QPushButton *TfrmReminder::btClose() const { return ui->btClose; }
QTimer *TfrmReminder::tmrRemi() const { return FTimer; }

void TfrmReminder::LoadSettings()
{
    ui->chRemi->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("chRemi"), false));
    // Set after chRemi on purpose of order: if both keys are stored as true, checking this box
    // unchecks chRemi and the UTC mode wins.
    ui->chUTRemi->setChecked(ConfigIni->ReadBool(cSection, QStringLiteral("chUTRemi"), false));
    ui->RemindTimeSet->setText(ConfigIni->ReadString(cSection, QStringLiteral("RemindTimeSet"), QStringLiteral("000")));
    ui->RemindUThour->setText(ConfigIni->ReadString(cSection, QStringLiteral("RemindUThour"), QStringLiteral("00:00")));
    ui->RemiMemo->setText(ConfigIni->ReadString(cSection, QStringLiteral("RemiMemo"), QString()));
    // Arms the timer from the loaded values, writes them back and leaves the window hidden.
    btCloseClick();
}

void TfrmReminder::btCloseClick()
{
    if (ui->chRemi->isChecked()) {
        bool ok = false;
        // "015" gives 15 and an interval of 900000 ms. Empty text fails the conversion, so the
        // field becomes "001" and the interval 60000 ms.
        const int minutes = ui->RemindTimeSet->text().trimmed().toInt(&ok);
        int interval = minutes * 60000;
        if (!ok || minutes < 0) {
            ui->RemindTimeSet->setText(QStringLiteral("001"));
            interval = 60000;
        }
        // A 0 ms timer would fire on every pass of the event loop: "000"
        // means no reminder.
        FTimer->stop();
        if (interval > 0) {
            FTimer->setInterval(interval);
            FTimer->start();
        }
        if (Debug())
            std::printf("Remind timer set to :%d ms\n", interval);
    } else if (ui->chUTRemi->isChecked()) {
        // The minute to match lasts 60 s, so a check every 10 s meets it several times and a late
        // tick does not miss it.
        FTimer->setInterval(10000);
        FTimer->start();
        if (Debug())
            std::printf("UT Remind check timer set to :%d ms\n", 10000);
    } else
        FTimer->stop();
    ConfigIni->WriteBool(cSection, QStringLiteral("chRemi"), ui->chRemi->isChecked());
    ConfigIni->WriteBool(cSection, QStringLiteral("chUTRemi"), ui->chUTRemi->isChecked());
    ConfigIni->WriteString(cSection, QStringLiteral("RemindTimeSet"), ui->RemindTimeSet->text());
    ConfigIni->WriteString(cSection, QStringLiteral("RemindUThour"), ui->RemindUThour->text());
    ConfigIni->WriteString(cSection, QStringLiteral("RemiMemo"), ui->RemiMemo->text());
    hide();
}

void TfrmReminder::OpenReminder()
{
    // Keeps the reminder from firing while the user edits it; btCloseClick starts the timer again.
    FTimer->stop();
    ShowInFront();
}

void TfrmReminder::ShowInFront()
{
    // show() and raise() leave a minimized window minimized, so it is restored first.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    ui->RemiMemo->setFocus();
}

void TfrmReminder::ReminderCheck()
{
    if (ui->chRemi->isChecked()) {
        // The interval survives stop() and still holds the minutes that were armed: 900000 / 60000
        // = 15 is shown as "015". This also overwrites text typed since then.
        const int minutes = FTimer->interval() / 60000;
        ui->RemindTimeSet->setText(QStringLiteral("%1").arg(minutes, 3, 10, QLatin1Char('0')));
        // QTimer repeats by default; stopping it makes the countdown fire once per closing of the
        // window.
        FTimer->stop();
        if (Debug())
            std::printf("Reminder TimerValue:%d\n", FTimer->interval());
        ShowInFront();
    }
    if (ui->chUTRemi->isChecked()) {
        // The comparison is on text: hh:mm gives a 24-hour time with leading zeros, so the field
        // has to read "09:05", not "9:05".
        const QString now = dmUtils->GetUtcDateTime().toString(QStringLiteral("hh:mm"));
        if (Debug())
            std::printf("%s %s\n", qPrintable(now), qPrintable(ui->RemindUThour->text()));
        if (now == ui->RemindUThour->text()) {
            FTimer->stop();
            ShowInFront();
        }
    }
}

void TfrmReminder::RemindTimeSetExit()
{
    if (ui->chRemi->isChecked() && ui->RemindTimeSet->text() == QLatin1String("000"))
        ui->RemindTimeSet->setText(QStringLiteral("001"));
}

// Works by position: 0 and 1 are the hour digits, 3 the first minute digit. Text shorter than five
// characters comes back unchanged, which keeps the indexes in range. "29:75" becomes "20:75" and
// then "20:05".
QString TfrmReminder::CorrectUtcTime(const QString &text)
{
    QString t = text;
    if (t.size() < 5)
        return t;
    // Reads t by reference and so sees earlier corrections. A character that is no digit gives -1,
    // which passes every test below.
    auto digit = [&t](int i) { return t.at(i).isDigit() ? t.at(i).unicode() - '0' : -1; };
    // Must come before the test of the second digit: "35:10" becomes "05:10", and its 5 is then
    // valid and stays.
    if (digit(0) > 2)
        t[0] = QLatin1Char('0');
    if (digit(0) == 2 && digit(1) > 3)
        t[1] = QLatin1Char('0');
    if (digit(3) > 5)
        t[3] = QLatin1Char('0');
    return t;
}

void TfrmReminder::RemindUThourChange()
{
    QLineEdit *edit = ui->RemindUThour;
    const QString shown = edit->displayText();
    const QString corrected = CorrectUtcTime(shown);
    if (corrected == shown)
        return;
    // setText moves the cursor to the end. A correction keeps the length, so the old position is
    // still valid and typing goes on where it was.
    const int cursor = edit->cursorPosition();
    const QSignalBlocker hold(edit);
    edit->setText(corrected);
    edit->setCursorPosition(cursor);
}

void TfrmReminder::closeEvent(QCloseEvent *event)
{
    RunGuarded(this, [this] { btCloseClick(); });
    event->accept();
}

// Esc: as Close, then back to the QSO window's call field.
void TfrmReminder::reject()
{
    // Does not call QDialog::reject(), since btCloseClick already hides the window. The link to
    // the QSO window is optional and is tested before the call.
    RunGuarded(this, [this] {
        btCloseClick();
        if (TfrmNewQSO::FocusCallFieldLink)
            TfrmNewQSO::FocusCallFieldLink();
    });
}
