// The program, station, QSO window, visible columns, bands and fonts pages
// of the preferences dialog: their keys and their handlers.
#include "preferences/frmPreferences.h"

#include "ui_frmPreferences.h"

#include "core/Fixed4.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "logging/UpperCaseValidator.h"
#include "logging/frmNewQSO.h"
#include "platform/security/Protect.h"
#include "platform/ui/MessageDlg.h"
#include "preferences/PreferencesKeys.h"
#include "preferences/PreferencesWidgets.h"
#include "core/ToolkitColor.h"
#include "preferences/frmConfigStorage.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStandardPaths>

#include <cmath>

namespace {

const QString cProgram = QStringLiteral("Program");
const QString cStation = QStringLiteral("Station");
const QString cNewQSO = QStringLiteral("NewQSO");
const QString cFonts = QStringLiteral("Fonts");
// Dynamic property in which a colour button keeps its number. It is the value that gets saved;
// border, icon and tooltip only display it.
const char *const cColorProperty = "toolkitColor";

// Shortest fixed-point form with at most four decimals: "0", "1.5", "0.1".
QString FloatText(double value)
{
    // The loop below relies on a decimal point in this text: 10.0000 loses its zeros and stops at
    // the point, while a bare 10 would shrink to 1.
    QString text = TFixed4::FromDouble(value).ToString();
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative value can be stripped down to -0, which is shown as 0.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// The edit's value rounded to four decimals (checked by ValidateNumbers).
double EditFloat(const QLineEdit *edit)
{
    // For example 0.12346 becomes 1234.6, rounds to 1235 and returns 0.1235. Text that is not a
    // number would give 0 without notice, so the check has to come first.
    return std::round(edit->text().trimmed().toDouble() * 10000.0) / 10000.0;
}

// Empty or wrong text gives 0 here, so ValidateNumbers must have passed before this is used for
// saving.
int EditInteger(const QLineEdit *edit)
{
    return edit->text().trimmed().toInt();
}

// The one place that changes a button's colour, so that the stored number and the three visible
// signs of it stay in step.
void SetButtonColor(QPushButton *button, qint64 color)
{
    button->setProperty(cColorProperty, color);
    const QColor shown = ColorToQColor(color);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 3px solid %1; }").arg(shown.name()));
    button->setIcon(ColorSwatch(color));
    button->setToolTip(ColorDisplayName(color));
}

// Gives 0 for a button whose colour was never set, because a missing property converts to 0.
qint64 ButtonColor(const QPushButton *button)
{
    return button->property(cColorProperty).toLongLong();
}

// An editable combo takes any text, even one that is not in its list. Otherwise only an exact,
// case-sensitive match is selected; findText returns -1 for an unknown text and the combo then
// shows no selection.
void SelectComboText(QComboBox *combo, const QString &text)
{
    if (combo->isEditable()) {
        combo->setEditText(text);
        return;
    }
    combo->setCurrentIndex(combo->findText(text));
}

} // namespace

void TfrmPreferences::ConnectGeneralHandlers()
{
    // Takes a std::function instead of a member pointer, so that the colour buttons below can pass
    // a lambda that knows its button.
    auto click = [this](QAbstractButton *button, std::function<void()> handler) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { RunGuarded(this, handler); });
    };
    click(ui->btnCfgStorage, [this] { btnCfgStorageClick(); });
    // clicked comes only from the operator, not from setChecked, which is why FormShow calls this
    // handler once itself.
    click(ui->chkSysUTC, [this] { chkSysUTCClick(); });
    click(ui->btnChangeDefFreq, [this] { btnChangeDefFreqClick(); });
    click(ui->btnChangeDefMode, [this] { btnChangeDefModeClick(); });
    click(ui->btnFrequencies, [this] { btnFrequenciesClick(); });
    click(ui->btnSelbFont, [this] { btnSelbFontClick(); });
    click(ui->btnSeleFont, [this] { btnSeleFontClick(); });
    click(ui->btnSelsFont, [this] { btnSelsFontClick(); });
    click(ui->btnSelqFont, [this] { btnSelqFontClick(); });
    // The four buttons share one colour dialog, so it is first set to the colour of the button
    // pressed. Cancel leaves the button as it was; the store changes only in SaveProgram.
    for (QPushButton *button : {ui->btnSPColor, ui->btnLPColor, ui->btnBPColor, ui->btnSelectQSOColor})
        click(button, [this, button] {
            dlgColor->setCurrentColor(ColorToQColor(ButtonColor(button)));
            if (dlgColor->exec() == QDialog::Accepted)
                SetButtonColor(button, QColorToColor(dlgColor->currentColor()));
        });
    for (QLineEdit *edit : {ui->edtLoc, ui->edtMailingAddress, ui->edtZipCity, ui->edtEmail, ui->edtClub})
        connect(edit, &QLineEdit::textChanged, this, [this] { RunGuarded(this, [this] { edtLocChange(); }); });

    // One validator serves all four edits; an edit does not own its validator, so the dialog is
    // the parent. It keeps out signs and decimal points but lets empty text and very large numbers
    // through, which ValidateNumbers stops later.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (QLineEdit *edit : {ui->edtGCPolarDivisor, ui->edtGCLineWidth, ui->edtGCBeamWidth, ui->edtGCBeamLength})
        edit->setValidator(digits);
    ui->edtCall->setValidator(new TUpperCaseValidator(this));
    // QLineEdit has no signal for losing the focus on every path, so these edits are watched
    // through eventFilter. An edit handled there by name must also be listed here, or its branch
    // is never reached.
    for (QWidget *w : {static_cast<QWidget *>(ui->edtWebBrowser), static_cast<QWidget *>(ui->edtGCStep),
                       static_cast<QWidget *>(ui->edtGCPolarDivisor), static_cast<QWidget *>(ui->edtGCBeamWidth),
                       static_cast<QWidget *>(ui->edtGCBeamLength), static_cast<QWidget *>(ui->edtGCLineWidth),
                       static_cast<QWidget *>(ui->edtLoc), static_cast<QWidget *>(ui->edtOperator),
                       static_cast<QWidget *>(ui->edtRecetQSOs)})
        w->installEventFilter(this);
}

// Runs the leave, click and key handlers of the watched edits. Apart from the rejected keys,
// events go on to the edit after the handler, so normal focus and mouse behaviour is kept.
bool TfrmPreferences::eventFilter(QObject *watched, QEvent *event)
{
    bool consumed = false;
    RunGuarded(this, [&] {
        if (event->type() == QEvent::FocusOut) {
            // Handlers registered through OnExit run first, and there is no break, so a widget
            // registered twice runs both. A handler must not register another one, as that could
            // move the vector under this loop.
            for (const auto &[widget, handler] : ExitHandlers)
                if (widget == watched)
                    handler();
            if (watched == ui->edtWebBrowser)
                edtWebBrowserExit();
            else if (watched == ui->edtGCStep)
                edtGCStepExit();
            else if (watched == ui->edtGCPolarDivisor || watched == ui->edtGCBeamWidth
                     || watched == ui->edtGCBeamLength)
                edtGCPolarDivisorExit();
            else if (watched == ui->edtGCLineWidth)
                edtGCLineWidthExit();
            else if (watched == ui->edtLoc)
                edtLocExit();
            else if (watched == ui->edtOperator)
                edtOperatorExit();
        } else if (event->type() == QEvent::MouseButtonPress && watched == ui->edtWebBrowser) {
            // A click into the field opens the file dialog at once. The press itself is not
            // consumed.
            edtWebBrowserClick();
        } else if (event->type() == QEvent::KeyPress && watched == ui->edtRecetQSOs) {
            // Only digits; Backspace is turned away as well.
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            // Keys without text, such as the arrows, pass, and so does a single character from 0
            // to 9. Other keys that produce text are consumed before the edit sees them. This
            // limits the keyboard only, not text set by code.
            if (key->key() == Qt::Key_Backspace || (!text.isEmpty() && !(text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))))
                consumed = true;
        }
    });
    // True stops the event here. If the guarded part ends early, consumed keeps the value it had,
    // false unless a key was already rejected.
    return consumed || QDialog::eventFilter(watched, event);
}

// ---- reading and writing ----

namespace {

struct TTextKey
{
    QLineEdit *Edit;
    const char *Key;
};

// One table for both directions, so a field is always saved under the key it is loaded from.
// Changing a key here makes the value stored under the old name invisible.
std::vector<TTextKey> StationKeys(Ui::TfrmPreferences *ui)
{
    return {{ui->edtCall, "Call"},
            {ui->edtName, "Name"},
            {ui->edtQTH, "QTH"},
            {ui->edtLoc, "LOC"},
            {ui->edtMailingAddress, "MailingAddress"},
            {ui->edtZipCity, "ZipCity"},
            {ui->edtEmail, "Email"},
            {ui->edtClub, "Club"}};
}

} // namespace

void TfrmPreferences::LoadStation()
{
    // A missing key empties the field. setText fires textChanged, so a stored locator already
    // passes through edtLocChange while it loads.
    for (const TTextKey &k : StationKeys(ui.get()))
        k.Edit->setText(ConfigIni->ReadString(cStation, QLatin1String(k.Key), QString()));
}

void TfrmPreferences::SaveStation()
{
    // The texts are written as they stand in the fields; trimming and locator checks happen
    // earlier, when a field is left.
    for (const TTextKey &k : StationKeys(ui.get()))
        ConfigIni->WriteString(cStation, QLatin1String(k.Key), k.Edit->text());
}

namespace {

// The last value of each entry is the default for a key not yet stored. These boxes are handled
// before RecQSOsNum and those of NewQSOBoolsAfterDays after it, in loading and saving alike.
std::vector<TBoolKey> NewQSOBools(Ui::TfrmPreferences *ui)
{
    return {
        {ui->chkUseSpaceBar, "UseSpaceBar", false},
        {ui->chkRefreshAfterSave, "RefreshAfterSave", true},
        {ui->chkSkipModeFreq, "SkipModeFreq", true},
        {ui->chkAutoSearch, "AutoSearch", false},
        {ui->chkShowRecentQSOs, "ShowRecentQSOs", false},
        {ui->chkShowB4call, "ShowB4call", false},
    };
}

// Second half of the [NewQSO] boxes. A box belongs in just one of the two tables, otherwise it is
// read and written twice.
std::vector<TBoolKey> NewQSOBoolsAfterDays(Ui::TfrmPreferences *ui)
{
    return {
        {ui->chkIgnoreQRZQSL, "IgnoreQRZ", false},
        {ui->chkMvToRem, "MvToRem", true},
        {ui->chkAutoQSLS, "AutoQSLS", true},
        {ui->chkAutoDQSLS, "AutoDQSLS", false},
        {ui->chkAutoQQSLS, "AutoQQSLS", false},
        {ui->chkAllVariants, "AllVariants", false},
        {ui->chkClearRIT, "ClearRIT", false},
        {ui->chkUseCallBookData, "UseCallBookData", false},
        {ui->chkCapFirstQTHLetter, "CapFirstQTHLetter", true},
        {ui->chkUseCallbookZonesEtc, "UseCallbookZonesEtc", true},
        {ui->chkFillAwardField, "FillAwardField", true},
        {ui->chkSatelliteMode, "SatelliteMode", false},
        {ui->chkUpdateAMSATstatus, "UpdateAMSATstatus", false},
    };
}

} // namespace

void TfrmPreferences::LoadNewQSO()
{
    ui->edtRST_S->setText(ConfigIni->ReadString(cNewQSO, QStringLiteral("RST_S"), QStringLiteral("599")));
    ui->edtRST_R->setText(ConfigIni->ReadString(cNewQSO, QStringLiteral("RST_R"), QStringLiteral("599")));
    ui->edtPWR->setText(ConfigIni->ReadString(cNewQSO, QStringLiteral("PWR"), QStringLiteral("100")));
    // The three combos must have their lists by now: FormCreate fills frequencies and QSL values,
    // FormShow the modes. A combo that is not editable would otherwise find no match and show
    // nothing.
    SelectComboText(ui->cmbFreq, ConfigIni->ReadString(cNewQSO, QStringLiteral("FREQ"), QStringLiteral("7.025")));
    SelectComboText(ui->cmbMode, ConfigIni->ReadString(cNewQSO, QStringLiteral("Mode"), QStringLiteral("CW")));
    SelectComboText(ui->cmbQSL_S, ConfigIni->ReadString(cNewQSO, QStringLiteral("QSL_S"), QString()));
    ui->edtComments->setText(ConfigIni->ReadString(cNewQSO, QStringLiteral("RemQSO"), QString()));
    ui->edtOperator->setText(ConfigIni->ReadString(cNewQSO, QStringLiteral("Op"), QString()));
    ui->edtUsrBtn->setText(ConfigIni->ReadString(cNewQSO, QStringLiteral("UsrBtn"), TdmUtils::DefaultUserButton()));
    LoadBools(cNewQSO, NewQSOBools(ui.get()));
    // Kept as text from store to field and back; the digit filter in eventFilter is the only
    // restriction on it here.
    ui->edtRecetQSOs->setText(ConfigIni->ReadString(cNewQSO, QStringLiteral("RecQSOsNum"), QStringLiteral("5")));
    LoadBools(cNewQSO, NewQSOBoolsAfterDays(ui.get()));
}

void TfrmPreferences::SaveNewQSO()
{
    // After the first OK these keys exist, even with an empty value, so the defaults in LoadNewQSO
    // matter only for a store that lacks them. Changing a default there does not reach a user who
    // has already saved.
    ConfigIni->WriteString(cNewQSO, QStringLiteral("RST_S"), ui->edtRST_S->text());
    ConfigIni->WriteString(cNewQSO, QStringLiteral("RST_R"), ui->edtRST_R->text());
    ConfigIni->WriteString(cNewQSO, QStringLiteral("PWR"), ui->edtPWR->text());
    ConfigIni->WriteString(cNewQSO, QStringLiteral("FREQ"), ui->cmbFreq->currentText());
    ConfigIni->WriteString(cNewQSO, QStringLiteral("Mode"), ui->cmbMode->currentText());
    ConfigIni->WriteString(cNewQSO, QStringLiteral("QSL_S"), ui->cmbQSL_S->currentText());
    ConfigIni->WriteString(cNewQSO, QStringLiteral("RemQSO"), ui->edtComments->text());
    ConfigIni->WriteString(cNewQSO, QStringLiteral("Op"), ui->edtOperator->text());
    ConfigIni->WriteString(cNewQSO, QStringLiteral("UsrBtn"), ui->edtUsrBtn->text());
    SaveBools(cNewQSO, NewQSOBools(ui.get()));
    ConfigIni->WriteString(cNewQSO, QStringLiteral("RecQSOsNum"), ui->edtRecetQSOs->text());
    SaveBools(cNewQSO, NewQSOBoolsAfterDays(ui.get()));
}

void TfrmPreferences::LoadProgram()
{
    // The page control takes [Program] Options first; the page shown is
    // decided by ActPageIdx at the end of the opening.
    const int options = ConfigIni->ReadInteger(cProgram, QStringLiteral("Options"), 0);
    // An index beyond the pages is ignored and the current page stays, unlike in ShowPage, which
    // goes to page 0.
    if (options >= 0 && options < ui->pgPreferences->count())
        ui->pgPreferences->setCurrentIndex(options);
    ui->edtProxy->setText(ConfigIni->ReadString(cProgram, QStringLiteral("Proxy"), QString()));
    ui->edtPort->setText(ConfigIni->ReadString(cProgram, QStringLiteral("Port"), QString()));
    ui->edtUser->setText(ConfigIni->ReadString(cProgram, QStringLiteral("User"), QString()));
    // A value protected on another computer cannot be read here: the field
    // stays empty for the operator to enter again.
    bool ok = false;
    const QString password = UnprotectText(ConfigIni->ReadString(cProgram, QStringLiteral("Passwd"), QString()), &ok);
    // The ok flag decides, not the returned text, so nothing from a failed decoding can appear in
    // the field.
    ui->edtPasswd->setText(ok ? password : QString());
    ui->edtOffset->setText(FloatText(ConfigIni->ReadFloat(cProgram, QStringLiteral("offset"), 0)));
    ui->edtGrayLineOffset->setText(FloatText(ConfigIni->ReadFloat(cProgram, QStringLiteral("GraylineOffset"), 0)));
    // The default is the same value that edtGCStepExit puts in for a step out of range. The polar
    // divisor (10) and line width (2) below agree with their leave handlers in the same way;
    // change such pairs together.
    ui->edtGCStep->setText(FloatText(ConfigIni->ReadFloat(cProgram, QStringLiteral("GraylineGCstep"), 0.1)));
    ui->edtGCPolarDivisor->setText(
        QString::number(ConfigIni->ReadInteger(cProgram, QStringLiteral("GraylineGCPolarDivisor"), 10)));
    ui->edtGCLineWidth->setText(
        QString::number(ConfigIni->ReadInteger(cProgram, QStringLiteral("GraylineGCLineWidth"), 2)));
    // The last argument is the default colour again, this time as a number with red in the low
    // byte: 0x0000FF is red and 0x00FFFF yellow. Name and number should be changed together.
    SetButtonColor(ui->btnSPColor,
                   TextToColor(ConfigIni->ReadString(cProgram, QStringLiteral("GraylineGCLineSPColor"),
                                                     QStringLiteral("clYellow")),
                               0x00FFFF));
    SetButtonColor(ui->btnLPColor,
                   TextToColor(ConfigIni->ReadString(cProgram, QStringLiteral("GraylineGCLineLPColor"),
                                                     QStringLiteral("clFuchsia")),
                               0xFF00FF));
    SetButtonColor(ui->btnBPColor,
                   TextToColor(ConfigIni->ReadString(cProgram, QStringLiteral("GraylineGCLineBEColor"),
                                                     QStringLiteral("clRed")),
                               0x0000FF));
    ui->edtGCBeamWidth->setText(
        QString::number(ConfigIni->ReadInteger(cProgram, QStringLiteral("GraylineGBeamLineWidth"), 2)));
    ui->edtGCBeamLength->setText(
        QString::number(ConfigIni->ReadInteger(cProgram, QStringLiteral("GraylineGBeamLineLength"), 1500)));
    ui->chkNewVersionCheck->setChecked(ConfigIni->ReadBool(cProgram, QStringLiteral("VersionCheck"), true));
    // Read through dmUtils, while SaveProgram writes the key that PlatformKey makes from
    // WebBrowser.
    ui->edtWebBrowser->setText(dmUtils->ConfiguredBrowser());
    ui->chkNewDXCCTables->setChecked(ConfigIni->ReadBool(cProgram, QStringLiteral("CheckDXCCTabs"), true));
    ui->chkShowDeleted->setChecked(ConfigIni->ReadBool(cProgram, QStringLiteral("ShowDeleted"), false));
    ui->chkSunUTC->setChecked(ConfigIni->ReadBool(cProgram, QStringLiteral("SunUTC"), false));
    ui->chkNewQSLTables->setChecked(ConfigIni->ReadBool(cProgram, QStringLiteral("CheckQSLTabs"), true));
    ui->chkNewDOKTables->setChecked(ConfigIni->ReadBool(cProgram, QStringLiteral("CheckDOKTabs"), false));
    ui->edtSunOffset->setText(FloatText(ConfigIni->ReadFloat(cProgram, QStringLiteral("SunOffset"), 0)));
    // Does not run chkSysUTCClick; the two offset fields get their enabled state later in
    // FormShow.
    ui->chkSysUTC->setChecked(ConfigIni->ReadBool(cProgram, QStringLiteral("SysUTC"), true));
    ui->chkShowMiles->setChecked(ConfigIni->ReadBool(cProgram, QStringLiteral("ShowMiles"), false));
    ui->chkQSOColor->setChecked(ConfigIni->ReadBool(cProgram, QStringLiteral("QSODiffColor"), false));
    // This colour is stored as an integer, while the three line colours above are stored as text.
    // SaveProgram follows the same split, and mixing the two forms would make the saved value
    // unreadable for the loader.
    SetButtonColor(ui->btnSelectQSOColor, ConfigIni->ReadInteger(cProgram, QStringLiteral("QSOColor"), 8388736));
    ui->edtQSOColorDate->setText(ConfigIni->ReadString(cProgram, QStringLiteral("QSOColorDate"), QString()));
    // One stored flag drives two radio buttons. Both are set, so the display does not depend on
    // what the form had checked; only the MHz button is read when saving.
    const bool mhz = ConfigIni->ReadBool(cProgram, QStringLiteral("BandStatMHz"), true);
    ui->rbStatisticsMHz->setChecked(mhz);
    ui->rbStatisticsMeters->setChecked(!mhz);
}

// Expects ValidateNumbers to have passed, since EditFloat and EditInteger turn a wrong text into 0
// without a message. Keys and value types have to match LoadProgram line for line.
void TfrmPreferences::SaveProgram()
{
    ConfigIni->WriteString(cProgram, QStringLiteral("Proxy"), ui->edtProxy->text());
    ConfigIni->WriteString(cProgram, QStringLiteral("Port"), ui->edtPort->text());
    ConfigIni->WriteString(cProgram, QStringLiteral("User"), ui->edtUser->text());
    // Goes through its own routine and not WriteString, because LoadProgram expects a protected
    // value and passes it to UnprotectText.
    TdmUtils::StoreProxyPassword(ui->edtPasswd->text());
    ConfigIni->WriteFloat(cProgram, QStringLiteral("offset"), EditFloat(ui->edtOffset));
    ConfigIni->WriteFloat(cProgram, QStringLiteral("GraylineOffset"), EditFloat(ui->edtGrayLineOffset));
    // Rounded to four decimals, the same precision FloatText shows, so loading and saving an
    // unchanged field does not shift its value.
    ConfigIni->WriteFloat(cProgram, QStringLiteral("GraylineGCstep"), EditFloat(ui->edtGCStep));
    ConfigIni->WriteInteger(cProgram, QStringLiteral("GraylineGCPolarDivisor"), EditInteger(ui->edtGCPolarDivisor));
    ConfigIni->WriteInteger(cProgram, QStringLiteral("GraylineGCLineWidth"), EditInteger(ui->edtGCLineWidth));
    ConfigIni->WriteString(cProgram, QStringLiteral("GraylineGCLineSPColor"), ColorToText(ButtonColor(ui->btnSPColor)));
    ConfigIni->WriteString(cProgram, QStringLiteral("GraylineGCLineLPColor"), ColorToText(ButtonColor(ui->btnLPColor)));
    ConfigIni->WriteString(cProgram, QStringLiteral("GraylineGCLineBEColor"), ColorToText(ButtonColor(ui->btnBPColor)));
    ConfigIni->WriteInteger(cProgram, QStringLiteral("GraylineGBeamLineWidth"), EditInteger(ui->edtGCBeamWidth));
    ConfigIni->WriteInteger(cProgram, QStringLiteral("GraylineGBeamLineLength"), EditInteger(ui->edtGCBeamLength));
    ConfigIni->WriteBool(cProgram, QStringLiteral("VersionCheck"), ui->chkNewVersionCheck->isChecked());
    // The platform key keeps the browser path apart per system, as a path from one system means
    // nothing on another.
    ConfigIni->WriteString(cProgram, TdmUtils::PlatformKey(QStringLiteral("WebBrowser")), ui->edtWebBrowser->text());
    ConfigIni->WriteBool(cProgram, QStringLiteral("CheckDXCCTabs"), ui->chkNewDXCCTables->isChecked());
    ConfigIni->WriteBool(cProgram, QStringLiteral("ShowDeleted"), ui->chkShowDeleted->isChecked());
    ConfigIni->WriteBool(cProgram, QStringLiteral("SunUTC"), ui->chkSunUTC->isChecked());
    ConfigIni->WriteBool(cProgram, QStringLiteral("CheckQSLTabs"), ui->chkNewQSLTables->isChecked());
    ConfigIni->WriteBool(cProgram, QStringLiteral("CheckDOKTabs"), ui->chkNewDOKTables->isChecked());
    ConfigIni->WriteFloat(cProgram, QStringLiteral("SunOffset"), EditFloat(ui->edtSunOffset));
    ConfigIni->WriteBool(cProgram, QStringLiteral("SysUTC"), ui->chkSysUTC->isChecked());
    ConfigIni->WriteBool(cProgram, QStringLiteral("ShowMiles"), ui->chkShowMiles->isChecked());
    ConfigIni->WriteBool(cProgram, QStringLiteral("QSODiffColor"), ui->chkQSOColor->isChecked());
    // The button keeps the number as qint64; the cast matches the integer form in which
    // LoadProgram reads it.
    ConfigIni->WriteInteger(cProgram, QStringLiteral("QSOColor"), int(ButtonColor(ui->btnSelectQSOColor)));
    ConfigIni->WriteString(cProgram, QStringLiteral("QSOColorDate"), ui->edtQSOColorDate->text());
    ConfigIni->WriteBool(cProgram, QStringLiteral("BandStatMHz"), ui->rbStatisticsMHz->isChecked());
    // Written on the save path only, whereas ActPageIdx is stored at every close. At the next
    // opening LoadProgram applies this one first and ActPageIdx then overrides it.
    ConfigIni->WriteInteger(cProgram, QStringLiteral("Options"), ui->pgPreferences->currentIndex());
}

namespace {

// Maps each box to its key in [Columns] and its default. Eleven columns are on by default, from
// the date to the QSL pair, with time_off as the exception among them. Keys are not always the box
// name (chkLoc is Locator, chkSTX_str is ContMsgSent) and their spelling varies, as in LoTWQSLS
// beside LOTWQSLR; keep them as they are so stored choices are still found.
std::vector<TBoolKey> ColumnKeys(Ui::TfrmPreferences *ui)
{
    return {
        {ui->chkDate, "Date", true},
        {ui->chkTimeOn, "time_on", true},
        {ui->chkTimeOff, "time_off", false},
        {ui->chkCallSign, "CallSign", true},
        {ui->chkMode, "Mode", true},
        {ui->chkFreq, "Freq", true},
        {ui->chkRST_S, "RST_S", true},
        {ui->chkRST_R, "RST_R", true},
        {ui->chkName, "Name", true},
        {ui->chkQTH, "QTH", true},
        {ui->chkQSL_S, "QSL_S", true},
        {ui->chkQSL_R, "QSL_R", true},
        {ui->chkQSL_VIA, "QSL_VIA", false},
        {ui->chkLoc, "Locator", false},
        {ui->chkMyLoc, "MyLoc", false},
        {ui->chkOperator, "Operator", false},
        {ui->chkDistance, "Distance", false},
        {ui->chkIOTA, "IOTA", false},
        {ui->chkAward, "Award", false},
        {ui->chkCounty, "County", false},
        {ui->chkPower, "Power", false},
        {ui->chkDXCC, "DXCC", false},
        {ui->chkRemarks, "Remarks", false},
        {ui->chkWAZ, "WAZ", false},
        {ui->chkITU, "ITU", false},
        {ui->chkState, "State", false},
        {ui->chkLoTWQSLSDate, "LoTWQSLSDate", false},
        {ui->chkLoTWQSLRDate, "LoTWQSLRDate", false},
        {ui->chkLoTWQSLS, "LoTWQSLS", false},
        {ui->chkLoTWQSLR, "LOTWQSLR", false},
        {ui->chkCont, "Cont", false},
        {ui->chkQSLSentDate, "QSLSDate", false},
        {ui->chkQSLRcvdDate, "QSLRDate", false},
        {ui->chkeQSLSent, "eQSLQSLS", false},
        {ui->chkeQSLSentDate, "eQSLQSLSDate", false},
        {ui->chkeQSLRcvd, "eQSLQSLR", false},
        {ui->chkeQSLRcvdDate, "eQSLQSLRDate", false},
        {ui->chkQSLRAll, "QSLRAll", false},
        {ui->chkCountry, "Country", false},
        {ui->chkPropagation, "Propagation", false},
        {ui->chkSatellite, "SatelliteName", false},
        {ui->chkRXFreq, "RXFreq", false},
        {ui->chkContestName, "ContestName", false},
        {ui->chkSTX, "STX", false},
        {ui->chkSRX, "SRX", false},
        {ui->chkSTX_str, "ContMsgSent", false},
        {ui->chkSRX_str, "ContMsgRcvd", false},
        {ui->chkDarcDok, "DarcDok", false},
    };
}

// The key, not the box name, identifies the band: cb136kHz stands for 137kHz, cb30cm for 33cm and
// cb125m for 1.25m. Take the key when looking for a band in the store.
std::vector<TBoolKey> BandKeys(Ui::TfrmPreferences *ui)
{
    return {
        {ui->cb136kHz, "137kHz", false}, {ui->cb472kHz, "472kHz", false}, {ui->cb160m, "160m", true},
        {ui->cb80m, "80m", true},        {ui->cb60m, "60m", false},       {ui->cb40m, "40m", true},
        {ui->cb30m, "30m", true},        {ui->cb20m, "20m", true},        {ui->cb17m, "17m", true},
        {ui->cb15m, "15m", true},        {ui->cb12m, "12m", true},        {ui->cb10m, "10m", true},
        {ui->cb8m, "8m", true},          {ui->cb6m, "6m", true},          {ui->cb5m, "5m", true},
        {ui->cb4m, "4m", false},         {ui->cb2m, "2m", true},          {ui->cb125m, "1.25m", false},
        {ui->cb70cm, "70cm", true},      {ui->cb30cm, "33cm", false},     {ui->cb23cm, "23cm", false},
        {ui->cb13cm, "13cm", false},     {ui->cb8cm, "8cm", false},       {ui->cb5cm, "5cm", false},
        {ui->cb3cm, "3cm", false},       {ui->cb1cm, "1cm", false},       {ui->cb47GHz, "47GHz", false},
        {ui->cb76GHz, "76GHz", false},   {ui->cb122GHz, "122GHz", false}, {ui->cb134GHz, "134GHz", false},
        {ui->cb241GHz, "241GHz", false},
    };
}

// These live in [Fonts] beside the font keys but without PlatformKey, so unlike the fonts they are
// the same setting on each system.
std::vector<TBoolKey> GridKeys(Ui::TfrmPreferences *ui)
{
    return {
        {ui->chkgridgreenbar, "GridGreenBar", false},
        {ui->chkgridboldtitle, "GridBoldTitle", false},
        {ui->chkgridshowhint, "GridShowHint", false},
        {ui->chkgridsmallrows, "GridSmallRows", false},
        {ui->chkgriddotsinsteadspaces, "GridDotsInsteadSpaces", false},
    };
}

} // namespace

// The table is built afresh on each call from the live widgets, and SaveColumns uses the same one,
// so a new column needs a single entry in ColumnKeys and its box in the form.
void TfrmPreferences::LoadColumns()
{
    LoadBools(QStringLiteral("Columns"), ColumnKeys(ui.get()));
}

void TfrmPreferences::SaveColumns()
{
    SaveBools(QStringLiteral("Columns"), ColumnKeys(ui.get()));
}

void TfrmPreferences::LoadBands()
{
    LoadBools(QStringLiteral("Bands"), BandKeys(ui.get()));
}

// Writes every band of the table, checked or not; once saved, the defaults in BandKeys no longer
// decide.
void TfrmPreferences::SaveBands()
{
    SaveBools(QStringLiteral("Bands"), BandKeys(ui.get()));
}

void TfrmPreferences::LoadFonts()
{
    // Font names and sizes are kept per platform, since a family present on one system may be
    // missing on another. SaveFonts has to build its keys the same way.
    auto key = [](const char *name) { return TdmUtils::PlatformKey(QLatin1String(name)); };
    ui->chkUseDefaultSEttings->setChecked(ConfigIni->ReadBool(cFonts, key("UseDefault"), true));
    // Each label holds family and size as one text, and the size is stored a second time as a
    // number below. The defaults have to agree: Segoe UI 10 goes with bSize 10, Courier New 8 with
    // gSize 8.
    ui->lblbFont->setText(ConfigIni->ReadString(cFonts, key("Buttons"), QStringLiteral("Segoe UI 10")));
    ui->lbleFont->setText(ConfigIni->ReadString(cFonts, key("Edits"), QStringLiteral("Segoe UI 10")));
    ui->lblgFont->setText(ConfigIni->ReadString(cFonts, key("Grids"), QStringLiteral("Courier New 8")));
    ui->lblqFont->setText(ConfigIni->ReadString(cFonts, key("QGrids"), QStringLiteral("Segoe UI 10")));
    // The sizes are static members, so they outlive this dialog and are shared by all its
    // instances; each opening sets them from the store again.
    EditsFontSize = ConfigIni->ReadInteger(cFonts, key("eSize"), 10);
    ButtonsFontSize = ConfigIni->ReadInteger(cFonts, key("bSize"), 10);
    GridsFontSize = ConfigIni->ReadInteger(cFonts, key("gSize"), 8);
    QsoListFontSize = ConfigIni->ReadInteger(cFonts, key("qSize"), 10);
    LoadBools(cFonts, GridKeys(ui.get()));
}

void TfrmPreferences::SaveFonts()
{
    auto key = [](const char *name) { return TdmUtils::PlatformKey(QLatin1String(name)); };
    ConfigIni->WriteBool(cFonts, key("UseDefault"), ui->chkUseDefaultSEttings->isChecked());
    // The label text is itself the stored value, there is no separate variable for the family.
    // Changing how SelectFont composes the caption therefore changes what is written here.
    ConfigIni->WriteString(cFonts, key("Buttons"), ui->lblbFont->text());
    ConfigIni->WriteString(cFonts, key("Edits"), ui->lbleFont->text());
    ConfigIni->WriteString(cFonts, key("Grids"), ui->lblgFont->text());
    ConfigIni->WriteString(cFonts, key("QGrids"), ui->lblqFont->text());
    // Written from the static sizes and not taken from the label, so nobody has to parse a number
    // out of a family name that may end in digits.
    ConfigIni->WriteInteger(cFonts, key("eSize"), EditsFontSize);
    ConfigIni->WriteInteger(cFonts, key("bSize"), ButtonsFontSize);
    ConfigIni->WriteInteger(cFonts, key("gSize"), GridsFontSize);
    ConfigIni->WriteInteger(cFonts, key("qSize"), QsoListFontSize);
    SaveBools(cFonts, GridKeys(ui.get()));
}

// ---- handlers ----

void TfrmPreferences::btnCfgStorageClick()
{
    // A local object with a modal loop: the window is destroyed when the handler returns.
    TfrmConfigStorage storage;
    storage.exec();
}

void TfrmPreferences::edtWebBrowserClick()
{
    // Where another system has its program folder, this one has its own.
    odFindBrowser->setDirectory(QStringLiteral("/usr/bin"));
    // Limits the choice to a single file that exists. On Cancel the text in the field stays.
    odFindBrowser->setFileMode(QFileDialog::ExistingFile);
    if (odFindBrowser->exec() == QDialog::Accepted && !odFindBrowser->selectedFiles().isEmpty())
        ui->edtWebBrowser->setText(odFindBrowser->selectedFiles().first());
}

// Replaces what was typed by a full path, or empties the field when no such file exists. An
// absolute name must be a file; a relative one is looked up in the current directory; a bare name
// not found there is searched in PATH. So mybrowser can become /usr/bin/mybrowser, while
// bin/mybrowser is never searched in PATH.
void TfrmPreferences::edtWebBrowserExit()
{
    const QString name = ui->edtWebBrowser->text().trimmed();
    ui->edtWebBrowser->setText(name);
    if (name.isEmpty())
        return; // the system's default browser
    QString found;
    // A name ending in a slash is a folder; the lookup is skipped and it is reported as not found.
    if (!name.endsWith(QLatin1Char('/'))) {
        const QFileInfo here(QDir::current(), name);
        if (QFileInfo(name).isAbsolute())
            found = QFileInfo(name).isFile() ? name : QString();
        else if (here.isFile())
            found = here.absoluteFilePath();
        else if (!name.contains(QLatin1Char('/')))
            found = QStandardPaths::findExecutable(name);
    }
    if (!found.isEmpty()) {
        ui->edtWebBrowser->setText(found);
        return;
    }
    // Emptied before the message opens, so a further loss of focus meanwhile finds an empty field
    // and returns early. An empty field selects the system's default browser.
    ui->edtWebBrowser->clear();
    ShowMessage(QStringLiteral("File:") + name + QStringLiteral(" is not found!\r\nCheck file name,\r\nor give full path."),
                this);
}

// With system UTC checked the two offsets are only greyed out. Their texts remain, are still
// validated and are saved with the rest.
void TfrmPreferences::chkSysUTCClick()
{
    const bool own = !ui->chkSysUTC->isChecked();
    ui->edtOffset->setEnabled(own);
    ui->edtSunOffset->setEnabled(own);
}

void TfrmPreferences::edtGCStepExit()
{
    bool ok = false;
    const double step = ui->edtGCStep->text().trimmed().toDouble(&ok);
    // Accepts steps above 0 up to and including 40, so 40 stays while 0 and 41 become 0.1. The
    // test is written as not greater than 0 because nan parses as a number and fails every
    // comparison; step <= 0 would let it through.
    if (!ok || !(step > 0) || step > 40)
        ui->edtGCStep->setText(QStringLiteral("0.1"));
}

// Whole numbers from 1 to 40 stay. An empty field fails the conversion and gets 10 like any value
// outside the range, without a message.
void TfrmPreferences::edtGCPolarDivisorExit()
{
    bool ok = false;
    const int divisor = ui->edtGCPolarDivisor->text().trimmed().toInt(&ok);
    if (!ok || divisor < 1 || divisor > 40)
        ui->edtGCPolarDivisor->setText(QStringLiteral("10"));
}

// Same pattern with the range 1 to 5: a width of 5 stays, while 0, 6 or an empty field becomes 2.
void TfrmPreferences::edtGCLineWidthExit()
{
    bool ok = false;
    const int width = ui->edtGCLineWidth->text().trimmed().toInt(&ok);
    if (!ok || width < 1 || width > 5)
        ui->edtGCLineWidth->setText(QStringLiteral("2"));
}

void TfrmPreferences::edtLocChange()
{
    const QString normal = dmUtils->NormalizeLocator(ui->edtLoc->text());
    // setText fires textChanged and so enters this method again. The comparison ends that after
    // one round, as long as normalizing an already normal locator leaves it unchanged; without it
    // the calls would not stop.
    if (normal != ui->edtLoc->text())
        ui->edtLoc->setText(normal);
    ui->edtLoc->setCursorPosition(int(ui->edtLoc->text().size()));
}

// Runs when the field loses the focus. A valid locator goes to the QSO window at once, without
// waiting for OK; an empty one changes nothing there.
void TfrmPreferences::edtLocExit()
{
    const QString loc = ui->edtLoc->text().trimmed();
    if (loc != ui->edtLoc->text())
        ui->edtLoc->setText(loc);
    // An empty field means no own locator; only a wrong one is sent back.
    if (loc.isEmpty())
        return;
    if (dmUtils->IsLocatorValid(loc)) {
        // The QSO window may not exist yet. When it does, locator, status text and grayline
        // position are set together, so that they do not show different places.
        if (frmNewQSO) {
            frmNewQSO->MyLocator = loc;
            frmNewQSO->SetStatusPanelText(0, QStringLiteral("My Loc (CTRL+L): ") + loc);
            frmNewQSO->UpdateGraylineHomePosition();
        }
        return;
    }
    // A wrong locator is dropped and not kept for correction. The field is empty afterwards, so
    // leaving it a second time is allowed and the operator is not trapped in it.
    ui->edtLoc->clear();
    // The focus is moving away right now; take it back once it has left.
    QMetaObject::invokeMethod(this, [this] { ui->edtLoc->setFocus(); }, Qt::QueuedConnection);
}

// True means a new list was written; false covers both a missing editor and Cancel, and the
// callers then leave combo and flag alone. The key is written at once and is not among the
// sections put back on Cancel of the preferences.
bool TfrmPreferences::ChangePickList(const QString &desc, const QString &key, const QString &defaultValues)
{
    if (!RunPickListEditor) {
        ShowNotAvailable(QStringLiteral("Change default values"), this);
        return false;
    }
    const std::optional<QString> values =
        RunPickListEditor(desc, ConfigIni->ReadString(cNewQSO, key, defaultValues));
    // Tests whether a value exists, not whether it is empty: an empty list confirmed with OK is
    // still written, only Cancel gives no value.
    if (!values)
        return false;
    ConfigIni->WriteString(cNewQSO, key, *values);
    return true;
}

void TfrmPreferences::btnChangeDefFreqClick()
{
    if (!ChangePickList(QStringLiteral("Frequency"), QStringLiteral("FreqList"), TdmUtils::DefaultFreqList()))
        return;
    // Refilling replaces the items and can change the text shown, so it is kept and set again. It
    // may be a frequency that the new list no longer has, which needs an editable combo.
    const QString text = ui->cmbFreq->currentText();
    dmUtils->FillFreqCombo(ui->cmbFreq);
    ui->cmbFreq->setEditText(text);
    // Set only after a confirmed edit; Cancel in the list editor has already returned above.
    FreqListChanged = true;
}

void TfrmPreferences::btnChangeDefModeClick()
{
    if (!ChangePickList(QStringLiteral("Mode"), QStringLiteral("Modes"), TdmUtils::DefaultModeList()))
        return;
    const QString text = ui->cmbMode->currentText();
    dmUtils->FillModeCombo(ui->cmbMode);
    // Works because FormShow leaves cmbMode out when it makes the other mode combos not editable;
    // setEditText has no effect on those.
    ui->cmbMode->setEditText(text);
    ModeListChanged = true;
}

void TfrmPreferences::edtOperatorExit()
{
    // Upper case is applied when the field loses the focus, through eventFilter, and not during
    // typing.
    ui->edtOperator->setText(ui->edtOperator->text().trimmed().toUpper());
}

void TfrmPreferences::btnFrequenciesClick()
{
    if (!RunFreqEditor) {
        ShowNotAvailable(ui->btnFrequencies->text(), this);
        return;
    }
    RunFreqEditor();
    // The editor reports no result, so the band table is read again after every call, even when
    // nothing was changed. It runs modally, so the edits are finished by then.
    dmUtils->LoadBandTable();
}

// Shared by the four font buttons. The size goes into the static member passed by reference and
// the name into the caption; both reach the store only through SaveFonts. Cancel returns before
// anything is touched.
void TfrmPreferences::SelectFont(int &size, QLabel *caption, QLabel *sample)
{
    if (dlgFont->exec() != QDialog::Accepted)
        return;
    const QFont font = dlgFont->selectedFont();
    size = font.pointSize();
    // Must keep the form family, space, size, as in Segoe UI 10, because SaveFonts writes this
    // text unchanged and LoadFonts shows it again.
    caption->setText(font.family() + QLatin1Char(' ') + QString::number(size));
    caption->setFont(font);
    sample->setFont(font);
}

void TfrmPreferences::btnSelbFontClick()
{
    // Stored under Buttons and bSize. Number, caption and sample have to belong to the same group;
    // a mixed set would save one group's name with another's size.
    SelectFont(ButtonsFontSize, ui->lblbFont, ui->lblButtons);
}

void TfrmPreferences::btnSeleFontClick()
{
    // Stored under Edits and eSize.
    SelectFont(EditsFontSize, ui->lbleFont, ui->lblEdits);
}

void TfrmPreferences::btnSelsFontClick()
{
    // The grid font, in spite of the letter s in the button name: stored under Grids and gSize,
    // with the statistics label as its sample.
    SelectFont(GridsFontSize, ui->lblgFont, ui->lblStatistics);
}

void TfrmPreferences::btnSelqFontClick()
{
    // The QSO list has its own font apart from the other grids, stored under QGrids and qSize.
    SelectFont(QsoListFontSize, ui->lblqFont, ui->lblQSOList);
}
