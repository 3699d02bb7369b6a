// The ADIF file import: reads a whole ADIF file into the open log in one
// exclusive transaction with multi-row inserts; rejected and shortened
// records go to an error file that can be edited and imported again.
#pragma once

#include "exchange/AdifTag.h"
#include "exchange/DupeKeySet.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class TBatchInsert;
class TBatchValues;
class TSQLQuery;
class TSQLTransaction;

namespace Ui {
class TfrmAdifImport;
}

// The accepted tags, in the order of their sorted names; the value of each
// is the number AdifTagNumber gives.
enum TAdifField : int {
    afNone = 0,
    afAPP_HAVRIK_COUNTY, afAPP_HAVRIK_DXCC, afAPP_HAVRIK_PROFILE, afAPP_HAVRIK_QSLR, afAPP_HAVRIK_QSLS,
    afAWARD, afBAND, afCALL, afCNTY, afCOMMENT, afCONT, afCONTEST_ID, afCQZ, afDARC_DOK, afDXCC, afEOH, afEOR,
    afEQSL_QSLRDATE, afEQSL_QSLSDATE, afEQSL_QSL_RCVD, afEQSL_QSL_SENT, afFREQ, afFREQ_RX, afGRIDSQUARE, afIOTA,
    afITUZ, afLOTW_QSLRDATE, afLOTW_QSLSDATE, afLOTW_QSL_RCVD, afLOTW_QSL_SENT, afMODE, afMY_GRIDSQUARE, afNAME,
    afNOTES, afOPERATOR, afPFX, afPROP_MODE, afQSLMSG, afQSLRDATE, afQSLSDATE, afQSL_RCVD, afQSL_SENT, afQSL_VIA,
    afQSO_DATE, afQTH, afRST_RCVD, afRST_SENT, afSAT_NAME, afSRX, afSRX_STRING, afSTATE, afSTX, afSTX_STRING,
    afSUBMODE, afTIME_OFF, afTIME_ON, afTX_PWR,
    afCount
};

// The record being read: one text per accepted tag.
struct TnewQSOEntry
{
    int TagCount = 0;
    std::array<QString, afCount> Values;
    // Why the first field with a wrong length rejects the record.
    QString LengthError;
    QString &operator[](TAdifField f) { return Values[static_cast<size_t>(f)]; }
    const QString &operator[](TAdifField f) const { return Values[static_cast<size_t>(f)]; }
};

// A record as the reader thread hands it over: its fields, the shrinks of
// its values, and where its text lies in the file (for the error file).
struct TAdifRecord
{
    TnewQSOEntry Entry;
    QString ShrinkReport;
    qsizetype From = 0, To = 0;
    bool Closed = true; // ended by an EOR
    // The reader's position once it had read the record.
    qsizetype ReadPos = 0;
};

class TAdifRecordQueue;

struct TImportNote
{
    QString Callsign;
    QString Note;
    bool InLog = false;
    bool Changed = false;
};

class TfrmAdifImport : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAdifImport(QWidget *owner = nullptr);
    ~TfrmAdifImport() override;

    // The tag reader on a text buffer; needs no window.
    static bool GetNextAdifTag(QByteArray &buffer, QByteArray &name, QByteArray &value);
    // The number of an accepted tag (upper-cased name), 0 for any other.
    static int AdifTagNumber(const QByteArray &name);
    static bool IsAcceptedTag(const QByteArray &name) { return AdifTagNumber(name) != 0; }
    // The characters the log keeps of an accepted tag's value (0 for none).
    static int AdifTagLimit(const QByteArray &name);
    // The shrink rule: value cut to limit characters and trimmed; a cut
    // adds one LF-ended line to report.
    static QByteArray ShrinkToMaxChars(const QByteArray &name, const QByteArray &value, int limit, QString &report);

    // Events and handlers.
    void FormCreate();
    void FormShow();
    void chkFilterDateRangeChange();
    void btnImportClick();
    void btnCloseClick();
    void lblErrorLogClick();
    void lblErrorLogMouseEnter();
    void mnueditClick();
    void mnuImportClick();
    void mnuDeleteClick();
    void mnuDelImportClick();

    // The run and its steps.
    void ImportFile();
    bool CheckDateRange();
    // The end-of-run line: "Complete!" only when QSOs went in and none
    // went to the error file; a warning otherwise.
    void ShowOutcome();
    QByteArray DetectEncoding(const QString &path, QString &message);
    // The file read and decoded as the encoding box (index encoding) says;
    // touches no window, so it may run on any thread.
    static QByteArray ReadAdifText(const QString &path, int encoding, QString &message);
    // Whether a file of records QSOs goes into a log of logCount QSOs faster
    // with the QSO indexes built after the rows (SQLite, the box off).
    static bool IndexesAfterRowsPay(qsizetype records, qint64 logCount);
    // The statements that create or drop the QSO table's indexes.
    void LoadDupeKeys();
    void LoadExistingNotes();
    int AddImportNote(const QString &callsign);
    void SetImportNote(const QString &callsign, const QString &note);
    void SaveImportNotes();
    static void ClearEntry(TnewQSOEntry &entry);
    void WriteErrorRecord(const QByteArray &record, const QString &error);
    // The rows handed to the batch are stored (or the refusal is raised).
    void WaitForRows();

    // One record (the mapping of tags to a QSO).
    bool StoreAdifField(int tag, QByteArray &value, TnewQSOEntry &entry, const QByteArray &name);
    // The same with the shrinks reported into report; touches nothing
    // shared, so the reader thread runs it.
    static bool StoreAdifField(int tag, QByteArray &value, TnewQSOEntry &entry, const QByteArray &name,
                               QString &report);
    // Reads the whole text into records for queue, in order, until the end
    // or queue is stopped (the reader thread's work).
    static void ReadAdifRecords(TAdifReader &reader, TAdifRecordQueue &queue);
    // Tests: called on the reader thread with the number of records read so
    // far after each one; what it throws ends the reading as a failure does.
    static inline std::function<void(int records)> AfterRecordRead;
    // A field whose length ran past its record or out of range: its value is
    // not kept, and the record is rejected.
    static void StoreLengthFault(TnewQSOEntry &entry, const QByteArray &name, TAdifLengthFault fault);
    bool SaveQSO(TnewQSOEntry &entry, QString &error);
    QByteArray CutToMaxChars(const QByteArray &name, const QByteArray &value, int limit);
    QString MakeDupeKey(const QString &date, const QString &time, const QString &call, const QString &band,
                        const QString &mode) const;
    bool IsDupe(const QString &date, const QString &time, const QString &call, const QString &band,
                const QString &mode) const;
    bool InDateRange(const QString &date) const;
    QString ResolveImportProfile(const QString &text);
    QString DefaultFreqForBand(const QString &band, const QString &mode);

    // Run state.
    int ImportedCount = 0;
    int ErrorCount = 0;
    int FilteredOutCount = 0;
    int RecordCount = 0; // records of the file taken so far
    bool CancelImport = false;
    bool Busy = false;
    QString ShrinkReport;
    int ProfileNr = -1;
    QString DefaultPower;
    QString OwnLocator;
    QString TodayIso;
    bool DateFilterOn = false;
    QString DateFrom, DateTo;
    bool DebugOutput = false;
    QString ErrorFileName;
    bool ImportingErrorFile = false;
    TDupeKeySet DupeKeys;
    QHash<QString, QString> ProfileCache;
    QHash<QString, QString> BandFreqCache;
    std::unique_ptr<TBatchValues> RowValues;
    std::unique_ptr<TBatchInsert> Batch;
    std::vector<TImportNote> Notes;
    QHash<QString, int> NoteIndex;

    // The duplicate answer of the run; cleared when the window is shown and
    // at the end of every run.
    static int DupeAnswer;
    static bool DupeAnswerRemembered;

    std::unique_ptr<Ui::TfrmAdifImport> ui;
    QMenu *popErrFile = nullptr;
    QAction *mnuedit = nullptr;
    QAction *mnuImport = nullptr;
    QAction *mnuDelImport = nullptr;
    QAction *mnuDelete = nullptr;
    TSQLQuery *Q = nullptr;
    // The window's transaction (QObject::tr takes the short name).
    TSQLTransaction *trImport = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetStatus(const QString &text);
    void LetEventsRun();
    // A step after the file is read ("Saving ...") with a moving bar, until
    // EndBusySteps gives the bar its share of the file back.
    void ShowBusyStep(const QString &text);
    void EndBusySteps();
    int ShareShown = 0; // the bar's value before the busy steps
    // The count and the share of the file read, shown and the window's
    // events run at most every cProgressMs (at once with now).
    void ShowProgress(bool now = false);
    static constexpr int cProgressMs = 40;
    QElapsedTimer ProgressClock;
    // The file's size and how far the records taken so far reach into it.
    qsizetype ProgressSize = 0;
    qsizetype ProgressPos = 0;
    // The QSO table's indexes around a big import (see chkLotOfQSO).
    void DropIndexesForImport();
    void CreateIndexesAfterImport();
    QString ErrorFilePath() const;
    // Counts and shows a rejected record; false, with the reason in error.
    bool RejectRecord(const QString &reason, QString &error);
    bool closeRequested = false;
    // The first value of a query on the import transaction.
    QString QueryValue(const QString &sql);
    // The same outside the import transaction (before it starts).
    QString QueryValueDirect(const QString &sql);
    void ExecOnImport(const QString &sql);
    // Runs work on a worker thread while this thread's events run, so the
    // windows keep painting through a long engine step; raises its error.
    void RunWhileEventsRun(const std::function<void()> &work);
    // Statements straight on the SQLite handle of the log, inside the
    // import's transaction (on the worker of RunWhileEventsRun).
    void ExecSqliteStatements(const QStringList &statements);
};

extern TfrmAdifImport *frmAdifImport;
