// The QSO save: the checks of the entered QSO, the write through the data
// module (a new row, or the row being edited) and the return to a fresh QSO.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "core/Fixed4.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/ServerAway.h"
#include "data/dmData.h"
#include "data/dmSqlQso.h"
#include "data/dmSqlUserData.h"
#include "logging/dmSatellite.h"
#include "logging/QsoModeCheck.h"
#include "logging/frmMain.h"
#include "contest/frmWorkedGrids.h"
#include "platform/db/SQLQuery.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/dmLogUpload.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <utility>

namespace {

// A save starts in btnSaveClick, which drops nested calls and rewords connection errors, and goes
// on in SaveEnteredQSO, which checks the form, writes the row and then runs follow-up steps whose
// failures are collected instead of thrown. LastSaveStored marks the border between the two
// halves: it turns true once the database call has returned, and the error handling reads it to
// tell a lost QSO from a stored one. EditMode selects between changing the row EditQSOId and
// adding a new one. While RemoteSaveRunning is set, refusals go to RemoteSaveRefusal and warnings
// to ReportRemoteLink, so that no dialog waits for an answer.
const QString cMyLocPrefix = QStringLiteral("My Loc (CTRL+L): ");

// Digit zero for a slashed zero, nothing but ASCII letters and digits, upper case.
QString NormalizedDok(const QString &dok)
{
    QString result;
    for (QChar c : dok) {
        // "b-Ø1 2" comes out as "B012": the letter is raised, the slashed zero becomes a digit,
        // and the hyphen and the space are dropped.
        if (c == QChar(0x00D8))
            c = QLatin1Char('0');
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            result += QChar(c.unicode() - 'a' + 'A');
        else if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            result += c;
    }
    return result;
}

bool IsInteger(const QString &text)
{
    // The number itself is thrown away and the flag alone counts. Empty text and "14a" fail, while
    // "0" passes, which is what ZeroWhenEmpty relies on.
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

void ZeroWhenEmpty(QLineEdit *edit)
{
    // An empty zone would fail IsInteger and refuse the save, so a QSO without a zone is stored
    // with zone 0 instead. Text that is already there is left for the check to judge.
    if (edit->text().isEmpty())
        edit->setText(QStringLiteral("0"));
}

bool Showing(const QWidget *window)
{
    // A null pointer counts as not showing, so callers can pass a window that was not created. Qt
    // also calls a covered or minimised window visible.
    return window && window->isVisible();
}

} // namespace

// Takes the display prefix off panel 0 so that the bare locator remains. Text without the prefix
// comes back unchanged; SaveEnteredQSO tests the result and empties it when it is no valid
// locator.
QString TfrmNewQSO::StatusBarMyLocator()
{
    QString text = StatusPanelText(0);
    if (text.startsWith(cMyLocPrefix))
        text = text.mid(cMyLocPrefix.size());
    return text;
}

// Sorts the exceptions of SaveEnteredQSO before RunGuarded gets them: a connection lost before the
// QSO was stored gets a text that says so, and the others pass on as they came.
void TfrmNewQSO::btnSaveClick()
{
    // Enter, the hotkeys and the remote modes call this directly too; a
    // second save while a modal wait of the first one runs is dropped.
    LastSaveStored = false;
    if (SaveBusy)
        return;
    // The flag is set here and cleared after RunGuarded. An early return put between the two would
    // make btnSaveClick drop all later saves.
    SaveBusy = true;
    RunGuarded(this, [this] {
        try {
            SaveEnteredQSO();
        } catch (const EServerAway &) {
            // Handlers are tried in order, so this one stands first and EServerAway keeps its own
            // text even where it also counts as an EDatabaseError.
            throw;
        } catch (const EDatabaseError &e) {
            // A statement before the QSO's own went with the session: the
            // raw client text would not say what became of the QSO.
            if (LastSaveStored || !IsServerGoneCode(e.ErrorCode()))
                throw;
            // Reached only while LastSaveStored is false and the code means a lost connection,
            // because the text asks for a second save. The form is cleared after the row is
            // stored, so the entered fields are still there to be saved again.
            throw EHavrikError(QStringLiteral("The connection to the database server was lost (%1). The QSO is not "
                                              "in the log; it is still in the window: save it again.")
                                   .arg(QString::fromUtf8(e.what())));
        }
    });
    SaveBusy = false;
}

// Keeps frequency, mode, power and the offline box in TMPQSO after a new QSO. Every key has its
// own try block, so one that fails does not stop the others, and all failures end in a single
// message.
void TfrmNewQSO::StoreNextQsoSettings(bool offline)
{
    const QString tmp = QStringLiteral("TMPQSO");
    const std::pair<const char *, QString> values[] = {
        {"FREQ", ui->cmbFreq->currentText()},
        {"Mode", ui->cmbMode->currentText()},
        {"PWR", ui->edtPWR->text()},
        {"OFF", offline ? QStringLiteral("1") : QStringLiteral("0")},
    };
    QStringList failed;
    QString reason;
    for (const auto &[key, value] : values) {
        try {
            ConfigIni->WriteString(tmp, QString::fromLatin1(key), value);
        } catch (const EIniFileError &e) {
            failed << tmp + QLatin1Char('/') + QString::fromLatin1(key);
            // The message lists all the failed keys but gives one reason, that of the last
            // failure.
            reason = e.Message();
        }
    }
    if (failed.isEmpty())
        return;
    // With FREQ and PWR failing, the text speaks of "settings" and names TMPQSO/FREQ, TMPQSO/PWR;
    // with one failure it says "setting".
    const QString text = QStringLiteral("The QSO is saved, but the %1 %2 could not be stored:\n%3")
                             .arg(failed.size() == 1 ? QStringLiteral("setting") : QStringLiteral("settings"),
                                  failed.join(QStringLiteral(", ")), reason);
    if (RemoteSaveRunning)
        ReportRemoteLink(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    else
        MessageDlg(QStringLiteral("Warning"), text, mtWarning, mbOK, this);
}

// Puts all collected failures into one message. The reasons are taken by value because equal texts
// are removed from them: three steps hit by the same error give three step names but one reason,
// so the two lists need not match line by line.
void TfrmNewQSO::ReportFollowUpFailures(const QStringList &steps, QStringList reasons)
{
    if (steps.isEmpty())
        return;
    reasons.removeDuplicates();
    const QString text = QStringLiteral("The QSO is saved, but %1:\n%2")
                             .arg(steps.join(QStringLiteral(", ")), reasons.join(QLatin1Char('\n')));
    if (RemoteSaveRunning)
        ReportRemoteLink(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    else
        MessageDlg(QStringLiteral("Warning"), text, mtWarning, mbOK, this);
}

void TfrmNewQSO::btnCancelClick()
{
    // Goes through the action, which ConnectHandlers ties to close(), so closeEvent decides about
    // backup and exit here too. A disabled acClose would disable this as well.
    ui->acClose->trigger();
}

// Works in three phases: refuse bad input, write the row, tidy up. Until LastSaveStored is set, an
// exception ends the save with the form still filled; after that, the steps wrapped in followUp
// just add to the report. A new check has to serve both ways of refusing, the dialog and
// RemoteSaveRefusal.
void TfrmNewQSO::SaveEnteredQSO()
{
    const QString newQso = QStringLiteral("NewQSO");
    const QString tmp = QStringLiteral("TMPQSO");
    // Taken now because EditMode is set to false further down, before this value is used.
    const bool returnToLog = EditMode && !LoadFromQSOBefore;

    // A save from the keyboard or a remote link need not move the focus, so the exit handlers of
    // the time fields are called by hand before their texts are read.
    if (!ui->cbOffline->isChecked()) {
        edtStartTimeExit();
        edtEndTimeExit();
    }
    if (ViewMode || ui->edtCall->text().isEmpty()) {
        // A save that does nothing says why: else the operator believes the QSO is logged.
        const QString why = ViewMode ? QStringLiteral("The QSO is shown for viewing only; it cannot be saved.")
                                     : QStringLiteral("You must enter a callsign!");
        if (RemoteSaveRunning) {
            RemoteSaveRefusal = why;
            return;
        }
        MessageDlg(QStringLiteral("Error"), why, mtError, mbOK, this);
        if (!ViewMode)
            ui->edtCall->setFocus();
        return;
    }

    // Has to come before the table below, which runs IsInteger on both fields while it is being
    // built.
    ZeroWhenEmpty(ui->edtITU);
    ZeroWhenEmpty(ui->edtWAZ);
    // Written back only once the checks pass: a refused save keeps the DOK as typed.
    const QString dok = ui->edtDOK->text().isEmpty() ? QString() : NormalizedDok(ui->edtDOK->text());

    // One row of the check table: the field that gets the focus, the verdict and the text for the
    // user. Passed is worked out when the array is built, so the loop merely looks for the first
    // failure.
    struct TCheck
    {
        QWidget *Field;
        bool Passed;
        const char *Message;
    };
    // The order of the rows decides which error is named: with a wrong date and a wrong mode, the
    // date is reported. The frequency must pass both tests because freq() below calls value() on
    // the same parse.
    const TCheck checks[] = {
        {ui->edtDate, dmUtils->IsDateValid(ui->edtDate->text()), "You must enter correct date!"},
        {ui->edtStartTime, dmUtils->IsTimeValid(ui->edtStartTime->text()), "You must enter correct time!"},
        {ui->edtEndTime, dmUtils->IsTimeValid(ui->edtEndTime->text()), "You must enter correct time!"},
        {ui->edtWAZ, IsInteger(ui->edtWAZ->text()), "You must enter correct WAZ zone!"},
        {ui->edtITU, IsInteger(ui->edtITU->text()), "You must enter correct ITU zone!"},
        {ui->cmbFreq,
         dmUtils->IsFreqValid(ui->cmbFreq->currentText()) && TFixed4::Parse(ui->cmbFreq->currentText()).has_value(),
         "You must enter correct frequency (in MHz)"},
        // An edited QSO keeps the mode it was logged with, known or not.
        {ui->cmbMode,
         IsLoggableMode(ui->cmbMode->currentText()) || (EditMode && !OrigMode.trimmed().isEmpty()
                                                        && ui->cmbMode->currentText() == OrigMode),
         "You must enter correct mode!"},
    };
    for (const TCheck &check : checks) {
        if (!check.Passed) {
            // Nobody may be at the window during a remote link's save.
            if (RemoteSaveRunning) {
                RemoteSaveRefusal = QString::fromLatin1(check.Message);
                return;
            }
            MessageDlg(QStringLiteral("Error"), QString::fromLatin1(check.Message), mtError, mbOK, this);
            check.Field->setFocus();
            return;
        }
    }
    // Text without a single letter or digit, such as "--", turns into an empty DOK here.
    if (!ui->edtDOK->text().isEmpty())
        ui->edtDOK->setText(dok);

    // Copied once and used for the row, the band map and LastSavedCall, whatever edtCallExit or
    // SetNewQSOMode does to the field later.
    const QString call = ui->edtCall->text();
    // An exception from the note ends the save before the QSO's row is written.
    dmSqlUserData->SaveCallsignNote(call, ui->mComment->toPlainText());

    // An edited QSO takes its locator from the status bar, a new one from MyLocator. An invalid
    // locator does not refuse the save; it is stored as empty.
    QString myLoc = EditMode ? StatusBarMyLocator() : MyLocator;
    if (!dmUtils->IsLocatorValid(myLoc))
        myLoc.clear();
    // Unlike the main frequency, an empty or unreadable receive frequency is accepted and becomes
    // a default TFixed4.
    const TFixed4 rxFreq = TFixed4::Parse(ui->edtRXFreq->text()).value_or(TFixed4());

    // Read after the call lookup of a new QSO, which may fill fields; one
    // that turned invalid there raises instead of writing a wrong value.
    auto date = [this] { return dmUtils->ParseIsoDate(ui->edtDate->text()).value(); };
    auto freq = [this] { return TFixed4::Parse(ui->cmbFreq->currentText()).value(); };
    auto zone = [](QLineEdit *edit) { return edit->text().toInt(); };
    const bool offline = ui->cbOffline->isChecked();

    // After the QSO is stored a failing step is reported, not thrown: it
    // must not look like a failed save.
    QStringList failedSteps, failureReasons;
    // Runs the step at once and turns whatever it throws into one entry in each list. It captures
    // by reference, so it must not outlive this call.
    auto followUp = [&](const QString &what, const std::function<void()> &step) {
        try {
            step();
        } catch (const std::exception &e) {
            failedSteps << what;
            failureReasons << QString::fromUtf8(e.what());
        } catch (...) {
            failedSteps << what;
            failureReasons << QStringLiteral("Unknown error");
        }
    };

    if (EditMode) {
        {
            // The inner braces end this scope right after EditQSO, so the resets of the QSL marks
            // below run outside it. The setting is looked up only for a QSO that was not loaded
            // from the list of previous QSOs.
            const TJournalSkipScope skip(dmSqlQso,
                                         !LoadFromQSOBefore && dmLogUpload->KeepsOutOfJournal(QStringLiteral("IgnoreEdit")));
            dmData->EditQSO(date(), ui->edtStartTime->text(), ui->edtEndTime->text(), call, freq(),
                            ui->cmbMode->currentText(), ui->edtHisRST->text(), ui->edtMyRST->text(),
                            ui->edtName->text(), ui->edtQTH->text(), ui->cmbQSL_S->currentText(),
                            ui->cmbQSL_R->currentText(), ui->edtQSL_VIA->text(), ui->cmbIOTA->currentText(),
                            ui->edtPWR->text(), zone(ui->edtITU), zone(ui->edtWAZ), ui->edtGrid->text(), myLoc,
                            ui->edtCounty->text(), ui->edtAward->text(), ui->edtRemQSO->text(), DXCCAdif, IdCall,
                            ui->edtState->text(), ui->edtDOK->text(), ui->lblCont->text(), ManualDXCC,
                            dmData->GetNrFromProfile(ui->cmbProfiles->currentText()),
                            TdmSatellite::GetPropShortName(ui->cmbPropagation->currentText()),
                            TdmSatellite::GetSatShortName(ui->cmbSatellite->currentText()),
                            rxFreq, EditQSOId, ui->edtContestSerialReceived->text(),
                            ui->edtContestSerialSent->text(), ui->edtContestExchangeMessageReceived->text(),
                            ui->edtContestExchangeMessageSent->text(), ui->edtContestName->text(), OperatorCall);
        }
        // From here on an error no longer gets the text that the QSO is not in the log.
        LastSaveStored = true;

        // Frequencies are compared as parsed numbers, so another way of writing the same value is
        // no change, while an original that cannot be parsed counts as one. Edits of other fields,
        // such as the name or the grid, leave the sent marks alone.
        const auto origFreq = TFixed4::Parse(OrigFreq);
        const bool changed = call != OrigCall || ui->cmbMode->currentText() != OrigMode
                             || !origFreq || *origFreq != freq()
                             || date() != dmUtils->ParseIsoDateShort(OrigDate)
                             || ui->edtStartTime->text() != OrigTimeOn || ui->edtHisRST->text() != OrigRstS
                             || ui->edtMyRST->text() != OrigRstR;
        if (changed)
            followUp(QStringLiteral("the QSL sent marks could not be reset"), [this] {
                dmData->ReseteQSLQSLSent(EditQSOId);
                dmData->ResetLoTWQSLSent(EditQSOId);
            });
    } else {
        // Saving with Enter leaves the focus in the callsign field, so its exit handler with the
        // lookup has not run yet and is called here, before the fields are read.
        if (!RemoteModeActive && ui->edtCall->hasFocus())
            edtCallExit();
        ProfileNr = dmData->GetNrFromProfile(ui->cmbProfiles->currentText());
        SatelliteName = TdmSatellite::GetSatShortName(ui->cmbSatellite->currentText());
        PropMode = TdmSatellite::GetPropShortName(ui->cmbPropagation->currentText());
        RxFreqText = ui->edtRXFreq->text();

        // The lookup may have emptied them again.
        ZeroWhenEmpty(ui->edtITU);
        ZeroWhenEmpty(ui->edtWAZ);

        if (!offline) {
            // The two settings have opposite defaults: with nothing stored, no spot is added, and
            // the band map steps for a worked station do run.
            if (ConfigIni->ReadBool(QStringLiteral("BandMap"), QStringLiteral("AddAfterQSO"), false)) {
                if (auto *add = findChild<QAction *>(QStringLiteral("acAddToBandMap")))
                    add->trigger();
            }
            if (ConfigIni->ReadBool(QStringLiteral("BandMap"), QStringLiteral("DeleteAfterQSO"), true)) {
                const QString band = dmUtils->BandFromFreq(ui->cmbFreq->currentText());
                if (BandMapAddWorked)
                    BandMapAddWorked(call, ui->cmbMode->currentText(), band);
                if (RemoveBandMapSpot)
                    RemoveBandMapSpot(call, ui->cmbMode->currentText(), band);
            }
        }

        // Without the QSODetailsClubNr hook all five club texts are stored empty.
        auto club = [](int nr) { return QSODetailsClubNr ? QSODetailsClubNr(nr) : QString(); };
        dmData->SaveQSO(date(), ui->edtStartTime->text(), ui->edtEndTime->text(), call, freq(),
                        ui->cmbMode->currentText(), ui->edtHisRST->text(), ui->edtMyRST->text(), ui->edtName->text(),
                        ui->edtQTH->text(), ui->cmbQSL_S->currentText(), ui->cmbQSL_R->currentText(),
                        ui->edtQSL_VIA->text(), ui->cmbIOTA->currentText(), ui->edtPWR->text(), zone(ui->edtITU),
                        zone(ui->edtWAZ), ui->edtGrid->text(), myLoc, ui->edtCounty->text(), ui->edtAward->text(),
                        ui->edtRemQSO->text(), DXCCAdif, IdCall, ui->edtState->text(), ui->edtDOK->text(),
                        ui->lblCont->text(), ManualDXCC, ProfileNr, club(1), club(2), club(3), club(4), club(5),
                        PropMode, SatelliteName, rxFreq, ui->edtContestSerialReceived->text(),
                        ui->edtContestSerialSent->text(), ui->edtContestExchangeMessageReceived->text(),
                        ui->edtContestExchangeMessageSent->text(), ui->edtContestName->text(), OperatorCall);
        // Set before the settings are stored, so that trouble with those is not taken for an
        // unsaved QSO.
        LastSaveStored = true;

        // Only now, so that a settings folder that cannot be written never
        // keeps a QSO out of the log.
        StoreNextQsoSettings(offline);
    }

    // From here on the QSO is in the log; the follow-ups never undo that.
    // The report reads the QSO's fields before they are cleared.
    if (ui->cmbPropagation->currentText() == QLatin1String("SAT|Satellite")
        && ConfigIni->ReadBool(newQso, QStringLiteral("UpdateAMSATstatus"), false) && dmSatellite)
        followUp(QStringLiteral("the satellite status report could not be sent"), [&] {
            dmSatellite->SendSatStatusReport(ui->edtDate->text(), ui->edtStartTime->text(),
                                             ui->cmbSatellite->currentText(), ui->cmbFreq->currentText(),
                                             ui->edtRXFreq->text(), ui->cmbMode->currentText());
        });
    // The window is made ready for the next QSO first, whatever fails.
    if (!RemoteModeActive)
        followUp(QStringLiteral("the window could not be set for a new QSO"), [this] { SetNewQSOMode(); });
    followUp(QStringLiteral("the list of previous QSOs could not be closed"), [] {
        if (dmData->qQSOBefore)
            dmData->qQSOBefore->Close();
    });
    LastSavedCall = call;
    // The refresh of the log window still needs this after EditMode has been reset.
    const bool wasEdit = EditMode;
    ui->edtCall->clear();
    if (wasEdit)
        ClearForm();
    LastSpotCall.clear();
    LastSpotFreq.clear();
    LastSpotMode.clear();
    EditMode = false;

    if (returnToLog)
        followUp(QStringLiteral("the log window could not show the QSO"), [this] { dmData->RunWorkingWindow(EditQSOId); });
    // The hook gets true after a new QSO and false after an edited one.
    if (ConfigIni->ReadBool(newQso, QStringLiteral("RefreshAfterSave"), true) && Showing(frmMain) && RefreshLogWindow)
        followUp(QStringLiteral("the log window could not be refreshed"), [wasEdit] { RefreshLogWindow(!wasEdit); });
    if (ConfigIni->ReadBool(newQso, QStringLiteral("ClearRIT"), false) && ClearRigRitXit)
        followUp(QStringLiteral("the RIT/XIT could not be cleared"), [] { ClearRigRitXit(); });

    StartUploadAllTimer();
    if (Showing(frmWorkedGrids) && UpdateWorkedGridsMap)
        followUp(QStringLiteral("the worked grids map could not be updated"), [] { UpdateWorkedGridsMap(); });
    // Has to follow the write, which uses the OperatorCall in force for this QSO. Now the value
    // kept under TMPQSO applies again, or none if the key is missing.
    OperatorCall = ConfigIni->ReadString(tmp, QStringLiteral("OP"), QString());
    ShowOperatorInStatusBar();
    // Comes after the other steps because its dialog waits for the user; by now the window is
    // ready for the next QSO.
    ReportFollowUpFailures(failedSteps, failureReasons);

    if (RemoteModeActive) {
        lower();
        return;
    }
    // An edit started from the log goes back there if that window is open; in all other cases the
    // focus stays here for the next entry.
    if (returnToLog && Showing(frmMain)) {
        frmMain->raise();
        frmMain->activateWindow();
        if (FocusLogWindowGrid)
            FocusLogWindowGrid();
    } else {
        // The log window's refresh runs a modal working window over it,
        // which leaves that window active when it closes.
        if (!isActiveWindow()) {
            raise();
            activateWindow();
        }
        if (ui->cbOffline->isChecked())
            ui->edtDate->setFocus();
        else
            ui->edtCall->setFocus();
    }
}
