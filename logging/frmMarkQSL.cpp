/*
 * Walks the filtered QSO list once and puts the chosen QSL-sent code on rows whose code is still
 * empty and which are new by one of the ticked checks. The type combo picks whether callsign or
 * country is judged and rebuilds the check boxes, whose position is the check number used in the
 * pass. A row is new when neither the keys collected during the pass nor the log query knows its
 * combination. An exception ends the walk, but EndQslMarks is still called.
 */
#include "logging/frmMarkQSL.h"

#include "ui_frmMarkQSL.h"

#include "core/dmUtils.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlQsl.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/dmLogUpload.h"

#include <QCheckBox>
#include <QSet>
#include <QShowEvent>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// The position has a meaning: btnApplyClick takes the index as the check number, from the widest
// key at 0 to the narrowest at the end, so reordering these texts changes what a tick does.
const char *const cQsoItems[] = {"First QSO", "First band QSO", "First band/mode QSO"};
const char *const cDxccItems[] = {"New country", "New band country", "New mode country QSO", "QSL needed"};

} // namespace

TfrmMarkQSL::TfrmMarkQSL(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TfrmMarkQSL>())
{
    ui->setupUi(this);
    QStringList items;
    for (const char *item : cQsoItems)
        items << S(item);
    SetItems(items);
    connect(ui->cmbType, &QComboBox::currentIndexChanged, this, [this] { RunGuarded(this, [this] { cmbTypeChange(); }); });
    connect(ui->btnApply, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnApplyClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmMarkQSL::~TfrmMarkQSL() = default;

void TfrmMarkQSL::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, [this] { FormShow(); });
}

void TfrmMarkQSL::FormShow()
{
    if (dmUtils)
        dmUtils->FillQSLSentCombo(ui->cmbQSLS);
    ui->cmbQSLS->setCurrentText(S("SB"));
}

QList<QCheckBox *> TfrmMarkQSL::Checks() const
{
    return ui->chgQSL->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly);
}

void TfrmMarkQSL::SetItems(const QStringList &items)
{
    // Plain delete, not deleteLater: the old boxes must be gone from chgQSL before Checks() is
    // asked again, or the indexes would count them too.
    for (QCheckBox *box : Checks())
        delete box;
    for (int i = 0; i < items.size(); ++i) {
        auto *box = new QCheckBox(items[i], ui->chgQSL);
        box->setObjectName(S("chgQSLItem%1").arg(i));
        ui->layChecks->addWidget(box);
    }
    ui->chgQSL->adjustSize();
}

bool TfrmMarkQSL::Checked(int index) const
{
    const QList<QCheckBox *> boxes = Checks();
    return index >= 0 && index < boxes.size() && boxes[index]->isChecked();
}

void TfrmMarkQSL::cmbTypeChange()
{
    QStringList items;
    if (ui->cmbType->currentIndex() == 1)
        for (const char *item : cDxccItems)
            items << S(item);
    else
        for (const char *item : cQsoItems)
            items << S(item);
    SetItems(items);
}

// The inner parentheses keep a filter containing "or" tied to the one row: "a or b" becomes "id
// matches and (a or b)".
QString TfrmMarkQSL::InsideFilterCondition(const QString &where)
{
    // The filter's condition names the list's columns (the country prefix
    // among them), so it is asked of the list's own view for that QSO; a
    // condition that is not true there (NULL included) is outside.
    return S("exists (select 1 from view_havrik_main_by_qsodate hvk_list where hvk_list.id_havrik_main = "
             "havrik_main.id_havrik_main and (") +
           where + S("))");
}

void TfrmMarkQSL::btnApplyClick()
{
    if (!dmData->IsFilter) {
        MessageDlg(S("Info..."), S("First, you must filter QSO which you want to mark!"), mtInformation, mbOK, this);
        return;
    }
    // An empty condition would leave "and ()" in the SQL, which does not parse.
    if (dmData->FilterWhere.isEmpty())
        return;
    const QString where = InsideFilterCondition(dmData->FilterWhere);
    const bool dxccMode = ui->cmbType->currentIndex() == 1;
    const QString code = ui->cmbQSLS->currentText();
    const TJournalSkipScope skip(dmSqlQsl, dmLogUpload && dmLogUpload->KeepsOutOfJournal(S("IgnoreQSL")));
    QSet<QString> keys[4];
    QString error;
    try {
        dmSqlQsl->BeginQslMarks();
        TSQLQuery *list = dmData->qHAVRIK;
        list->First();
        int n = 0;
        while (!list->Eof()) {
            ++n;
            ui->lblProg->setText(S("Working           ") + QString::number(n) + S(". QSO(s)"));
            ui->lblProg->repaint();
            auto text = [list](const char *name) { return list->FieldByName(QLatin1String(name))->AsString(); };
            const QString mode = text("mode");
            const QString band = text("band");
            const QString call = text("callsign");
            const int id = list->FieldByName(S("id_havrik_main"))->AsInteger();
            if (text("qsl_s").isEmpty()) {
                const int adif = dmDXCC ? dmDXCC->AdifFromPfx(text("dxcc_ref")) : 0;
                const QString x = dxccMode ? QString::number(adif) : call;
                // The narrowest check goes first, and a row gets at most one mark. With checks 2
                // and 0 ticked, XX1ABC on 20M in CW is tried as "XX1ABC|20M|CW" and, if the log
                // has that already, as "XX1ABC".
                for (int check = dxccMode ? 3 : 2; check >= 0; --check) {
                    if (!Checked(check))
                        continue;
                    QString key;
                    switch (check) {
                    case 3: key = QString::number(adif) + u'|' + band + u'|' + mode + S("|Q"); break;
                    case 2: key = x + u'|' + band + u'|' + mode; break;
                    case 1: key = x + u'|' + band; break;
                    default: key = x; break;
                    }
                    // This leaves the loop instead of trying a wider check. A key is kept only in
                    // the set of the check that gave the mark, so a wider check would not find it
                    // and could mark a second QSO of the same combination.
                    if (keys[check].contains(key))
                        break;
                    if (!dmSqlQsl->QsoExists(check, !dxccMode, where, call, adif, band, mode)) {
                        dmSqlQsl->SetQslSent(code, id);
                        keys[check].insert(key);
                        break;
                    }
                }
            }
            if (AfterQsoChecked)
                AfterQsoChecked(n);
            list->Next();
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The marks made before a failure are kept, as they always were.
    try {
        // Runs after a failed walk too. Its own error is shown only when the walk had none, so the
        // first cause is the one reported.
        dmSqlQsl->EndQslMarks();
    } catch (const std::exception &e) {
        if (error.isEmpty())
            error = QString::fromUtf8(e.what());
    }
    ui->lblProg->setText(S("Complete!"));
    if (!error.isEmpty())
        MessageDlg(S("Error ..."), error, mtError, mbOK, this);
}
