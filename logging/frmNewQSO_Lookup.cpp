// Call lookup of the QSO window: what leaving the call field, typing in it
// and the decode monitor's hand-over show about the station.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "contest/frmSCP.h"
#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/DxccStatusGrid.h"
#include "data/ServerAway.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlRef.h"
#include "data/dmSqlUserData.h"
#include "logging/ComboText.h"
#include "platform/WorkThenFinish.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/frmCallAttachment.h"
#include "qsl/frmQSLViewer.h"
#include "spots/frmGrayline.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QThread>
#include <QValidator>

#include <cmath>

namespace {

const QString cNewQSO = QStringLiteral("NewQSO");

// Reads a switch and falls back to the given default while no settings object exists.
bool Setting(const QString &section, const QString &key, bool def)
{
    return ConfigIni ? ConfigIni->ReadBool(section, key, def) : def;
}

// Colour numbers as the settings store them: 0x00BBGGRR; values with a high
// byte are system colours and stand for the default text colour.
void SetLabelColor(QLabel *label, qint64 color)
{
    // Negative numbers such as cSystemColor also end here and remove the style.
    if (color < 0 || (color & 0xFF000000LL) != 0) {
        label->setStyleSheet(QString());
        return;
    }
    // Red sits in the lowest byte: 255 gives #ff0000, and 32768, which is 0x8000, gives #008000.
    const QColor c(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
}

constexpr qint64 cRed = 255;
constexpr qint64 cGreen = 32768;
constexpr qint64 cSystemColor = -1;

// Focus and key events of the call field go to the window's handlers.
class TCallFieldFilter : public QObject
{
public:
    // The owner becomes the QObject parent and deletes the filter; Window is only used for calls.
    TCallFieldFilter(TfrmNewQSO *window, QObject *owner) : QObject(owner), Window(window) {}

protected:
    // Passes focus and key events to the window. Only a key press can be consumed, when
    // edtCallKeyDown returns true; the other events always go on to the field.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        bool consumed = false;
        switch (event->type()) {
        case QEvent::FocusIn:
            // Coming back to the window is no entering of the field.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
                RunLookupGuarded(Window, [this] { Window->edtCallEnter(); });
            break;
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Switching to another window or opening a popup is not leaving the field, so the full
            // lookup of edtCallExit does not run for it.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                RunLookupGuarded(Window, [this] { Window->edtCallExit(); });
            break;
        }
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            RunGuarded(Window, [&] { consumed = Window->edtCallKeyDown(key->key(), key->modifiers()); });
            break;
        }
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            // A held key sends repeated releases; only the final one starts the lookup by key.
            if (!key->isAutoRepeat())
                RunLookupGuarded(Window, [&] { Window->edtCallKeyUp(key->key()); });
            break;
        }
        default:
            break;
        }
        return consumed || QObject::eventFilter(watched, event);
    }

private:
    TfrmNewQSO *Window;
};

} // namespace

// Ties the call field and the lookup buttons to their handlers. The call field needs both an event
// filter, for focus and keys, and textChanged, for its content.
void TfrmNewQSO::ConnectLookupHandlers()
{
    CallFieldFilter = new TCallFieldFilter(this, ui->edtCall);
    ui->edtCall->installEventFilter(CallFieldFilter);
    // textChanged also fires for setText and clear from code, so emptying the call anywhere in the
    // program resets the form through edtCallChange.
    connect(ui->edtCall, &QLineEdit::textChanged, this, [this] { RunLookupGuarded(this, [this] { edtCallChange(); }); });
    auto onClick = [this](QAbstractButton *button, void (TfrmNewQSO::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
    };
    onClick(ui->sbtnQRZ, &TfrmNewQSO::sbtnQRZClick);
    onClick(ui->sbtnZorvan, &TfrmNewQSO::sbtnZorvanClick);
    onClick(ui->sbtnUsrbtn, &TfrmNewQSO::sbtnUsrbtnClick);
    onClick(ui->sbtnLocatorMap, &TfrmNewQSO::sbtnLocatorMapClick);
    onClick(ui->sbtnAttach, &TfrmNewQSO::sbtnAttachClick);
    onClick(ui->sbtnQSL, &TfrmNewQSO::sbtnQSLClick);
    onClick(ui->btnDXCCRef, &TfrmNewQSO::btnDXCCRefClick);
}

void TfrmNewQSO::sbtnQRZClick()
{
    dmUtils->OpenQRZPage(ui->edtCall->text());
}

void TfrmNewQSO::sbtnZorvanClick()
{
    dmUtils->OpenZorvanPage(ui->edtCall->text());
}

void TfrmNewQSO::sbtnUsrbtnClick()
{
    TdmUtils::TUserButtonFields fields;
    fields.Call = ui->edtCall->text();
    fields.Freq = ui->cmbFreq->currentText();
    fields.Mode = ui->cmbMode->currentText();
    fields.Grid = ui->edtGrid->text();
    fields.MyLocator = MyLocator;
    fields.EditedMyLocator = StatusBarMyLocator();
    fields.EditMode = EditMode;
    fields.ViewMode = ViewMode;
    // The fields of this click only; nothing keeps a reference to the window.
    dmUtils->UserButtonFields = [fields] { return fields; };
    // The hook is set just for this one page call and removed by the finishing step.
    RunThenFinish([] { dmUtils->OpenUserButtonUrl(); }, [] { dmUtils->UserButtonFields = nullptr; });
}

void TfrmNewQSO::sbtnLocatorMapClick()
{
    const QString grid = ui->edtGrid->text();
    // An invalid locator makes the click do nothing.
    if (dmUtils->IsLocatorValid(grid))
        dmUtils->OpenGridMapPage(dmUtils->CompleteLocator(grid));
}

void TfrmNewQSO::sbtnAttachClick()
{
    TfrmCallAttachment::Run(this, ui->edtCall->text());
}

void TfrmNewQSO::sbtnQSLClick()
{
    // The ExtView setting chooses between the viewer window, which is the default, and
    // OpenQSLImage.
    if (ConfigIni->ReadBool(QStringLiteral("ExtView"), QStringLiteral("QSL"), true))
        TfrmQSLViewer::Run(this, ui->edtCall->text());
    else
        dmUtils->OpenQSLImage(ui->edtCall->text());
}

// Remembers the call on entry, so edtCallExit can tell whether it was changed. While a QSO is
// edited OrigCall is left alone.
void TfrmNewQSO::edtCallEnter()
{
    if (!EditMode)
        OrigCall = ui->edtCall->text();
}

// Runs on every change of the call. An emptied call resets the whole form unless a QSO is being
// edited; the clearing inside ClearForm comes back here and is stopped by its running flag.
void TfrmNewQSO::edtCallChange()
{
    const QString call = ui->edtCall->text();
    if (!EditMode && call.isEmpty())
        ClearForm();
    // Partial matches are asked for from three characters on; a shorter call sends an empty text,
    // which removes old matches.
    if (frmSCP && frmSCP->isVisible() && ShowSCPMatches)
        ShowSCPMatches(call.size() >= 3 ? dmData->GetSCPCalls(call) : QString());
    // Takes back any emphasis and colour on the locator label, which belonged to the previous
    // call.
    QFont plain = ui->lblGrid->font();
    plain.setBold(false);
    plain.setItalic(false);
    plain.setUnderline(false);
    plain.setStrikeOut(false);
    ui->lblGrid->setFont(plain);
    ui->lblGrid->setStyleSheet(QString());
}

// Tells a frequency in kHz from a call: "7025" and "14074.5" pass, while "7,025" and "OK1AA" do
// not. kHz is written only when the text matches.
bool TfrmNewQSO::IsKhzFrequencyText(const QString &text, double &kHz)
{
    // Digits with an optional decimal part only: "2E1" or "1E3" are no
    // frequencies even though a number parser would read them.
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(text.trimmed()).hasMatch())
        return false;
    bool ok = false;
    kHz = text.trimmed().toDouble(&ok);
    return ok;
}

// Decides what a key does in the call field; true means that the field itself must not see it.
// Down, Space, Tab and Up move the focus, Enter tunes or saves.
bool TfrmNewQSO::edtCallKeyDown(int key, Qt::KeyboardModifiers)
{
    // Frequency and mode are skipped only for a live new QSO. In edit, view and offline mode the
    // rig does not supply them, so the user has to reach these fields.
    const bool skipModeFreq = Setting(cNewQSO, QStringLiteral("SkipModeFreq"), true) && !EditMode && !ViewMode
                              && !ui->cbOffline->isChecked();
    if (key == Qt::Key_Down || (key == Qt::Key_Space && UseSpaceBar)) {
        if (skipModeFreq) {
            ui->edtHisRST->setFocus();
            // Selects the second character of the report: in "599" the next digit typed replaces
            // the middle 9, so a 7 gives 579.
            ui->edtHisRST->setSelection(1, 1);
        } else
            ui->cmbFreq->setFocus();
        return true;
    }
    if (key == Qt::Key_Up) {
        ui->mComment->setFocus();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        double kHz = 0;
        if (IsKhzFrequencyText(ui->edtCall->text(), kHz)) {
            // The mode lookup wants MHz: 7025 is passed as "7.025000". TuneRig gets the value in
            // kHz.
            const QString mode = dmUtils->ModeFromFreq(QString::number(kHz / 1000.0, 'f', 6));
            if (TuneRig)
                TuneRig(kHz, mode);
            // The field held a frequency and not a call. Clearing it also resets the form through
            // textChanged.
            ui->edtCall->clear();
        } else
            ui->btnSave->click();
        return true;
    }
    if (key == Qt::Key_Tab) {
        // Set for each Tab, even when the key is passed on and Qt moves the focus in its normal
        // order.
        TabPressed = true;
        // Tab takes the way Down takes: a user types the call and then the
        // reports, the rig or the defaults give frequency and mode.
        if (skipModeFreq) {
            ui->edtHisRST->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

// Gives a quick country lookup while the call is still being typed. The costlier work, such as
// earlier QSOs, QSL manager and clubs, waits for edtCallExit.
void TfrmNewQSO::edtCallKeyUp(int key)
{
    // Only keys that can add to a call count; cursor keys, Backspace and the like do not start a
    // lookup.
    const bool callKey = key == Qt::Key_Slash || (key >= Qt::Key_0 && key <= Qt::Key_9)
                         || (key >= Qt::Key_A && key <= Qt::Key_Z);
    if (!callKey)
        return;
    const QString call = ui->edtCall->text();
    // One character is too little to find a country, so leftovers of a longer call are removed
    // instead.
    if (call.size() < 2) {
        ui->lblQSLMgr->hide();
        ui->edtQSL_VIA->clear();
        if (ShowSCPMatches)
            ShowSCPMatches(QString());
        return;
    }
    // In a live new QSO the date and times follow the typing, until lblQSOTakes is shown. Edited,
    // viewed and offline QSOs keep theirs.
    if (!EditMode && !ViewMode && !ui->cbOffline->isChecked() && ui->lblQSOTakes->isHidden()) {
        SetTimeToNow(true);
        // A country picked by hand belongs to the call it was picked for, so a different call
        // gives it up and is looked up again.
        if (call != OrigCall)
            ManualDXCC = false;
        if (!ManualDXCC)
            ShowDxccInfo(0);
    } else
        ShowDxccInfo(ManualDXCC ? DXCCAdif : 0);
    // Typing on within the same country skips the status and grid work, which is repeated only
    // when the entity number changes.
    if (OrigAdif != DXCCAdif) {
        OrigAdif = DXCCAdif;
        ShowNewStatus();
        if (AdjustReports)
            AdjustReports();
        // The grid function takes its state as quint16 while the member is signed, so the value is
        // converted on the way in and stored back afterwards.
        quint16 state = quint16(StatusGridState);
        FillDXCCStatusGrid(DXCCAdif, state, ui->sgrdStatistic, QString(), *dmUtils);
        StatusGridState = qint16(state);
    }
    ShowDistanceAndSunTimes();
    const QString prefix = ui->lblDXCC->text();
    // The prefixes "!" and "#" stand for no usable country, so there is no point to draw on the
    // grayline map.
    if (prefix != QLatin1String("!") && prefix != QLatin1String("#") && frmGrayline && frmGrayline->isVisible())
        UpdateGraylineDx();
}

// The full lookup once the call is complete. It loads the earlier QSOs, fills empty fields from
// them, determines the country and status, then adds distance, rig data, QSL manager, islands and
// clubs. Later steps read fields that earlier ones filled, so the order matters. An empty call
// does nothing.
void TfrmNewQSO::edtCallExit()
{
    const QString call = ui->edtCall->text();
    if (call.isEmpty())
        return;
    const bool newQso = !EditMode && !ViewMode;

    ui->sbtnQRZ->show();
    ui->sbtnZorvan->show();
    ui->sbtnUsrbtn->show();
    if (Setting(QStringLiteral("LoTW"), QStringLiteral("ShowInfo"), true)) {
        ui->sbtneQSL->setVisible(dmData->UseseQSL(call));
        ui->sbtnLoTW->setVisible(dmData->UsesLoTW(call));
    }
    if (OrigAdif == 0)
        OrigAdif = DXCCAdif;
    // Leaving the field with the same call repeats nothing but the buttons above, so data the user
    // has typed since is not overwritten. In edit mode the lookup always goes on.
    if (call == OrigCall && !EditMode)
        return;

    bool autoSearch = false;
    if (newQso) {
        if (OrigCall.isEmpty()) {
            OrigCall = call;
            OrigMode = ui->cmbMode->currentText();
        }
        // Stored at this point so that ClearForm finds the offline state again for the next QSO.
        ConfigIni->WriteBool(QStringLiteral("TMPQSO"), QStringLiteral("OFF"), ui->cbOffline->isChecked());
        autoSearch = Setting(cNewQSO, QStringLiteral("AutoSearch"), false);
    }

    // With LoadFromQSOBefore set, the list of earlier QSOs stays as it is. Otherwise AllVariants
    // decides between QSOs with the same base call and those with exactly this call.
    if (!LoadFromQSOBefore) {
        dmData->qQSOBefore->Close();
        const QString sql = Setting(cNewQSO, QStringLiteral("AllVariants"), false)
                                ? dmSqlQso->QsosByIdcallSql(dmUtils->GetBaseCall(call))
                                : dmSqlQso->OpenQsosOfCall(call);
        if (dmData->DebugLevel >= 1)
            ConsoleWriteLine(sql);
        // A transaction is rolled back only if one is active, and a new one must be started before
        // the query is opened.
        if (dmData->trQSOBefore->Active())
            dmData->trQSOBefore->Rollback();
        dmData->trQSOBefore->StartTransaction();
        dmData->qQSOBefore->SetSQL(sql);
        {
            // The reopened grid's relayout is no resize of the user's to
            // store: one settings write each column.
            const QScopedValueRollback<bool> layout(QSOBeforeLayoutBusy, true);
            dmData->qQSOBefore->Open();
        }
        SetupQSOBeforeGrid();
        ui->dbgrdQSOBefore->selectRow(0);
        dmUtils->ApplyFontSettings(this);
    }
    if (dmData->qQSOBefore->Active())
        dmData->qQSOBefore->First();
    ui->dbgrdQSOBefore->selectRow(0);
    const qint64 earlier = dmData->qQSOBefore->Active() ? dmData->qQSOBefore->RecordCount() : 0;
    // A new QSO counts itself: after 3 earlier ones the label shows 4, while for an edited or
    // viewed QSO it shows 3.
    ui->lblQSONr->setText(QString::number(earlier + (newQso ? 1 : 0)));

    if (newQso) {
        FillFromPreviousQsos();
        SelectComboText(ui->cmbQSL_S, dmData->GetDefaultQSLSent(call, ui->cmbMode->currentText(), DXCCAdif));
    }

    // Must follow FillFromPreviousQsos: the country search uses the state filled in there, and the
    // country box shows the confirmations collected there.
    ShowDxccInfo(ManualDXCC ? DXCCAdif : 0);
    ShowNewStatus();
    if (ui->chkAutoMode->isChecked() && AdjustReports)
        AdjustReports();

    quint16 state = quint16(StatusGridState);
    // The same state variable goes through both grids, first for the country and then for this
    // call, and is stored once at the end.
    FillDXCCStatusGrid(DXCCAdif, state, ui->sgrdStatistic, QString(), *dmUtils);
    FillDXCCStatusGrid(DXCCAdif, state, ui->sgrdCallStatistic, call, *dmUtils);
    StatusGridState = qint16(state);

    ui->pgDetails->setTabText(ui->pgDetails->indexOf(ui->tabDXCCStat),
                              ui->edtDXCCRef->text() + QStringLiteral(" statistic"));
    ui->pgDetails->setTabText(ui->pgDetails->indexOf(ui->tabCallStat), call + QStringLiteral(" statistic"));

    // Needs the locator taken from earlier QSOs and the prefix and coordinates set by
    // ShowDxccInfo.
    ShowDistanceAndSunTimes();
    ui->mComment->setPlainText(dmSqlUserData->GetCallsignNote(call));

    const QString prefix = ui->lblDXCC->text();
    if (prefix != QLatin1String("!") && prefix != QLatin1String("#") && frmGrayline && frmGrayline->isVisible())
        UpdateGraylineDx();

    // Data of a clicked spot take precedence over the rig. The frequency is taken over only if it
    // is valid, and the mode only while chkAutoMode is checked.
    if (newQso && !SpotFilled && !ui->cbOffline->isChecked() && RigModeFreq) {
        QString rigMode, rigFreq;
        if (RigModeFreq(rigMode, rigFreq) && !rigMode.isEmpty() && dmUtils->IsFreqValid(rigFreq)) {
            if (ui->chkAutoMode->isChecked())
                SelectComboText(ui->cmbMode, MapRigModeForLog ? MapRigModeForLog(rigMode) : rigMode);
            ui->cmbFreq->setEditText(rigFreq);
            ui->edtHisRST->setFocus();
            ui->edtHisRST->setSelection(1, 1);
        }
    }

    ui->lblAmbiguous->setVisible(dmDXCC->IsAmbiguousCall(call));

    QString manager;
    if (dmData->FindQSLManager(call, ui->edtDate->text(), manager)) {
        ui->lblQSLMgr->show();
        // A manager from an earlier QSO or typed by the user is kept; the database fills only an
        // empty field.
        if (ui->edtQSL_VIA->text().isEmpty())
            ui->edtQSL_VIA->setText(manager);
    }

    if (QSODetailsIOTA)
        QSODetailsIOTA(ui->cmbIOTA->currentText());
    // The prefix label must be set already, as the islands are chosen by it. The IOTA hook runs
    // once more below, so it ends with the text that the box has after this step.
    const bool islands = dmData->GetIOTAForDXCC(call, ui->lblDXCC->text(), ui->cmbIOTA);
    SetLabelColor(ui->lblIOTA, islands ? cRed : cSystemColor);
    if (QSODetailsZones)
        QSODetailsZones(ui->cmbFreq->currentText(), ui->edtWAZ->text(), ui->edtITU->text());
    if (QSODetailsIOTA)
        QSODetailsIOTA(ui->cmbIOTA->currentText());

    // Runs after both sources of a manager, earlier QSOs and the database, had their turn. With a
    // manager present SB becomes SMB and B becomes MD; other choices stay.
    if (newQso && !ui->edtQSL_VIA->text().isEmpty()) {
        if (ui->cmbQSL_S->currentText() == QLatin1String("SB"))
            SelectComboText(ui->cmbQSL_S, QStringLiteral("SMB"));
        else if (ui->cmbQSL_S->currentText() == QLatin1String("B"))
            SelectComboText(ui->cmbQSL_S, QStringLiteral("MD"));
    }

    // Set before the club refresh at the end, where RefreshClubsByIdCall works by this reference
    // call. The user can change it with Ctrl+R.
    IdCall = dmUtils->GetBaseCall(call);
    EnsureStatusPanels();
    StatusPanels[1]->setText(QStringLiteral("Ref.call (CTRL+R): ") + IdCall);

    // A callbook lookup already running is not joined by a second one.
    if (newQso && autoSearch && !CallbookLookupRunning && StartCallbookLookup)
        StartCallbookLookup(call);
    if (newQso)
        RigFreqAtLookup = RigFrequencyMHz ? RigFrequencyMHz() : 0;

    // The clubs come last because award, county, QTH and state may have been filled by the steps
    // above.
    RefreshClubsByIdCall();
    RefreshClubsByAward();
    RefreshClubsByCounty();
    RefreshClubsByQTH();
    RefreshClubsByState();
    UpdateAttachmentButton();
    UpdateQSLImageButton();
}

// Collects data from the QSOs in qQSOBefore and puts them into the form. It relies on edtCallExit
// having opened the query; a closed or empty one changes nothing.
void TfrmNewQSO::FillFromPreviousQsos()
{
    TSQLQuery *q = dmData->qQSOBefore;
    if (!q->Active() || q->IsEmpty())
        return;
    const QString call = ui->edtCall->text();
    // Field of the view -> first non-empty value, oldest QSO first.
    struct TCollected
    {
        const char *Field;
        // With AllVariants on, the list also holds other forms of the call. Name and award are
        // taken from any of them, the remaining fields only from QSOs with exactly this call.
        bool ExactCallOnly;
        QString Value;
    };
    TCollected values[] = {
        {"name", false, {}},   {"award", false, {}}, {"qth", true, {}},   {"loc", true, {}},
        {"county", true, {}},  {"qsl_via", true, {}}, {"state", true, {}}, {"dok", true, {}},
        {"waz", true, {}},     {"itu", true, {}},
    };
    // A column that the view does not have reads as empty instead of failing.
    auto text = [q](const char *field) {
        TField *f = q->FindField(QLatin1String(field));
        return f ? f->AsString().trimmed() : QString();
    };
    // Builds a line such as the date followed by "  20M  QSL rcvd". Each later confirmed QSO
    // overwrites it, so the last one in the list remains.
    auto confirmation = [&](const char *dateField, const char *what, QString &line) {
        TField *f = q->FindField(QLatin1String(dateField));
        if (f && !f->IsNull() && !f->AsString().isEmpty())
            line = f->AsString() + QStringLiteral("  ") + text("band") + QLatin1String(what);
    };
    for (q->First(); !q->Eof(); q->Next()) {
        const bool sameCall = text("callsign") == call;
        for (TCollected &v : values) {
            // The first value found stays: with QTH empty, then "Praha", then "Brno" in the list,
            // Praha is kept.
            if (v.Value.isEmpty() && (sameCall || !v.ExactCallOnly))
                v.Value = text(v.Field);
        }
        confirmation("qslr_date", "  QSL rcvd", QslRcvdInfo);
        confirmation("lotw_qslrdate", "  LoTW cfmd", LotwCfmInfo);
        confirmation("eqsl_qslrdate", "  eQSL rcvd", EqslRcvdInfo);
    }
    // The loop leaves the query at its end, so the cursor goes back to the first record for the
    // grid.
    q->First();

    // Never replaces text that is already in the field.
    auto fill = [](QLineEdit *edit, const QString &value) {
        if (edit->text().isEmpty() && !value.isEmpty())
            edit->setText(value);
    };
    // The numbers are positions in the table above, so a new entry there must go to the end or all
    // of these have to be shifted.
    fill(ui->edtName, values[0].Value);
    if (Setting(cNewQSO, QStringLiteral("FillAwardField"), true))
        fill(ui->edtAward, values[1].Value);
    fill(ui->edtQTH, values[2].Value);
    fill(ui->edtGrid, values[3].Value);
    fill(ui->edtCounty, values[4].Value);
    fill(ui->edtQSL_VIA, values[5].Value);
    fill(ui->edtState, values[6].Value);
    fill(ui->edtDOK, values[7].Value);
    if (!values[8].Value.isEmpty())
        ui->edtWAZ->setText(values[8].Value);
    if (!values[9].Value.isEmpty())
        ui->edtITU->setText(values[9].Value);
}

// Shows the country data. With adif 0 the country is determined from call, state and date and
// DXCCAdif is set; any other number reads that entity's row and leaves DXCCAdif alone, which
// serves a country chosen by hand.
void TfrmNewQSO::ShowDxccInfo(quint16 adif)
{
    // The country of a call can depend on the date, so without a valid one everything shown stays
    // as it was.
    if (!dmUtils->IsDateValid(ui->edtDate->text()))
        return;
    QString prefix, cont, country, waz, offset, itu, lat, lon;
    if (adif == 0) {
        const QDate date = dmUtils->ParseIsoDate(ui->edtDate->text()).value_or(QDate());
        DXCCAdif = dmDXCC->IdCountry(ui->edtCall->text(), ui->edtState->text(), date, prefix, cont, country, waz,
                                     offset, itu, lat, lon);
    } else {
        TDxccRefRow row;
        // If the row is not found the texts remain empty and the labels below are emptied with
        // them.
        if (dmSqlRef->GetDxccRefRow(adif, row)) {
            prefix = row.pref;
            cont = row.cont;
            country = row.name;
            waz = row.waz;
            itu = row.itu;
            offset = row.utc;
            lat = row.lat;
            lon = row.longit;
        }
    }
    UtcOffset = offset;
    dmUtils->NormalizeZones(waz, itu);

    // An offset that is empty or not a number counts as 0, and the clock then shows UTC.
    const double hours = dmUtils->DotStrToFloat(offset.trimmed()).value_or(0.0);
    const QDateTime there = dmUtils->GetUtcDateTime(hours);
    ui->lblHisTime->setText(there.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("  ") +
                            there.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("     "));
    // The greeting is derived from the label's text, so the time has to be set first.
    ui->lblGreeting->setText(dmUtils->GreetingForTime(ui->lblHisTime->text()));

    ui->mCountry->clear();
    // Confirmation lines that are empty are skipped, leaving no blank lines under the country.
    for (const QString &line : {country, QslRcvdInfo, EqslRcvdInfo, LotwCfmInfo})
        if (!line.isEmpty())
            ui->mCountry->appendPlainText(line);

    // The zones logged with an edited or viewed QSO must not be replaced by those of the country
    // table.
    if (!EditMode && !ViewMode) {
        ui->lblWAZ->setText(waz);
        ui->lblITU->setText(itu);
        ui->edtWAZ->setText(waz);
        ui->edtITU->setText(itu);
    }
    ui->lblDXCC->setText(prefix);
    ui->edtDXCCRef->setText(prefix);
    ui->lblCont->setText(cont);
    ui->lblLat->setText(lat);
    ui->lblLong->setText(lon);
    if (prefix == QLatin1String("!") || prefix == QLatin1String("#"))
        UpdateGraylineHomePosition();
    ShowDOKField(prefix == QLatin1String("DL"));
}

// Shows whether the country is new, on which band or mode, and colours the text by key words found
// in it.
void TfrmNewQSO::ShowNewStatus()
{
    if (ui->edtCall->text().isEmpty())
        return;
    QString text;
    int flag = 0;
    dmDXCC->DXCCInfo(DXCCAdif, ui->cmbFreq->currentText(), ui->cmbMode->currentText(), text, flag);
    ui->lblCountryInfo->setText(text);
    const QString upper = text.toUpper();
    auto colour = [](const char *key) {
        // A missing colour setting gives -1, which SetLabelColor turns into the default text
        // colour.
        return ConfigIni ? ConfigIni->ReadInteger(QStringLiteral("DXCluster"), QLatin1String(key), -1) : -1;
    };
    // Later matches override earlier ones.
    if (upper.contains(QLatin1String("UNKN")))
        SetLabelColor(ui->lblCountryInfo, cRed);
    if (upper.contains(QLatin1String("CONF")))
        SetLabelColor(ui->lblCountryInfo, cGreen);
    if (upper.contains(QLatin1String("NEW C")))
        SetLabelColor(ui->lblCountryInfo, colour("NewCountry"));
    if (upper.contains(QLatin1String("NEW B")))
        SetLabelColor(ui->lblCountryInfo, colour("NewBand"));
    if (upper.contains(QLatin1String("NEW M")))
        SetLabelColor(ui->lblCountryInfo, colour("NewMode"));
    // Draws at once instead of waiting for the event loop, as the lookup may go on for a while.
    ui->lblCountryInfo->repaint();
}

void TfrmNewQSO::UpdateDetailsZones()
{
    if (ui->edtCall->text().isEmpty())
        return;
    if (QSODetailsZones)
        QSODetailsZones(ui->cmbFreq->currentText(), ui->edtWAZ->text(), ui->edtITU->text());
}

// Computes distance, azimuth and sun times from the best position known: the station's locator
// first, then the coordinates of the country, and last the prefix alone, which yields no sun
// times.
void TfrmNewQSO::ShowDistanceAndSunTimes()
{
    const bool sunUtc = Setting(QStringLiteral("Program"), QStringLiteral("SunUTC"), false);
    // Hours to add for local time: worked out from the system when SysUTC is set, otherwise taken
    // from the SunOffset setting.
    double offset = dmUtils->SysUTC ? dmUtils->LocalUtcDeltaHours()
                                    : (ConfigIni ? ConfigIni->ReadFloat(QStringLiteral("Program"),
                                                                        QStringLiteral("SunOffset"), 0)
                                                 : 0.0);
    // Four decimals of an hour are about a third of a second, enough to drop floating-point noise.
    offset = std::round(offset * 10000.0) / 10000.0;

    const QString grid = ui->edtGrid->text();
    const bool locators = dmUtils->IsLocatorValid(grid) && dmUtils->IsLocatorValid(MyLocator);
    // Without a known country the old distance is removed. The work goes on only if both locators
    // are valid, since they need no country.
    if (ui->lblDXCC->text() == QLatin1String("!")) {
        ui->lblQRA->clear();
        ui->lblAzi->clear();
        UpdateGraylineHomePosition();
        if (!locators)
            return;
    }

    const QString myLocator = dmUtils->CompleteLocator(MyLocator);
    QString distance, azimuth;
    bool sun = false;
    double latitude = 0, longitude = 0;
    if (locators) {
        dmUtils->LocatorDistanceAzimuth(myLocator, dmUtils->CompleteLocator(grid), distance, azimuth);
        TFixedDegrees lat = 0, lon = 0;
        dmUtils->LocatorToCoordinates(dmUtils->CompleteLocator(grid), lat, lon);
        // TFixedDegrees holds ten-thousandths of a degree: 500833 means 50.0833 degrees.
        latitude = lat / 10000.0;
        longitude = lon / 10000.0;
        sun = true;
        ShowCoordinates(latitude, longitude);
        UpdateGraylineDx();
    } else if (!ui->lblLat->text().isEmpty() && !ui->lblLong->text().isEmpty()) {
        TFixedDegrees lat = 0, lon = 0;
        dmUtils->ParseCoordinates(ui->lblLat->text(), ui->lblLong->text(), lat, lon);
        latitude = lat / 10000.0;
        longitude = lon / 10000.0;
        sun = true;
        dmUtils->CoordinateDistanceAzimuth(myLocator, latitude, longitude, distance, azimuth);
    } else
        dmUtils->PrefixDistanceAzimuth(myLocator, ui->edtDXCCRef->text(), distance, azimuth);

    if (sun) {
        QDateTime rise, set;
        dmUtils->ComputeSunriseSunset(latitude, longitude, rise, set);
        // The computed times are UTC. An offset of 1.5 hours moves both by 5400 seconds, and a
        // negative one moves them back.
        if (!sunUtc) {
            rise = rise.addSecs(qint64(std::llround(offset * 3600.0)));
            set = set.addSecs(qint64(std::llround(offset * 3600.0)));
        }
        ui->lblTarSunRise->setText(rise.toString(QStringLiteral("hh:mm:ss")));
        ui->lblTarSunSet->setText(set.toString(QStringLiteral("hh:mm:ss")));
    }

    // If either value is missing, the labels and LastAzimuth keep what they had.
    if (!distance.isEmpty() && !azimuth.isEmpty()) {
        if (Setting(QStringLiteral("Program"), QStringLiteral("ShowMiles"), false))
            ui->lblQRA->setText(QString::number(dmUtils->KmToMiles(distance.toDouble())) + QStringLiteral("mi"));
        else
            ui->lblQRA->setText(distance + QStringLiteral("km"));
        ui->lblAzi->setText(azimuth);
        LastAzimuth = azimuth;
    }
    RepaintInfoLabels();
}

// The button appears only if a folder of attachments exists for this call.
void TfrmNewQSO::UpdateAttachmentButton()
{
    const QString call = ui->edtCall->text();
    ui->sbtnAttach->setVisible(!call.isEmpty() && QDir(dmUtils->CallAttachmentDir(call)).exists());
}

void TfrmNewQSO::UpdateQSLImageButton()
{
    const QString call = ui->edtCall->text();
    // Image files are named after the call in its file name form, so the call is converted before
    // the search; no front image hides the button.
    ui->sbtnQSL->setVisible(!call.isEmpty() && !dmUtils->QSLFrontImageFile(dmUtils->CallToFileName(call)).isEmpty());
}

// Gives a report a sign and at least two digits: "5" and "+5" become "+05", "-5" becomes "-05",
// while "12" becomes "+12" and "-12" stays. An empty report stays empty.
QString TfrmNewQSO::SignedReport(const QString &report)
{
    QString r = report.trimmed();
    if (r.isEmpty())
        return r;
    if (r.contains(QLatin1Char('-')))
        return r.size() < 3 ? r.left(1) + QLatin1Char('0') + r.mid(1) : r;
    // A sign already there is not doubled ("+5" gives "+05").
    if (r.startsWith(QLatin1Char('+')))
        r.remove(0, 1);
    return (r.size() == 1 ? QStringLiteral("+0") : QStringLiteral("+")) + r;
}

// Takes over a station from the decode monitor. A new call gets the full lookup; for a call
// already in the field only mode and reports are renewed.
void TfrmNewQSO::GetCallInfo(const QString &call, const QString &mode, const QString &report)
{
    if (ui->edtCall->text() != call) {
        // Clearing first resets the form through textChanged, so nothing of the previous station
        // is left when the new call is set.
        ui->edtCall->clear();
        LastSpotCall.clear();
        LastSpotFreq.clear();
        LastSpotMode.clear();
        ui->edtCall->setText(call);
        // Reset before edtCallExit, which may start a callbook lookup; the wait below uses this
        // flag to see that lookup begin.
        CallbookLookupSeen = false;
        edtCallExit();
        if (dmData->DebugLevel >= 1)
            ConsoleWriteLine(QStringLiteral("GetCallInfo: Call was not there already"));
        WaitForCallbookLookup(2);
    }
    // Mode and reports are written after the lookup and the wait, because edtCallExit may set them
    // from the rig. The monitor's values have to win.
    SelectComboText(ui->cmbMode, mode);
    ui->edtMyRST->clear();
    ui->edtHisRST->setText(SignedReport(report));
    // Puts the window behind the others, so it does not cover the monitor.
    lower();
}

void TfrmNewQSO::WaitForCallbookLookup(int seconds)
{
    // Window messages run during the wait: a second wait from them returns at once.
    if (CallbookWaitBusy)
        return;
    // Reset on every way out, so a later hand-over can wait again.
    const QScopedValueRollback<bool> busy(CallbookWaitBusy, true);
    // Each round sleeps 100 ms, so 2 seconds make 20 rounds. If no lookup starts, the whole time
    // is spent.
    for (int i = 0; i < seconds * 10; ++i) {
        // The end of a lookup counts only after its start was seen; otherwise the loop would stop
        // before the lookup had begun.
        if (!CallbookLookupSeen && CallbookLookupRunning)
            CallbookLookupSeen = true;
        QThread::msleep(100);
        // Without this the window would freeze, and a lookup that reports back through events
        // could not finish.
        QCoreApplication::processEvents();
        if (CallbookLookupSeen && !CallbookLookupRunning)
            break;
    }
}
