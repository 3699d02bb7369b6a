// The job window's log maintenance jobs (0 the DXCC assignment of every QSO,
// 8 duplicate removal) and QSL-manager jobs (4 the table from a file, 5 the
// archive from the server, 6 the missing routes of the listed QSOs).
#include "qsl/frmImportProgress.h"
#include "ui_frmImportProgress.h"

#include "core/ConsoleLog.h"
#include "core/dmUtils.h"
#include "data/SqlCursor.h"
#include "data/dmDXCC.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "data/dmSqlQso.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/ui/MessageDlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalBlocker>
#include <QTextStream>

namespace {

// Sets a transaction exclusive for a scope: events run inside it.
class TExclusive
{
public:
    // Lifting the flag in the destructor covers early returns and exceptions alike.
    explicit TExclusive(TSQLTransaction *t) : FT(t) { FT->SetExclusive(true); }
    ~TExclusive() { FT->SetExclusive(false); }
    // A copy would lift the exclusive flag at its own end while the first object still relies on
    // it.
    TExclusive(const TExclusive &) = delete;
    TExclusive &operator=(const TExclusive &) = delete;

private:
    TSQLTransaction *FT;
};

// The log window's list with its grid held still; reopened at the end when
// asked (it then shows the new values).
class THeldList
{
public:
    // A null or closed list is accepted: FWasActive is then false, and neither the fetch here nor
    // the work in the destructor touches it.
    explicit THeldList(TSQLQuery *list) : FList(list), FWasActive(list && list->Active())
    {
        // Comes before the blocker, so signals sent during the fetch still reach the grid.
        if (FWasActive)
            FList->FetchMore(-1);
        FBlocker = std::make_unique<QSignalBlocker>(list);
    }
    ~THeldList()
    {
        // Signals must be on again before the list reopens or AfterScroll is sent, or the grid
        // would miss them.
        FBlocker.reset();
        // An exception leaving a destructor would end the program, so a failed reopening is just
        // written to the console.
        try {
            if (FReopen && FWasActive) {
                FList->Close();
                FList->Open();
            } else if (FWasActive && FList->Active()) {
                // Row moves made under the blocker went unannounced; this one signal tells the
                // listeners where the list stands now.
                emit FList->AfterScroll();
            }
        } catch (const std::exception &e) {
            ConsoleWriteLine(QStringLiteral("Can not reopen the QSO list: ") + QString::fromUtf8(e.what()));
        }
    }
    THeldList(const THeldList &) = delete;
    THeldList &operator=(const THeldList &) = delete;
    void ReopenAtEnd() { FReopen = true; }

private:
    TSQLQuery *FList;
    bool FWasActive;
    bool FReopen = false;
    std::unique_ptr<QSignalBlocker> FBlocker;
};

} // namespace

// Unlike a sleep, this runs pending events in slices of up to 20 ms, so other handlers can run in
// the middle of the calling job. FJobBusy keeps the window from being closed meanwhile.
void TfrmImportProgress::Pause(int ms)
{
    QElapsedTimer t;
    t.start();
    repaint();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// ---------------------------------------------------------------- job 0

void TfrmImportProgress::RebuildDXCCStat()
{
    // Walks the QSOs through one cursor, looks up the DXCC entity for each one that has no fixed
    // assignment, and writes the differences, which are committed together after the loop.
    const QString title = QStringLiteral("Rebuilding DXCC statistics ...");
    ui->lblComment->setText(title);
    setWindowTitle(title);
    ui->lblCount->setText(QStringLiteral("0"));
    // Declared before the exclusive guard and therefore destroyed after it: the list reopens once
    // the commit is done and the transaction is no longer exclusive.
    THeldList held(dmData->qHAVRIK);
    held.ReopenAtEnd();
    repaint();
    ui->pBarProg->show();
    ui->pBarProg->setRange(0, std::max(0, dmSqlQso->CountQsos(QString())));
    ui->pBarProg->setValue(0);

    // Events run every 100 QSOs while the updates are open: nothing else
    // may commit them half-way.
    const TExclusive exclusive(dmSqlImpExp->CommandCursor()->Transaction());
    try {
        TSQLQuery *q = dmSqlImpExp->OpenQsosForDxccUpdate();
        TField *fId = q->FieldByName(QStringLiteral("id_havrik_main"));
        TField *fDate = q->FieldByName(QStringLiteral("qsodate"));
        TField *fCall = q->FieldByName(QStringLiteral("callsign"));
        TField *fAdif = q->FieldByName(QStringLiteral("adif"));
        TField *fQsoDxcc = q->FieldByName(QStringLiteral("qso_dxcc"));
        qint64 count = 0;
        q->First();
        while (!q->Eof()) {
            ++count;
            // A QSO whose qso_dxcc is 1 or more keeps its assignment and just moves the bar on.
            if (fQsoDxcc->AsInteger() >= 1) {
                // Should the cursor yield more rows than were counted, the bar stays at its
                // maximum; QProgressBar ignores values above it.
                ui->pBarProg->setValue(int(std::min<qint64>(count, ui->pBarProg->maximum())));
                q->Next();
                continue;
            }
            const std::optional<QDate> date = dmUtils->ParseIsoDate(fDate->AsString());
            QString prefix, cont, country, waz, offset, itu, lat, longit;
            // An unreadable date goes in as an invalid QDate. The result is the entity number,
            // with 0 handled below as no entity; the other values come back through the reference
            // arguments.
            const int adif = dmDXCC->IdCountry(fCall->AsString(), date.value_or(QDate()), prefix, cont, country, waz,
                                               offset, itu, lat, longit);
            // Rows whose number already fits are not written, so their zones and continent stay as
            // they are even where the lookup gives others.
            if (adif != fAdif->AsInteger()) {
                const qint64 id = fId->AsLargeInt();
                if (adif == 0) {
                    dmSqlImpExp->ClearQsoDxcc(id);
                } else {
                    dmUtils->NormalizeZones(waz, itu);
                    dmSqlImpExp->SetQsoDxcc(adif, waz, itu, cont.left(2), id);
                }
            }
            ui->pBarProg->setValue(int(std::min<qint64>(count, ui->pBarProg->maximum())));
            ui->lblCount->setText(QString::number(count));
            if (count % 100 == 0) {
                repaint();
                QCoreApplication::processEvents();
            }
            q->Next();
        }
    } catch (const std::exception &e) {
        if (dmData->DebugLevel != 0)
            ConsoleWriteLine(QStringLiteral("Exception: ") + QString::fromUtf8(e.what()));
        dmSqlImpExp->ResetBatch();
    }
    try {
        dmSqlImpExp->CommitCommand();
    } catch (const std::exception &e) {
        // The cursor is closed on this way out too, and before the box, which runs an event loop
        // of its own.
        dmSqlImpExp->ResetBatch();
        dmSqlImpExp->CloseList();
        MessageDlg(QStringLiteral("Error"), QString::fromUtf8(e.what()), mtError, mbOK, this);
        return;
    }
    dmSqlImpExp->CloseList();
}

// ---------------------------------------------------------------- job 8

void TfrmImportProgress::RemoveDupes()
{
    setWindowTitle(QStringLiteral("Remove dupes from the log"));
    ui->lblComment->setText(QStringLiteral("Creating temporary table"));
    QCoreApplication::processEvents();
    ui->lblComment->setText(QStringLiteral("Checking for dupe QSOs"));
    // Gives the window 200 ms to show the text before the removal, which occupies the GUI thread.
    Pause(200);
    // The job keeps its own deletes and copies out of the journal itself.
    QString failure;
    try {
        dmSqlImpExp->RemoveDupes();
    } catch (const std::exception &e) {
        // Kept as text so that the box opens after the handler has ended; the exception goes no
        // further, and the window closes in the normal way.
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty())
        MessageDlg(QStringLiteral("Error .."), QStringLiteral("ERROR:") + failure + QStringLiteral("\n"), mtError, mbOK,
                   this);
    ui->lblComment->setText(QStringLiteral("Done ..."));
    Pause(500);
}

// ---------------------------------------------------------------- job 4

bool TfrmImportProgress::ImportQSLManagers()
{
    // Refills the manager table from lines of call, manager and start month separated by
    // semicolons. Clearing and inserting share one transaction, so a line that fails leaves the
    // former table in place. The answer is false only when the file cannot be opened, which keeps
    // the window on screen.
    ui->lblComment->setText(QStringLiteral("Importing QSL managers ..."));
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        MessageDlg(QStringLiteral("Error ..."),
                   QStringLiteral("Can not open source file ") + FileName + QStringLiteral(" for reading!"), mtError,
                   mbOK, this);
        return false;
    }
    QCoreApplication::processEvents();
    repaint();

    // No event runs from here to the commit: only repaints.
    TSQLQuery *q = dmData->qQSLMgr;
    TSQLTransaction *t = dmData->trQSLMgr;
    int lines = 0;
    int skipped = 0;
    QString failure;
    try {
        // A query still open or a transaction still active from earlier use is ended first, so
        // that the import begins with a transaction of its own.
        q->Close();
        if (t->Active())
            t->Rollback();
        t->StartTransaction();
        // Stands outside the inner try, so the transaction is still exclusive while the handler
        // below rolls back.
        const TExclusive exclusive(t);
        try {
            q->SetSQL(dmSqlImpExp->ClearQslMgrSql());
            q->ExecSQL();
            // One statement serves the whole file; the loop changes just its three parameters.
            q->SetSQL(dmSqlImpExp->InsertQslMgrSql());
            QTextStream in(&file);
            while (!in.atEnd()) {
                const QString line = in.readLine();
                ++lines;
                if (dmData->DebugLevel != 0)
                    ConsoleWriteLine(QStringLiteral("Line: ") + line);
                const QStringList f = dmUtils->Explode(QStringLiteral(";"), line);
                // Fields after the third are ignored. A blank line passes silently and a short one
                // with text counts as skipped; both are included in lines, which therefore matches
                // the line number in the file.
                if (f.size() < 3) {
                    if (!line.trimmed().isEmpty())
                        ++skipped;
                } else {
                    if (BeforeQslMgrLine)
                        BeforeQslMgrLine(lines);
                    q->ParamByName(QStringLiteral("callsign"))->SetAsString(f[0].trimmed());
                    q->ParamByName(QStringLiteral("qsl_via"))->SetAsString(f[1].trimmed());
                    // A day is added to the third field to make a full date: "2005-03" becomes
                    // "2005-03-01".
                    q->ParamByName(QStringLiteral("fromdate"))->SetAsString(f[2].trimmed() + QStringLiteral("-01"));
                    q->ExecSQL();
                }
                ui->lblCount->setText(QString::number(lines));
                if (lines % 100 == 0)
                    repaint();
            }
            q->Close();
            t->Commit();
        } catch (...) {
            // Undoes the clearing as well as the inserts; the outer handler then turns the
            // exception into the text for the error box.
            q->Close();
            t->Rollback();
            throw;
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        ConsoleWriteLine(failure);
    }
    ui->lblCount->setText(QString::number(lines));
    if (skipped > 0)
        ConsoleWriteLine(QStringLiteral("%1: %2 lines with fewer than three fields skipped").arg(FileName).arg(skipped));
    if (!failure.isEmpty())
        MessageDlg(QStringLiteral("Error ..."),
                   QStringLiteral("Can not import the QSL managers from ") + FileName + QStringLiteral(":\n") + failure,
                   mtError, mbOK, this);
    // True even after a failed import: the operator has seen the box, and the window may close.
    return true;
}

// ---------------------------------------------------------------- job 5

bool TfrmImportProgress::DownloadQSLManagers()
{
    ui->lblComment->setText(QStringLiteral("Downloading QSL managers ..."));
    const QString host = RefDataHost();
    QString reason = host.isEmpty() ? RefDataHostMissing() : QString();
    // Without a host the reason is already filled and the || ends there, so DownloadArchive is not
    // called.
    if (!reason.isEmpty()
        || !DownloadArchive(host + QStringLiteral("/linux/havrik/qslmgr/qslmgr.tar.gz"),
                            dmData->HomeDir + QStringLiteral("ctyfiles/qslmgr.tar.gz"), reason)) {
        MessageDlg(QStringLiteral("Error"), QStringLiteral("Can not download the QSL managers:\r\n") + reason, mtError,
                   mbOK, this);
        return true;
    }
    // SourceDir is joined without a separator, so it must end with one, and it must name the
    // folder the archive was unpacked into, ctyfiles under HomeDir. FileName is overwritten here,
    // whatever the caller had set.
    FileName = SourceDir + QStringLiteral("qslmgr.csv");
    return ImportQSLManagers();
}

// ---------------------------------------------------------------- job 6

void TfrmImportProgress::InsertQSLManagers()
{
    // Works on the rows of the log window's list, not on a query of its own; with the list closed
    // there is nothing to do.
    TSQLQuery *list = dmData->qHAVRIK;
    if (!list->Active())
        return;
    list->Last();
    ui->lblComment->setText(QStringLiteral("Inserting QSL managers ..."));
    ui->pBarProg->show();
    ui->pBarProg->setRange(0, int(std::max<qint64>(0, list->RecordCount())));
    ui->pBarProg->setValue(0);
    QCoreApplication::processEvents();
    const qint64 row = list->RecNo();
    {
        // ReopenAtEnd is not called, so the list stays open and the end of this block sends one
        // AfterScroll.
        THeldList held(list);
        TField *fVia = list->FieldByName(QStringLiteral("qsl_via"));
        TField *fCall = list->FieldByName(QStringLiteral("callsign"));
        TField *fDate = list->FieldByName(QStringLiteral("qsodate"));
        TField *fId = list->FieldByName(QStringLiteral("id_havrik_main"));
        int n = 0;
        list->First();
        while (!list->Eof()) {
            // A route already entered is left alone; blanks count as none.
            if (fVia->AsString().trimmed().isEmpty()) {
                QString via;
                // An empty manager is not stored, even when the lookup reports a hit.
                if (dmData->FindQSLManager(fCall->AsString(), fDate->AsString(), via) && !via.isEmpty())
                    dmSqlImpExp->SetQsoQslVia(via, fId->AsLargeInt());
            }
            ui->pBarProg->setValue(++n);
            if (n % 100 == 0)
                QCoreApplication::processEvents();
            list->Next();
        }
        // Still under the blocker, so the jump itself is silent and the AfterScroll from held's
        // destructor reports the final row. A row number of 0 or below gives no place to return
        // to.
        if (row > 0 && list->Active())
            list->SetRecNo(row);
    }
}
