/*
 * Collects the filter criteria for the QSO list and reopens the list with them. The constructor
 * fills the lists that stay the same; each show refreshes the QSL and club lists and can load a
 * filter file. On OK, Input() takes a snapshot of the form, BuildFilter turns it into query parts
 * or names a number field that failed, and dmData joins the parts into the SQL run by qHAVRIK.
 * FilterSql keeps that SQL for the caller. An event filter on the child widgets makes Enter work
 * as OK in whichever field has the focus.
 */
#include "logging/frmFilter.h"

#include "ui_frmFilter.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "data/dmSqlRef.h"
#include "logging/UpperCaseValidator.h"
#include "logging/dmSatellite.h"
#include "logging/frmSelectDXCC.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include "ui_frmSelectDXCC.h"
#include "data/HelpPage.h"

#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTabWidget>

#include <iostream>

namespace {

// A QDateEdit cannot be empty, so this date stands for "no date". It therefore cannot be used as a
// real limit.
const QDate cNoDate(1900, 1, 1);

// Qt shows the special text only while the date equals the minimum, which is why both are set to
// cNoDate. The text is a space because an empty string would switch the feature off.
void NoDate(QDateEdit *edit)
{
    edit->setMinimumDate(cNoDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setDate(cNoDate);
}

bool HoldsDate(const QDateEdit *edit) { return edit->date() != cNoDate; }

// Pick-list lines carry a short name, "|" and a description.
void CutAtBar(QComboBox *combo)
{
    // "AO-7|some description" becomes "AO-7"; text without a bar is left alone.
    const QString text = combo->currentText();
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        combo->setEditText(text.left(bar));
}

// Removes the characters that are not in the allowed set; with cDigitsUpper "OK1-ABC" becomes
// "OK1ABC". Signals are blocked during setText, since this runs from textChanged and would
// otherwise call itself again.
void KeepOnly(QLineEdit *edit, const QString &allowed)
{
    const QString text = edit->text();
    if (text.isEmpty())
        return;
    QString kept;
    for (QChar c : text)
        if (allowed.contains(c))
            kept += c;
    if (kept != text) {
        const QSignalBlocker quiet(edit);
        edit->setText(kept);
    }
    edit->setCursorPosition(int(edit->text().size()));
}

// Lower-case letters are missing here, so KeepOnly drops them from a callsign. The slash is kept
// for calls such as OK1ABC/P.
const QString cDigitsUpper = QStringLiteral("/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString cAlnum = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

} // namespace

TfrmFilter::TfrmFilter(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmFilter>())
{
    ui->setupUi(this);
    for (QLineEdit *edit : {ui->edtCallSign, ui->edtDXCC, ui->edtQSLVia, ui->edtIOTA, ui->edtWAZ, ui->edtITU,
                            ui->edtState})
        edit->setValidator(new TUpperCaseValidator(edit));
    // Needs an editable combo box; lineEdit() is null for others.
    ui->cmbContestName->lineEdit()->setMaxLength(40);
    NoDate(ui->edtDateFrom);
    NoDate(ui->edtDateTo);
    // Covers only the widgets that exist at this point, so one created later needs the filter
    // installed separately.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    // Connects a signal, whatever its arguments, to a handler without arguments that runs through
    // RunGuarded.
    auto guarded = [this](auto *sender, auto signal, std::function<void()> handler) {
        connect(sender, signal, this, [this, handler] { RunGuarded(this, handler); });
    };
    guarded(ui->btnOK, &QPushButton::clicked, [this] { btnOKClick(); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    guarded(ui->btnHelp, &QPushButton::clicked, [] {
        OpenHelpPage(QStringLiteral("h23.html#ah22"));
    });
    guarded(ui->btnSave, &QPushButton::clicked, [this] { btnSaveClick(); });
    guarded(ui->btnLoad, &QPushButton::clicked, [this] { btnLoadClick(); });
    guarded(ui->btClear, &QPushButton::clicked, [this] { btClearClick(); });
    guarded(ui->btnSelectDXCC, &QPushButton::clicked, [this] { btnSelectDXCCClick(); });
    guarded(ui->cmbBandSelector, &QComboBox::currentIndexChanged, [this] { cmbBandSelectorChange(); });
    guarded(ui->edtCallSign, &QLineEdit::textChanged, [this] { edtCallSignChange(); });
    // The radio button is read at each change of the text. Switching it alone does not rework a
    // locator already entered.
    guarded(ui->edtLocator, &QLineEdit::textChanged,
            [this] { edtLocatorChange(ui->edtLocator, ui->rbExactlyLoc->isChecked()); });
    guarded(ui->edtMyLoc, &QLineEdit::textChanged,
            [this] { edtLocatorChange(ui->edtMyLoc, ui->rbExactlyMyLoc->isChecked()); });
    // clicked comes from the user only, not from setChecked(). FormShow can therefore set the box
    // without chkRememberChange writing the setting or deleting the file.
    guarded(ui->chkRemember, &QCheckBox::clicked, [this] { chkRememberChange(); });
    // Comes last, so the handlers are already connected while the lists are filled; FormCreate
    // blocks the band selector's signals where that matters.
    FormCreate();
}

TfrmFilter::~TfrmFilter() = default;


void TfrmFilter::FormCreate()
{
    if (dmUtils) {
        dmUtils->FillModeCombo(ui->cmbMode);
        dmUtils->FillBandCombo(ui->cmbBandSelector);
        dmUtils->FillContestCombo(ui->cmbContestName);
    }
    {
        // Inserting an entry at the top moves the current index from 0 to 1, which would start a
        // band lookup through cmbBandSelectorChange. The blocker prevents that until the empty
        // entry is selected.
        const QSignalBlocker quiet(ui->cmbBandSelector);
        ui->cmbMode->insertItem(0, QString());
        ui->cmbMode->setCurrentIndex(0);
        ui->cmbBandSelector->insertItem(0, QString());
        ui->cmbBandSelector->setCurrentIndex(0);
    }
    // Takes the names out, adds the fixed ones and sorts them together. The empty entry is put in
    // afterwards and so stays at the top as "no contest".
    QStringList contests;
    for (int i = 0; i < ui->cmbContestName->count(); ++i)
        if (!ui->cmbContestName->itemText(i).isEmpty())
            contests << ui->cmbContestName->itemText(i);
    contests << QStringLiteral("NA VHF") << QStringLiteral("EU VHF") << QStringLiteral("FIELD DAY")
             << QStringLiteral("RTTY RU") << QStringLiteral("FOX-QSO") << QStringLiteral("HOUND-QSO");
    contests.sort();
    ui->cmbContestName->clear();
    ui->cmbContestName->addItem(QString());
    ui->cmbContestName->addItems(contests);
    ui->cmbContestName->setCurrentIndex(0);
    if (dmSatellite) {
        dmSatellite->SetListOfPropModes(ui->cmbPropMode);
        dmSatellite->SetListOfSatellites(ui->cmbSatName);
    }
    ui->cmbPropMode->insertItem(0, QString());
    ui->cmbPropMode->setCurrentIndex(0);
    ui->cmbSatName->insertItem(0, QString());
    ui->cmbSatName->setCurrentIndex(0);
    ui->cmbProfile->clear();
    if (dmData && dmData->MainCon) {
        dmData->InsertProfiles(ui->cmbProfile, true);
        ui->cmbProfile->setCurrentText(dmData->GetDefaultProfileText());
    }
    // Must stay at index 0: Input() reads a profile only from a higher index.
    ui->cmbProfile->insertItem(0, QStringLiteral("Any profile"));
    ui->cmbProfile->setCurrentIndex(0);
    // A caller that wants a filter loaded and applied has to set this after construction and
    // before the window is shown.
    LoadAndApply = false;
}

void TfrmFilter::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

// Runs at each show and also from btClearClick, so it has to bear repetition: lists are rebuilt,
// and entries are added only when missing.
void TfrmFilter::FormShow()
{
    if (dmUtils) {
        dmUtils->ApplyFontSettings(this);
        dmUtils->FillQSLSentCombo(ui->cmbQSL_S);
        dmUtils->FillQSLRcvdCombo(ui->cmbQSL_R);
    }
    // These choices are added only if the filled list lacks them. An insert position beyond the
    // end simply appends.
    if (ui->cmbQSL_S->findText(QStringLiteral("S")) < 0)
        ui->cmbQSL_S->insertItem(9, QStringLiteral("S"));
    if (ui->cmbQSL_S->findText(QStringLiteral("Empty")) < 0)
        ui->cmbQSL_S->addItem(QStringLiteral("Empty"));
    if (ui->cmbQSL_R->findText(QStringLiteral("Empty")) < 0)
        ui->cmbQSL_R->addItem(QStringLiteral("Empty"));
    ui->cmbMembers->clear();
    ui->cmbMembers->addItem(QString());
    if (Clubs) {
        const auto clubs = Clubs();
        // Only the first five clubs are offered. The number is the club's position, so an unnamed
        // second club gives entries starting with "1;" and "3;". Input() later takes the part
        // before the first semicolon as ClubNr.
        for (size_t n = 0; n < clubs.size() && n < 5; ++n)
            if (!clubs[n].first.isEmpty())
                ui->cmbMembers->addItem(QString::number(n + 1) + QLatin1Char(';') + clubs[n].first + QLatin1Char(';') +
                                        clubs[n].second);
    }
    ui->cmbMembers->setCurrentIndex(0);
    ui->cmbSort->setCurrentIndex(0);
    // In this mode btnLoadClick also presses OK after loading, so the window can finish without
    // further input.
    if (LoadAndApply)
        btnLoadClick();
    // Without a settings object the box stays off and no remembered filter is loaded.
    ui->chkRemember->setChecked(ConfigIni && ConfigIni->ReadBool(QStringLiteral("frmFilter"), QStringLiteral("Remember"), false));
    if (ui->chkRemember->isChecked())
        LoadFilter(RememberedFilterFile());
}

bool TfrmFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Enter is swallowed on the press, so neither the focused widget nor the dialog's default
    // button acts on it, and OK is clicked once on the release.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true; // OK runs on the release
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui->btnOK->click();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Focus may leave the combo box or the line edit inside it, so both are compared. By then
        // a picked line still holds its description, which must not reach the filter.
        for (QComboBox *combo : {ui->cmbContestName, ui->cmbPropMode, ui->cmbSatName})
            if (watched == combo || watched == combo->lineEdit())
                CutAtBar(combo);
    }
    return QDialog::eventFilter(watched, event);
}

// Fills in the frequency limits of the chosen band. The empty first entry clears both fields,
// which removes the limit.
void TfrmFilter::cmbBandSelectorChange()
{
    const QString band = ui->cmbBandSelector->currentText();
    if (ui->cmbBandSelector->currentIndex() <= 0 || band.isEmpty()) {
        ui->edtFreqFrom->clear();
        ui->edtFreqTo->clear();
        return;
    }
    TSQLQuery *limits = dmSqlRef->OpenBandLimits(band);
    try {
        // A row is used only if it belongs to exactly this band; otherwise the frequencies already
        // entered stay.
        if (!limits->Eof() && limits->FieldByName(QStringLiteral("band"))->AsString() == band) {
            ui->edtFreqFrom->setText(limits->FieldByName(QStringLiteral("b_begin"))->AsString());
            ui->edtFreqTo->setText(limits->FieldByName(QStringLiteral("b_end"))->AsString());
        }
    } catch (...) {
        // The list is closed on the error path too, before the exception goes on to RunGuarded.
        dmSqlRef->CloseList();
        throw;
    }
    dmSqlRef->CloseList();
}

void TfrmFilter::edtCallSignChange() { KeepOnly(ui->edtCallSign, cDigitsUpper); }

// An exact locator is brought into its normal form while typing; otherwise the text is only
// stripped of other characters, so a fragment can be searched. The blocker keeps setText from
// calling this method again.
void TfrmFilter::edtLocatorChange(QLineEdit *edit, bool exactly)
{
    if (exactly && dmUtils) {
        const QString normal = dmUtils->NormalizeLocator(edit->text());
        if (normal != edit->text()) {
            const QSignalBlocker quiet(edit);
            edit->setText(normal);
        }
        edit->setCursorPosition(int(edit->text().size()));
    }
    KeepOnly(edit, cAlnum);
}

// Switching off deletes the stored filter at once. Switching on saves only the setting; the file
// is written at the next OK.
void TfrmFilter::chkRememberChange()
{
    const bool on = ui->chkRemember->isChecked();
    if (ConfigIni)
        ConfigIni->WriteBool(QStringLiteral("frmFilter"), QStringLiteral("Remember"), on);
    const QString file = RememberedFilterFile();
    if (!on && QFile::exists(file))
        QFile::remove(file);
}

void TfrmFilter::btnSelectDXCCClick()
{
    TfrmSelectDXCC picker(this);
    // The picker starts with the present entry, and cancelling it leaves the field as it was.
    picker.Form()->edtPrefix->setText(ui->edtDXCC->text());
    picker.Form()->pgDXCC->setCurrentIndex(0);
    if (picker.exec() == QDialog::Accepted)
        ui->edtDXCC->setText(picker.Form()->edtPrefix->text());
}

void TfrmFilter::btnSaveClick()
{
    // ChooseFilterFile, when set, replaces the file dialog; its second argument is true for saving
    // and false for loading. An empty name means the user cancelled.
    QString file = ChooseFilterFile ? ChooseFilterFile(this, true, dmData->DataDir)
                                    : QFileDialog::getSaveFileName(this, QString(), dmData->DataDir,
                                                                   QStringLiteral("Filter (*.fil)"));
    if (file.isEmpty())
        return;
    // "contest" is saved as "contest.fil", which the file dialog's pattern finds again.
    if (!file.endsWith(QLatin1String(".fil")))
        file += QStringLiteral(".fil");
    SaveFilter(file);
}

void TfrmFilter::btnLoadClick()
{
    const QString file = ChooseFilterFile ? ChooseFilterFile(this, false, dmData->DataDir)
                                          : QFileDialog::getOpenFileName(this, QString(), dmData->DataDir,
                                                                         QStringLiteral("Filter (*.fil)"));
    if (file.isEmpty())
        return;
    if (!QFile::exists(file)) {
        ShowMessage(QStringLiteral("File not found!"), this);
        return;
    }
    LoadFilter(file);
    if (LoadAndApply)
        btnOKClick();
}

void TfrmFilter::btClearClick()
{
    // FormShow may load the remembered filter, so it has to come before the fields are emptied.
    // The remembered file itself is not touched.
    FormShow();
    for (QLineEdit *edit :
         {ui->edtCallSign, ui->edtDXCC, ui->edtFreqFrom, ui->edtFreqTo, ui->edtLocator, ui->edtQTH, ui->edtQSLVia,
          ui->edtIOTA, ui->edtRemarks, ui->edtDiplom, ui->edtMyLoc, ui->edtWAZ, ui->edtITU, ui->edtCounty,
          ui->edtState, ui->edtDarcDok, ui->edtCont, ui->edtPwrFrom, ui->edtPwrTo, ui->edtSTX, ui->edtSRX,
          ui->edtSTXstr, ui->edtSRXstr})
        edit->clear();
    // Selects the empty entry wherever it stands in the list; without one, findText gives -1 and
    // nothing is selected.
    for (QComboBox *combo : {ui->cmbMode, ui->cmbQSL_S, ui->cmbQSL_R, ui->cmbLoTW_qsls, ui->cmbLoTW_qslr,
                             ui->cmbeQSL_qsls, ui->cmbeQSL_qslr})
        combo->setCurrentIndex(combo->findText(QString()));
    ui->cmbMode->setEditText(QString());
    ui->edtDateFrom->setDate(cNoDate);
    ui->edtDateTo->setDate(cNoDate);
    // Checking one radio button unchecks the others of its group, so the alternatives need no
    // reset.
    for (QRadioButton *exactly : {ui->rbExactlyIOTA, ui->rbExactlyRem, ui->rbExactlyDiplom, ui->rbExactlyMyLoc,
                                  ui->rbExactlyCounty, ui->rbExactlyLoc, ui->rbExactlyCall, ui->rbExactlyQth})
        exactly->setChecked(true);
    for (QCheckBox *box : {ui->chkIOTAOnly, ui->cbIncConName, ui->chkNot})
        box->setChecked(false);
    for (QComboBox *combo : {ui->cmbContestName, ui->cmbGroupBy, ui->cmbProfile, ui->cmbMembers, ui->cmbBandSelector})
        combo->setCurrentIndex(0);
}

// Copies the form without checking it; BuildFilter reports text that is not a number.
TFilterInput TfrmFilter::Input() const
{
    TFilterInput in;
    in.Call = ui->edtCallSign->text();
    in.CallExactly = ui->rbExactlyCall->isChecked();
    in.Dxcc = ui->edtDXCC->text();
    in.FreqFrom = ui->edtFreqFrom->text();
    in.FreqTo = ui->edtFreqTo->text();
    in.Mode = ui->cmbMode->currentText();
    in.ContestName = ui->cmbContestName->currentText();
    in.ContestInclude = ui->cbIncConName->isChecked();
    in.Stx = ui->edtSTX->text();
    in.Srx = ui->edtSRX->text();
    in.StxString = ui->edtSTXstr->text();
    in.SrxString = ui->edtSRXstr->text();
    // Without a start date the field keeps its default, while a missing end date becomes today.
    if (HoldsDate(ui->edtDateFrom))
        in.DateFrom = ui->edtDateFrom->date();
    in.DateTo = HoldsDate(ui->edtDateTo) ? ui->edtDateTo->date() : QDate::currentDate();
    in.Locator = ui->edtLocator->text();
    in.LocatorExactly = ui->rbExactlyLoc->isChecked();
    in.Qth = ui->edtQTH->text();
    in.QthExactly = ui->rbExactlyQth->isChecked();
    in.QslVia = ui->edtQSLVia->text();
    in.QslSent = ui->cmbQSL_S->currentText();
    in.QslRcvd = ui->cmbQSL_R->currentText();
    in.Iota = ui->edtIOTA->text();
    in.IotaExactly = ui->rbExactlyIOTA->isChecked();
    in.Dok = ui->edtDarcDok->text();
    in.DokExactly = ui->rbExactlyDarcDok->isChecked();
    in.IotaOnly = ui->chkIOTAOnly->isChecked();
    in.Remarks = ui->edtRemarks->text();
    in.RemarksExactly = ui->rbExactlyRem->isChecked();
    in.Award = ui->edtDiplom->text();
    in.AwardExactly = ui->rbExactlyDiplom->isChecked();
    in.MyLoc = ui->edtMyLoc->text();
    in.MyLocExactly = ui->rbExactlyMyLoc->isChecked();
    in.Waz = ui->edtWAZ->text();
    in.Itu = ui->edtITU->text();
    in.County = ui->edtCounty->text();
    in.CountyExactly = ui->rbExactlyCounty->isChecked();
    in.State = ui->edtState->text();
    // Index 0 is "Any profile" and leaves the profile unset.
    if (ui->cmbProfile->currentIndex() > 0)
        in.Profile = dmData->GetNrFromProfile(ui->cmbProfile->currentText());
    in.LoTWSent = ui->cmbLoTW_qsls->currentText();
    in.LoTWRcvd = ui->cmbLoTW_qslr->currentText();
    in.Cont = ui->edtCont->text();
    in.EqslSent = ui->cmbeQSL_qsls->currentText();
    in.EqslRcvd = ui->cmbeQSL_qslr->currentText();
    in.PwrFrom = ui->edtPwrFrom->text();
    in.PwrTo = ui->edtPwrTo->text();
    in.PropMode = ui->cmbPropMode->currentText();
    in.PropModeExactly = ui->rbExactlyPropMode->isChecked();
    in.SatName = ui->cmbSatName->currentText();
    in.SatNameExactly = ui->rbExactlySatName->isChecked();
    if (ui->cmbMembers->currentIndex() > 0)
        in.ClubNr = ui->cmbMembers->currentText().section(QLatin1Char(';'), 0, 0);
    // Sorting and grouping are passed as positions, so reordering the entries in the form changes
    // what they mean.
    in.SortIndex = ui->cmbSort->currentIndex();
    in.GroupIndex = ui->cmbGroupBy->currentIndex();
    in.Not = ui->chkNot->isChecked();
    return in;
}

// Gives the edit that BuildFilter's failed field stands for, so btnOKClick can put the focus
// there. None has no edit and returns null.
QLineEdit *TfrmFilter::NumberEdit(TFilterNumberField field) const
{
    switch (field) {
    case TFilterNumberField::FreqFrom: return ui->edtFreqFrom;
    case TFilterNumberField::FreqTo: return ui->edtFreqTo;
    case TFilterNumberField::Waz: return ui->edtWAZ;
    case TFilterNumberField::Itu: return ui->edtITU;
    case TFilterNumberField::PwrFrom: return ui->edtPwrFrom;
    case TFilterNumberField::PwrTo: return ui->edtPwrTo;
    case TFilterNumberField::None: break;
    }
    return nullptr;
}

void TfrmFilter::btnOKClick()
{
    // Saved before the end date is filled in below, so the file is written from the form as the
    // user left it. It is also saved before the check, so a filter with a wrong number is
    // remembered too.
    if (ui->chkRemember->isChecked())
        SaveFilter(RememberedFilterFile());
    if (!HoldsDate(ui->edtDateTo))
        ui->edtDateTo->setDate(QDate::currentDate());
    // Cleared first, so it remains empty after a wrong number or when there is no condition to
    // apply.
    FilterSql.clear();
    const TFilterResult result = BuildFilter(Input());
    if (result.Failed != TFilterNumberField::None) {
        MessageDlg(QStringLiteral("Error ..."), QLatin1Char('"') + result.FailedText + QStringLiteral("\" is not a number!"),
                   mtError, mbOK, this);
        if (QLineEdit *edit = NumberEdit(result.Failed))
            edit->setFocus();
        return;
    }
    // Without a condition the dialog is accepted and the list query is left as it was.
    if (result.Where.isEmpty()) {
        accept();
        return;
    }
    // SetFilterParts has to run first, as dmData->FilterSql is read right after it.
    dmData->SetFilterParts(result.Where, result.GroupBy, result.OrderBy);
    FilterSql = dmData->FilterSql;
    TSQLQuery *list = dmData->qHAVRIK;
    list->Close();
    list->SetSQL(FilterSql);
    if (dmData->DebugLevel >= 1)
        std::cout << FilterSql.toStdString() << std::endl;
    // Ends the transaction of the previous list, so the new one reads in a fresh transaction. The
    // query was closed above before its transaction goes.
    if (dmData->trHAVRIK->Active())
        dmData->trHAVRIK->Rollback();
    dmData->trHAVRIK->StartTransaction();
    list->Open();
    // Leaves the list on its last record before the dialog closes.
    list->Last();
    accept();
}
