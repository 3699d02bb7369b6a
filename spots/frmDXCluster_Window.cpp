// The cluster window's own controls: showing and closing with its settings,
// the command line and its history, the Shift+F-key commands, the fonts,
// the chat panel's size, the popup menu and the server choice.
#include "spots/frmDXCluster.h"

#include "ui_frmDXCluster.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "logging/frmNewQSO.h"
#include "platform/db/SQLQuery.h"
#include "platform/security/Protect.h"
#include "platform/ui/MessageDlg.h"
#include "spots/TelThread.h"
#include "spots/frmCallAlert.h"
#include "spots/frmDXClusterList.h"
#include "data/HelpPage.h"

#include <QCloseEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>

namespace {

const QString Section = QStringLiteral("DXCluster");
const QString HelpPage = QStringLiteral("h21.html#ah19");

// Falls back to def while no configuration is open, so callers need no null check of their own.
QString ReadText(const QString &section, const QString &key, const QString &def = QString())
{
    return ConfigIni ? ConfigIni->ReadString(section, key, def) : def;
}

} // namespace

// ---- Showing and closing ----

void TfrmDXCluster::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance after minimising. FormShow
    // must not run then, because it would put the stored node, tab and font back over what the
    // user has chosen since.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmDXCluster::closeEvent(QCloseEvent *event)
{
    // Settings are saved and connections dropped before the base class handles the close, while
    // the controls still hold their values.
    RunGuarded(this, [this] { FormClose(); });
    QWidget::closeEvent(event);
}

// Builds a font from the stored name, size and style letters: B, I, U and S in either case and any
// order, so "BU" gives bold and underlined. A size of 0 or less is ignored, since setPointSize
// accepts only positive values, and the default size stays.
QFont TfrmDXCluster::FontFromStyle(const QString &family, int size, const QString &style)
{
    QFont font(family);
    if (size > 0)
        font.setPointSize(size);
    const QString upper = style.toUpper();
    font.setBold(upper.contains(QLatin1Char('B')));
    font.setItalic(upper.contains(QLatin1Char('I')));
    font.setUnderline(upper.contains(QLatin1Char('U')));
    font.setStrikeOut(upper.contains(QLatin1Char('S')));
    return font;
}

// The inverse of FontFromStyle: a bold italic font gives "BI", a plain one an empty string. Both
// must keep the same letters or stored styles are lost on the next start.
QString TfrmDXCluster::StyleOfFont(const QFont &font)
{
    QString style;
    if (font.bold())
        style += QLatin1Char('B');
    if (font.italic())
        style += QLatin1Char('I');
    if (font.underline())
        style += QLatin1Char('U');
    if (font.strikeOut())
        style += QLatin1Char('S');
    return style;
}

// The font from the configuration, else Courier New at 10 points, whose fixed width keeps the
// columns of spot lines aligned.
QFont TfrmDXCluster::StoredFont() const
{
    const int size = ConfigIni ? ConfigIni->ReadInteger(Section, QStringLiteral("FontSize"), 10) : 10;
    return FontFromStyle(ReadText(Section, QStringLiteral("Font"), QStringLiteral("Courier New")), size,
                         ReadText(Section, QStringLiteral("FontStyle")));
}

// Brings the window to its stored state. Fonts and LoadSettings come first because they also work
// without a configuration; everything after the ConfigIni check needs one.
void TfrmDXCluster::FormShow()
{
    QFont font = StoredFont();
    for (TcolorMemo *memo : {WebMemo, TelnetMemo, ChatMemo})
        memo->SetFont(font);
    if (dmUtils) {
        dmUtils->ApplyFontSettings(this);
        dmUtils->RestoreWindowPlacement(this);
    }
    LoadSettings();
    if (!ConfigIni)
        return;
    // Page 0 is the web tab, as tmrSpotsTimer and tmrAutoConnectTimer also assume; without a
    // stored value page 1 opens.
    ui->pgDXCluster->setCurrentIndex(ConfigIni->ReadInteger(Section, QStringLiteral("Tab"), 1));
    // A password stored before it was protected is still read as it is.
    SetNode(ReadText(Section, QStringLiteral("Desc")), ReadText(Section, QStringLiteral("Addr")),
            ReadText(Section, QStringLiteral("Port")), ReadText(Section, QStringLiteral("User")),
            UnprotectText(ReadText(Section, QStringLiteral("Pass"))));
    mnuCallalert->setChecked(ConfigIni->ReadBool(Section, QStringLiteral("AlertEnabled"), false));
    mnuSkimAllowFreq->setChecked(ConfigIni->ReadBool(QStringLiteral("Skimmer"), QStringLiteral("AllowFreqEnable"), false));
    mnuSkimQSLCheck->setChecked(ConfigIni->ReadBool(QStringLiteral("Skimmer"), QStringLiteral("QSLEnable"), false));
    // Connecting is left to the timer, so showing the window does not wait for it.
    if (ConfigIni->ReadBool(Section, QStringLiteral("ConAfterRun"), false))
        tmrAutoConnect.start();
    SetChatHeight(ConfigIni->ReadInteger(Section, QStringLiteral("ChatSize"), 2));
    tabFkeysShow();
}

// Stores the window and the current node, then ends the connections. SaveToDisk comes before the
// disconnects, so the settings are already written if one of those raises an error.
void TfrmDXCluster::FormClose()
{
    if (ConfigIni) {
        if (dmUtils)
            dmUtils->StoreWindowPlacement(this);
        ConfigIni->WriteInteger(Section, QStringLiteral("Tab"), ui->pgDXCluster->currentIndex());
        ConfigIni->WriteString(Section, QStringLiteral("Desc"), NodeDescription);
        ConfigIni->WriteString(Section, QStringLiteral("Addr"), NodeAddress);
        ConfigIni->WriteString(Section, QStringLiteral("Port"), NodePort);
        ConfigIni->WriteString(Section, QStringLiteral("User"), NodeUser);
        // Only the protected form goes to the file; without a key the stored
        // value stays as it was rather than being written in the clear.
        try {
            ConfigIni->WriteString(Section, QStringLiteral("Pass"), ProtectText(NodePassword));
        } catch (const EProtectError &) {
        }
        ConfigIni->SaveToDisk();
        // The button toggles, so it may be clicked only while connected; otherwise closing the
        // window would open a connection.
        if (WebConnected)
            ui->btnWebConnect->click();
        if (TelnetConnected)
            btnTelConnectClick(false);
    }
    // Without this the refresh would go on calling ConnectWeb for a closed window.
    tmrSpots.stop();
}


// Connects the source whose tab is open. The stop makes it a single attempt, and both branches
// test the connected flag first because the handlers they call toggle. The focus then goes back to
// the call field.
void TfrmDXCluster::tmrAutoConnectTimer()
{
    tmrAutoConnect.stop();
    if (ui->pgDXCluster->currentIndex() == 0) {
        if (!WebConnected)
            ui->btnWebConnect->click();
    } else if (!TelnetConnected) {
        btnTelConnectClick(false);
    }
    FocusCall();
}

void TfrmDXCluster::FocusCall()
{
    if (TfrmNewQSO::FocusCallFieldLink)
        TfrmNewQSO::FocusCallFieldLink();
}

// Lets the user pick a server and takes it over as the current node. The choice is read from the
// current record of qDXClusters after the dialog closes. Fields are taken by position, so the
// column order of that query must stay: 1 to 4 go to SetNode in the order description, address,
// port and user, and 5 leads to the password.
void TfrmDXCluster::btnSelectClick()
{
    TfrmDXClusterList list(this);
    list.SetDescriptionToSelect(ui->edtTelAddress->text());
    if (list.exec() != QDialog::Accepted)
        return;
    TDataSet *q = dmData->qDXClusters;
    if (!q->Active() || q->IsEmpty())
        return;
    SetNode(q->Fields(1)->AsString(), q->Fields(2)->AsString(), q->Fields(3)->AsString(), q->Fields(4)->AsString(),
            dmSqlRef->DxClusterPasswordOf(q->Fields(5)->AsString()));
}

// ---- Command line and keys ----

bool TfrmDXCluster::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edtCommand && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        QChar c;
        // Qt reports keys, while edtCommandKeyPress works on control characters, so Ctrl+Z becomes
        // 26, Ctrl+S 19 and Enter 13. Any other key leaves c null and goes on to the normal
        // handling.
        if (key->modifiers() & Qt::ControlModifier) {
            if (key->key() == Qt::Key_Z)
                c = QChar(26);
            else if (key->key() == Qt::Key_S)
                c = QChar(19);
        } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            c = QChar(13);
        }
        // Returning true keeps the key from the edit field, which would otherwise run its own undo
        // on Ctrl+Z.
        if (!c.isNull()) {
            bool handled = false;
            RunGuarded(this, [&] { handled = edtCommandKeyPress(c); });
            return handled;
        }
    }
    if (event->type() == QEvent::KeyRelease) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Consumed keys stop there; the others pass by harmlessly.
        if (w && w->isWidgetType() && w->window() == this) {
            auto *key = static_cast<QKeyEvent *>(event);
            bool consumed = false;
            RunGuarded(this, [&] { consumed = FormKeyUp(key->key(), key->modifiers()); });
            return consumed;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Handles the three control characters the event filter passes on and returns true when the key is
// used up.
bool TfrmDXCluster::edtCommandKeyPress(QChar key)
{
    switch (key.unicode()) {
    case 26: {
        ui->edtCommand->clear();
        ui->edtCommand->setText(History[size_t(HistoryIndex)]);
        ui->edtCommand->setCursorPosition(int(ui->edtCommand->text().size()));
        // Each Ctrl+Z shows one entry and moves on to the next, returning to the start at an empty
        // entry or after index 4. With entries 0 to 2 filled, repeated presses show 0, 1, 2, 0.
        // The bound is tested first so that History is not read past index 4.
        if (HistoryIndex + 1 <= 4 && !History[size_t(HistoryIndex + 1)].isEmpty())
            ++HistoryIndex;
        else
            HistoryIndex = 0;
        return true;
    }
    case 19:
        // Ctrl+S keeps the typed text as the start command, under a key that PlatformKey derives,
        // and does not send it.
        if (ConfigIni)
            ConfigIni->WriteString(Section, TdmUtils::PlatformKey(QStringLiteral("StartCmd")), ui->edtCommand->text());
        ui->edtCommand->clear();
        return true;
    case 13:
        edtCommandReturn();
        return true;
    default:
        return false;
    }
}

// Finds the field by its object name, edtF1 to edtF10. Callers use the result without a null
// check, so these names must stay in the form.
QLineEdit *TfrmDXCluster::FKeyEdit(int n) const
{
    return findChild<QLineEdit *>(QStringLiteral("edtF") + QString::number(n));
}

bool TfrmDXCluster::FormKeyUp(int key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Escape) {
        FocusCall();
        return true;
    }
    // Only Shift alone counts, with the keypad flag ignored. Qt numbers the F keys consecutively,
    // so Shift+F3 gives 2 + 1 = 3 and sends the text of edtF3. An empty field sends nothing, but
    // the key is still consumed.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10 && (shift & ~Qt::KeypadModifier) == Qt::ShiftModifier
        && TelnetConnected) {
        const QString text = FKeyEdit(key - Qt::Key_F1 + 1)->text();
        if (!text.isEmpty())
            SendCommand(text);
        return true;
    }
    return false;
}

void TfrmDXCluster::tabFkeysShow()
{
    for (int n = 1; n <= 10; ++n)
        FKeyEdit(n)->setText(ReadText(Section, QStringLiteral("F%1key").arg(n)));
}

// Stores all ten fields, whichever one was left, under the keys tabFkeysShow reads: F1key to
// F10key.
void TfrmDXCluster::edtFExit()
{
    if (!ConfigIni)
        return;
    for (int n = 1; n <= 10; ++n)
        ConfigIni->WriteString(Section, QStringLiteral("F%1key").arg(n), FKeyEdit(n)->text());
}

// ---- Menu, font, chat size ----

void TfrmDXCluster::btnPreferencesClick()
{
    // The check marks are read again on every opening, so they match the configuration even if it
    // was changed after the window was shown.
    if (ConfigIni) {
        mnuCallalert->setChecked(ConfigIni->ReadBool(Section, QStringLiteral("AlertEnabled"), false));
        mnuSkimAllowFreq->setChecked(
            ConfigIni->ReadBool(QStringLiteral("Skimmer"), QStringLiteral("AllowFreqEnable"), false));
        mnuSkimQSLCheck->setChecked(ConfigIni->ReadBool(QStringLiteral("Skimmer"), QStringLiteral("QSLEnable"), false));
    }
    popPreferences->popup(ui->btnPreferences->mapToGlobal(QPoint(10, 10)));
}

void TfrmDXCluster::acCallAlertExecute()
{
    TfrmCallAlert::Run(this);
}

void TfrmDXCluster::acProgPrefExecute()
{
    if (ConfigIni)
        ConfigIni->WriteInteger(QStringLiteral("Pref"), QStringLiteral("ActPageIdx"), 10);
    if (RunPreferencesAction)
        RunPreferencesAction();
    else
        ShowNotAvailable(QStringLiteral("Preferences"), this);
}

// Starts from the stored font and changes nothing on Cancel. An accepted font is stored and set in
// all three memos. RunFontDialog, when set, takes the place of the dialog and hands its choice
// back in font.
void TfrmDXCluster::acFontExecute()
{
    QFont font = StoredFont();
    if (RunFontDialog) {
        if (!RunFontDialog(font))
            return;
    } else {
        dlgDXfnt->setCurrentFont(font);
        if (dlgDXfnt->exec() != QDialog::Accepted)
            return;
        font = dlgDXfnt->selectedFont();
    }
    if (ConfigIni) {
        ConfigIni->WriteString(Section, QStringLiteral("Font"), font.family());
        // pointSize gives -1 for a font sized in pixels; FontFromStyle skips such a value when
        // reading it back.
        ConfigIni->WriteInteger(Section, QStringLiteral("FontSize"), font.pointSize());
        ConfigIni->WriteString(Section, QStringLiteral("FontStyle"), StyleOfFont(font));
    }
    for (TcolorMemo *memo : {WebMemo, TelnetMemo, ChatMemo})
        memo->SetFont(font);
}

void TfrmDXCluster::SetChatHeight(int height)
{
    ui->pnlChat->setFixedHeight(qMax(0, height));
}

void TfrmDXCluster::acChatSizeExecute()
{
    // Leaves at least 20 pixels of the telnet panel outside the chat: a panel 300 high allows up
    // to 280. The maximum is set before the value, because the slider would cut the value to its
    // old range. The slider stands in for the command line until trChatSizeClick.
    ui->trChatSize->setMaximum(qMax(ui->trChatSize->minimum(), ui->pnlTelnet->height() - 20));
    ui->trChatSize->setValue(ui->pnlChat->height());
    ui->trChatSize->setVisible(true);
    ui->edtCommand->setVisible(false);
    ui->Label1->setText(QStringLiteral("ChatSize"));
}

// Resizes the chat while the slider moves; the height is stored only in trChatSizeClick.
void TfrmDXCluster::trChatSizeChange()
{
    SetChatHeight(ui->trChatSize->value());
}

void TfrmDXCluster::trChatSizeClick()
{
    ui->trChatSize->setVisible(false);
    ui->edtCommand->setVisible(true);
    ui->Label1->setText(QStringLiteral("Command:"));
    if (ConfigIni)
        ConfigIni->WriteInteger(Section, QStringLiteral("ChatSize"), ui->trChatSize->value());
    SetChatHeight(ui->trChatSize->value());
}

void TfrmDXCluster::btnHelpClick()
{
    if (dmUtils && dmData)
        OpenHelpPage(HelpPage);
}

void TfrmDXCluster::Button2Click()
{
    {
        // The lock ends with this block, before Wake, so the woken thread need not wait for it.
        // Without a telnet thread the sample line just stays in the queue.
        std::lock_guard lock(QueueLock);
        SpotQueue.append(QStringLiteral(
            "DX de OK1RR-#:    7005.0  DL1ABC       CW 21 dB 25 WPM CQ                      1221Z"));
    }
    if (TelThread)
        TelThread->Wake();
}
