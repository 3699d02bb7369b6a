#pragma once
// Statements of the QSL bookkeeping on havrik_main: paper QSL marks, the
// LoTW and eQSL upload lists and upload marks, the existence test behind QSL
// auto-marking, the temporary qslexport table of the label export, and the
// texts of the QSL-manager look-ups.
//
// Three cursors on the main connection: the statement cursor (a statement
// committed by its operation, or a one-off read the operation closes), the
// list cursor (result sets handed to the caller until CloseList) and the
// command cursor (statements left in one open transaction until
// CommitCommand or RollbackCommand). Nothing is caught: failures reach the
// caller. GUI thread only; the text functions keep no state.
//
// Condition and filter-query arguments are the caller's own SQL (the log
// filter) and are inserted unchanged; every other value enters quoted or as
// a number. Id lists are re-formatted from their parsed numbers.
#include "data/JournalSkip.h"
#include "data/SqlCursorModule.h"

#include <QObject>
#include <QString>
#include <QStringList>

class TParams;
class TSQLConnection;
class TSQLQuery;
class TSqlCursor;

class TdmSqlQsl : public TSqlCursorModule
{
    Q_OBJECT
public:
    // QSO ids in one upload-mark statement at most.
    static constexpr int cMaxIdsPerStatement = 500;

    explicit TdmSqlQsl(QObject *owner = nullptr);
    ~TdmSqlQsl() override;


    // True when a QSO outside condition matches the station (by callsign,
    // else by DXCC number) and, by kind, band (1), band and mode (2), or
    // band, mode and a received paper QSL (3, always by DXCC number).
    bool QsoExists(int kind, bool byCallsign, const QString &condition, const QString &callsign, int dxcc,
                   const QString &band, const QString &mode);

    // The auto-mark pass: between BeginQslMarks and EndQslMarks the look-ups
    // of QsoExists and the marks of SetQslSent run in one transaction of
    // the statement cursor, each look-up seeing the marks before it.
    // EndQslMarks commits what was marked, also after a failure.
    void BeginQslMarks();
    void EndQslMarks();

    // Paper QSLs. SetQslSent commits at once (outside a mark pass); the
    // others are commands.
    void SetQslSent(const QString &mark, int id);
    void MarkQslSent(const QString &mark, const QString &date, int id);
    void MarkQslReceived(const QString &date, int id);
    void MarkLabelQslSent(const QString &mark, const QString &date, int id);

    // LoTW. The mark operations are commands and skip ids that are not
    // non-negative integers; a QSO already marked keeps its date.
    TSQLQuery *OpenLoTWUploadList(bool all, const QString &filterQuery);
    void MarkLoTWSent(const QString &date, const QString &idList); // ids separated by ","
    void MarkLoTWSentBatch(const QString &date, const QStringList &ids);
    void MarkAllLoTWSent(const QString &date); // committed

    // eQSL, the same way.
    TSQLQuery *OpenEqslUploadList(bool unsentOnly, const QString &filterQuery);
    void MarkEqslSentBatch(const QString &date, const QStringList &ids);
    void MarkAllEqslSent(const QString &date); // committed

    // Label export. InsertQslExport prepares the insert on the command
    // cursor and gives its 31 parameters (named like the columns);
    // ExecQslExport runs it with the values set, and raises EHavrikError
    // when another command text has replaced it.
    TParams &InsertQslExport();
    void ExecQslExport();
    TSQLQuery *OpenQslExport();
    void DropQslExport(); // committed

    void RollbackCommand();
    // Commits the command's work; with the journal skip on, the journal rows
    // of its marks are deleted first, in the same transaction.
    void CommitCommand();
    // While on, the marks of the commands and of a mark pass stay out of
    // the change journal; the triggers stay for every other change.
    void SetJournalSkip(bool on);

    // The ids of SplitIdList's rule (trimmed of characters below 33, kept
    // when a non-negative decimal integer), as decimal numbers joined by ","
    // in chunks of at most cMaxIdsPerStatement.
    static QStringList SplitIdList(const QStringList &ids);

    // Statement texts of the operations above. The mark builders take a
    // chunk as SplitIdList gives it and raise EHavrikError for anything
    // else (also for an empty chunk).
    QString QsoExistsSql(int kind, bool byCallsign, const QString &condition, const QString &callsign, int dxcc,
                         const QString &band, const QString &mode) const;
    QString SetQslSentSql(const QString &mark, int id) const;
    QString MarkQslSentSql(const QString &mark, const QString &date, int id) const;
    QString MarkQslReceivedSql(const QString &date, int id) const;
    QString MarkLabelQslSentSql(const QString &mark, const QString &date, int id) const;
    QString LoTWUploadListSql(bool all, const QString &filterQuery) const;
    QString LoTWMarkSql(const QString &date, const QString &chunk) const;
    QString MarkAllLoTWSentSql(const QString &date) const;
    QString EqslUploadListSql(bool unsentOnly, const QString &filterQuery) const;
    QString EqslMarkSql(const QString &date, const QString &chunk) const;
    QString MarkAllEqslSentSql(const QString &date) const;
    QString InsertQslExportSql() const;
    QString OpenQslExportSql() const;
    QString DropQslExportSql() const;

    // Texts handed to callers, which run them on queries of their own.
    QString ClearLoTWSentSql(int id) const;
    QString ClearEqslSentSql(int id) const;
    // Every manager entry of the callsign valid from date or earlier, oldest first.
    QString GetQslManager(const QString &callsign, const QString &date) const;
    QString LoadQslManagers() const;

private:
    void ExecCommand(const QString &sql);
    void RunCommand();
    // A mark command on the QSOs of idList ("1,2,3").
    void ExecMark(const QString &sql, const QString &idList);
    // A mark of the statement cursor (inside a mark pass or committed alone).
    void ExecStatementMark(const QString &sql, int id);
    // The command's earlier work committed, its skipped rows deleted first.
    void CommitMarks();

    TJournalSkip FSkip;
    TJournalSkip FPassSkip;

    // The command cursor holds the prepared qslexport insert.
    bool FQslExportPrepared = false;
    bool FInMarkPass = false;
};

extern TdmSqlQsl *dmSqlQsl;

