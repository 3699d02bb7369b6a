// The LoTW/eQSL, online log, callbook and fldigi/WSJT-X pages of the
// preferences dialog. Every service password and code is shown masked and
// stored only in the protected form; none is ever logged.
#include "preferences/frmPreferences.h"

#include "ui_frmPreferences.h"

#include "core/MyIni.h"
#include "core/RemoteFreqSource.h"
#include "core/dmUtils.h"
#include "platform/security/Protect.h"
#include "platform/ui/MessageDlg.h"
#include "preferences/PreferencesKeys.h"
#include "preferences/PreferencesWidgets.h"

#include <QDate>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Section names in the ini file. The load and the save of a key table must pass the same one.
// Tables reuse short key names, for instance port and ip for fldigi, wsjt and n1mm alike, so the
// section alone keeps their values apart.
const QString cLoTW = QStringLiteral("LoTW");
const QString cOnlineLog = QStringLiteral("OnlineLog");
const QString cCallBook = QStringLiteral("CallBook");
const QString cCallbookChoice = QStringLiteral("Callbook");
const QString cFldigi = QStringLiteral("fldigi");
const QString cWsjt = QStringLiteral("wsjt");
const QString cN1mm = QStringLiteral("n1mm");

// Base addresses without a closing slash, because the tables append paths that begin with one.
// They only build defaults: an address already stored under its key is loaded whole, so a change
// here does not reach it.
const QString cEqslHost = QStringLiteral("https://www.eqsl.cc");
const QString cClubLogHost = QStringLiteral("https://clublog.org");
const QString cHrdLogHost = QStringLiteral("https://robot.hrdlog.net");

// A clear value from an older file is taken as it is; one protected under
// another computer's key cannot be read here and shows as empty.
QString ReadSecret(const QString &section, const QString &key)
{
    // Starts as false, so the text is handed on only when UnprotectText reports success.
    bool ok = false;
    const QString text = UnprotectText(ConfigIni->ReadString(section, key, QString()), &ok);
    return ok ? text : QString();
}

// The counterpart of ReadSecret. SaveKeys sends each Secret row through here, so the clear text of
// the edit goes to ProtectText first and never straight to WriteString.
void WriteSecret(const QString &section, const QString &key, const QString &text)
{
    ConfigIni->WriteString(section, key, ProtectText(text));
}

// One key of a page: a text, password, Boolean, colour, index or number.
struct TKey
{
    // Decides both the ini call and the type the control is cast to. A new kind needs a case in
    // LoadKeys and in SaveKeys; neither switch has a default branch, so a forgotten one would be
    // passed over silently at run time.
    enum TKind { Text, Secret, Bool, Color, Radio, Spin, Date, Combo };
    TKind Kind;
    // Held as a plain QWidget and cast back with static_cast, without a check at run time. The
    // real control must fit Kind: a Spin row over anything but a QSpinBox is undefined behaviour.
    // The row does not own the control; the form does.
    QWidget *Control;
    QString Key;
    // Used when the ini has no value for the key. LoadKeys converts it to the kind's own type by
    // toString, toBool or toInt. Secret rows leave it invalid, as ReadSecret falls back to an
    // empty text by itself.
    QVariant Default;
};

// Fills the controls in table order. Setting a control emits its usual change signals, so handlers
// that are already connected run in the middle of the load; ConfirmIgnore is written with that in
// mind.
void LoadKeys(const QString &section, const std::vector<TKey> &keys)
{
    for (const TKey &k : keys) {
        switch (k.Kind) {
        case TKey::Text:
            static_cast<QLineEdit *>(k.Control)->setText(ConfigIni->ReadString(section, k.Key, k.Default.toString()));
            break;
        case TKey::Secret:
            static_cast<QLineEdit *>(k.Control)->setText(ReadSecret(section, k.Key));
            break;
        case TKey::Bool:
            static_cast<QAbstractButton *>(k.Control)->setChecked(ConfigIni->ReadBool(section, k.Key, k.Default.toBool()));
            break;
        case TKey::Color:
            static_cast<TColorBox *>(k.Control)->SetSelected(ConfigIni->ReadInteger(section, k.Key, k.Default.toInt()));
            break;
        case TKey::Radio:
            SetRadioIndex(static_cast<QGroupBox *>(k.Control), ConfigIni->ReadInteger(section, k.Key, k.Default.toInt()));
            break;
        case TKey::Spin:
            // QSpinBox forces the value into its own range, so a stored number outside the range
            // shows as the nearest limit and is written back as that limit by the next save.
            static_cast<QSpinBox *>(k.Control)->setValue(ConfigIni->ReadInteger(section, k.Key, k.Default.toInt()));
            break;
        case TKey::Date: {
            // A text that does not parse gives an invalid date, and the control then gets
            // 1900-01-01 instead. For example 2023-02-30 has the right form but is no real day, so
            // it ends as 1900-01-01.
            const QDate date = QDate::fromString(ConfigIni->ReadString(section, k.Key, k.Default.toString()),
                                                 QStringLiteral("yyyy-MM-dd"));
            static_cast<QDateEdit *>(k.Control)->setDate(date.isValid() ? date : QDate(1900, 1, 1));
            break;
        }
        case TKey::Combo: {
            auto *combo = static_cast<QComboBox *>(k.Control);
            // The entry is matched by its text, not by a stored index, so the list may be
            // reordered freely. It must be filled before the load: findText returns -1 for a text
            // it does not hold, and that leaves no entry current.
            combo->setCurrentIndex(combo->findText(ConfigIni->ReadString(section, k.Key, k.Default.toString())));
            break;
        }
        }
    }
}

// Writes each row in the form LoadKeys reads back, so the two switches must change together.
// Enabled state is not looked at: the fields of a service that is switched off are saved too and
// return when it is switched on again.
void SaveKeys(const QString &section, const std::vector<TKey> &keys)
{
    for (const TKey &k : keys) {
        switch (k.Kind) {
        case TKey::Text:
            ConfigIni->WriteString(section, k.Key, static_cast<QLineEdit *>(k.Control)->text());
            break;
        case TKey::Secret:
            WriteSecret(section, k.Key, static_cast<QLineEdit *>(k.Control)->text());
            break;
        case TKey::Bool:
            ConfigIni->WriteBool(section, k.Key, static_cast<QAbstractButton *>(k.Control)->isChecked());
            break;
        case TKey::Color:
            ConfigIni->WriteInteger(section, k.Key, int(static_cast<TColorBox *>(k.Control)->Selected()));
            break;
        case TKey::Radio:
            ConfigIni->WriteInteger(section, k.Key, RadioIndex(static_cast<QGroupBox *>(k.Control)));
            break;
        case TKey::Spin:
            ConfigIni->WriteInteger(section, k.Key, static_cast<QSpinBox *>(k.Control)->value());
            break;
        case TKey::Date:
            // Must stay the same pattern as in LoadKeys; with another one the stored date would
            // fail to parse and come back as 1900-01-01.
            ConfigIni->WriteString(section, k.Key,
                                   static_cast<QDateEdit *>(k.Control)->date().toString(QStringLiteral("yyyy-MM-dd")));
            break;
        case TKey::Combo:
            ConfigIni->WriteString(section, k.Key, static_cast<QComboBox *>(k.Control)->currentText());
            break;
        }
    }
}

// This and the short helpers below each build one row of a fixed kind to keep the tables readable.
// Date and Combo have no helper and are written out as braces in the tables.
TKey T(QWidget *c, const char *key, const QString &def = QString())
{
    return {TKey::Text, c, QLatin1String(key), def};
}
// Takes no default, since LoadKeys ignores one for this kind. The row protects only the stored
// form; the masking on screen comes from the list of edits in ConnectServiceHandlers, so a new
// password field must be added there as well.
TKey P(QWidget *c, const char *key)
{
    return {TKey::Secret, c, QLatin1String(key), QVariant()};
}
TKey B(QWidget *c, const char *key, bool def)
{
    return {TKey::Bool, c, QLatin1String(key), def};
}
TKey C(QWidget *c, const char *key, int def)
{
    return {TKey::Color, c, QLatin1String(key), def};
}
TKey R(QWidget *c, const char *key, int def)
{
    return {TKey::Radio, c, QLatin1String(key), def};
}
TKey N(QWidget *c, const char *key, int def)
{
    return {TKey::Spin, c, QLatin1String(key), def};
}

// LoTW and eQSL share this section, hence the prefixed key names. The table is built anew for each
// load and each save, so one row here covers both directions. Key strings are what finds a value
// in an existing ini: a respelled one misses the stored value and loads the default.
std::vector<TKey> LoTWKeys(Ui::TfrmPreferences *ui)
{
    return {B(ui->chkIncLoTWDXCC, "IncLoTWDXCC", false),
            B(ui->chkNewQSOLoTW, "NewQSOLoTW", false),
            T(ui->edtLoTWName, "LoTWName"),
            P(ui->edtLoTWPass, "LoTWPass"),
            B(ui->chkShowLoTWInfo, "ShowInfo", true),
            B(ui->chkShowBckLoTW, "UseBackColor", true),
            C(ui->cmbLoTWBckColor, "BckColor", 12639424),
            T(ui->edteQSLName, "eQSLName"),
            P(ui->edteQSLPass, "eQSLPass"),
            T(ui->edteQSLStartAddr, "eQSLStartAddr", cEqslHost + QStringLiteral("/qslcard/DownloadInBox.cfm")),
            T(ui->edteQSLDnlAddr, "eQSLDnlAddr", cEqslHost + QStringLiteral("/downloadedfiles/")),
            T(ui->edteQSLViewAddr, "eQSViewAddr", cEqslHost + QStringLiteral("/qslcard/GeteQSL.cfm")),
            B(ui->chkShowBckEQSL, "eUseBackColor", true),
            C(ui->cmbeQSLBckColor, "eBckColor", 15780518),
            B(ui->chkExpCommet, "ExpComment", true)};
}

// The path row is written out because its key is computed by PlatformKey at run time, while T
// takes a literal. The radio rows store the index of the chosen button, so reordering the buttons
// of a group changes the meaning of stored values.
std::vector<TKey> FldigiKeys(Ui::TfrmPreferences *ui)
{
    return {R(ui->rgFreqFrom, "freq", cRemoteFreqSourceDefault),
            T(ui->edtDefaultFreq, "deffreq", QStringLiteral("3.600")),
            R(ui->rgModeFrom, "mode", 1),
            {TKey::Combo, ui->cmbDefaultMode, QStringLiteral("defmode"), QStringLiteral("RTTY")},
            T(ui->edtDefaultRST, "defrst", QStringLiteral("599")),
            R(ui->rgRSTFrom, "rst", 0),
            N(ui->edtLoadFromFldigi, "interval", 2),
            B(ui->chkRunFldigi, "run", false),
            {TKey::Text, ui->edtFldigiPath, TdmUtils::PlatformKey(QStringLiteral("path")), QString()},
            T(ui->edtFldigiPort, "port", QStringLiteral("7362")),
            T(ui->edtFldigiIp, "ip", QStringLiteral("127.0.0.1")),
            B(ui->chkFldXmlRpc, "xmlrpc", false),
            N(ui->edtDropSyncErr, "dropSyErr", 3)};
}

// Mostly the same key names as the fldigi table, told apart by the section. The two date rows
// spell their default in the yyyy-MM-dd form, because LoadKeys parses a default exactly as it
// parses a stored text.
std::vector<TKey> WsjtKeys(Ui::TfrmPreferences *ui)
{
    return {{TKey::Text, ui->edtWsjtPath, TdmUtils::PlatformKey(QStringLiteral("path")), QString()},
            T(ui->edtWsjtPort, "port", QStringLiteral("2237")),
            T(ui->edtWsjtIp, "ip", QStringLiteral("127.0.0.1")),
            B(ui->chkRunWsjt, "run", false),
            R(ui->rgWsjtFreqFrom, "freq", cRemoteFreqSourceDefault),
            T(ui->edtWsjtDefaultFreq, "deffreq", QStringLiteral("3.600")),
            R(ui->rgWsjtModeFrom, "mode", 1),
            {TKey::Combo, ui->cmbWsjtDefaultMode, QStringLiteral("defmode"), QStringLiteral("FT8")},
            B(ui->chkwsjtLoeQ, "chkLoTWeQSL", false),
            {TKey::Date, ui->DateEditCall, QStringLiteral("wb4calldate"), QStringLiteral("1900-01-01")},
            {TKey::Date, ui->DateEditLoc, QStringLiteral("wb4locdate"), QStringLiteral("1900-01-01")},
            B(ui->cgLimit0, "wb4CCall", false),
            B(ui->cgLimit1, "wb4CLoc", false)};
}

std::vector<TKey> N1mmKeys(Ui::TfrmPreferences *ui)
{
    return {T(ui->edtADIFPort, "port", QStringLiteral("2333")), T(ui->edtADIFIp, "ip", QStringLiteral("127.0.0.1"))};
}

// Holds only the accounts, and those of all three services whichever one is chosen. The choice
// itself is three radio buttons, which LoadServicePages and SaveServicePages handle outside the
// tables.
std::vector<TKey> CallbookKeys(Ui::TfrmPreferences *ui)
{
    return {T(ui->edtCbZorvanUser, "CbZorvanUser"), P(ui->edtCbZorvanPass, "CbZorvanPass"),
            T(ui->edtCbQRZUser, "CbQRZUser"),       P(ui->edtCbQRZPass, "CbQRZPass"),
            T(ui->edtCbQRZCQUser, "CbQRZCQUser"),   P(ui->edtCbQRZCQPass, "CbQRZCQPass")};
}

// The online-log keys in their reading order, one block per service.
std::vector<std::vector<TKey>> OnlineLogKeys(Ui::TfrmPreferences *ui)
{
    // The order of the blocks matters: LoadServicePages pairs block 0 to 3 with the enable handler
    // at the same index. The last block holds options common to the services and has no handler,
    // so a block for a new service goes before it, with its handler at the matching place.
    return {{B(ui->chkZoUpEnabled, "ZoUP", false), B(ui->chkZoupOnline, "ZoUpOnline", false),
             T(ui->edtZoUserName, "ZoUserName"), P(ui->edtZoPasswd, "ZoPasswd"), C(ui->cmbZoColor, "ZoColor", 16711680),
             B(ui->chkZoRigReport, "ZoRigReport", false)},
            {B(ui->chkClUpEnabled, "ClUP", false), B(ui->chkClUpOnline, "ClUpOnline", false),
             T(ui->edtClUserName, "ClUserName"), P(ui->edtClPasswd, "ClPasswd"), T(ui->edtClEmail, "ClEmail"),
             P(ui->edtClApiKey, "ClApiKey"), C(ui->cmbClColor, "ClColor", 255),
             T(ui->edtClubLogUrl, "ClUrl", cClubLogHost + QStringLiteral("/realtime.php")),
             T(ui->edtClubLogUrlDel, "ClUrlDel", cClubLogHost + QStringLiteral("/delete.php"))},
            {B(ui->chkHrUpEnabled, "HrUP", false), B(ui->chkHrUpOnline, "HrUpOnline", false),
             T(ui->edtHrUserName, "HrUserName"), P(ui->edtHrCode, "HrCode"), C(ui->cmbHrColor, "HrColor", 8388736),
             T(ui->edtHrdUrl, "HrUrl", cHrdLogHost + QStringLiteral("/NewEntry.aspx"))},
            {B(ui->chkUdUpEnabled, "UdUP", false), B(ui->chkUdUpOnline, "UdUpOnline", false),
             T(ui->edtUdAddress, "UdAddress"), B(ui->chkUdIncExch, "UdIncExch", true), C(ui->cmbUdColor, "UdColor", 32768)},
            {B(ui->chkCloseAfterUpload, "CloseAfterUpload", false), B(ui->chkIgnoreLoTW, "IgnoreLoTWeQSL", false),
             B(ui->chkIgnoreQSL, "IgnoreQSL", false), B(ui->chkIgnoreEdit, "IgnoreEdit", false)}};
}

} // namespace

void TfrmPreferences::ConnectServiceHandlers()
{
    // Wraps a handler so that it runs through RunGuarded. The returned lambda keeps its own copy
    // of the handler, which therefore outlives this function and its local table.
    auto guarded = [this](std::function<void()> handler) {
        return [this, handler] { RunGuarded(this, handler); };
    };
    const std::pair<QCheckBox *, void (TfrmPreferences::*)()> switches[] = {
        {ui->chkZoUpEnabled, &TfrmPreferences::chkZoUpEnabledChange},
        {ui->chkClUpEnabled, &TfrmPreferences::chkClUpEnabledChange},
        {ui->chkHrUpEnabled, &TfrmPreferences::chkHrUpEnabledChange},
        {ui->chkUdUpEnabled, &TfrmPreferences::chkUdUpEnabledChange},
        {ui->chkIgnoreLoTW, &TfrmPreferences::chkIgnoreLoTWChange},
        {ui->chkIgnoreQSL, &TfrmPreferences::chkIgnoreQSLChange},
        {ui->chkIgnoreEdit, &TfrmPreferences::chkIgnoreEditChange},
    };
    // The init capture copies the member pointer, since C++17 does not allow a structured binding
    // to be captured by name. The Boolean that toggled carries is dropped: the handlers read the
    // state from the box itself, which lets LoadServicePages call them without a signal.
    for (const auto &[box, handler] : switches)
        connect(box, &QCheckBox::toggled, this, guarded([this, handler = handler] { (this->*handler)(); }));
    connect(ui->btnFldigiPath, &QPushButton::clicked, this, guarded([this] { btnFldigiPathClick(); }));
    connect(ui->btnWsjtPath, &QPushButton::clicked, this, guarded([this] { btnWsjtPathClick(); }));
    // Covers the edits of all Secret rows above, plus edtPasswd, which is in none of these tables.
    // Echo mode changes only what is drawn; text() still returns the real text, which SaveKeys
    // relies on.
    for (QLineEdit *edit : {ui->edtPasswd, ui->edtLoTWPass, ui->edteQSLPass, ui->edtCbZorvanPass, ui->edtCbQRZPass,
                            ui->edtCbQRZCQPass, ui->edtZoPasswd, ui->edtClPasswd, ui->edtHrCode, ui->edtClApiKey}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    }
}

void TfrmPreferences::LoadServicePages()
{
    LoadKeys(cLoTW, LoTWKeys(ui.get()));
    LoadKeys(cFldigi, FldigiKeys(ui.get()));
    LoadKeys(cWsjt, WsjtKeys(ui.get()));
    LoadKeys(cN1mm, N1mmKeys(ui.get()));
    LoadKeys(cCallBook, CallbookKeys(ui.get()));
    const bool zorvan = ConfigIni->ReadBool(cCallbookChoice, QStringLiteral("Zorvan"), true);
    const bool qrz = ConfigIni->ReadBool(cCallbookChoice, QStringLiteral("QRZ"), false);
    const bool qrzcq = ConfigIni->ReadBool(cCallbookChoice, QStringLiteral("QRZCQ"), false);
    // Exclusive buttons: the first stored choice wins, Zorvan without one.
    (qrz && !zorvan ? ui->rbQRZ : qrzcq && !zorvan ? ui->rbQRZCQ : ui->rbZorvan)->setChecked(true);
    const std::vector<std::vector<TKey>> online = OnlineLogKeys(ui.get());
    // Parallel to the first blocks of OnlineLogKeys, index by index. The handlers are called
    // directly because toggled fires only on a change: a box that is unchecked and loads as false
    // emits nothing, and its dependent controls would stay enabled.
    void (TfrmPreferences::*const enable[])() = {&TfrmPreferences::chkZoUpEnabledChange,
                                                 &TfrmPreferences::chkClUpEnabledChange,
                                                 &TfrmPreferences::chkHrUpEnabledChange,
                                                 &TfrmPreferences::chkUdUpEnabledChange};
    for (size_t i = 0; i < online.size(); ++i) {
        // Must come before the handler, which copies the state of the box just loaded to its
        // controls. With five blocks and four handlers, i = 4 is loaded and no handler is called.
        LoadKeys(cOnlineLog, online[i]);
        if (i < std::size(enable)) {
            // Taken out first: GCC's bounds check of a call through an array
            // element of member pointers checks the wrong value.
            const auto handler = enable[i];
            (this->*handler)();
        }
    }
}

void TfrmPreferences::SaveServicePages()
{
    SaveKeys(cLoTW, LoTWKeys(ui.get()));
    SaveKeys(cFldigi, FldigiKeys(ui.get()));
    SaveKeys(cWsjt, WsjtKeys(ui.get()));
    SaveKeys(cN1mm, N1mmKeys(ui.get()));
    SaveKeys(cCallBook, CallbookKeys(ui.get()));
    ConfigIni->WriteBool(cCallbookChoice, QStringLiteral("Zorvan"), ui->rbZorvan->isChecked());
    ConfigIni->WriteBool(cCallBook, QStringLiteral("QRZ"), ui->rbQRZ->isChecked());
    ConfigIni->WriteBool(cCallBook, QStringLiteral("QRZCQ"), ui->rbQRZCQ->isChecked());
    // The blocks need no index here, since all of them go to the same section; this is also why
    // their keys carry a prefix for each service.
    for (const std::vector<TKey> &keys : OnlineLogKeys(ui.get()))
        SaveKeys(cOnlineLog, keys);
}

// ---- handlers ----

namespace {

// Reads the box instead of taking a parameter, so the result is the same after a click and after a
// load. Only the enabled state changes; the contents of the controls are kept.
void EnableWith(const QCheckBox *box, std::initializer_list<QWidget *> controls)
{
    for (QWidget *control : controls)
        control->setEnabled(box->isChecked());
}

} // namespace

// Runs on each toggle of the box and once from LoadServicePages, as do the three handlers below. A
// control left out of the list keeps its state whatever the box says.
void TfrmPreferences::chkZoUpEnabledChange()
{
    EnableWith(ui->chkZoUpEnabled, {ui->chkZoupOnline, ui->cmbZoColor});
}

void TfrmPreferences::chkClUpEnabledChange()
{
    EnableWith(ui->chkClUpEnabled,
               {ui->edtClUserName, ui->edtClPasswd, ui->edtClEmail, ui->edtClApiKey, ui->chkClUpOnline, ui->cmbClColor});
}

void TfrmPreferences::chkHrUpEnabledChange()
{
    EnableWith(ui->chkHrUpEnabled, {ui->edtHrUserName, ui->edtHrCode, ui->chkHrUpOnline, ui->cmbHrColor});
}

void TfrmPreferences::chkUdUpEnabledChange()
{
    EnableWith(ui->chkUdUpEnabled, {ui->edtUdAddress, ui->chkUdIncExch, ui->chkUdUpOnline, ui->cmbUdColor});
}

namespace {

// Asks only for the operator's own tick, never for the loading of the page.
void ConfirmIgnore(QCheckBox *box, const std::function<bool(bool)> &confirm)
{
    // The tests run from left to right, so the question appears only for a focused box that has
    // just been ticked. A refusal unticks the box, which emits toggled and enters here again;
    // isChecked is then false, so no second question follows.
    if (box->hasFocus() && box->isChecked() && !confirm(true))
        box->setChecked(false);
}

} // namespace

// ConfirmMultipleOnlineLogs is a member and ConfirmIgnore a free function, so the question is
// passed in as a lambda. The same holds for the two handlers below.
void TfrmPreferences::chkIgnoreLoTWChange()
{
    ConfirmIgnore(ui->chkIgnoreLoTW, [this](bool checked) { return ConfirmMultipleOnlineLogs(checked); });
}

void TfrmPreferences::chkIgnoreQSLChange()
{
    ConfirmIgnore(ui->chkIgnoreQSL, [this](bool checked) { return ConfirmMultipleOnlineLogs(checked); });
}

void TfrmPreferences::chkIgnoreEditChange()
{
    ConfirmIgnore(ui->chkIgnoreEdit, [this](bool checked) { return ConfirmMultipleOnlineLogs(checked); });
}

// Changes the edit only when an existing file was accepted; after a cancel or a failed check the
// old path stays. Nothing is stored here: the new path reaches the ini with SaveServicePages.
void TfrmPreferences::BrowseProgram(const QString &title, QLineEdit *edit)
{
    dlgOpen->setWindowTitle(title);
    dlgOpen->setFileMode(QFileDialog::ExistingFile);
    // The one open dialog serves both paths: no choice of the other stays.
    if (!edit->text().isEmpty())
        dlgOpen->setDirectory(QFileInfo(edit->text()).absolutePath());
    // Done after setDirectory, so that the current program is preselected in its own folder. With
    // an empty edit the folder is not set and the dialog opens wherever it stood before.
    dlgOpen->selectFile(edit->text());
    if (dlgOpen->exec() != QDialog::Accepted || dlgOpen->selectedFiles().isEmpty())
        return;
    const QString file = dlgOpen->selectedFiles().first();
    // Turns down a folder as well as a name that does not exist. A symbolic link to a file passes,
    // because QFileInfo follows it.
    if (QFileInfo(file).isFile())
        edit->setText(file);
    else
        ShowMessage(QStringLiteral("File not found!"), this);
}

void TfrmPreferences::btnFldigiPathClick()
{
    BrowseProgram(QStringLiteral("Locate fldigi binary ..."), ui->edtFldigiPath);
}

void TfrmPreferences::btnWsjtPathClick()
{
    BrowseProgram(QStringLiteral("Locate wsjtx binary ..."), ui->edtWsjtPath);
}
