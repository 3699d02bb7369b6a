/*
 * Sets one chosen column, together with the columns tied to it, in the selected, the filtered or
 * all QSOs of the log. Choosing a field fills the value box; Apply then checks the value and turns
 * it into the text of an SQL SET clause. That clause runs once for the whole log or once for each
 * collected QSO id, and a new call sign goes QSO by QSO because its country depends on the date of
 * the QSO. FSet, FCall and FCallChange carry the result of the check to the updates, so
 * BuildAssignment has to run before UpdateOneQso. The coloured panel shows the current state:
 * warning, progress or done.
 */
#include "logging/frmGroupEdit.h"

#include "ui_frmGroupEdit.h"
#include "ui_frmMain.h"

#include "core/dmUtils.h"
#include "data/SqlCursor.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "logging/dmSatellite.h"
#include "logging/frmMain.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>

#include <iostream>

namespace {

// The position in this list is the field number used by cmbFieldChange, cmbValueChange and
// BuildAssignment. "Mode" is at position 5 and so matches case 5 in both switches. Inserting or
// moving an entry means renumbering these cases, or a value would be written to another column.
const char *const cFields[] = {"QSO date",
                               "Time_on",
                               "Time_off",
                               "Call",
                               "Freq",
                               "Mode",
                               "RST sent",
                               "RSt received",
                               "Name",
                               "QTH",
                               "Power",
                               "ITU",
                               "WAZ",
                               "County",
                               "State",
                               "Award",
                               "IOTA",
                               "Comment to QSO",
                               "My locator",
                               "Locator",
                               "QTH Profile",
                               "QSL via",
                               "QSL sent",
                               "QSL sent date",
                               "QSL received",
                               "QSL rcvd date",
                               "LoTW QSL sent",
                               "LoTW QSL sent date",
                               "LoTW QSL received",
                               "LoTW QSL received date",
                               "eQSL sent",
                               "eQSL sent date",
                               "eQSL rcvd",
                               "eQSL rcvd date",
                               "Contest name",
                               "Propagation mode",
                               "Satellite name",
                               "Operator",
                               "DOK"};

// The clause is put together as text, so typed values pass through here before they enter it. The
// result already has its quotes; callers add none.
QString Q(const QString &text) { return QuoteSqlString(text); }
QString Today() { return Q(dmUtils->FormatIsoDate(QDate::currentDate())); }

// Anything but Yes counts as a refusal.
bool Ask(QWidget *owner, const QString &text)
{
    return MessageDlg(QStringLiteral("Question ..."), text, mtConfirmation, mbYes | mbNo, mbNo, owner) == mrYes;
}

void Fail(QWidget *owner, const QString &text)
{
    MessageDlg(QStringLiteral("Error ..."), text, mtError, mbOK, owner);
}

const QString cDateMessage = QStringLiteral("Please enter correct date\nas YYYY-MM-DD !");

// A whole number in [low, high] written plainly, or none.
std::optional<int> WholeNumber(const QString &text, int low, int high)
{
    // The digit test refuses signs, decimals and digits of other scripts, which isDigit alone
    // would accept. Empty text passes the loop but fails in toInt, as does a number too large for
    // an int. With the range 1 to 75, " 28 " gives 28, while "76", "+5" and "" give none.
    const QString t = text.trimmed();
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

// "A|B" gives "A"; text without a bar is returned whole.
QString BeforeBar(const QString &text) { return text.section(QLatin1Char('|'), 0, 0); }

} // namespace

TfrmGroupEdit::TfrmGroupEdit(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmGroupEdit>())
{
    ui->setupUi(this);
    // The list is filled before the signals are connected, so filling it doesn't run
    // cmbFieldChange. The index is then set to -1 because a combo selects its first entry by
    // itself, and Apply does nothing until a field is chosen.
    for (const char *field : cFields)
        ui->cmbField->addItem(QLatin1String(field));
    ui->cmbField->setCurrentIndex(-1);
    ui->btnApply->setFocus();
    connect(ui->cmbField, &QComboBox::currentIndexChanged, this, [this] { RunGuarded(this, [this] { cmbFieldChange(); }); });
    connect(ui->cmbValue, &QComboBox::editTextChanged, this, [this] { RunGuarded(this, [this] { cmbValueChange(); }); });
    connect(ui->btnApply, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnApplyClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmGroupEdit::~TfrmGroupEdit() = default;

void TfrmGroupEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Skipping them keeps the state now shown from being reset.
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmGroupEdit::FormShow()
{
    if (dmUtils)
        dmUtils->ApplyFontSettings(this);
    // A selection outranks a filter, the same order that btnApplyClick uses. The wording is fixed
    // at show time, so SelectedOnly must be set before the dialog opens.
    ScopeText = SelectedOnly     ? QStringLiteral("to selected qsos")
                : dmData->IsFilter ? QStringLiteral("to filtered qsos")
                                   : QStringLiteral("to whole log");
    SetState(TState::Shown);
}

void TfrmGroupEdit::SetState(TState state, const QString &text)
{
    QPalette panel = ui->pnlGrpEdt->palette();
    QPalette label = ui->lblInfo->palette();
    // The normal colours come from the style, not from the panel, whose own palette may still hold
    // the colour of an earlier state.
    const QPalette normal = ui->pnlGrpEdt->style()->standardPalette();
    switch (state) {
    case TState::Shown:
        panel.setColor(QPalette::Window, normal.color(QPalette::Window));
        label.setColor(QPalette::WindowText, normal.color(QPalette::WindowText));
        ui->lblInfo->setText(QStringLiteral("Apply will affect ") + ScopeText);
        break;
    case TState::Warning:
        panel.setColor(QPalette::Window, QColor(0xFF, 0x5C, 0x5C));
        label.setColor(QPalette::WindowText, Qt::black);
        ui->lblInfo->setText(QStringLiteral("Backup your log! Operations can not be undone!"));
        break;
    case TState::Working:
        panel.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
        label.setColor(QPalette::WindowText, Qt::black);
        // Working is the one state that uses the text argument; the others have fixed wording or
        // add ScopeText.
        ui->lblInfo->setText(text);
        break;
    case TState::Done:
        panel.setColor(QPalette::Window, QColor(0x00, 0xFF, 0x00));
        label.setColor(QPalette::WindowText, Qt::black);
        ui->lblInfo->setText(QStringLiteral("Group edit done ") + ScopeText);
        break;
    }
    ui->pnlGrpEdt->setPalette(panel);
    ui->lblInfo->setPalette(label);
    // Repaints at once instead of queueing it. The update loops don't return to the event loop
    // between QSOs, so a queued repaint would show the counter only after the last one.
    ui->pnlGrpEdt->repaint();
    ui->lblInfo->repaint();
}

void TfrmGroupEdit::cmbFieldChange()
{
    QComboBox *value = ui->cmbValue;
    // Keeps clearing and refilling the box from running cmbValueChange for each step. It lasts
    // until the end of the method, which is why the warning is set directly below.
    const QSignalBlocker quiet(value);
    value->clear();
    // An earlier field may have left the box as a fixed list, so each field starts editable and
    // the fixed ones switch it off again.
    value->setEditable(true);
    switch (ui->cmbField->currentIndex()) {
    case 5:
        dmUtils->FillModeCombo(value);
        value->setEditable(false);
        // No mode is preselected, so one has to be picked on purpose.
        value->setCurrentIndex(-1);
        break;
    case 20:
        value->addItem(QString());
        dmData->InsertProfiles(value, false);
        value->setEditable(false);
        value->setCurrentIndex(0);
        break;
    case 22:
    case 24:
        if (ui->cmbField->currentIndex() == 22)
            dmUtils->FillQSLSentCombo(value);
        else
            dmUtils->FillQSLRcvdCombo(value);
        // paperQsl takes position 0 as the wish to clear the field. Without an empty entry in
        // front, the first real value would clear the column instead of being stored.
        if (value->count() == 0 || !value->itemText(0).isEmpty())
            value->insertItem(0, QString());
        value->setEditable(false);
        value->setCurrentIndex(0);
        break;
    case 26:
    case 30:
        // The first entry must equal the "yes" value that BuildAssignment passes to flag for this
        // field: Y here, L for field 28, E for field 32. The other entry, N, is not stored as such
        // but clears the flag and its date.
        value->addItems({QStringLiteral("Y"), QStringLiteral("N")});
        value->setEditable(false);
        value->setCurrentIndex(0);
        break;
    case 28:
        value->addItems({QStringLiteral("L"), QStringLiteral("N")});
        value->setEditable(false);
        value->setCurrentIndex(0);
        break;
    case 32:
        value->addItems({QStringLiteral("E"), QStringLiteral("N")});
        value->setEditable(false);
        value->setCurrentIndex(0);
        break;
    case 34:
        dmUtils->FillContestCombo(value);
        break;
    case 35:
        // Without the satellite module the box stays empty but editable, so a value can still be
        // typed.
        if (dmSatellite)
            dmSatellite->SetListOfPropModes(value);
        break;
    case 36:
        if (dmSatellite)
            dmSatellite->SetListOfSatellites(value);
        break;
    default:
        break;
    }
    SetState(TState::Warning);
    // Takes back the "Close" caption that a finished run leaves on the button.
    ui->btnCancel->setText(QStringLiteral("Cancel"));
}

void TfrmGroupEdit::cmbValueChange()
{
    SetState(TState::Warning);
    const int field = ui->cmbField->currentIndex();
    // Locators are put into normal form while they are typed. The isEditable test also guards the
    // use of lineEdit below, which is null for a fixed list.
    if ((field == 18 || field == 19) && ui->cmbValue->isEditable()) {
        const QString normal = dmUtils->NormalizeLocator(ui->cmbValue->currentText()).trimmed();
        if (normal != ui->cmbValue->currentText()) {
            // Without this, setEditText would call this slot again from within itself.
            const QSignalBlocker quiet(ui->cmbValue);
            ui->cmbValue->setEditText(normal);
        }
        // Replacing the text can move the cursor, so it goes back to the end and typing can
        // continue there.
        ui->cmbValue->lineEdit()->setCursorPosition(int(normal.size()));
    }
}

// Returns the SET clause without the word SET, or nothing when the value was refused or a question
// was answered with no; btnApplyClick then stops before touching the log. For a call sign it also
// sets FCall and FCallChange, which UpdateOneQso reads.
std::optional<QString> TfrmGroupEdit::BuildAssignment()
{
    const int field = ui->cmbField->currentIndex();
    const QString value = ui->cmbValue->currentText();
    // Reset first, so that a call change applied or abandoned earlier doesn't send another field
    // through the country lookup.
    FCallChange = false;
    // For text columns that may be emptied. An empty value needs a yes and is stored as an empty
    // string, not as NULL.
    auto clearable = [&](const char *column, const char *what, const QString &v) -> std::optional<QString> {
        if (v.isEmpty() &&
            !Ask(this, QStringLiteral("Do you really want to clear ") + QLatin1String(what) + QStringLiteral(" field?")))
            return std::nullopt;
        return QLatin1String(column) + QStringLiteral(" = ") + Q(v);
    };
    auto fail = [&](const QString &text) -> std::optional<QString> {
        Fail(this, text);
        ui->cmbValue->setFocus();
        return std::nullopt;
    };
    // Setting the date also sets the flag, so that the two agree. Field 27 with 2024-03-05 gives
    // lotw_qsls = 'Y', lotw_qslsdate = '2024-03-05'. There is no branch for clearing; that goes
    // through the flag field.
    auto date = [&](const char *flagColumn, const char *flagValue, const char *dateColumn) -> std::optional<QString> {
        if (!dmUtils->IsDateValid(value))
            return fail(cDateMessage);
        return QLatin1String(flagColumn) + QStringLiteral(" = ") + Q(QLatin1String(flagValue)) + QStringLiteral(", ") +
               QLatin1String(dateColumn) + QStringLiteral(" = ") + Q(value);
    };
    // The reverse of date: the "yes" value also sets today's date, and any other value blanks the
    // flag and sets the date to NULL, without asking.
    auto flag = [&](const char *flagColumn, const char *yes, const char *dateColumn) -> QString {
        if (value == QLatin1String(yes))
            return QLatin1String(flagColumn) + QStringLiteral(" = ") + Q(value) + QStringLiteral(", ") +
                   QLatin1String(dateColumn) + QStringLiteral(" = ") + Today();
        return QLatin1String(flagColumn) + QStringLiteral(" = ''") + QStringLiteral(", ") + QLatin1String(dateColumn) +
               QStringLiteral(" = NULL");
    };
    auto paperQsl = [&](const char *column, const char *dateColumn, const char *upper) -> std::optional<QString> {
        const QString u = QLatin1String(upper);
        // Builds the column name shown in the questions: "QSL_S" loses its underscore and becomes
        // "QSLS_DATE".
        const QString d = QString(u).remove(QLatin1Char('_')) + QStringLiteral("_DATE");
        if (ui->cmbValue->currentIndex() <= 0 || value.isEmpty()) {
            if (!Ask(this, QStringLiteral("Do you really want to clear ") + u +
                               QStringLiteral(" field?\nIt also clears ") + d + QLatin1Char('.')))
                return std::nullopt;
            return QLatin1String(column) + QStringLiteral(" = '', ") + QLatin1String(dateColumn) + QStringLiteral(" = NULL");
        }
        QString set = QLatin1String(column) + QStringLiteral(" = ") + Q(value);
        // Answering no still applies the new value; the date column is then left out of the clause
        // and keeps what it holds.
        if (Ask(this, QStringLiteral("Do you also want to set ") + d + QStringLiteral(" to current date?")))
            set += QStringLiteral(", ") + QLatin1String(dateColumn) + QStringLiteral(" = ") + Today();
        return set;
    };
    // Unlike date, this leaves the flag column alone, and an empty value is allowed: after a yes
    // it sets the date to NULL.
    auto paperDate = [&](const char *dateColumn) -> std::optional<QString> {
        if (!value.isEmpty()) {
            if (!dmUtils->IsDateValid(value))
                return fail(cDateMessage);
            return QLatin1String(dateColumn) + QStringLiteral(" = ") + Q(value);
        }
        if (!Ask(this, QStringLiteral("Do you really want to clear DATE?")))
            return std::nullopt;
        return QLatin1String(dateColumn) + QStringLiteral(" = NULL");
    };
    auto locator = [&](const char *column, const char *what) -> std::optional<QString> {
        // An empty locator skips the check so that it can reach clearable and be used to clear the
        // column.
        if (!value.isEmpty() && !dmUtils->IsLocatorValid(value))
            return fail(QStringLiteral("Please enter correct locator!"));
        return clearable(column, what, value);
    };

    switch (field) {
    case 0:
        if (!dmUtils->IsDateValid(value))
            return fail(cDateMessage);
        return QStringLiteral("qsodate = ") + Q(value);
    case 1:
    case 2:
        if (!dmUtils->IsTimeValid(value))
            return fail(QStringLiteral("Please enter correct time!"));
        return (field == 1 ? QStringLiteral("time_on = ") : QStringLiteral("time_off = ")) + Q(value);
    case 3: {
        if (value.isEmpty())
            return std::nullopt;
        // The call is kept for UpdateOneQso, which needs it to find the country. idcall is derived
        // from it in the same clause, so the two columns change together.
        FCall = value.toUpper();
        FCallChange = true;
        return QStringLiteral("callsign = ") + Q(FCall) + QStringLiteral(", idcall = ") + Q(dmUtils->GetBaseCall(FCall));
    }
    case 4: {
        QString t = value.trimmed();
        // A decimal comma is accepted: "7,05" becomes 7.05 and is written as freq = 7.050000.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double f = t.toDouble(&ok);
        static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]*)?$"));
        if (!ok || !plain.match(t).hasMatch() || !dmUtils->IsFreqValid(value))
            return fail(QStringLiteral("Please enter correct frequency!"));
        // The band is written along with the frequency, so that the two columns don't drift apart.
        return QStringLiteral("freq = ") + QString::number(f, 'f', 6) + QStringLiteral(", band = ") +
               Q(dmUtils->BandFromFreq(value));
    }
    case 5:
        if (!dmUtils->IsModeValid(value))
            return fail(QStringLiteral("Please enter correct mode!"));
        return QStringLiteral("mode = ") + Q(value);
    case 6:
    case 7:
        if (value.isEmpty())
            return fail(QStringLiteral("Please enter correct report!"));
        return (field == 6 ? QStringLiteral("rst_s = ") : QStringLiteral("rst_r = ")) + Q(value);
    case 8: return clearable("name", "name", value);
    case 9: return clearable("qth", "QTH", value);
    case 10:
        if (value.isEmpty())
            return std::nullopt;
        return QStringLiteral("pwr = ") + Q(value.toUpper());
    case 11:
        // Zones are written as plain numbers, so spaces and leading zeros are gone: "05" is stored
        // as 5.
        if (const auto itu = WholeNumber(value, 1, 75))
            return QStringLiteral("itu = ") + QString::number(*itu);
        return fail(QStringLiteral("Please enter correct ITU zone!"));
    case 12:
        if (const auto waz = WholeNumber(value, 1, 40))
            return QStringLiteral("waz = ") + QString::number(*waz);
        return fail(QStringLiteral("Please enter correct WAZ zone!"));
    case 13: return clearable("county", "County", value);
    case 14: return clearable("state", "State", value.toUpper());
    case 15: return clearable("award", "Award", value);
    case 16:
        if (!dmUtils->IsIOTAValid(value))
            return fail(QStringLiteral("Please enter correct IOTA!"));
        return QStringLiteral("iota = ") + Q(value.toUpper());
    case 17: return clearable("remarks", "Comment to QSO", value);
    case 18: return locator("my_loc", "My locator");
    case 19: return locator("loc", "Locator");
    // The QSO holds the number of the profile, while the box lists names, so the name is
    // translated here.
    case 20: return QStringLiteral("profile = ") + QString::number(dmData->GetNrFromProfile(value));
    case 21: return clearable("qsl_via", "QSL via", value.toUpper());
    case 22: return paperQsl("qsl_s", "qsls_date", "QSL_S");
    case 23: return paperDate("qsls_date");
    case 24: return paperQsl("qsl_r", "qslr_date", "QSL_R");
    case 25: return paperDate("qslr_date");
    case 26: return flag("lotw_qsls", "Y", "lotw_qslsdate");
    case 27: return date("lotw_qsls", "Y", "lotw_qslsdate");
    case 28: return flag("lotw_qslr", "L", "lotw_qslrdate");
    case 29: return date("lotw_qslr", "L", "lotw_qslrdate");
    case 30: return flag("eqsl_qsl_sent", "Y", "eqsl_qslsdate");
    case 31: return date("eqsl_qsl_sent", "Y", "eqsl_qslsdate");
    case 32: return flag("eqsl_qsl_rcvd", "E", "eqsl_qslrdate");
    case 33: return date("eqsl_qsl_rcvd", "E", "eqsl_qslrdate");
    // The text is cut at the bar before it is tested for emptiness, so a value that starts with a
    // bar counts as a wish to clear the field.
    case 34: return clearable("contestname", "Contest name", BeforeBar(value));
    case 35: return clearable("prop_mode", "Propagation mode", BeforeBar(value));
    case 36: return clearable("satellite", "Satellite", BeforeBar(value));
    case 37: return clearable("operator", "Operator", value);
    case 38: return clearable("dok", "DOK", value);
    default: return std::nullopt;
    }
}

void TfrmGroupEdit::UpdateOneQso(int id)
{
    // A copy, because the country columns added below belong to this QSO alone; FSet must reach
    // the next one unchanged.
    QString set = FSet;
    if (FCallChange) {
        TSQLQuery *q = dmData->Q;
        q->Close();
        // Ends a transaction left open on the shared query before a new one is started for the
        // lookup.
        if (dmData->trQ->Active())
            dmData->trQ->Rollback();
        q->SetSQL(dmSqlQso->QsoDxccInfoSql(id));
        if (dmData->DebugLevel >= 1)
            std::cout << q->SQL().toStdString() << std::endl;
        dmData->trQ->StartTransaction();
        q->Open();
        // A QSO that is no longer there is skipped and not counted.
        if (q->Eof()) {
            q->Close();
            dmData->trQ->Rollback();
            return;
        }
        const TField *dateField = q->Fields(0);
        QDate date = dateField->AsDate();
        // When the column doesn't come back as a date, its text is parsed instead. If that fails
        // too, the lookup runs with an invalid date.
        if (!date.isValid())
            date = dmUtils->ParseIsoDate(dateField->AsString()).value_or(QDate());
        const int adif = q->Fields(1)->AsInteger();
        const int chosen = q->Fields(2)->AsInteger();
        q->Close();
        // The transaction served for reading, so rolling it back loses nothing. It ends before the
        // update below starts.
        dmData->trQ->Rollback();
        // A third column above zero keeps the country as it is, and just the call columns change.
        if (chosen <= 0) {
            QString prefix, cont, country, waz, offset, itu, lat, longit;
            const int number = dmDXCC->IdCountry(FCall, date, prefix, cont, country, waz, offset, itu, lat, longit);
            // If the new call leads to the same country, continent and zones stay untouched,
            // including values entered by hand.
            if (number != adif) {
                set += QStringLiteral(", adif = ") + QString::number(number) + QStringLiteral(", cont = ") +
                       Q(cont.left(2));
                dmUtils->NormalizeZones(waz, itu);
                const auto w = WholeNumber(waz, 0, 1 << 30);
                const auto i = WholeNumber(itu, 0, 1 << 30);
                // The zones are set as a pair. If one is not a whole number, or no country was
                // found, both become NULL, so that no zone of the former country remains beside
                // the new one.
                if (number == 0 || !w || !i)
                    set += QStringLiteral(", waz = NULL, itu = NULL");
                else
                    set += QStringLiteral(", waz = ") + QString::number(*w) + QStringLiteral(", itu = ") +
                           QString::number(*i);
            }
        }
    }
    dmSqlQso->UpdateQsoField(set, id);
    ++FCount;
    // The number shown counts the QSOs updated in this run; it is not the id.
    SetState(TState::Working, QStringLiteral("Working .... QSO nr. ") + QString::number(FCount));
}

void TfrmGroupEdit::btnApplyClick()
{
    if (ui->cmbField->currentIndex() < 0)
        return;
    // The value is checked, and its questions asked, before the question about the whole log, so a
    // refused value doesn't get that far.
    const std::optional<QString> set = BuildAssignment();
    if (!set || set->isEmpty())
        return;
    // The filter state is read again here and not taken from ScopeText.
    const bool filtered = !SelectedOnly && dmData->IsFilter;
    if (!SelectedOnly && !filtered &&
        !Ask(this, QStringLiteral("Do you really want to change ALL QSOs in the log?")))
        return;
    FSet = *set;
    FCount = 0;
    TSQLQuery *list = dmData->qHAVRIK;
    QTableView *grid = frmMain ? frmMain->Form()->dbgrdMain : nullptr;
    // Runs after success and after an exception alike; otherwise a failed update would leave the
    // grid frozen and showing old data.
    auto finish = [&] {
        if (grid)
            grid->setUpdatesEnabled(true);
        if (frmMain)
            frmMain->Form()->acRefresh->trigger();
    };
    try {
        if (SelectedOnly && frmMain) {
            QList<int> ids;
            for (int row : frmMain->SelectedRowList()) {
                // Grid rows count from 0 and records from 1, so row 0 is record 1. The ids are
                // gathered before the first update, so the updates don't depend on the position in
                // the list.
                list->SetRecNo(row + 1);
                ids << list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger();
                std::cout << "id: " << ids.last() << std::endl;
            }
            for (int id : ids)
                UpdateOneQso(id);
        } else if (filtered) {
            // Walking the list moves its cursor through each record; with painting off, the grid
            // doesn't follow every step.
            if (grid)
                grid->setUpdatesEnabled(false);
            QList<int> ids;
            for (list->First(); !list->Eof(); list->Next())
                ids << list->FieldByName(QStringLiteral("id_havrik_main"))->AsInteger();
            for (int id : ids)
                UpdateOneQso(id);
        } else if (FCallChange) {
            TSQLQuery *q = dmData->Q;
            if (dmData->trQ->Active())
                dmData->trQ->Rollback();
            q->Close();
            q->SetSQL(dmSqlQso->AllQsoIdsSql());
            dmData->trQ->StartTransaction();
            q->Open();
            // The ids must be read completely and the query closed before the loop, because
            // UpdateOneQso uses the same query and transaction for its lookup and would cut the
            // reading short.
            QList<int> ids;
            for (; !q->Eof(); q->Next())
                ids << q->Fields(0)->AsInteger();
            q->Close();
            dmData->trQ->Rollback();
            for (int id : ids)
                UpdateOneQso(id);
        } else {
            SetState(TState::Working, QStringLiteral("Working ...."));
            // No value depends on the single QSO here, so one statement changes the whole log and
            // FCount stays 0.
            dmSqlQso->ExecGroupUpdate(FSet);
        }
    } catch (...) {
        finish();
        // Passed on after the clean-up, so a failed run doesn't reach the "done" state and Apply
        // stays enabled.
        throw;
    }
    finish();
    SetState(TState::Done);
    ui->btnCancel->setText(QStringLiteral("Close"));
    ui->btnApply->setEnabled(false);
}
