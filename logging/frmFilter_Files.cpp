// Filter files: the criteria of the filter dialog as an INI file (".fil"),
// and the remembered criteria in "FilterSettings.fil".
#include "logging/frmFilter.h"

#include "ui_frmFilter.h"

#include "data/dmData.h"
#include "platform/ini/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Stands for an empty date in the date controls. SaveFilter writes it as an empty string, and
// LoadFilter puts it back for a date that is missing or can't be parsed.
const QDate cNoDate(1900, 1, 1);

QString S(const char *text) { return QString::fromLatin1(text); }

// The kind decides both the form in the file and the control class that the static_casts assume,
// so a table row with the wrong kind casts to the wrong class. Text accepts a line edit or a
// combo. Text and SortText are saved alike but loaded differently: SortText selects an existing
// entry and does not type an unknown one.
enum class TKind { Text, Exactly, Check, Date, SortText, Index };

// One key of the file: section, key, kind and the control it fills. For
// an Exactly key the control is the Exactly button and Other the Include
// button of its pair.
struct TKey
{
    const char *Section;
    const char *Key;
    TKind Kind;
    QWidget *Control;
    // Set for Exactly rows and used when loading; the other kinds leave it null and don't read it.
    QWidget *Other = nullptr;
};

QString ComboValue(const QComboBox *combo) { return combo->currentText(); }

// Prefers a matching entry over typed text, so that the current index follows the text and code
// that reads the index sees the right entry. In a fixed list an unknown text gives index -1, which
// means no selection.
void SetComboText(QComboBox *combo, const QString &text)
{
    if (combo->isEditable()) {
        const int i = combo->findText(text);
        if (i >= 0)
            combo->setCurrentIndex(i);
        else
            combo->setEditText(text);
        return;
    }
    combo->setCurrentIndex(combo->findText(text));
}

// The chosen entry's index; -1 when the shown text was typed.
int ComboIndex(const QComboBox *combo)
{
    // Typing into an editable combo can leave the index on the entry chosen before. If entry 3 was
    // chosen and its text then altered, the index is still 3 but the texts differ, so the result
    // is -1.
    const int i = combo->currentIndex();
    return i >= 0 && combo->itemText(i) == combo->currentText() ? i : -1;
}

} // namespace

// The name is appended directly, so HomeDir must already end in a separator.
QString TfrmFilter::RememberedFilterFile() { return dmData->HomeDir + S("FilterSettings.fil"); }

namespace {

// SaveFilter and LoadFilter both walk this one table, so a row added here is written and read
// alike. Section and key names are the file format: after renaming one, files saved earlier load
// the default for it. The table holds pointers to the controls of one dialog and is therefore
// built for each call.
std::vector<TKey> FileKeys(Ui::TfrmFilter *ui)
{
    return {
        {"call", "call", TKind::Text, ui->edtCallSign},
        {"call", "exactly", TKind::Exactly, ui->rbExactlyCall, ui->rbIncludeCall},
        {"dxcc", "dxcc", TKind::Text, ui->edtDXCC},
        {"freq", "freq_from", TKind::Text, ui->edtFreqFrom},
        {"freq", "freq_to", TKind::Text, ui->edtFreqTo},
        {"mode", "mode", TKind::Text, ui->cmbMode},
        {"date", "date_from", TKind::Date, ui->edtDateFrom},
        {"date", "date_to", TKind::Date, ui->edtDateTo},
        {"locator", "locator", TKind::Text, ui->edtLocator},
        {"locator", "exactly", TKind::Exactly, ui->rbExactlyLoc, ui->rbIncludeLoc},
        {"qth", "qth", TKind::Text, ui->edtQTH},
        {"qth", "exactly", TKind::Exactly, ui->rbExactlyQth, ui->rbIncludeQth},
        {"qsl", "qsl_s", TKind::Text, ui->cmbQSL_S},
        {"qsl", "qsl_r", TKind::Text, ui->cmbQSL_R},
        {"qsl", "qsl_via", TKind::Text, ui->edtQSLVia},
        {"sort", "sort", TKind::SortText, ui->cmbSort},
        {"iota", "iota", TKind::Text, ui->edtIOTA},
        {"iota", "exactly", TKind::Exactly, ui->rbExactlyIOTA, ui->rbIncludeIOTA},
        {"iota", "iota_only", TKind::Check, ui->chkIOTAOnly},
        {"remarks", "remarks", TKind::Text, ui->edtRemarks},
        {"remarks", "exactly", TKind::Exactly, ui->rbExactlyRem, ui->rbIncludeRem},
        {"award", "award", TKind::Text, ui->edtDiplom},
        {"darc_dok", "darc_dok", TKind::Text, ui->edtDarcDok},
        {"darc_dok", "exactly", TKind::Exactly, ui->rbExactlyDarcDok, ui->rbIncludeDarcDok},
        {"award", "exactly", TKind::Exactly, ui->rbExactlyDiplom, ui->rbIncludeDiplom},
        {"myloc", "myloc", TKind::Text, ui->edtMyLoc},
        {"myloc", "exactly", TKind::Exactly, ui->rbExactlyMyLoc, ui->rbIncludeMyLoc},
        {"waz", "waz", TKind::Text, ui->edtWAZ},
        {"itu", "itu", TKind::Text, ui->edtITU},
        {"county", "county", TKind::Text, ui->edtCounty},
        {"county", "exactly", TKind::Exactly, ui->rbExactlyCounty, ui->rbIncludeCounty},
        {"state", "state", TKind::Text, ui->edtState},
        {"groupby", "groupby", TKind::Index, ui->cmbGroupBy},
        {"profile", "profile", TKind::Index, ui->cmbProfile},
        {"membership", "membership", TKind::Index, ui->cmbMembers},
        {"lotw_qsls", "lotw_qsls", TKind::Text, ui->cmbLoTW_qsls},
        {"lotw_qsls", "lotw_qslr", TKind::Text, ui->cmbLoTW_qslr},
        {"cont", "cont", TKind::Text, ui->edtCont},
        {"eQSL", "eqsl_qsl_sent", TKind::Text, ui->cmbeQSL_qsls},
        {"eQSL", "eqsl_qsl_rcvd", TKind::Text, ui->cmbeQSL_qslr},
        {"Power", "power_from", TKind::Text, ui->edtPwrFrom},
        {"Power", "power_to", TKind::Text, ui->edtPwrTo},
        {"not", "not", TKind::Check, ui->chkNot},
        {"contestname", "contestname", TKind::Index, ui->cmbContestName},
        {"contestname", "include", TKind::Check, ui->cbIncConName},
        {"contestexchange", "stx", TKind::Text, ui->edtSTX},
        {"contestexchange", "srx", TKind::Text, ui->edtSRX},
        {"contestexchange", "stxstr", TKind::Text, ui->edtSTXstr},
        {"contestexchange", "srxstr", TKind::Text, ui->edtSRXstr},
    };
}

} // namespace

void TfrmFilter::SaveFilter(const QString &file)
{
    TIniFile ini(file);
    // Holds the writes back during the loop; they reach the disk together when this is switched
    // off again at the end.
    ini.SetCacheUpdates(true);
    for (const TKey &k : FileKeys(ui.get())) {
        const QString section = S(k.Section), key = S(k.Key);
        switch (k.Kind) {
        case TKind::Text:
        case TKind::SortText:
            if (auto *edit = qobject_cast<QLineEdit *>(k.Control))
                ini.WriteString(section, key, edit->text());
            else
                ini.WriteString(section, key, ComboValue(static_cast<QComboBox *>(k.Control)));
            break;
        // One button is enough for the pair, since LoadFilter sets the Include button to the
        // opposite.
        case TKind::Exactly:
            ini.WriteBool(section, key, static_cast<QRadioButton *>(k.Control)->isChecked());
            break;
        case TKind::Check:
            ini.WriteBool(section, key, static_cast<QCheckBox *>(k.Control)->isChecked());
            break;
        case TKind::Date: {
            const QDate date = static_cast<QDateEdit *>(k.Control)->date();
            // 5 March 2024 is written as "2024-03-05", and 1 January 1900 as an empty string.
            ini.WriteString(section, key, date == cNoDate ? QString() : date.toString(S("yyyy-MM-dd")));
            break;
        }
        case TKind::Index:
            // The position is stored, not the text, so the meaning depends on the order of the
            // combo's entries. Typed text goes out as -1 and comes back as an empty combo.
            ini.WriteInteger(section, key, ComboIndex(static_cast<QComboBox *>(k.Control)));
            break;
        }
    }
    // Written aside and renamed over the file, so a failed write leaves the
    // old file whole.
    ini.SetCacheUpdates(false);
}

// Keys that the file lacks still set their controls to a default, so criteria left from an earlier
// filter don't mix with the loaded ones. The combos must have their entries before this runs,
// because texts and positions are looked up in them.
void TfrmFilter::LoadFilter(const QString &file)
{
    const TIniFile ini(file);
    for (const TKey &k : FileKeys(ui.get())) {
        const QString section = S(k.Section), key = S(k.Key);
        switch (k.Kind) {
        case TKind::Text: {
            const QString text = ini.ReadString(section, key, QString());
            if (auto *edit = qobject_cast<QLineEdit *>(k.Control))
                edit->setText(text);
            else
                SetComboText(static_cast<QComboBox *>(k.Control), text);
            break;
        }
        case TKind::SortText: {
            // Two entries read "DXCC"; the first one is chosen.
            auto *combo = static_cast<QComboBox *>(k.Control);
            // A missing or unknown sort text leaves nothing selected, unless the combo has an
            // entry equal to it.
            combo->setCurrentIndex(combo->findText(ini.ReadString(section, key, QString())));
            break;
        }
        case TKind::Exactly: {
            const bool exactly = ini.ReadBool(section, key, true);
            // Both buttons are set because Qt refuses to uncheck the checked button of an
            // exclusive group. With exactly true, unchecking Include may do nothing, and checking
            // Exactly then moves the mark; with exactly false, checking Include already moves it.
            static_cast<QRadioButton *>(k.Other)->setChecked(!exactly);
            static_cast<QRadioButton *>(k.Control)->setChecked(exactly);
            break;
        }
        case TKind::Check:
            static_cast<QCheckBox *>(k.Control)->setChecked(ini.ReadBool(section, key, false));
            break;
        case TKind::Date: {
            auto *edit = static_cast<QDateEdit *>(k.Control);
            const QDate date = QDate::fromString(ini.ReadString(section, key, QString()), S("yyyy-MM-dd"));
            edit->setDate(date.isValid() ? date : cNoDate);
            break;
        }
        case TKind::Index: {
            auto *combo = static_cast<QComboBox *>(k.Control);
            // A missing key reads as 0, the first entry, whereas a stored -1 means no entry.
            const int value = ini.ReadInteger(section, key, 0);
            if (value < 0) {
                combo->setCurrentIndex(-1);
                // An editable combo is emptied too, so that no typed text stays behind as a
                // criterion.
                if (combo->isEditable())
                    combo->setEditText(QString());
            } else if (value < combo->count()) {
                // A position past the end, such as 7 in a combo of five entries, is skipped and
                // the combo keeps what it showed.
                combo->setCurrentIndex(value);
            }
            break;
        }
        }
    }
}
