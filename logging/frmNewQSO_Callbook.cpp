// The online callbook lookup of the QSO window: a worker asks the service,
// the window merges the answer into its fields by the operator's rules.
#include "logging/frmNewQSO.h"

#include "ui_frmNewQSO.h"

#include "core/ServeEventsWhile.h"
#include "core/CallbookClients.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/dmData.h"
#include "logging/ComboText.h"
#include "platform/ui/MessageDlg.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

// The worker: it does only the request and hands the answer over twice.
class TQRZThread : public QThread
{
public:
    // The window is held through a QPointer because it can be destroyed while the request is still
    // under way.
    TQRZThread(TfrmNewQSO *window, const QString &call) : Window(window), Call(call)
    {
        // The size is applied when the thread starts, so it has to be set before start().
        setStackSize(4 * 1024 * 1024);
        // The object lives in the GUI thread, so this deletion is queued to that thread's event
        // loop. The pointer in StartCallbookLookupOf therefore stays valid until that method
        // returns.
        connect(this, &QThread::finished, this, &QObject::deleteLater);
    }

protected:
    // Hands over first a progress note with no result, then the final result or error text.
    // Exceptions are turned into error text, because none may leave run().
    void run() override
    {
        // Counted up by the start, down only after the last use of dmUtils:
        // the shutdown waits for zero.
        struct TDone
        {
            ~TDone() { --TfrmNewQSO::CallbookWorkersRunning; }
        } done;
        TfrmNewQSO::TCallbookAnswer answer;
        answer.Call = Call;
        try {
            answer.Progress = QStringLiteral("Working ...");
            HandOver(answer);
            TCallbookResult result;
            QString error;
            // An error text from the lookup itself wins; the general one appears only when the
            // lookup failed without giving a reason.
            if (!dmUtils->LookupCallbook(Call, result, error) && error.isEmpty())
                error = QStringLiteral("Callsign not found");
            answer.Result = result;
            answer.Error = error;
        } catch (const std::exception &e) {
            answer.Error = QString::fromUtf8(e.what());
        } catch (...) {
            answer.Error = QStringLiteral("Callbook lookup failed");
        }
        // An empty Progress marks the final answer, the one that ApplyCallbookResult merges.
        answer.Progress.clear();
        HandOver(answer, true);
    }

private:
    // Blocking, on the GUI thread; the window may be gone by then.
    void HandOver(const TfrmNewQSO::TCallbookAnswer &answer, bool last = false)
    {
        // The copy goes into the lambda by value and is tested on the GUI thread. The answer can
        // go by reference, because this call waits until the lambda has run.
        QPointer<TfrmNewQSO> window = Window;
        // The worker blocks here until the GUI thread serves its events, so that thread must never
        // simply wait for the worker. With qApp as the context, the call is delivered even when
        // the window is gone.
        QMetaObject::invokeMethod(
            qApp,
            [window, &answer, last] {
                if (!window)
                    return;
                // A stopping window drops the answer, but the running flag below is still cleared.
                if (!window->CallbookStopping)
                    RunGuarded(window, [&] { window->ApplyCallbookResult(answer); });
                // The flag stays up through the progress note, so no second lookup can start
                // between the two handovers.
                if (last)
                    window->CallbookLookupRunning = false;
            },
            Qt::BlockingQueuedConnection);
    }

    QPointer<TfrmNewQSO> Window;
    QString Call;
};

// Settings section that holds the four merge rules read in MergeCallbookAnswer.
const QString cNewQSO = QStringLiteral("NewQSO");

} // namespace

void TfrmNewQSO::ConnectCallbook()
{
    StartCallbookLookup = [this](const QString &call) { StartCallbookLookupOf(call); };
}

void TfrmNewQSO::StartCallbookLookupOf(const QString &call)
{
    // A request made during a running lookup is dropped, not queued.
    if (CallbookLookupRunning || CallbookStopping)
        return;
    CallbookCall = call;
    // Set here as well as by the worker's start: a second exit of the call
    // field before the thread runs must not start another lookup.
    CallbookLookupRunning = true;
    auto *worker = new TQRZThread(this, call);
    // Raised before start(), so the worker's decrement can never come ahead of it.
    ++CallbookWorkersRunning;
    worker->start();
    // run() never began, so neither its counter object nor the finished signal will tidy up. The
    // count, the flag and the object are taken back by hand.
    if (!worker->isRunning() && !worker->isFinished()) { // no thread could be made
        --CallbookWorkersRunning;
        CallbookLookupRunning = false;
        delete worker;
    }
}

// The flag goes up first, so new lookups are refused and late answers dropped while the running
// workers come to their end.
void TfrmNewQSO::StopCallbookLookup()
{
    CallbookStopping = true;
    if (CallbookWorkersRunning == 0)
        return;
    if (dmUtils)
        dmUtils->RequestsStopping = true;
    // Events must be served during the wait: a worker inside HandOver needs the GUI thread to run
    // its lambda, and a plain wait would lock both threads for good.
    ServeEventsWhile([this] { return CallbookWorkersRunning > 0; }, 20);
    CallbookLookupRunning = false;
}

void TfrmNewQSO::ApplyCallbookResult(const TCallbookAnswer &answer)
{
    // An error replaces the text of the callbook pane and leaves the QSO fields as they are.
    if (!answer.Error.isEmpty()) {
        ui->mCallBook->setPlainText(answer.Error);
        return;
    }
    // The progress note skips the merge and goes straight to the refresh below. If the merge finds
    // another call in the field, nothing is refreshed.
    if (answer.Progress.isEmpty()) {
        if (!MergeCallbookAnswer(answer.Result, answer.Call))
            return;
    }
    if (!ui->edtState->text().isEmpty())
        edtStateExit();
    else
        UpdateDetailsZones();
    // These read the fields' current texts, so they have to follow the merge.
    RefreshClubsByAward();
    RefreshClubsByQTH();
    RefreshClubsByCounty();
    RefreshClubsByState();
}

bool TfrmNewQSO::MergeCallbookAnswer(const TCallbookResult &r, const QString &lookedUp)
{
    if (dmUtils->GetBaseCall(ui->edtCall->text()) != dmUtils->GetBaseCall(lookedUp))
        return false; // the operator has moved on
    CallbookCall = dmUtils->GetBaseCall(lookedUp);
    ui->mCallBook->appendPlainText(CallbookCall);
    ui->mCallBook->appendPlainText(r.Address);
    QTextCursor caret = ui->mCallBook->textCursor();
    // characterCount() includes the closing paragraph mark: an empty document counts 1 and gives
    // position 0, a six-letter text counts 7 and gives 1. The caret thus goes back to the top
    // after the appends.
    caret.setPosition(qMin(1, ui->mCallBook->document()->characterCount() - 1));
    ui->mCallBook->setTextCursor(caret);

    auto setting = [](const char *key, bool def) {
        return ConfigIni->ReadBool(cNewQSO, QLatin1String(key), def);
    };
    const bool ignoreQrz = setting("IgnoreQRZ", false);
    const bool moveToRemarks = setting("MvToRem", true);
    const bool overwrite = setting("UseCallBookData", false);
    const bool zonesEtc = setting("UseCallbookZonesEtc", true);

    if (!ignoreQrz && !r.QslVia.isEmpty()) {
        // The manager field is filled only when empty, whatever the overwrite rule says, and only
        // with something that passes as a plain callsign.
        if (ui->edtQSL_VIA->text().isEmpty()) {
            const QString manager = dmUtils->RemoveNonCallChars(dmUtils->ExtractQSLManager(r.QslVia.toUpper()));
            if (dmUtils->IsSimpleCallsign(manager))
                ui->edtQSL_VIA->setText(manager);
        }
        // The whole text goes to the remarks, even if a manager was found in it. "tnx" and "via
        // bureau" give "tnx, via bureau"; a second lookup finds the text there and adds nothing.
        if (moveToRemarks && !ui->edtRemQSO->text().contains(r.QslVia, Qt::CaseInsensitive)) {
            const QString remarks = ui->edtRemQSO->text();
            ui->edtRemQSO->setText(remarks.isEmpty() ? r.QslVia : remarks + QStringLiteral(", ") + r.QslVia);
        }
    }
    if (!r.Name.isEmpty() && (ui->edtName->text().isEmpty() || overwrite))
        ui->edtName->setText(r.Name);
    if (!r.Qth.isEmpty() && (ui->edtQTH->text().isEmpty() || overwrite))
        ui->edtQTH->setText(r.Qth);
    if ((ui->edtGrid->text().isEmpty() || overwrite) && dmUtils->IsLocatorValid(r.Grid)) {
        ui->edtGrid->setText(r.Grid);
        edtGridExit();
    }
    if (!r.Iota.isEmpty() && (ui->cmbIOTA->currentText().isEmpty() || overwrite)) {
        ui->cmbIOTA->setEditText(r.Iota);
        cmbIOTAExit();
    }
    // With zonesEtc on by default, state and county are replaced even when filled, unlike name and
    // QTH.
    if (!r.State.isEmpty() && (ui->edtState->text().isEmpty() || zonesEtc || overwrite))
        ui->edtState->setText(r.State);
    if (!r.County.isEmpty() && (ui->edtCounty->text().isEmpty() || zonesEtc || overwrite)) {
        // Read after the state was merged, so the county gets the new one: "CA" and "Orange" give
        // "CA,Orange".
        const QString state = ui->edtState->text();
        ui->edtCounty->setText(state.isEmpty() ? r.County : state + QLatin1Char(',') + r.County);
    }
    // "0" counts as no zone. Otherwise the callbook's zone replaces the field's text and its label
    // together.
    if (!r.Itu.isEmpty() && zonesEtc && r.Itu != QLatin1String("0")) {
        ui->edtITU->setText(r.Itu);
        ui->lblITU->setText(r.Itu);
    }
    if (!r.Waz.isEmpty() && zonesEtc && r.Waz != QLatin1String("0")) {
        ui->edtWAZ->setText(r.Waz);
        ui->lblWAZ->setText(r.Waz);
    }
    if (!ui->edtGrid->text().isEmpty())
        ShowDistanceAndSunTimes();
    if (!r.Zip.isEmpty()) {
        // The rules take the ZIP code from the first or the last word of a
        // text; the code alone is both.
        const QString text = r.Zip + QLatin1Char(' ') + r.Zip;
        const QString prefix = ui->lblDXCC->text();
        using TRule = QString (TdmData::*)(const QString &, const QString &, QString &, TSQLQuery *);
        // The rules run in order and each names its target through field. Only an empty target is
        // filled, so callbook data and earlier rules win over later ones.
        for (TRule rule : {&TdmData::LookupZipCode1, &TdmData::LookupZipCode2, &TdmData::LookupZipCode3}) {
            QString field;
            const QString value = (dmData->*rule)(text, prefix, field, nullptr);
            if (value.isEmpty())
                continue;
            // Stays null for a field name not listed here, and the value is then dropped.
            QLineEdit *target = nullptr;
            if (field == QLatin1String("county"))
                target = ui->edtCounty;
            else if (field == QLatin1String("QTH"))
                target = ui->edtQTH;
            else if (field == QLatin1String("award"))
                target = ui->edtAward;
            else if (field == QLatin1String("state"))
                target = ui->edtState;
            if (target && target->text().isEmpty())
                target->setText(value);
        }
    }
    if (!r.Dok.isEmpty())
        ui->edtDOK->setText(r.Dok);
    return true;
}
