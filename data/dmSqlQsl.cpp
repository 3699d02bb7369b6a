/*
 * Builds the SQL of the QSL bookkeeping as text and runs it on cursors whose transactions end at
 * different moments. Command marks pass through ExecMark, ExecCommand and RunCommand and stay
 * uncommitted until CommitCommand. SetQslSent goes through ExecStatementMark and commits alone or,
 * inside a mark pass, at EndQslMarks. Each of these two paths has its own journal-skip state,
 * which needs the write lock, Begin, the mark, Note and Forget in that order before the commit.
 * Upload ids enter a statement as chunks that SplitIdList forms and CheckedChunk tests again.
 */
#include "data/dmSqlQsl.h"

#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

TdmSqlQsl *dmSqlQsl = nullptr;

namespace {

// The result is used as a complete SQL literal: no statement here adds quotes around it.
QString q(const QString &text) { return QuoteSqlString(text); }
QString n(qint64 number) { return QString::number(number); }

// An id text trimmed of characters below 33 and read as a decimal integer
// with an optional sign; false for anything else, and for a negative number.
bool ParseId(const QString &text, qint64 &id)
{
    // The range from b up to e is what trimming leaves; a text of blanks alone ends with b equal
    // to e and fails the empty test below.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() < 33)
        ++b;
    while (e > b && text[e - 1].unicode() < 33)
        --e;
    QStringView v = QStringView(text).mid(b, e - b);
    bool negative = false;
    if (!v.isEmpty() && (v[0] == QLatin1Char('+') || v[0] == QLatin1Char('-'))) {
        // The sign is cut off so that the loop below can insist on digits: "+7" gives 7 and "-0"
        // gives 0, while "-7" and a lone "-" are refused.
        negative = v[0] == QLatin1Char('-');
        v = v.mid(1);
    }
    if (v.isEmpty())
        return false;
    for (const QChar c : v)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // Digits alone can still exceed 64 bits; toLongLong then clears ok and the id is refused
    // instead of wrapping round.
    bool ok = false;
    const qint64 number = v.toLongLong(&ok, 10);
    if (!ok || (negative && number != 0))
        return false;
    // Written only on success, so a refused text leaves the caller's value as it was.
    id = number;
    return true;
}

// A chunk enters the mark statements unquoted: only SplitIdList's form passes.
const QString &CheckedChunk(const QString &chunk)
{
    // "1,25" passes. "1,,2" and ",1" stop at a comma with no digit before it, "1," ends with the
    // flag false, and an empty chunk never sets it.
    bool digit = false; // the current id has a digit
    for (const QChar c : chunk) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = true;
        } else if (c == QLatin1Char(',') && digit) {
            digit = false;
        } else {
            // Cleared so that the test after the loop refuses a chunk such as "12x", where a digit
            // stood just before the bad character.
            digit = false;
            break;
        }
    }
    // The message takes 80 characters at most, since a chunk can hold hundreds of ids.
    if (!digit)
        throw EHavrikError(QStringLiteral("Not a list of QSO ids: \"%1\"").arg(chunk.left(80)));
    return chunk;
}

// Ends without a WHERE, so EqslUploadListSql can use it alone for the whole log or append a
// condition that starts with a space.
const QString cEqslColumns = QStringLiteral(
    "select id_havrik_main,qsodate,time_on,callsign,mode,band,freq,rst_s,rst_r,remarks, satellite, prop_mode, rxfreq "
    "from havrik_main");

} // namespace

TdmSqlQsl::TdmSqlQsl(QObject *owner)
    : TSqlCursorModule(owner)
{
    dmSqlQsl = this;
}

TdmSqlQsl::~TdmSqlQsl()
{
    // Cleared only by the instance it points to: a later one may have taken the global over in its
    // constructor.
    if (dmSqlQsl == this)
        dmSqlQsl = nullptr;
}

// ---------------------------------------------------------------- cursors

void TdmSqlQsl::ExecCommand(const QString &sql)
{
    // The new text displaces a prepared export insert, so ExecQslExport has to refuse until
    // InsertQslExport has run again.
    FQslExportPrepared = false;
    // Set before the text: a colon inside a quoted value must stay plain text and not be read as a
    // parameter.
    FCommandCursor->Query()->SetParseSQL(false);
    FCommandCursor->SetSql(sql);
    RunCommand();
}

void TdmSqlQsl::RunCommand()
{
    // The connection has one engine transaction, which the latest started
    // transaction object holds. A list read still open would roll the
    // command's work back at CloseList, so it ends here; its rows are all
    // fetched already. Its start committed earlier command work, so the
    // command transaction starts afresh and what follows stays one unit.
    TSQLTransaction *list = FListCursor->Transaction();
    if (list->Active()) {
        // CommitMarks hands this same query to FSkip.Forget, so the waiting text is kept here and
        // set again before it runs.
        const QString sql = FCommandCursor->Query()->SQL();
        list->Rollback();
        CommitMarks();
        FCommandCursor->SetSql(sql);
    }
    FCommandCursor->Exec();
}

void TdmSqlQsl::ExecMark(const QString &sql, const QString &idList)
{
    // The first mark of a transaction runs the write-lock statement and then Begin, both before
    // the mark itself. Later marks find Begun() true and go straight to their own statement.
    if (FSkip.Active() && !FSkip.Begun()) {
        FCommandCursor->SetSql(TJournalSkip::WriteLockSql());
        RunCommand();
        FSkip.Begin(*FCommandCursor->Query());
    }
    ExecCommand(sql);
    // Noted after the statement has run, so a mark that raised an error adds no ids to the skip.
    FSkip.Note(idList);
}

void TdmSqlQsl::CommitMarks()
{
    // Forget has to run inside the transaction that holds the marks, so that the deleted journal
    // rows and the marks are committed together. With no transaction active there is nothing to
    // delete, and only the noted state is dropped.
    if (FCommandCursor->Transaction()->Active())
        FSkip.Forget(*FCommandCursor->Query());
    else
        FSkip.Reset();
    FCommandCursor->Commit();
}

void TdmSqlQsl::CommitCommand()
{
    // If the commit raises an error, Close is not reached; the caller can still end the work with
    // RollbackCommand.
    CommitMarks();
    FCommandCursor->Close();
}

void TdmSqlQsl::RollbackCommand()
{
    // The marks vanish with the rollback that Close brings, so the ids noted for them must not
    // carry over into the next transaction.
    FSkip.Reset();
    FCommandCursor->Close();
}

void TdmSqlQsl::SetJournalSkip(bool on)
{
    // Commands and the mark pass run in separate transactions, so each has its own skip state;
    // both are switched together.
    FSkip.SetActive(on);
    FPassSkip.SetActive(on);
}

// ---------------------------------------------------------------- auto-marking test

QString TdmSqlQsl::QsoExistsSql(int kind, bool byCallsign, const QString &condition, const QString &callsign,
                                int dxcc, const QString &band, const QString &mode) const
{
    // Kinds 1, 2 and the default use this station test; kind 3 leaves it aside and asks for the
    // DXCC number even when byCallsign is true.
    const QString station = byCallsign ? QStringLiteral(" and callsign=") + q(callsign)
                                       : QStringLiteral(" and adif=") + n(dxcc);
    QString tail;
    switch (kind) {
    case 3:
        tail = QStringLiteral(" and adif=") + n(dxcc) + QStringLiteral(" and mode = ") + q(mode)
               + QStringLiteral(" and band=") + q(band) + QStringLiteral(" and qsl_r=") + q(QStringLiteral("Q"));
        break;
    case 2:
        tail = station + QStringLiteral(" and mode = ") + q(mode) + QStringLiteral(" and band=") + q(band);
        break;
    case 1:
        tail = station + QStringLiteral(" and band=") + q(band);
        break;
    // Any other kind, 0 included, asks for the station alone, on whatever band and mode.
    default:
        tail = station;
        break;
    }
    // NOT covers just the inner parentheses, so the tail narrows the result further. With kind 1,
    // DXCC 503 and no callsign test, the row must fail condition, have adif=503 and be on the
    // band. An empty condition would give "not ()", which is no valid SQL, so the caller must pass
    // one. A condition that evaluates to NULL for a row excludes that row.
    return QStringLiteral("select id_havrik_main from  havrik_main where (not (") + condition + QStringLiteral(") ")
           + tail + QStringLiteral(") limit 1");
}

bool TdmSqlQsl::QsoExists(int kind, bool byCallsign, const QString &condition, const QString &callsign, int dxcc,
                          const QString &band, const QString &mode)
{
    const QString sql = QsoExistsSql(kind, byCallsign, condition, callsign, dxcc, band, mode);
    if (FInMarkPass) {
        // The pass's transaction stays open: the rows are read, not kept.
        FStatementCursor->SetSql(sql);
        FStatementCursor->Open();
        const bool found = !FStatementCursor->Query()->Eof();
        // Closes the result set and not the cursor: closing the cursor would roll back the marks
        // the pass has made so far.
        FStatementCursor->Query()->Close();
        return found;
    }
    FStatementCursor->StartSql(sql);
    bool found = false;
    try {
        FStatementCursor->Open();
        found = !FStatementCursor->Query()->Eof();
    } catch (...) {
        // A second error while closing is swallowed, so the caller gets the one that made the
        // look-up fail.
        try {
            FStatementCursor->Close();
        } catch (...) {
        }
        throw;
    }
    FStatementCursor->Close();
    return found;
}

// ---------------------------------------------------------------- paper QSLs

QString TdmSqlQsl::SetQslSentSql(const QString &mark, int id) const
{
    // Leaves qsls_date untouched, unlike the two other sent marks, which write mark and date
    // together.
    return QStringLiteral("update havrik_main set qsl_s=") + q(mark) + QStringLiteral(" where id_havrik_main = ") + n(id);
}

QString TdmSqlQsl::MarkQslSentSql(const QString &mark, const QString &date, int id) const
{
    return QStringLiteral("UPDATE havrik_main SET qsl_s = ") + q(mark) + QStringLiteral(", qsls_date = ") + q(date)
           + QStringLiteral(" WHERE id_havrik_main = ") + n(id);
}

QString TdmSqlQsl::MarkQslReceivedSql(const QString &date, int id) const
{
    // "Q" is the value that kind 3 of QsoExistsSql looks for, so the two must stay the same.
    return QStringLiteral("UPDATE havrik_main SET qsl_r = ") + q(QStringLiteral("Q")) + QStringLiteral(", qslr_date = ")
           + q(date) + QStringLiteral(" WHERE id_havrik_main = ") + n(id);
}

QString TdmSqlQsl::MarkLabelQslSentSql(const QString &mark, const QString &date, int id) const
{
    return QStringLiteral("update havrik_main set qsl_s =") + q(mark) + QStringLiteral(", qsls_date = ") + q(date)
           + QStringLiteral(" where id_havrik_main=") + n(id);
}

void TdmSqlQsl::BeginQslMarks()
{
    // Ends whatever an earlier operation left open on this cursor, so the commit of EndQslMarks
    // covers the pass alone.
    FStatementCursor->Close();
    FInMarkPass = true;
}

void TdmSqlQsl::EndQslMarks()
{
    // Without a pass this does nothing, so a caller may run it on every way out.
    if (!FInMarkPass)
        return;
    // Cleared before the steps that can raise an error; otherwise later marks would wait for a
    // commit that no longer comes.
    FInMarkPass = false;
    FStatementCursor->Query()->Close();
    // Same rule as in CommitMarks: the journal rows go in the marks' own transaction, or only the
    // state is reset when none was started.
    if (FStatementCursor->Transaction()->Active())
        FPassSkip.Forget(*FStatementCursor->Query());
    else
        FPassSkip.Reset();
    FStatementCursor->Commit();
}

void TdmSqlQsl::ExecStatementMark(const QString &sql, int id)
{
    // Outside a pass each mark begins its own transaction; inside one it joins the transaction
    // already running.
    if (!FInMarkPass)
        FStatementCursor->StartSql(sql);
    if (FPassSkip.Active() && !FPassSkip.Begun()) {
        FStatementCursor->SetSql(TJournalSkip::WriteLockSql());
        FStatementCursor->Exec();
        FPassSkip.Begin(*FStatementCursor->Query());
    }
    // Set again because the write-lock statement may have replaced the text given to StartSql.
    FStatementCursor->SetSql(sql);
    FStatementCursor->Exec();
    FPassSkip.Note(id);
    if (FInMarkPass)
        return; // a commit per mark costs a disk flush each: the pass commits once
    FPassSkip.Forget(*FStatementCursor->Query());
    FStatementCursor->Commit();
}

void TdmSqlQsl::SetQslSent(const QString &mark, int id)
{
    ExecStatementMark(SetQslSentSql(mark, id), id);
}

void TdmSqlQsl::MarkQslSent(const QString &mark, const QString &date, int id)
{
    ExecMark(MarkQslSentSql(mark, date, id), QString::number(id));
}

void TdmSqlQsl::MarkQslReceived(const QString &date, int id)
{
    ExecMark(MarkQslReceivedSql(date, id), QString::number(id));
}

void TdmSqlQsl::MarkLabelQslSent(const QString &mark, const QString &date, int id)
{
    // A label mark waits for CommitCommand like the other commands, so a failed label run can be
    // undone as a whole with RollbackCommand.
    ExecMark(MarkLabelQslSentSql(mark, date, id), QString::number(id));
}

// ---------------------------------------------------------------- uploads

QStringList TdmSqlQsl::SplitIdList(const QStringList &ids)
{
    QStringList chunks;
    QString chunk;
    int counter = 0;
    for (const QString &text : ids) {
        qint64 id = 0;
        // A refused id is left out without an error and does not count towards the chunk; if every
        // id is refused, the result is empty and the callers run no statement.
        if (!ParseId(text, id))
            continue;
        if (!chunk.isEmpty())
            chunk += QLatin1Char(',');
        chunk += n(id);
        // The counter holds the ids already in the chunk before this one, so the 500th arrives
        // with 499 and closes it. 1001 valid ids give chunks of 500, 500 and 1. Duplicates are
        // kept, which does no harm inside an IN list.
        if (counter == cMaxIdsPerStatement - 1) {
            chunks.append(chunk);
            chunk.clear();
            counter = 0;
        } else {
            ++counter;
        }
    }
    if (!chunk.isEmpty())
        chunks.append(chunk);
    return chunks;
}

QString TdmSqlQsl::LoTWUploadListSql(bool all, const QString &filterQuery) const
{
    // The filter query wins over the flag: with a filter set, QSOs already uploaded can be in the
    // list even when all is false.
    if (!filterQuery.isEmpty())
        return filterQuery;
    return all ? QStringLiteral("select * from havrik_main")
               : QStringLiteral("select * from havrik_main where lotw_qslsdate is null");
}

QString TdmSqlQsl::LoTWMarkSql(const QString &date, const QString &chunk) const
{
    // The date test is needed beside the "Y" test: a QSO marked "Y" without a date still gets one,
    // while one with both is left alone. CheckedChunk raises its error here, before anything runs.
    return QStringLiteral("update havrik_main set lotw_qsls = ") + q(QStringLiteral("Y"))
           + QStringLiteral(",lotw_qslsdate = ") + q(date) + QStringLiteral(" where id_havrik_main in (")
           + CheckedChunk(chunk) + QStringLiteral(")") + QStringLiteral(" and (lotw_qsls <> ") + q(QStringLiteral("Y"))
           + QStringLiteral(" or lotw_qslsdate is null)");
}

QString TdmSqlQsl::MarkAllLoTWSentSql(const QString &date) const
{
    // Both values go in through one arg call, which replaces the markers in a single pass; a "%1"
    // inside a value would not be expanded again.
    return QStringLiteral("update havrik_main set lotw_qsls = %1, lotw_qslsdate = %2 where (lotw_qsls='' and "
                          "lotw_qslsdate is NULL)")
        .arg(q(QStringLiteral("Y")), q(date));
}

QString TdmSqlQsl::EqslUploadListSql(bool unsentOnly, const QString &filterQuery) const
{
    // The order is the reverse of LoTWUploadListSql: here the flag wins, and the filter query is
    // ignored when only unsent QSOs are wanted.
    if (unsentOnly)
        return cEqslColumns + QStringLiteral(" where eqsl_qslsdate is null");
    if (!filterQuery.isEmpty())
        return filterQuery;
    return cEqslColumns;
}

QString TdmSqlQsl::EqslMarkSql(const QString &date, const QString &chunk) const
{
    return QStringLiteral("update havrik_main set eqsl_qsl_sent = ") + q(QStringLiteral("Y"))
           + QStringLiteral(",eqsl_qslsdate = ") + q(date) + QStringLiteral(" where id_havrik_main in (")
           + CheckedChunk(chunk) + QStringLiteral(")") + QStringLiteral(" and (eqsl_qsl_sent <> ")
           + q(QStringLiteral("Y")) + QStringLiteral(" or eqsl_qslsdate is null)");
}

QString TdmSqlQsl::MarkAllEqslSentSql(const QString &date) const
{
    return QStringLiteral("update havrik_main set eqsl_qsl_sent = %1,eqsl_qslsdate=%2 where (eqsl_qsl_sent='' and "
                          "eqsl_qslsdate is NULL)")
        .arg(q(QStringLiteral("Y")), q(date));
}

TSQLQuery *TdmSqlQsl::OpenLoTWUploadList(bool all, const QString &filterQuery)
{
    return OpenList(LoTWUploadListSql(all, filterQuery));
}

void TdmSqlQsl::MarkLoTWSent(const QString &date, const QString &idList)
{
    // The list goes the batch way: its ids are checked and no statement
    // carries more than cMaxIdsPerStatement of them.
    MarkLoTWSentBatch(date, idList.split(QLatin1Char(',')));
}

void TdmSqlQsl::MarkLoTWSentBatch(const QString &date, const QStringList &ids)
{
    // Each chunk is a statement of its own, but all of them stay in the open command transaction,
    // so RollbackCommand undoes the whole batch.
    for (const QString &chunk : SplitIdList(ids))
        ExecMark(LoTWMarkSql(date, chunk), chunk);
}

void TdmSqlQsl::MarkAllLoTWSent(const QString &date)
{
    ExecStatement(MarkAllLoTWSentSql(date));
}

TSQLQuery *TdmSqlQsl::OpenEqslUploadList(bool unsentOnly, const QString &filterQuery)
{
    return OpenList(EqslUploadListSql(unsentOnly, filterQuery));
}

void TdmSqlQsl::MarkEqslSentBatch(const QString &date, const QStringList &ids)
{
    for (const QString &chunk : SplitIdList(ids))
        ExecMark(EqslMarkSql(date, chunk), chunk);
}

void TdmSqlQsl::MarkAllEqslSent(const QString &date)
{
    ExecStatement(MarkAllEqslSentSql(date));
}

// ---------------------------------------------------------------- label export

QString TdmSqlQsl::InsertQslExportSql() const
{
    // Columns and parameters stand in the same order under the same names; a new column has to be
    // added to both lists.
    return QStringLiteral(
        "insert into qslexport (idcall,id_havrik_main,dxcc,qsodate,time_on,time_off,callsign,freq,mode,rst_s,rst_r, "
        "name,qth,qsl_s,qsl_r,qsl_via,iota,pwr,loc,my_loc,award,remarks,band,qslmsg,prop_mode,satellite,contestname,"
        "stx,stx_string,srx,srx_string) values(:idcall,:id_havrik_main,:dxcc,:qsodate,:time_on,:time_off,:callsign,"
        ":freq,:mode,:rst_s,:rst_r,:name,:qth,:qsl_s,:qsl_r,:qsl_via,:iota,:pwr,:loc,:my_loc,:award,:remarks,:band,"
        ":qslmsg,:prop_mode,:satellite,:contestname,:stx,:stx_string,:srx,:srx_string)");
}

QString TdmSqlQsl::OpenQslExportSql() const
{
    return QStringLiteral("select * from qslexport order by dxcc,idcall");
}

QString TdmSqlQsl::DropQslExportSql() const
{
    return QStringLiteral("DROP TABLE qslexport");
}

TParams &TdmSqlQsl::InsertQslExport()
{
    // Cleared first, so a failing Prepare leaves ExecQslExport refusing to run.
    FQslExportPrepared = false;
    TSQLQuery *query = FCommandCursor->Query();
    // The one statement of the module with parameters: ":name" counts here.
    query->SetParseSQL(true);
    FCommandCursor->SetSql(InsertQslExportSql());
    query->Prepare();
    FQslExportPrepared = true;
    // The parameters belong to the command cursor's query, so the reference is of use only until
    // another command text is set there.
    return query->Params();
}

void TdmSqlQsl::ExecQslExport()
{
    // The flag stays set after a run, so one preparation serves many rows: set the values,
    // execute, and repeat.
    if (!FQslExportPrepared)
        throw EHavrikError(QStringLiteral("The QSL export insert is not prepared"));
    RunCommand();
}

TSQLQuery *TdmSqlQsl::OpenQslExport()
{
    return OpenList(OpenQslExportSql());
}

void TdmSqlQsl::DropQslExport()
{
    ExecStatement(DropQslExportSql());
}

// ---------------------------------------------------------------- texts for callers

QString TdmSqlQsl::ClearLoTWSentSql(int id) const
{
    // With the date back to NULL, LoTWUploadListSql offers the QSO as not yet uploaded again.
    return QStringLiteral("update havrik_main set lotw_qsls=%1,lotw_qslsdate=NULL where id_havrik_main=%2")
        .arg(q(QString()), n(id));
}

QString TdmSqlQsl::ClearEqslSentSql(int id) const
{
    return QStringLiteral("update havrik_main set eqsl_qsl_sent=%1,eqsl_qslsdate=NULL where id_havrik_main=%2")
        .arg(q(QString()), n(id));
}

QString TdmSqlQsl::GetQslManager(const QString &callsign, const QString &date) const
{
    // The entry with the latest start not after date comes last, so a caller that wants the one in
    // force reads the final row.
    return QStringLiteral("select * from ") + CommonTableName(QStringLiteral("qslmgr"))
           + QStringLiteral(" where (callsign = ") + q(callsign) + QStringLiteral(") and (fromDate <= ") + q(date)
           + QStringLiteral(") order by fromDate");
}

QString TdmSqlQsl::LoadQslManagers() const
{
    // Rows of one callsign stand together with rising start dates, which lets a caller build its
    // table in a single walk.
    return QStringLiteral("select callsign,qsl_via,fromdate from ") + CommonTableName(QStringLiteral("qslmgr"))
           + QStringLiteral(" order by callsign,fromDate");
}
