/*
 * Fetches a LoTW or eQSL confirmation report in a worker thread and marks the QSOs it confirms in
 * the log. The common run downloads the report or takes a file already there, collects records
 * into batches, finds the candidates of a batch with one query, picks the match in memory, updates
 * and commits. The services differ in overridden steps such as the download, the time window and
 * the SQL texts. Status and questions pass through Synchronize, which blocks until the window's
 * thread has run them, so that thread must keep its event loop going. Results and errors are left
 * in fields of the job window.
 */
#include "qsl/QslImportThread.h"

#include "core/ConsoleLog.h"
#include "core/MyIni.h"
#include "core/dmUtils.h"
#include "data/InternalConnection.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "data/dmSqlImpExp.h"
#include "exchange/frmAdifImport.h"
#include "platform/HavrikError.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/MessageDlg.h"
#include "qsl/dmLogUpload.h"
#include "qsl/frmImportProgress.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QHash>

#include <exception>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Two characters of text from pos as a number; anything else counts bad.
int TwoDigits(const QString &text, qsizetype pos, int bad)
{
    // Past the end mid() gives an empty text, for which toInt() reports failure and bad is
    // returned. One remaining digit still counts: "123" from 2 gives 3.
    bool ok = false;
    const int n = text.mid(pos, 2).toInt(&ok);
    return ok ? n : bad;
}

QElapsedTimer StartedClock()
{
    QElapsedTimer clock;
    clock.start();
    return clock;
}

// The whole report, mapped where the system can, else read: it is read
// line by line, and a line from memory costs no system call.
QByteArray MappedReport(QFile &file)
{
    // fromRawData() copies nothing, so file must outlive the returned array. An empty file cannot
    // be mapped and takes the readAll() way, as does a failed mapping.
    const qint64 size = file.size();
    if (size > 0)
        if (const uchar *bytes = file.map(0, size))
            return QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));
    return file.readAll();
}

QString ErrorFileHeaderTimestamp()
{
    // The format gives 15 characters, the length that the CREATED_TIMESTAMP tag of the error file
    // states.
    const QDateTime now = dmUtils ? dmUtils->GetUtcDateTime(0) : QDateTime::currentDateTimeUtc();
    return now.toString(QStringLiteral("yyyyMMdd hhmmss"));
}

} // namespace

int ReportMinute(const QString &timeOn)
{
    // The report writes the time without a colon: "1234" gives 12 * 60 + 34 = 754. Unreadable
    // parts count as 0, so the result is never marked as bad.
    return TwoDigits(timeOn, 0, 0) * 60 + TwoDigits(timeOn, 2, 0);
}

int CandidateMinute(const QString &timeOn)
{
    // The log writes "HH:MM", so the minutes start at 3: "12:34" gives 754. Without a readable
    // hour the result is -1, which CandidateMatches refuses; unreadable minutes count as 0.
    if (timeOn.size() < 5)
        return -1;
    const int hours = TwoDigits(timeOn, 0, -1);
    if (hours < 0)
        return -1;
    return hours * 60 + TwoDigits(timeOn, 3, 0);
}

bool CandidateMatches(const TQslCand &cand, const TQslRec &rec)
{
    // Call, date and band must be the same text, so the record has to be in the log's spelling by
    // now (see PrepareRecord). The date test also means that no time window reaches over midnight.
    if (cand.Callsign != rec.Call || cand.QsoDate != rec.QsoDate || cand.Band != rec.Band)
        return false;
    if (cand.Mode != rec.Mode && cand.Mode != rec.AdifMode && cand.Mode != rec.AdifSubmode)
        return false;
    // The test for m >= 0 is not covered by the next one: for eQSL, TimeFrom can be negative, and
    // -1 for an unreadable time would then lie inside the window.
    const int m = CandidateMinute(cand.TimeOn);
    return m >= 0 && m >= rec.TimeFrom && m <= rec.TimeTo;
}

QString EqslReportFileName(const QStringList &pageLines)
{
    // The marker is matched with its case, and when several lines carry it the last one wins.
    // Without such a line the result is empty.
    const QString marker = QStringLiteral(".adi\">");
    QString link;
    for (const QString &line : pageLines) {
        if (!line.contains(marker))
            continue;
        // Example: HREF="files/AB12.adi"> is cut behind HREF=" (6 characters), then after ".adi"
        // (4 characters), leaving files/AB12.adi, and the part behind the last separator is
        // AB12.adi. With no separator all three searches give -1 and the whole part is kept.
        const qsizetype href = line.indexOf(QLatin1String("HREF=\""));
        QString part = href < 0 ? line : line.mid(href + 6);
        const qsizetype end = part.indexOf(QLatin1String(".adi\""));
        if (end >= 0)
            part.truncate(end + 4);
        const qsizetype slash =
            std::max({part.lastIndexOf(QLatin1Char('/')), part.lastIndexOf(QLatin1Char('\\')),
                      part.lastIndexOf(QLatin1Char(':'))});
        link = part.mid(slash + 1);
    }
    return link;
}

// ------------------------------------------------------------------ the common run

TQslImportThread::TQslImportThread(TfrmImportProgress *window) : ImportForm(window)
{
    // Takes effect only when set before the thread starts.
    setStackSize(4 * 1024 * 1024);
}

TQslImportThread::~TQslImportThread() = default;

void TQslImportThread::Synchronize(const std::function<void()> &work)
{
    // An exception must not travel through Qt's event loop, so it is caught in the window's
    // thread, carried over and thrown again in the worker. The captures by reference hold because
    // the worker waits until the work is done. A call from the window's own thread would deadlock
    // on the blocking connection.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        ImportForm,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void TQslImportThread::ShowStatus()
{
    const QString text = StatusText;
    Synchronize([this, text] { ImportForm->ShowStatus(text); });
}

void TQslImportThread::ShowCount()
{
    const QString text = StatusText;
    Synchronize([this, text] { ImportForm->ShowCount(text); });
}

void TQslImportThread::run()
{
    Execute();
}

void TQslImportThread::Execute()
{
    // No exception may leave run(), as that would end the program. A false from DownloadReport
    // means that it has already set the error field.
    try {
        if (DownloadReport())
            ImportConfirmationReport();
    } catch (const std::exception &e) {
        // The caller learns why nothing (or only part) was imported.
        const QString message = ExceptionMessage(e);
        ConsoleWriteLine(GetServiceName() + QStringLiteral(" import failed: ") + message);
        // A message set earlier is kept, as it tells more about the cause than a later one.
        if (ErrorField().isEmpty())
            ErrorField() = message;
    } catch (...) {
        if (ErrorField().isEmpty())
            ErrorField() = QStringLiteral("Unknown error");
    }
    try {
        // Reached after success, failure and exception alike, so the window always gets its end
        // call; an exception from it has no one left to handle it.
        Synchronize([this] { ImportForm->FinishImport(); });
    } catch (...) {
    }
}

void TQslImportThread::HttpProgress(qint64 bytes)
{
    // bytes is the increment, not the total. Each status line stops the worker until the window
    // has shown it, so one is sent only after at least 65536 new bytes: with pieces of 16384, at
    // each fourth.
    BytesRead += bytes;
    if (BytesRead - BytesReported < 65536)
        return;
    BytesReported = BytesRead;
    StatusText = QStringLiteral("Downloading from ") + GetServiceName() + QStringLiteral(" ... ")
                 + QString::number(BytesRead) + QStringLiteral(" bytes");
    ShowStatus();
}

bool TQslImportThread::Download(const QString &url, int &code, QString &text, QByteArray *body,
                                const QString &secretSetting)
{
    // eQSL calls this twice in one run, and the second count must start at zero again.
    BytesRead = 0;
    BytesReported = 0;
    THttpClient http;
    TdmUtils::ApplyProxySettings(http);
    http.CarriesSecret = !secretSetting.isEmpty();
    http.SecretSetting = secretSetting;
    http.MimeType = QStringLiteral("text/xml");
    // A report of every confirmation of a big log passes the usual limit.
    http.MaxBytes = 512 * 1024 * 1024;
    http.OnBodyBytes = [this](qint64 bytes) { HttpProgress(bytes); };
    // code and text are set only on failure; after success they keep what the caller put in.
    if (!http.HttpMethod(QStringLiteral("GET"), url)) {
        code = http.ResultCode;
        text = http.ResultString;
        return false;
    }
    // With body the answer goes to the caller alone and the report file is not touched, which the
    // eQSL page needs, as it is not the report.
    if (body) {
        *body = http.ResponseBody;
        return true;
    }
    // QSaveFile replaces the target only at commit(), so a failed write leaves the empty file from
    // StartDownload and not half a report.
    QSaveFile file(ImportForm->FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(http.ResponseBody) != http.ResponseBody.size()
        || !file.commit())
        throw EHavrikError(QStringLiteral("Cannot write file ") + ImportForm->FileName + QStringLiteral(": ")
                           + file.errorString());
    return true;
}

bool TQslImportThread::ReportFileExists()
{
    if (QFile::exists(ImportForm->FileName))
        return true;
    ErrorField() = QStringLiteral("File does not exist: ") + ImportForm->FileName;
    return false;
}

void TQslImportThread::StartDownload()
{
    StatusText = QStringLiteral("Connecting to ") + GetServiceName() + QStringLiteral(" server ...");
    ShowStatus();
    // The file is there (empty) even when the request fails.
    QFile empty(ImportForm->FileName);
    // Truncating also drops an older report of the same name, which could otherwise be taken for
    // the new one after a failed request. A target that cannot be written shows up here, before
    // the request is sent.
    if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EHavrikError(QStringLiteral("Cannot write file ") + ImportForm->FileName + QStringLiteral(": ")
                           + empty.errorString());
}

void TQslImportThread::PrepareRecord(TQslRec &rec)
{
    rec.QsoDate = dmUtils->AdifDateToIso(rec.QsoDate);
}

// Works through the report in batches of cBatchSize, each committed on its own: when a later batch
// fails, only that one is rolled back and the earlier ones stay in the log. Exceptions go on to
// Execute after the clean-up, which puts their text into the error field.
void TQslImportThread::ImportConfirmationReport()
{
    Phases = TReportImportPhases();
    LoadOptions();
    MatchSql.clear();
    Connection = CreateInternalConnection();
    // Starts as an ADIF header and grows by the records without a match; it is written to disk
    // only when there is at least one.
    QStringList errors;
    errors << QStringLiteral("<ADIF_VER:5>3.1.0")
           << QStringLiteral("<CREATED_TIMESTAMP:15>") + ErrorFileHeaderTimestamp()
           << GetServiceName() + QStringLiteral(" import errors from HAVRIK version ")
                  + (dmData ? dmData->ProgramVersion : QString())
           << QStringLiteral("Records of the report that match no QSO of the log, with the reason.") << QString()
           << QStringLiteral("The file can be imported into the log as it is.") << QString()
           << QStringLiteral("<EOH>") << QString();
    QFile file(ImportForm->FileName);
    std::vector<TQslRec> batch;
    batch.reserve(cBatchSize);
    TSQLTransaction *tr = Connection->Transaction.get();

    // Runs on both ways out. The rollback comes first because tr belongs to Connection, and its
    // own exception is swallowed so that it does not hide the first one. The lines mapped from
    // file are gone by now, since they live inside the try block.
    auto cleanUp = [&] {
        try {
            if (tr->Active())
                tr->Rollback();
        } catch (...) {
        }
        file.close();
        Connection.reset();
        LastPhases = Phases;
        Skip.SetActive(false);
    };
    try {
        // dmLogUpload is asked in the window's thread; when it is null, keepOut stays false.
        bool keepOut = false;
        Synchronize([&keepOut] {
            keepOut = dmLogUpload && dmLogUpload->KeepsOutOfJournal(QStringLiteral("IgnoreLoTWeQSL"));
        });
        Skip.SetActive(keepOut);
        tr->StartTransaction();
        if (!file.open(QIODevice::ReadOnly))
            throw EHavrikError(QStringLiteral("Cannot open file ") + ImportForm->FileName + QStringLiteral(": ")
                               + file.errorString());
        StatusText = QStringLiteral("Importing ") + GetServiceName() + QStringLiteral(" Adif file ...");
        ShowStatus();

        TReportLines lines(MappedReport(file));
        bool header = false;
        // The search ignores case and ends with the line that holds <EOH>, so the records are read
        // from the line after it.
        while (!header && !lines.AtEnd())
            header = lines.ReadLine().toByteArray().toUpper().contains("<EOH>");
        if (!header) {
            // Nothing is imported and the done flag stays unset; the transaction still open is
            // rolled back by cleanUp.
            ReportInvalidHeader();
        } else {
            int total = 0;
            int notFound = 0;
            int batchNumber = 0;
            auto match = [&] {
                if (BeforeMatchBatch)
                    BeforeMatchBatch(++batchNumber);
                MatchBatch(batch, int(batch.size()), notFound, errors);
                batch.clear();
            };
            auto commit = [&](bool last) {
                // Skip.Forget runs before the commit, so its work on the connection belongs to the
                // same transaction as the batch. CommitRetaining leaves the transaction open for
                // the next batch, the last Commit ends it.
                const QElapsedTimer clock = StartedClock();
                Skip.Forget(*Connection->Query2);
                if (last)
                    tr->Commit();
                else
                    tr->CommitRetaining();
                Phases.CommitNs += clock.nsecsElapsed();
                ++Phases.Commits;
            };
            QElapsedTimer reading = StartedClock();
            while (!lines.AtEnd()) {
                TQslRec rec;
                bool eor = false;
                const qint64 size = ImportForm->ReadAdifRecord(eor, lines, rec);
                if (!eor) {
                    // The end of the file came first: a cut download or a
                    // damaged report, told rather than dropped unseen.
                    if (size > 0)
                        Notes << QStringLiteral("The report ends with %1 bytes that are no complete record "
                                                "(no <EOR>%2): they were not imported.")
                                     .arg(size)
                                     .arg(rec.Call.isEmpty() ? QString() : QStringLiteral(", CALL ") + rec.Call);
                    // An incomplete record is neither counted nor matched; the loop then ends
                    // through AtEnd().
                    continue;
                }
                // The date and band must have the log's form before the record enters a batch, as
                // MatchBatch compares them as text.
                PrepareRecord(rec);
                SetTimeWindow(rec);
                batch.push_back(std::move(rec));
                ++total;
                if (int(batch.size()) == cBatchSize) {
                    // The reading clock stops while a batch is matched and committed and starts
                    // anew at the end of this block, so ReadNs holds reading time alone.
                    Phases.ReadNs += reading.nsecsElapsed();
                    match();
                    commit(false);
                    StatusText = QString::number(total);
                    ShowCount();
                    reading.start();
                }
            }
            Phases.ReadNs += reading.nsecsElapsed();
            if (!batch.empty())
                match();
            // Also needed when no record was read or the last batch was just full, to end the open
            // transaction.
            commit(true);
            // Set as soon as all batches are committed. When writing the error file fails
            // afterwards, the flag stays set beside the error text, because the log has been
            // changed.
            SetImportDone();
            StatusText = QString::number(total);
            ShowCount();
            if (!Notes.isEmpty())
                TellNotes();
            if (notFound > 0) {
                const QString errorFile = dmData->HomeDir + GetErrorFileName();
                QSaveFile out(errorFile);
                bool written = out.open(QIODevice::WriteOnly);
                // After the first failed write the rest is skipped, and without commit() the
                // target file stays as it was.
                for (const QString &entry : std::as_const(errors))
                    written = written && out.write((entry + CRLF).toUtf8()) >= 0;
                if (!written || !out.commit())
                    throw EHavrikError(QStringLiteral("Cannot write file ") + errorFile + QStringLiteral(": ")
                                       + out.errorString());
                NotFoundCount = notFound;
                // The worker waits here for the user's answer; the last commit is done, so no
                // transaction is held open meanwhile.
                Synchronize([this, errorFile] {
                    const QString text = QString::number(NotFoundCount)
                                         + QStringLiteral(" QSO(s) were not found in your log.") + QLatin1Char('\n')
                                         + QStringLiteral("QSO(s) are stored to ") + errorFile
                                         + QStringLiteral("\n\nDo you want to show the file?");
                    if (MessageDlg(QStringLiteral("Question ...."), text, mtConfirmation, mbYesNo, ImportForm)
                        == mrYes)
                        dmUtils->OpenInTextEditor(errorFile);
                });
            }
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

void TQslImportThread::TellNotes()
{
    // The console gets every note in full, the message box only the first cMaxNotesShown, each cut
    // to 300 characters, with the number of the rest below.
    for (const QString &note : std::as_const(Notes))
        ConsoleWriteLine(GetServiceName() + QStringLiteral(" import: ") + note);
    QString text =
        GetServiceName() + QStringLiteral(" import, ") + QString::number(Notes.size()) + QStringLiteral(" note(s):\n");
    // A note names the value as the report gave it, which may be long.
    for (const QString &note : Notes.mid(0, cMaxNotesShown))
        text += QLatin1Char('\n') + (note.size() > 300 ? note.left(300) + QStringLiteral(" ...") : note);
    if (Notes.size() > cMaxNotesShown)
        text += QStringLiteral("\n... and %1 more").arg(Notes.size() - cMaxNotesShown);
    Synchronize([this, text] { MessageDlg(QStringLiteral("Warning ..."), text, mtWarning, mbOK, ImportForm); });
}

// Finds the QSO for each record and writes the confirmations, adding unmatched records to notFound
// and errors. count must not exceed cBatchSize, as the statement has that many places. It leaves
// the commit to the caller.
void TQslImportThread::MatchBatch(std::vector<TQslRec> &records, int count, int &notFound, QStringList &errors)
{
    if (count <= 0)
        return;
    const QElapsedTimer matching = StartedClock();
    // One statement for every batch, prepared once: each different call,
    // date and band of the batch takes one place, the places left stay NULL.
    TSQLQuery *q = Connection->Query.get();
    q->Close();
    if (MatchSql.isEmpty())
        MatchSql = GetMatchSql(cBatchSize);
    if (!q->ParseSQL() || q->SQL() != MatchSql) {
        q->SetParseSQL(true);
        q->SetSQL(MatchSql);
    }
    TParams &params = q->Params();
    // Each place has three parameters, call, date and band; some statements repeat the calls in a
    // block behind all places. Place 2 then fills items 6, 7 and 8 and also item 3 * cBatchSize +
    // 2.
    const bool calls = params.Count() > 3 * cBatchSize;
    auto keyOf = [](const QString &call, const QString &date, const QString &band) {
        // The separator keeps different parts from joining to the same key, as "AB" + "C" and "A"
        // + "BC" would.
        return call + QChar(0x1f) + date + QChar(0x1f) + band;
    };
    // The candidates by call, date and band, each list in the order of the
    // rows: a record is only compared with the QSOs it can match.
    QHash<QString, std::vector<size_t>> candsOf;
    candsOf.reserve(count);
    int places = 0;
    for (int i = 0; i < count; ++i) {
        const TQslRec &rec = records[size_t(i)];
        QString key = keyOf(rec.Call, rec.QsoDate, rec.Band);
        // Records with the same key share a place: three records of which two agree use two
        // places.
        if (candsOf.contains(key))
            continue;
        candsOf.insert(std::move(key), {});
        params.Items(3 * places)->SetAsString(rec.Call);
        params.Items(3 * places + 1)->SetAsString(rec.QsoDate);
        params.Items(3 * places + 2)->SetAsString(rec.Band);
        if (calls)
            params.Items(3 * cBatchSize + places)->SetAsString(rec.Call);
        ++places;
    }
    // The parameters still hold the values of the batch before, so a shorter last batch would ask
    // for those QSOs again. In SQL a comparison with NULL is never true, so an empty place finds
    // nothing.
    for (int k = places; k < cBatchSize; ++k) {
        for (int j = 0; j < 3; ++j)
            params.Items(3 * k + j)->SetNull(TFieldType::ftString);
        if (calls)
            params.Items(3 * cBatchSize + k)->SetNull(TFieldType::ftString);
    }
    q->Open();
    std::vector<TQslCand> cands;
    cands.reserve(256);
    // FindField gives null for a column the statement does not select, and the value then stays
    // empty; id_havrik_main is needed for the update and so is asked for by FieldByName.
    const TField *loc = q->FindField(QStringLiteral("loc"));
    const TField *state = q->FindField(QStringLiteral("state"));
    const TField *county = q->FindField(QStringLiteral("county"));
    const TField *id = q->FieldByName(QStringLiteral("id_havrik_main"));
    while (!q->Eof()) {
        TQslCand c;
        // The first six columns are read by position, so every text from GetMatchSql must select
        // call, date, band, time, mode and mark in this order.
        c.Callsign = q->Fields(0)->AsString();
        c.QsoDate = q->Fields(1)->AsString();
        c.Band = q->Fields(2)->AsString();
        c.TimeOn = q->Fields(3)->AsString();
        c.Mode = q->Fields(4)->AsString();
        c.QslMark = q->Fields(5)->AsString();
        if (loc)
            c.Loc = loc->AsString();
        if (state)
            c.State = state->AsString();
        if (county)
            c.County = county->AsString();
        c.Id = id->AsString();
        cands.push_back(std::move(c));
        q->Next();
    }
    q->Close();

    QStringList *newQsos = GetNewQsoList();
    const QString letter = GetServiceLetter();
    // The QSOs of the batch by the values they get, in the order the first
    // of each came: one statement per set of values instead of one per QSO.
    // A QSO is met once a batch, so the order of the statements is free.
    std::vector<std::pair<QString, QStringList>> updates;
    QHash<QString, size_t> updateOf;
    for (size_t k = 0; k < cands.size(); ++k) {
        // A row whose texts differ from all keys asked for, as a database that compares without
        // case may return, is dropped here.
        const auto list = candsOf.find(keyOf(cands[k].Callsign, cands[k].QsoDate, cands[k].Band));
        if (list != candsOf.end())
            list->push_back(k);
    }
    for (int i = 0; i < count; ++i) {
        const TQslRec &rec = records[size_t(i)];
        TQslCand *hit = nullptr;
        // The list holds indexes in row order, so the first QSO that fits wins. Mode and time are
        // compared only now, the query has just narrowed the choice.
        const auto same = candsOf.constFind(keyOf(rec.Call, rec.QsoDate, rec.Band));
        if (same != candsOf.constEnd())
            for (size_t k : *same)
                if (CandidateMatches(cands[k], rec)) {
                    hit = &cands[k];
                    break;
                }
        if (!hit) {
            ImportForm->AddNotFoundRecord(letter, rec, errors);
            ++notFound;
            continue;
        }
        // Taken before the mark is changed, because the test below needs the mark the QSO had
        // until now.
        const TQslCand copy = *hit;
        // A later record of the batch meeting the same QSO finds it marked.
        hit->QslMark = letter;
        // Already confirmed, in the log or by an earlier record of this batch: no update, no line
        // among the new QSOs, and not counted as not found.
        if (copy.QslMark == letter)
            continue;
        if (newQsos)
            *newQsos << rec.QsoDate + QLatin1Char(' ') + rec.Call + QLatin1Char(' ') + rec.Band + QLatin1Char(' ')
                            + rec.Mode;
        // The text itself is the key of the group. For eQSL it is the same for all records, so 40
        // new confirmations in a batch become one statement with 40 ids.
        const QString sql = GetUpdateSql(rec, copy, Notes);
        const auto known = updateOf.constFind(sql);
        if (known != updateOf.constEnd()) {
            updates[*known].second << copy.Id;
        } else {
            updateOf.insert(sql, updates.size());
            updates.push_back({sql, QStringList{copy.Id}});
        }
    }
    Phases.MatchNs += matching.nsecsElapsed();
    const QElapsedTimer updating = StartedClock();
    TSQLQuery *u = Connection->Query2.get();
    // The values are already quoted into the text and there are no parameters to look for.
    u->SetParseSQL(false);
    if (!updates.empty())
        Skip.Begin(*u);
    for (const auto &[sql, ids] : updates) {
        u->Close();
        // GetUpdateSql must end within its set list, as the condition is appended here, for
        // example " where id_havrik_main in (17,42)". The ids come from the log, not from the
        // report.
        u->SetSQL(sql + QStringLiteral(" where id_havrik_main in (") + ids.join(QLatin1Char(',')) + QLatin1Char(')'));
        u->ExecSQL();
        Skip.Note(ids.join(QLatin1Char(',')));
    }
    Phases.UpdateNs += updating.nsecsElapsed();
}

// ------------------------------------------------------------------ LoTW

void TLoTWImportThread::LoadOptions()
{
    ImportStationInfo = ConfigIni->ReadBool(QStringLiteral("LoTWImp"), QStringLiteral("Import"), true);
    BandCache.clear();
}

// Brings a band name into the spelling BandFromFreq gives, by way of a frequency. It runs in the
// window's thread and exchanges its values through BandToMap and MappedBand while the worker
// waits.
void TLoTWImportThread::MapBand()
{
    MappedBand = dmUtils->BandFromFreq(dmUtils->FreqFromBand(BandToMap, QStringLiteral("CW")));
}

void TLoTWImportThread::PrepareRecord(TQslRec &rec)
{
    TQslImportThread::PrepareRecord(rec);
    // Each mapping costs a blocking trip to the window's thread, so a known band is taken from the
    // cache. Empty names and results are not cached and are asked for again.
    const auto cached = BandCache.constFind(rec.Band);
    if (cached != BandCache.constEnd()) {
        rec.Band = cached.value();
    } else {
        BandToMap = rec.Band;
        Synchronize([this] { MapBand(); });
        if (!BandToMap.isEmpty() && !MappedBand.isEmpty())
            BandCache.insert(BandToMap, MappedBand);
        rec.Band = MappedBand;
    }
    rec.QslRDate = dmUtils->AdifDateToIso(rec.QslRDate);
}

void TLoTWImportThread::SetTimeWindow(TQslRec &rec) const
{
    // Five minutes either way, cut at the ends of the day: "0002" gives 0 to 7, "2356" (1436)
    // gives 1431 to 1439. 1434 is the last minute to which 5 can be added.
    const int t = ReportMinute(rec.TimeOn);
    rec.TimeFrom = std::max(t - 5, 0);
    rec.TimeTo = t <= 1434 ? t + 5 : 1439;
}

QString TLoTWImportThread::GetMatchSql(int records) const
{
    return dmSqlImpExp->LoTWBatchMatchSql(records);
}

QString TLoTWImportThread::GetUpdateSql(const TQslRec &rec, const TQslCand &cand, QStringList &notes) const
{
    // Every value must fit its column: a strict MariaDB refuses the whole
    // batch for one that does not, and SQLite would keep it as garbage.
    // Texts are cut by the ADIF import's shrink rule, a date or zone that
    // is none is left out; each is noted with its QSO.
    const QString qso = rec.Call + QLatin1Char(' ') + rec.QsoDate + QLatin1Char(' ') + rec.Band + QStringLiteral(": ");
    QString date = rec.QslRDate;
    if (!date.isEmpty() && !dmUtils->IsDateValid(date)) {
        notes << qso + QStringLiteral("QSLRDATE is no date: ") + date + QStringLiteral(" (left empty)");
        date.clear();
    }
    QString sql = QStringLiteral("update havrik_main set lotw_qslr = 'L', lotw_qslrdate = ")
                  + (date.isEmpty() ? QStringLiteral("NULL") : QuoteSqlString(date));
    // The note about a bad date has been made by now, so it is given with station data switched
    // off too.
    if (!ImportStationInfo)
        return sql;
    auto set = [&sql](const char *column, const QString &value) {
        sql += QStringLiteral(", ") + QLatin1String(column) + QStringLiteral(" = ") + QuoteSqlString(value);
    };
    QString shrinks;
    // Every cut made by the shrink rule leaves its text in shrinks, which becomes notes at the end
    // of the method.
    auto fitted = [&shrinks](const char *tag, const QString &value) {
        const QByteArray name(tag);
        return QString::fromUtf8(
            TfrmAdifImport::ShrinkToMaxChars(name, value.toUtf8(), TfrmAdifImport::AdifTagLimit(name), shrinks));
    };
    auto zone = [&](const char *column, const char *tag, const QString &value) {
        // The number is written in its plain form, so "05" becomes 5; a value that is no number
        // leaves the column as it is.
        bool number = false;
        const int n = fitted(tag, value).toInt(&number);
        if (number)
            set(column, QString::number(n));
        else
            notes << qso + QLatin1String(tag) + QStringLiteral(" is no number: ") + value
                         + QStringLiteral(" (not written)");
    };
    if (!rec.Cqz.isEmpty())
        zone("waz", "CQZ", rec.Cqz);
    if (!rec.Ituz.isEmpty())
        zone("itu", "ITUZ", rec.Ituz);
    if (!rec.Iota.isEmpty())
        set("iota", fitted("IOTA", rec.Iota));
    if (!rec.Grid.isEmpty() && cand.Loc.isEmpty())
        set("loc", rec.Grid);
    // State and county are written only where the log has none, while zones and IOTA replace what
    // is there.
    if (!rec.State.isEmpty() && cand.State.isEmpty())
        set("state", fitted("STATE", rec.State));
    if (!rec.County.isEmpty() && cand.County.isEmpty())
        set("county", fitted("CNTY", rec.County));
    for (const QString &line : shrinks.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        notes << qso + line;
    return sql;
}

QStringList *TLoTWImportThread::GetNewQsoList()
{
    // Null tells MatchBatch to collect no lines.
    return ImportForm->LotwShowNew ? &ImportForm->LotwNewQsos : nullptr;
}

void TLoTWImportThread::SetImportDone()
{
    ImportForm->LotwDone = true;
}

QString &TLoTWImportThread::ErrorField()
{
    return ImportForm->LotwError;
}

void TLoTWImportThread::ReportInvalidHeader()
{
    // Only the question is shown here; LotwError is not set, unlike in the eQSL version.
    const QString file = ImportForm->FileName;
    Synchronize([this, file] {
        const QString text =
            QStringLiteral("Something is wrong because LoTW server returned invalid adif file header.\n"
                           "Your LoTW username/password could be wrong or LoTW server is down.\n\n"
                           "Do you want to show the file?");
        if (MessageDlg(QStringLiteral("Error ..."), text, mtError, mbYesNo, ImportForm) == mrYes)
            dmUtils->OpenInTextEditor(file);
    });
}

bool TLoTWImportThread::DownloadReport()
{
    // An empty address means importing a file that is already there.
    if (ImportForm->LotwReportUrl.isEmpty())
        return ReportFileExists();
    StartDownload();
    int code = 0;
    QString text;
    // Without a body pointer Download writes the answer straight to the report file.
    if (Download(ImportForm->LotwReportUrl, code, text, nullptr, QStringLiteral("[LoTW] LoTWReportAddr")))
        return true;
    ImportForm->LotwError =
        QStringLiteral("Download failed (") + QString::number(code) + QStringLiteral("): ") + text;
    return false;
}

// ------------------------------------------------------------------ eQSL

void TeQSLImportThread::LoadOptions()
{
    // Taken once per import, so all QSOs get the same date even when the run passes midnight.
    ReceivedDate = dmUtils->IsoDateText(QDate::currentDate());
}

void TeQSLImportThread::SetTimeWindow(TQslRec &rec) const
{
    // An hour either way, cut to the day in its first and last hour: "1230" (750) gives 690 to
    // 810, "0030" gives 0 to 90, "2315" gives 1335 to 1439.
    const int t = ReportMinute(rec.TimeOn);
    const QString hour = rec.TimeOn.left(2);
    rec.TimeFrom = hour == QLatin1String("00") ? 0 : t - 60;
    rec.TimeTo = hour == QLatin1String("23") ? 1439 : t + 60;
}

QString TeQSLImportThread::GetMatchSql(int records) const
{
    return dmSqlImpExp->EqslBatchMatchSql(records);
}

QString TeQSLImportThread::GetUpdateSql(const TQslRec &, const TQslCand &, QStringList &) const
{
    return QStringLiteral("update havrik_main set eqsl_qsl_rcvd = 'E', eqsl_qslrdate = ")
           + QuoteSqlString(ReceivedDate);
}

QStringList *TeQSLImportThread::GetNewQsoList()
{
    return ImportForm->EqslShowNew ? &ImportForm->EqslNewQsos : nullptr;
}

void TeQSLImportThread::SetImportDone()
{
    ImportForm->EqslDone = true;
}

QString &TeQSLImportThread::ErrorField()
{
    return ImportForm->EqslError;
}

void TeQSLImportThread::ReportInvalidHeader()
{
    // This text reaches the user through the caller, no question is asked here.
    ImportForm->EqslError =
        QStringLiteral("Invalid adif file header - the downloaded file does not look like an eQSL report.");
}

// Takes two requests: the first gets a page that names the report file, the second gets that file.
// The page is kept in memory, so the report file stays empty until the second succeeds.
bool TeQSLImportThread::DownloadReport()
{
    if (ImportForm->EqslInboxUrl.isEmpty())
        return ReportFileExists();
    StartDownload();
    int code = 0;
    QString text;
    QByteArray page;
    if (!Download(ImportForm->EqslInboxUrl, code, text, &page,
                  QStringLiteral("Preferences → LoTW/eQSL support ([LoTW] eQSLStartAddr)"))) {
        ImportForm->EqslError =
            QStringLiteral("Download failed (") + QString::number(code) + QStringLiteral("): ") + text;
        return false;
    }
    const QString pageText = QString::fromUtf8(page);
    // A refused account comes as an ordinary page, which Download counts as a success, so the text
    // has to be searched. It is tested before the link, or the user would read that the page had
    // changed.
    const QString refused = QStringLiteral("Error: No such Username/Password found");
    if (pageText.contains(refused)) {
        ImportForm->EqslError = refused;
        return false;
    }
    if (!pageText.contains(QLatin1String(".adi\">"))) {
        ImportForm->EqslError = QStringLiteral("eQSL page was probably changed, cannot find the link to ADIF file");
        return false;
    }
    // The file name is appended directly, so a configured address must end where the name begins.
    // Only the name is taken from the page, its path is dropped.
    const QString address = ConfigIni->ReadString(QStringLiteral("LoTW"), QStringLiteral("eQSLDnlAddr"),
                                                  QLatin1String(cDefaultEqslDnlAddr))
                            + EqslReportFileName(pageText.split(QLatin1Char('\n')));
    // The address is logged only after passing through HidePassword.
    if (dmData && dmData->DebugLevel > 0)
        ConsoleWriteLine(QStringLiteral("url: ") + dmUtils->HidePassword(address));
    // No body pointer this time, so the answer goes to the report file.
    if (Download(address, code, text))
        return true;
    ImportForm->EqslError =
        QStringLiteral("File was NOT downloaded! Error: ") + QString::number(code) + QLatin1Char(' ') + text;
    return false;
}
