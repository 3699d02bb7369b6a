/*
 * Drives the Cabrillo export window: its controls, their stored values and the checks made while
 * the user edits. The constructor wires each control and then fills the lists through FormCreate;
 * FormShow later loads the saved choices, and FormClose stores them again. One pair of templates,
 * ReadKeys and WriteKeys, moves the same keys between the controls and either the settings store
 * or a template file. Edits are normalised when focus leaves a field, which eventFilter detects,
 * so the export reads controls that were already corrected. FCountryToCount is kept beside the
 * prefix shown on screen, and both have to change together.
 */
#include "exchange/frmCabrilloExport.h"

#include "ui_frmCabrilloExport.h"

#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "exchange/ContestExportCommon.h"
#include "statistics/AwardStat.h"
#include "logging/UpperCaseValidator.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"
#include "data/HelpPage.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSignalBlocker>

namespace {

const QString cSection = QStringLiteral("CabrilloExport");
const QString cCabFilter = QStringLiteral("Cabrillo file (*.cbr)");
const QString cTemplateFilter = QStringLiteral("Cabrillo template (*.templ)");

// Contest IDs are capitals, digits and "-"; a list entry is ID|description.
QString CutAtBar(const QString &text)
{
    // A bar at position 0 does not count, as cutting there would leave nothing. "ABC-TEST|Some
    // contest" becomes "ABC-TEST", while "|ABC" comes back unchanged.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    return bar > 0 ? text.left(bar) : text;
}

QString ContestIdChars(const QString &text)
{
    // Small letters are dropped, not converted, so the caller has to raise the text to capitals
    // first. "AB C/1-X" gives "ABC1-X".
    QString kept;
    for (QChar c : text)
        if (c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            kept += c;
    return kept;
}

} // namespace

TfrmCabrilloExport::TfrmCabrilloExport(QWidget *owner)
    : TContestExportDialog(owner), ui(std::make_unique<Ui::TfrmCabrilloExport>())
{
    ui->setupUi(this);
    // This dialog serves two purposes: it picks the export file, and btCabSaveClick borrows it for
    // templates. Whoever changes its filter or suffix has to set the cbr values back.
    dlgCabSave = NewContestSaveDialog(this, QStringLiteral("dlgCabSave"), cCabFilter, QStringLiteral("cbr"));
    dlgCabSave->setWindowTitle(QStringLiteral("Save with file name"));
    dlgCabOpen = new QFileDialog(this);
    dlgCabOpen->setObjectName(QStringLiteral("dlgCabOpen"));
    dlgCabOpen->setWindowTitle(QStringLiteral("Open file"));
    dlgCabOpen->setAcceptMode(QFileDialog::AcceptOpen);
    dlgCabOpen->setFileMode(QFileDialog::ExistingFile);
    dlgCabOpen->setNameFilter(cTemplateFilter);
    dlgCabOpen->setDefaultSuffix(QStringLiteral("templ"));

    // The combo is the validator's parent and so deletes it. NoInsert in the next line keeps Enter
    // from adding typed text to the contest list.
    ui->cmbCabContestName->setValidator(new TUpperCaseValidator(ui->cmbCabContestName));
    ui->cmbCabContestName->setInsertPolicy(QComboBox::NoInsert);
    ui->edtCabCountC->setValidator(new TUpperCaseValidator(ui->edtCabCountC));
    // These are the column widths of the QSO line. eventFilter knows them by their maximum length
    // of 2, so a new width field belongs in this list and no other filtered edit may use that
    // length.
    for (QLineEdit *edit : {ui->edtCabCallWdt, ui->edtCabInfoSrstWdt, ui->edtCabInfoSEx1Wdt, ui->edtCabInfoSEx2Wdt,
                            ui->edtCabInfoRrstWdt, ui->edtCabInfoREx1Wdt, ui->edtCabInfoREx2Wdt})
        ConnectWidthExit(edit);
    ui->edtCabCountC->installEventFilter(this);
    ui->cmbCabContestName->installEventFilter(this);
    // In an editable combo the inner line edit holds the focus, so its FocusOut is the one that
    // eventFilter compares and acts on.
    if (QLineEdit *line = ui->cmbCabContestName->lineEdit())
        line->installEventFilter(this);
    ui->lblCabError->installEventFilter(this);

    // The handler is captured by value because the connection outlives this constructor. Qt does
    // not support exceptions leaving a slot, hence the detour through RunGuarded for the handlers
    // that can throw.
    auto guarded = [this](QAbstractButton *button, std::function<void()> handler) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { RunGuarded(this, handler); });
    };
    guarded(ui->btnCabBrowse, [this] { btnCabBrowseClick(); });
    guarded(ui->btnCabExport, [this] { btnCabExportClick(); });
    guarded(ui->btnCabFrmFlt, [this] { btnCabFrmFltClick(); });
    guarded(ui->btnCabHelp, [this] { btnCabHelpClick(); });
    guarded(ui->btnResultFile, [this] { btnResultFileClick(); });
    guarded(ui->btCabSave, [this] { btCabSaveClick(); });
    guarded(ui->btCabLoad, [this] { btCabLoadClick(); });
    connect(ui->btnCabClose, &QPushButton::clicked, this, &QDialog::reject);
    // This signal also comes when code sets the text, not just when the user types. Code that
    // wants its text left alone has to block the combo's signals first.
    connect(ui->cmbCabContestName, &QComboBox::editTextChanged, this,
            [this] { RunGuarded(this, [this] { cmbCabContestNameChange(); }); });
    // Comes last because it fills controls that setupUi must have created.
    FormCreate();
}

TfrmCabrilloExport::~TfrmCabrilloExport() = default;

void TfrmCabrilloExport::ConnectWidthExit(QLineEdit *edit)
{
    // The pattern accepts the empty text too, so a field can be cleared while typing; CheckWidth
    // turns that into "1" when the focus leaves. The edit owns the validator.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), edit));
    edit->setMaxLength(2);
    edit->installEventFilter(this);
}

// Watches for the end of editing and for clicks on the result label. Events are only observed
// here: whatever was done, they go on to the inherited filter and so still reach their control.
bool TfrmCabrilloExport::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // The combo itself has the filter installed as well, but it is no QLineEdit, so its own
        // focus events fall through here.
        if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
            if (edit == ui->edtCabCountC)
                RunGuarded(this, [this] { edtCabCountCExit(); });
            else if (edit == ui->cmbCabContestName->lineEdit())
                RunGuarded(this, [this] { cmbCabContestNameExit(); });
            else if (edit->maxLength() == 2)
                edit->setText(CheckWidth(edit->text()));
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == ui->lblCabError) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            RunGuarded(this, [this] { lblCabErrorClick(); });
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- tables

const QStringList &TfrmCabrilloExport::CabrilloExchangeFields()
{
    // The position in this list is what the settings and templates store, and the export finds
    // "loc" by its index 7. Inserting or reordering entries would silently change the meaning of
    // saved layouts; a new field can only go at the end.
    static const QStringList fields{
        QString(),           QStringLiteral("stx"),       QStringLiteral("srx"),         QStringLiteral("stx_string"),
        QStringLiteral("srx_string"), QStringLiteral("itu"), QStringLiteral("waz"),       QStringLiteral("loc"),
        QStringLiteral("my_loc"),     QStringLiteral("iota"), QStringLiteral("state"),    QStringLiteral("dok"),
        QStringLiteral("county"),     QStringLiteral("name"), QStringLiteral("my_name"),  QStringLiteral("qth"),
        QStringLiteral("remarks"),    QStringLiteral("cont"), QStringLiteral("pwr"),      QStringLiteral("freq"),
        QStringLiteral("band"),       QStringLiteral("mode"), QStringLiteral("prop_mode"), QStringLiteral("satellite"),
        QStringLiteral("qsodate"),    QStringLiteral("time_on"), QStringLiteral("time_off"), QStringLiteral("award"),
        QStringLiteral("qso_dxcc"),   QStringLiteral("profile"), QStringLiteral("idcall"), QStringLiteral("rxfreq"),
        QStringLiteral("contestname")};
    return fields;
}

QString TfrmCabrilloExport::CabrilloMode(const QString &mode)
{
    // The comparison is exact, so the mode has to be in capitals. The three voice modes share one
    // code.
    if (mode == QLatin1String("SSB") || mode == QLatin1String("AM") || mode == QLatin1String("FM"))
        return QStringLiteral("PH");
    if (mode == QLatin1String("CW"))
        return QStringLiteral("CW");
    if (mode == QLatin1String("RTTY"))
        return QStringLiteral("RY");
    // Any other mode, such as FT8, and also an empty one, ends here. ExportPass rejects a QSO
    // without a mode, so for an exported line this means a digital mode.
    return QStringLiteral("DG");
}

QString TfrmCabrilloExport::CabrilloBand(const QString &band)
{
    // Two uses meet here. ExportPass takes an empty result as the sign that a band cannot be sent,
    // which is why the short-wave bands are listed although QsoLine writes the real frequency
    // below 50 MHz. Keys match exactly: "2M" gives "144", while "2m" or "30M" gives an empty text.
    static const QHash<QString, QString> fields{
        {QStringLiteral("160M"), QStringLiteral("1800")}, {QStringLiteral("80M"), QStringLiteral("3500")},
        {QStringLiteral("40M"), QStringLiteral("7000")},  {QStringLiteral("20M"), QStringLiteral("14000")},
        {QStringLiteral("15M"), QStringLiteral("21000")}, {QStringLiteral("10M"), QStringLiteral("28000")},
        {QStringLiteral("6M"), QStringLiteral("50")},     {QStringLiteral("4M"), QStringLiteral("70")},
        {QStringLiteral("2M"), QStringLiteral("144")},    {QStringLiteral("70CM"), QStringLiteral("432")},
        {QStringLiteral("23CM"), QStringLiteral("1.2G")}, {QStringLiteral("13CM"), QStringLiteral("2.3G")},
        {QStringLiteral("9CM"), QStringLiteral("3.4G")},  {QStringLiteral("6CM"), QStringLiteral("5.7G")},
        {QStringLiteral("3CM"), QStringLiteral("10G")},   {QStringLiteral("1.25CM"), QStringLiteral("24G")},
        {QStringLiteral("6MM"), QStringLiteral("47G")},   {QStringLiteral("4MM"), QStringLiteral("75G")},
        {QStringLiteral("2.5MM"), QStringLiteral("122G")}, {QStringLiteral("2MM"), QStringLiteral("134G")},
        {QStringLiteral("1MM"), QStringLiteral("241G")}};
    return fields.value(band);
}

QString TfrmCabrilloExport::PowerCategory(int index)
{
    // Index 0 and the -1 of a combo without a selection both take the default.
    switch (index) {
    case 1:
        return QStringLiteral("LOW");
    case 2:
        return QStringLiteral("QRP");
    default:
        return QStringLiteral("HIGH");
    }
}

QString TfrmCabrilloExport::CheckWidth(const QString &text)
{
    // A column of width 0 would vanish from the line, so 1 is the smallest width. An empty text
    // and "00" give "1"; "05" is returned as it stands and later read as 5.
    bool ok = false;
    const int value = text.toInt(&ok);
    return !ok || value == 0 ? QStringLiteral("1") : text;
}

// The folder and the rest are joined without a separator, so HomeDir has to end with one. Both the
// export and the click on the result label ask here, which keeps them on the same file.
QString TfrmCabrilloExport::GetRejectFileName() const
{
    // Not the shared temporary folder: a fixed name there could be another
    // user's file or a link.
    return (dmData ? dmData->HomeDir : QString()) + QStringLiteral("tmp/CabrilloReject.log");
}

// ---------------------------------------------------------------- window

void TfrmCabrilloExport::FormCreate()
{
    if (dmUtils) {
        dmUtils->RestoreWindowPlacement(this);
        dmUtils->ApplyFontSettings(this);
        dmUtils->FillContestCombo(ui->cmbCabContestName);
    }
    // The lists have to be filled before ReadKeys runs, since it checks a stored index against the
    // number of entries; with empty lists each saved choice would fall back to 0.
    for (QComboBox *combo : {ui->cmbCabInfoSEx1, ui->cmbCabInfoSEx2, ui->cmbCabInfoREx1, ui->cmbCabInfoREx2}) {
        combo->clear();
        combo->addItems(CabrilloExchangeFields());
        combo->setCurrentIndex(0);
    }
}

// Brings the window to its starting state. The order matters: the prefix and the start folder are
// derived from values that ReadKeys has just put in place.
void TfrmCabrilloExport::FormShow()
{
    if (dmUtils)
        dmUtils->RestoreWindowPlacement(this);
    // Results of an earlier run are hidden here and below, so that a reopened window does not show
    // them beside newly loaded settings.
    ui->lblCabError->setVisible(false);
    if (ConfigIni)
        ReadKeys(*ConfigIni);
    if (FCountryToCount > 0)
        ShowCountedPrefix();
    ShowExportNeeds();
    dlgCabSave->setDirectory(ExportStartFolder(ui->edtCabFileName->text()));
    ui->lblCabStats->setVisible(false);
    ui->mCabStatistics->setVisible(false);
    ui->btnResultFile->setVisible(false);
    ui->lblCabDone->setVisible(false);
}

void TfrmCabrilloExport::FormClose()
{
    SaveSettings();
    if (dmUtils)
        dmUtils->StoreWindowPlacement(this);
}

void TfrmCabrilloExport::ShowCountedPrefix()
{
    // Only the number is stored; the prefix is looked up again from it. Without the country data
    // the field stays empty while the number is kept.
    ui->edtCabCountC->setText(dmDXCC ? dmDXCC->PfxFromAdif(FCountryToCount) : QString());
}

// Every key but UseUpCase, from the settings store or a template.
template <typename Store> void TfrmCabrilloExport::ReadKeys(const Store &store)
{
    auto text = [&](const char *key, const QString &def) { return store.ReadString(cSection, QLatin1String(key), def); };
    auto number = [&](const char *key, int def) { return store.ReadInteger(cSection, QLatin1String(key), def); };
    // A stored index may come from an edited file or from a list of another length. Outside 0 to
    // count - 1 it becomes 0, which in the exchange lists means no field.
    auto index = [&](QComboBox *combo, const char *key) {
        const int i = number(key, 0);
        combo->setCurrentIndex(i >= 0 && i < combo->count() ? i : 0);
    };
    ui->edtCabFileName->setText(text("FileName", QString()));
    // The combo's signals are not blocked, so a stored name passes through cmbCabContestNameChange
    // and is cleaned like a typed one.
    ui->cmbCabContestName->setEditText(text("ContestName", QString()));
    index(ui->cmbCabPower, "Power");
    ui->edtCabLocation->setText(text("Location", QString()));
    ui->edtCabSoapBox->setText(text("SoapBox", QString()));
    ui->edtCabCallWdt->setText(text("CallsWidth", QStringLiteral("13")));
    ui->chkCabInfoSrst->setChecked(store.ReadBool(cSection, QStringLiteral("incRSTs"), true));
    ui->edtCabInfoSrstWdt->setText(text("SRSTWidth", QStringLiteral("3")));
    index(ui->cmbCabInfoSEx1, "StxOrder");
    ui->edtCabInfoSEx1Wdt->setText(text("StxWidth", QStringLiteral("6")));
    index(ui->cmbCabInfoSEx2, "StxStringOrder");
    ui->edtCabInfoSEx2Wdt->setText(text("StxStringWidth", QStringLiteral("6")));
    ui->chkCabInfoRrst->setChecked(store.ReadBool(cSection, QStringLiteral("incRSTr"), true));
    ui->edtCabInfoRrstWdt->setText(text("RRSTWidth", QStringLiteral("3")));
    index(ui->cmbCabInfoREx1, "SrxOrder");
    ui->edtCabInfoREx1Wdt->setText(text("SrxWidth", QStringLiteral("6")));
    index(ui->cmbCabInfoREx2, "SrxStringOrder");
    ui->edtCabInfoREx2Wdt->setText(text("SrxStringWidth", QStringLiteral("6")));
    index(ui->cmbCabTailTxCount, "TxCount");
    // A negative number becomes 0, the value for counting no country. The prefix field is not
    // touched here; the callers bring it into line afterwards.
    FCountryToCount = qMax(number("CountryToCount", 0), 0);
}

// Mirror of ReadKeys: a key added to one has to be added to the other with the same name and type,
// or the choice is lost on the next load. Combos are stored by index, except the contest name,
// which is free text.
template <typename Store> void TfrmCabrilloExport::WriteKeys(Store &store) const
{
    auto text = [&](const char *key, const QString &value) { store.WriteString(cSection, QLatin1String(key), value); };
    auto number = [&](const char *key, int value) { store.WriteInteger(cSection, QLatin1String(key), value); };
    text("FileName", ui->edtCabFileName->text());
    text("ContestName", ui->cmbCabContestName->currentText());
    number("Power", ui->cmbCabPower->currentIndex());
    text("Location", ui->edtCabLocation->text());
    text("SoapBox", ui->edtCabSoapBox->text());
    text("CallsWidth", ui->edtCabCallWdt->text());
    store.WriteBool(cSection, QStringLiteral("incRSTs"), ui->chkCabInfoSrst->isChecked());
    text("SRSTWidth", ui->edtCabInfoSrstWdt->text());
    number("StxOrder", ui->cmbCabInfoSEx1->currentIndex());
    text("StxWidth", ui->edtCabInfoSEx1Wdt->text());
    number("StxStringOrder", ui->cmbCabInfoSEx2->currentIndex());
    text("StxStringWidth", ui->edtCabInfoSEx2Wdt->text());
    store.WriteBool(cSection, QStringLiteral("incRSTr"), ui->chkCabInfoRrst->isChecked());
    text("RRSTWidth", ui->edtCabInfoRrstWdt->text());
    number("SrxOrder", ui->cmbCabInfoREx1->currentIndex());
    text("SrxWidth", ui->edtCabInfoREx1Wdt->text());
    number("SrxStringOrder", ui->cmbCabInfoREx2->currentIndex());
    text("SrxStringWidth", ui->edtCabInfoREx2Wdt->text());
    number("TxCount", ui->cmbCabTailTxCount->currentIndex());
    number("CountryToCount", FCountryToCount);
}

void TfrmCabrilloExport::SaveSettings()
{
    if (ConfigIni)
        WriteKeys(*ConfigIni);
    // The statistics belong to the last run. As the export calls this method before it starts, old
    // figures are gone while the new pass runs.
    ui->lblCabStats->setVisible(false);
    ui->mCabStatistics->setVisible(false);
}

void TfrmCabrilloExport::SaveTemplate(const QString &path)
{
    TIniFile file(path);
    file.SetCacheUpdates(true);
    WriteKeys(file);
    // WriteKeys leaves this key out, so it is written apart and LoadTemplate reads it apart.
    file.WriteBool(cSection, QStringLiteral("UseUpCase"), ui->chkUpCase->isChecked());
    file.UpdateFile();
}

void TfrmCabrilloExport::LoadTemplate(const QString &path)
{
    const TIniFile file(path);
    ReadKeys(file);
    // A template without the key switches capitals on.
    ui->chkUpCase->setChecked(file.ReadBool(cSection, QStringLiteral("UseUpCase"), true));
    // The template may have brought another file name, so the save dialog's folder has to follow
    // it, as in FormShow.
    dlgCabSave->setDirectory(ExportStartFolder(ui->edtCabFileName->text()));
    // A prefix left from before would stand for an entity no longer counted.
    if (FCountryToCount > 0)
        ShowCountedPrefix();
    else
        ui->edtCabCountC->clear();
}

// ---------------------------------------------------------------- handlers

void TfrmCabrilloExport::btnCabBrowseClick()
{
    dlgCabSave->setDirectory(dmData ? dmData->UserHomeDir : QString());
    dlgCabSave->setDefaultSuffix(QStringLiteral("cbr"));
    const QString file = RunSaveDialog(dlgCabSave);
    if (!file.isEmpty()) {
        FSaveFileName = file;
        ui->edtCabFileName->setText(file);
    }
}

void TfrmCabrilloExport::btnCabFrmFltClick()
{
    // The contest name is taken from the filtered rows, so without a filter the list would not
    // stand for one contest.
    if (!dmData->IsFilter) {
        MessageDlg(QStringLiteral("Error ..."), QStringLiteral("You must first use Contest Filter for qsos to export!"),
                   mtError, mbOK, this);
        return;
    }
    ui->cmbCabContestName->setEditText(QString());
    QString name;
    TSQLQuery *list = dmData->qHAVRIK;
    // All rows are loaded before the signals are blocked below, so that views of the list have
    // heard of them before the walk.
    list->FetchMore(-1);
    {
        // Keeps the walk from reporting every row it passes. The block ends before AfterScroll is
        // emitted; inside it that signal would be lost.
        const QSignalBlocker hold(list);
        list->First();
        while (!list->Eof()) {
            const QString contest = list->FieldByName(QStringLiteral("contestname"))->AsString();
            if (!contest.isEmpty()) {
                // Rows without a contest name are skipped. "A", "", "A" gives "A"; "A", "B" gives
                // the warning, which then stays, because a later "A" differs from the warning text
                // as well.
                if (name.isEmpty())
                    name = contest;
                else if (contest != name)
                    name = QStringLiteral("eh? Check filter results!");
            }
            list->Next();
        }
    }
    emit list->AfterScroll();
    // Set as it stands: neither the clean-up nor the capitals may touch
    // the warning.
    QComboBox *combo = ui->cmbCabContestName;
    const QSignalBlocker quiet(combo);
    const QValidator *capitals = combo->validator();
    combo->setValidator(nullptr);
    combo->setEditText(name);
    combo->setValidator(capitals);
}

void TfrmCabrilloExport::btnCabHelpClick()
{
    OpenHelpPage(QStringLiteral("h3.html#ah28"));
}

void TfrmCabrilloExport::btnResultFileClick()
{
    dmUtils->OpenInTextEditor(ui->edtCabFileName->text());
}

void TfrmCabrilloExport::lblCabErrorClick()
{
    // The label also carries the success message, for which there is nothing to open.
    if (IsWarningLine(ui->lblCabError))
        dmUtils->OpenInTextEditor(GetRejectFileName());
}

void TfrmCabrilloExport::cmbCabContestNameChange()
{
    QComboBox *combo = ui->cmbCabContestName;
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    // The cut has to come before the filter, or letters and digits of the description would be
    // joined to the ID. "abc-test|Field Day 1" becomes "ABC-TEST" and not "ABC-TESTFIELDDAY1".
    const QString cleaned = ContestIdChars(CutAtBar(text).toUpper());
    if (cleaned != text) {
        // Setting the text would emit editTextChanged and call this handler again from within
        // itself.
        const QSignalBlocker quiet(combo);
        combo->setEditText(cleaned);
    }
    if (QLineEdit *line = combo->lineEdit())
        line->setCursorPosition(int(line->text().size()));
}

void TfrmCabrilloExport::cmbCabContestNameExit()
{
    QComboBox *combo = ui->cmbCabContestName;
    // Only the description is cut off here, without filtering characters, so the warning that
    // btnCabFrmFltClick puts in the field survives a change of focus.
    const QString cut = CutAtBar(combo->currentText());
    if (cut != combo->currentText()) {
        const QSignalBlocker quiet(combo);
        combo->setEditText(cut);
    }
}

void TfrmCabrilloExport::edtCabCountCExit()
{
    const QString text = ui->edtCabCountC->text();
    const QDate date = dmUtils->GetUtcDateTime().date();
    // The prefix has to be known on today's UTC date before its entity is looked up.
    if (!text.isEmpty() && dmDXCC && dmDXCC->IsKnownPrefix(text, date)) {
        QString prefix, cont, country, waz, offset, itu, lat, longit;
        const int adif = dmDXCC->IdCountry(text, date, prefix, cont, country, waz, offset, itu, lat, longit);
        if (adif > 0) {
            FCountryToCount = adif;
            // The typed text is replaced by the entity's own prefix, so the field shows what will
            // be counted, even if another prefix of the same entity was typed.
            ui->edtCabCountC->setText(dmDXCC->PfxFromAdif(adif));
            return;
        }
    }
    // Reached for an empty, unknown or unresolved prefix. Field and number are cleared together,
    // so the export does not count an entity that is no longer shown.
    ui->edtCabCountC->clear();
    FCountryToCount = 0;
}

void TfrmCabrilloExport::btCabSaveClick()
{
    const QString contest = ui->cmbCabContestName->currentText();
    QString remembered;
    if (!contest.isEmpty()) {
        remembered = FSaveFileName;
        // Offers the contest ID as file name; with the default suffix "ABC-TEST" is saved as
        // "ABC-TEST.templ".
        dlgCabSave->selectFile(contest);
    }
    dlgCabSave->setDefaultSuffix(QStringLiteral("templ"));
    dlgCabSave->setNameFilter(cTemplateFilter);
    dlgCabSave->setDirectory(dmData->HomeDir);
    // Gives the shared dialog back to the export. It has to run on each way out, also after an
    // exception, or the next Browse would offer template files.
    auto restore = [&] {
        dlgCabSave->setDefaultSuffix(QStringLiteral("cbr"));
        dlgCabSave->setNameFilter(cCabFilter);
        FSaveFileName = remembered;
        dlgCabSave->selectFile(remembered);
    };
    QString file;
    try {
        file = RunSaveDialog(dlgCabSave);
        if (!file.isEmpty())
            SaveTemplate(file);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TfrmCabrilloExport::btCabLoadClick()
{
    dlgCabOpen->setDirectory(dmData->HomeDir);
    const QString file = RunSaveDialog(dlgCabOpen);
    if (file.isEmpty())
        return;
    if (!QFile::exists(file)) {
        ShowMessage(QStringLiteral("File not found!"), this);
        return;
    }
    // Overwrites the controls at once, the export file name among them, as the template carries
    // that too.
    LoadTemplate(file);
}
