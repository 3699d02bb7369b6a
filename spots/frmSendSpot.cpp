/*
 * Lets the user complete a spot text before it is accepted, with a second small dialog for the
 * user's own message. The caller sets the text, the mode and report, the locators and the macro
 * values first; showing the dialog then runs FormShow and FormActivate. Three buttons add their
 * parts through AppendPart. The user message is stored as a template with its macros and expanded
 * each time it is needed. Without a cluster connection the dialog cancels itself.
 */
#include "spots/frmSendSpot.h"

#include "ui_frmSendSpot.h"
#include "ui_frmUserString.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "platform/ui/MessageDlg.h"
#include "spots/frmDXCluster.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace {

const QString Section = QStringLiteral("DXCluster");
const QString UsrMsgKey = QStringLiteral("UsrMsg");

QString StoredTemplate()
{
    // Returns the template with its macros unexpanded, or an empty string when there are no
    // settings.
    return ConfigIni ? ConfigIni->ReadString(Section, UsrMsgKey, QString()) : QString();
}

} // namespace

TfrmUserString::TfrmUserString(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmUserString>())
{
    ui->setupUi(this);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmUserString::~TfrmUserString() = default;

TfrmSendSpot::TfrmSendSpot(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmSendSpot>())
{
    ui->setupUi(this);
    auto guard = [this](void (TfrmSendSpot::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnModRst, &QPushButton::clicked, this, guard(&TfrmSendSpot::btnModRstClick));
    connect(ui->btnLoc, &QPushButton::clicked, this, guard(&TfrmSendSpot::btnLocClick));
    connect(ui->btnUsr, &QPushButton::clicked, this, guard(&TfrmSendSpot::btnUsrClick));
    // The spot field is watched for focus and Enter. The button is watched because clicked comes
    // from the left mouse button only, while the right one opens the template editor.
    ui->edtSpot->installEventFilter(this);
    ui->btnUsr->installEventFilter(this);
}

TfrmSendSpot::~TfrmSendSpot() = default;

void TfrmSendSpot::SetSpotText(const QString &text)
{
    ui->edtSpot->setText(text);
}

void TfrmSendSpot::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Subtracting the dialog's own centre gives its top left corner. On a free area of 1920 by
    // 1080 a dialog of 400 by 200 goes to 959 - 199 = 760 and 539 - 99 = 440.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RunGuarded(this, [this] { FormShow(); });
    RunGuarded(this, [this] { FormActivate(); });
}

bool TfrmSendSpot::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edtSpot) {
        if (event->type() == QEvent::FocusIn)
            RunGuarded(this, [this] { edtSpotEnter(); });
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                RunGuarded(this, [this] { edtSpotKeyPress(QChar(13)); });
                // Never the dialog's default button: an empty text stays.
                return true;
            }
        }
    }
    if (watched == ui->btnUsr && event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        RunGuarded(this, [this, button] { btnUsrMouseDown(button); });
        // A right press ends here; a left press must pass on, or the button would never produce
        // its click.
        if (button == Qt::RightButton)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString TfrmSendSpot::ExpandedUserMessage() const
{
    const QString text = StoredTemplate();
    if (!dmUtils)
        return text;
    // The values are passed by position, so the order in which the caller fills MacroValues
    // decides which macro gets which value.
    const auto &v = MacroValues;
    return dmUtils->ExpandCWMacro(QString(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], text);
}

void TfrmSendSpot::FormShow()
{
    if (!frmDXCluster || !frmDXCluster->TelnetConnected) {
        ShowMessage(QStringLiteral("You must connect to telnet DXCluster first!"), this);
        // Pressed once the dialog's own event loop runs: a dialog hidden
        // while it is being shown would leave that loop waiting for ever.
        QMetaObject::invokeMethod(ui->btnCancel, &QPushButton::click, Qt::QueuedConnection);
        return;
    }
    // Each tool tip shows the part its button would append.
    ui->btnUsr->setToolTip(ExpandedUserMessage());
    ui->btnLoc->setToolTip(LocatorText);
    ui->btnModRst->setToolTip(ModeRstText);
}

void TfrmSendSpot::FormActivate()
{
    ui->edtSpot->setFocus();
}

void TfrmSendSpot::edtSpotEnter()
{
    ui->edtSpot->setCursorPosition(int(ui->edtSpot->text().size()));
}

bool TfrmSendSpot::edtSpotKeyPress(QChar key)
{
    if (key.unicode() != 13)
        return false;
    if (!ui->edtSpot->text().isEmpty())
        ui->btnOK->click();
    // Enter on an empty text also counts as handled, so the dialog simply stays open.
    return true;
}

void TfrmSendSpot::AppendPart(const QString &part)
{
    // The test is a plain, case-sensitive substring search that keeps a second press from adding
    // the part twice. With " CW 599" as the part, "DX 14025" becomes "DX 14025  CW 599", with two
    // blanks because the part brings its own; pressing again finds it and changes nothing.
    const QString text = ui->edtSpot->text();
    // An empty part is never taken as present.
    if (!part.isEmpty() && text.contains(part))
        return;
    ui->edtSpot->setText(text + QLatin1Char(' ') + part);
}

void TfrmSendSpot::btnModRstClick()
{
    AppendPart(ModeRstText);
}

void TfrmSendSpot::btnLocClick()
{
    AppendPart(LocatorText);
}

void TfrmSendSpot::btnUsrClick()
{
    AppendPart(ExpandedUserMessage());
}

void TfrmSendSpot::btnUsrMouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    TfrmUserString input(this);
    // The stored template is edited, not the expanded message, so the macros survive for the next
    // spot.
    input.Form()->edtValue->setText(StoredTemplate());
    if (input.exec() != QDialog::Accepted)
        return;
    const QString text = input.Form()->edtValue->text();
    ui->btnUsr->setToolTip(text);
    if (ConfigIni)
        ConfigIni->WriteString(Section, UsrMsgKey, text);
    // Only a warning, given after the text is stored: 25 characters pass silently, 26 bring the
    // message. The template is counted, not its expansion.
    if (text.size() > 25)
        ShowMessage(QStringLiteral("Your string might be too long!") + QStringLiteral("\r\n") + QStringLiteral("Length: ")
                        + QString::number(text.size()) + QStringLiteral("chrs"),
                    this);
}
