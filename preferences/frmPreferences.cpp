// The frame of the preferences dialog: opening, page navigation, the radio
// sections' snapshot, number checks, closing and help.
#include "preferences/frmPreferences.h"

#include "ui_frmPreferences.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "platform/ui/MessageDlg.h"
#include "station/frmTRXControl.h"
#include "data/HelpPage.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTabWidget>

#include <cmath>

namespace {

// Control character U+0001 between section name and raw line in a snapshot entry.
// RestoreRadioSections splits at its first occurrence, so no section name may contain it.
const QChar cSnapshotSeparator(1);

// [TRX], then [TRX1]..[TRX9], [CW1]..[CW9], [Band1]..[Band9].
QStringList RadioSections()
{
    QStringList sections{QStringLiteral("TRX")};
    // Three prefixes times nine numbers plus the plain TRX make 28 names. Snapshot and restore
    // both walk this list; a section left out here would keep its edits after Cancel.
    for (const char *prefix : {"TRX", "CW", "Band"})
        for (int i = 1; i <= 9; ++i)
            sections << QString::fromLatin1(prefix) + QString::number(i);
    return sections;
}

} // namespace

// Builds the widgets and connections but reads no settings; those are loaded by the first
// showEvent. The four helper dialogs have this dialog as parent, so Qt deletes them with it.
// Handlers are connected before FormCreate, so they can already fire while it fills the combos.
TfrmPreferences::TfrmPreferences(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmPreferences>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setProperty("HelpKeyword", QStringLiteral("help/h1.html"));
    dlgFont = new QFontDialog(this);
    dlgFont->setObjectName(QStringLiteral("dlgFont"));
    dlgColor = new QColorDialog(this);
    dlgColor->setObjectName(QStringLiteral("dlgColor"));
    odFindBrowser = new QFileDialog(this);
    odFindBrowser->setObjectName(QStringLiteral("odFindBrowser"));
    dlgOpen = new QFileDialog(this);
    dlgOpen->setObjectName(QStringLiteral("dlgOpen"));
    ConnectHandlers();
    RunGuarded(this, [this] { FormCreate(); });
}

// Defined here and not in the header because unique_ptr needs the complete Ui type to delete it,
// and the header only forward-declares that type.
TfrmPreferences::~TfrmPreferences() = default;

const QStringList &TfrmPreferences::HelpAnchors()
{
    // Position is the page index, so a page inserted or moved needs the same change here. Up to
    // index 7 the numbers run one ahead or carry a letter (index 1 is ah2, index 7 is ah7b); from
    // index 8 to 15 index and number agree, and the bh group starts at 16.
    static const QStringList anchors{
        QStringLiteral("h1.html"),       QStringLiteral("h1.html#ah2"),  QStringLiteral("h1.html#ah3"),
        QStringLiteral("h1.html#ah4"),   QStringLiteral("h1.html#ah5"),  QStringLiteral("h1.html#ah6"),
        QStringLiteral("h1.html#ah7"),   QStringLiteral("h1.html#ah7b"), QStringLiteral("h1.html#ah8"),
        QStringLiteral("h1.html#ah9"),   QStringLiteral("h1.html#ah10"), QStringLiteral("h1.html#ah11"),
        QStringLiteral("h1.html#ah12"),  QStringLiteral("h1.html#ah13"), QStringLiteral("h1.html#ah14"),
        QStringLiteral("h1.html#ah15"),  QStringLiteral("h1.html#bh1"),  QStringLiteral("h1.html#bh2"),
        QStringLiteral("h1.html#bh3"),   QStringLiteral("h1.html#bh4"),  QStringLiteral("h1.html#ch1"),
        QStringLiteral("h1.html#ch2"),   QStringLiteral("h1.html#ch3"),  QStringLiteral("h1.html#ch4"),
        QStringLiteral("h1.html#ch5"),   QStringLiteral("h1.html#ch6"),  QStringLiteral("h1.html#ch7"),
    };
    return anchors;
}

void TfrmPreferences::ConnectHandlers()
{
    // Takes a pointer to a member without arguments and runs it through RunGuarded. Handlers with
    // another signature, such as the static btnAlertCallsignsClick, have to be connected by hand.
    auto click = [this](QPushButton *button, void (TfrmPreferences::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
    };
    click(ui->btnOK, &TfrmPreferences::btnOKClick);
    // QDialog::reject ends in done, so Cancel reaches FormCloseQuery without a handler of its own.
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    click(ui->btnHelp, &TfrmPreferences::btnHelpClick);
    click(ui->btnHelp1, &TfrmPreferences::btnHelp1Click);
    // F1 is the help of the page shown, as everywhere on the desktop.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, ui->btnHelp, &QPushButton::click);
    connect(ui->btnAlertCallsigns, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { btnAlertCallsignsClick(this); }); });
    // The list and the tab widget set each other. The circle ends by itself, because Qt emits both
    // signals only when the current row or page really changes.
    connect(ui->lbPreferences, &QListWidget::currentRowChanged, this,
            [this] { RunGuarded(this, [this] { lbPreferencesClick(); }); });
    connect(ui->pgPreferences, &QTabWidget::currentChanged, this,
            [this] { RunGuarded(this, [this] { pgPreferencesChange(); }); });
    // These connections exist before FormShow loads any value, so filling the pages runs change
    // handlers too. FormShow therefore clears the change flags after loading.
    ConnectGeneralHandlers();
    ConnectRadioHandlers();
    ConnectSpotHandlers();
    ConnectServiceHandlers();
    ConnectMemberHandlers();
}

void TfrmPreferences::FormCreate()
{
    dmUtils->FillQSLSentCombo(ui->cmbQSL_S);
    dmUtils->FillFreqCombo(ui->cmbFreq);
    ActivePageIdx = 0;
    ui->Label17->clear();
    ui->lblDebug->setText(QStringLiteral("The messages go to ")
                          + QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                          + QStringLiteral("/havrik-console.log"));
    for (QLabel *label : {ui->lblDeviceR, ui->lblDevice1, ui->lblDevice2})
        label->setText(QStringLiteral("Device (e.g. COM3):"));
    for (int i = 0; i < ui->lbPreferences->count(); ++i)
        ui->lbPreferences->item(i)->setSizeHint(QSize(0, 24));
}

void TfrmPreferences::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog becomes visible again. Only the first may load,
    // or the operator's unsaved edits would be overwritten from the store.
    if (Shown)
        return;
    Shown = true;
    RunGuarded(this, [this] { FormShow(); });
}

void TfrmPreferences::FormShow()
{
    // Has to come before the pages load and before any radio page can be left, since leaving one
    // may write its section. The snapshot must hold the values as they were at opening.
    SnapshotRadioSections();
    // Stays on for the whole life of the dialog; FormCloseQuery switches it off again and then
    // saves.
    ConfigIni->SetCacheUpdates(true);
    dmUtils->ApplyFontSettings(this);
    dmUtils->RestoreWindowPlacement(this);

    // The lists must be filled before the pages load, because a combo that is not editable can
    // only select a text it already contains. cmbMode is missing from the second loop and keeps
    // the editability set in the form.
    for (QComboBox *combo : {ui->cmbDefaultMode, ui->cmbMode, ui->cmbWsjtDefaultMode, ui->cmbDataMode})
        dmUtils->FillModeCombo(combo);
    for (QComboBox *combo : {ui->cmbDefaultMode, ui->cmbWsjtDefaultMode, ui->cmbDataMode})
        combo->setEditable(false);
    // Kept in a member for the ShowPage call below, as LoadProgram moves the tab widget to another
    // stored page in between.
    ActivePageIdx = ConfigIni->ReadInteger(QStringLiteral("Pref"), QStringLiteral("ActPageIdx"), 0);

    LoadStation();
    LoadNewQSO();
    LoadProgram();
    LoadColumns();
    LoadBands();
    LoadRadioPages();
    LoadModesPage();
    LoadFonts();
    LoadSpotPages();
    LoadServicePages();

    // State at opening, taken after the service pages are loaded and before the operator can touch
    // a box.
    OnlineLogWasEnabled = ui->chkZoUpEnabled->isChecked() || ui->chkClUpEnabled->isChecked()
                          || ui->chkHrUpEnabled->isChecked() || ui->chkUdUpEnabled->isChecked();
    LoadMemberPages();
    ui->lbPreferences->setCurrentRow(ui->pgPreferences->currentIndex());
    // Called by hand because setChecked does not emit clicked, so loading SysUTC alone would leave
    // the two offset fields in the wrong enabled state.
    chkSysUTCClick();
    // Cleared only after all loading, which can set them through the change handlers. Earlier,
    // merely opening the dialog and pressing OK could count as a changed radio.
    TrxSettingsChanged = false;
    RotorSettingsChanged = false;
    CWSettingsChanged = false;
    ShowPage(ActivePageIdx);
    // Must stay last: while CurrentPage is -1, pgPreferencesChange only moves the list row and
    // leaves the radio pages alone.
    CurrentPage = ui->pgPreferences->currentIndex();
}

// A stored index outside the pages, such as 30 with 27 pages or -1, falls back to page 0. The row
// is set explicitly because the tab widget emits nothing when the index is already current.
void TfrmPreferences::ShowPage(int index)
{
    if (index < 0 || index >= ui->pgPreferences->count())
        index = 0;
    ui->pgPreferences->setCurrentIndex(index);
    ui->lbPreferences->setCurrentRow(index);
}

void TfrmPreferences::lbPreferencesClick()
{
    // The row is -1 when the list has no current item; the page then stays.
    if (ui->lbPreferences->currentRow() >= 0)
        ui->pgPreferences->setCurrentIndex(ui->lbPreferences->currentRow());
}

void TfrmPreferences::pgPreferencesChange()
{
    ui->lbPreferences->setCurrentRow(ui->pgPreferences->currentIndex());
    // Only once the opening is done: the radio pages save and load there.
    if (CurrentPage < 0)
        return;
    const int left = CurrentPage;
    // Updated before RadioPageChanged runs, so a page change started from there would begin at the
    // new page and not at the one already left.
    CurrentPage = ui->pgPreferences->currentIndex();
    if (left != CurrentPage)
        RadioPageChanged(left, CurrentPage);
}

void TfrmPreferences::SnapshotRadioSections()
{
    if (!RadioSnapshot)
        RadioSnapshot = std::make_unique<QStringList>();
    RadioSnapshot->clear();
    for (const QString &section : RadioSections()) {
        QStringList lines;
        ConfigIni->ReadSectionRaw(section, lines);
        // One flat list holds all sections, for example TRX1, the separator, then key=value. A
        // section without lines leaves no entry, and the restore leaves it erased.
        for (const QString &line : lines)
            RadioSnapshot->append(section + cSnapshotSeparator + line);
    }
}

void TfrmPreferences::RestoreRadioSections()
{
    if (!RadioSnapshot)
        return;
    // Erasing first also removes keys that were added since the opening; writing the old values
    // back would leave those in place.
    for (const QString &section : RadioSections())
        ConfigIni->EraseSection(section);
    for (const QString &line : *RadioSnapshot) {
        const qsizetype sep = line.indexOf(cSnapshotSeparator);
        const QString rest = line.mid(sep + 1);
        // The first equals sign ends the key, so a value may contain more of them: a=b=c gives key
        // a and value b=c. An entry without one has no key to write and is passed over.
        const qsizetype eq = rest.indexOf(QLatin1Char('='));
        if (sep < 0 || eq < 0)
            continue;
        ConfigIni->WriteString(line.left(sep), rest.left(eq), rest.mid(eq + 1));
    }
    // Runs after the sections are back, so that the rig list is not built from the discarded
    // edits. The window may not exist.
    if (frmTRXControl)
        frmTRXControl->cmbRigGetItems(nullptr);
}

// Returns true when the text is wrong, the opposite sense of ValidateNumbers. After the message it
// brings up the page holding the field, so the operator sees what to correct.
bool TfrmPreferences::CheckNumberEdit(QLineEdit *edit, const QString &text, const QString &label, bool integerOnly)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    if (integerOnly) {
        // Fails on empty text, on decimals such as 1.5 and on values beyond the range of int.
        trimmed.toInt(&ok);
    } else {
        const double value = trimmed.toDouble(&ok);
        ok = ok && std::isfinite(value);
    }
    if (ok)
        return false;
    MessageDlg(QStringLiteral("Error ..."),
               label + QStringLiteral(": \"") + text + QStringLiteral("\" is not a valid number"), mtError, mbOK, this);
    // The edit may sit inside group boxes. The walk goes up the parents until one of them is a
    // page of the tab widget; indexOf gives -1 for the others.
    for (QWidget *w = edit->parentWidget(); w; w = w->parentWidget()) {
        const int index = ui->pgPreferences->indexOf(w);
        if (index >= 0) {
            ShowPage(index);
            break;
        }
    }
    // A disabled field can fail too, for instance the time offset while system UTC is checked, and
    // it cannot take the focus.
    if (edit->isEnabled() && edit->isVisibleTo(this) && edit->focusPolicy() != Qt::NoFocus)
        edit->setFocus();
    return true;
}

bool TfrmPreferences::ValidateNumbers()
{
    struct TCheck
    {
        QLineEdit *Edit;
        const char *Label;
        bool IntegerOnly;
    };
    // Checked in this order, and the first failure ends the loop, so only one message appears. For
    // the program page the flag must match the saving: false for fields read by EditFloat, true
    // for those read by EditInteger.
    const TCheck checks[] = {
        {ui->edtOffset, "Time offset", false},
        {ui->edtGrayLineOffset, "Grayline offset", false},
        {ui->edtSunOffset, "Sun offset", false},
        {ui->edtGCStep, "Grayline GC step", false},
        {ui->edtGCPolarDivisor, "Grayline polar divisor", true},
        {ui->edtGCLineWidth, "Grayline line width", true},
        {ui->edtGCBeamWidth, "Grayline beam width", true},
        {ui->edtGCBeamLength, "Grayline beam length", true},
        {ui->edtFirst, "Band map first aging", true},
        {ui->edtSecond, "Band map second aging", true},
        {ui->edtDisep, "Band map disappear", true},
    };
    for (const TCheck &check : checks)
        if (CheckNumberEdit(check.Edit, check.Edit->text(), QString::fromLatin1(check.Label), check.IntegerOnly))
            return false;
    return true;
}

// Unchecking is accepted without a question. When checking, any answer other than Yes counts as a
// refusal.
bool TfrmPreferences::ConfirmMultipleOnlineLogs(bool checked)
{
    if (!checked)
        return true;
    return MessageDlg(QStringLiteral("Question ..."),
                      QStringLiteral("Using this option MAY GIVE UNEXPECTED RESULTS\r\nif you use MORE THAN ONE "
                                     "ONLINE LOG\r\n\r\nAre you SURE you want to check this?"),
                      mtConfirmation, mbYesNo, this)
           == mrYes;
}

void TfrmPreferences::done(int result)
{
    // Every way of closing passes here once; the close is always allowed.
    if (!Closing) {
        Closing = true;
        // FormCloseQuery reads result() to tell OK from Cancel, but QDialog::done sets it only
        // afterwards, so it is set here in advance.
        setResult(result);
        RunGuarded(this, [this] { FormCloseQuery(); });
    }
    QDialog::done(result);
}

void TfrmPreferences::FormCloseQuery()
{
    // The restore has to precede SaveToDisk below, or the discarded radio edits would reach the
    // disk. Window placement and current page are stored after Cancel as well.
    if (result() != QDialog::Accepted)
        RestoreRadioSections();
    dmUtils->StoreWindowPlacement(this);
    ConfigIni->WriteInteger(QStringLiteral("Pref"), QStringLiteral("ActPageIdx"), ui->pgPreferences->currentIndex());
    ConfigIni->SetCacheUpdates(false);
    ConfigIni->SaveToDisk();
    RadioSnapshot.reset();
}

void TfrmPreferences::OpenHelp(const QString &page)
{
    OpenHelpPage(page);
}

void TfrmPreferences::btnHelpClick()
{
    const int index = ui->pgPreferences->currentIndex();
    // An index without an anchor, including -1 for no page, opens the first entry.
    OpenHelp(HelpAnchors().value(index, HelpAnchors().first()));
}

void TfrmPreferences::btnHelp1Click()
{
    OpenHelp(QStringLiteral("index.html"));
}

// The dialog pointer serves only as owner of the window or message and may be null.
void TfrmPreferences::btnAlertCallsignsClick(TfrmPreferences *dialog)
{
    if (RunCallAlert)
        RunCallAlert(dialog);
    else
        ShowNotAvailable(QStringLiteral("List of callsigns"), dialog);
}
