#pragma once
// The LoTW and eQSL confirmation report imports: a worker thread made by
// the job window downloads the report, matches its records against the log
// in batches of 500 on a connection of its own and marks the matching QSOs
// confirmed. Records that match nothing go to an error file that can be
// imported again. Everything that touches the window, a message box, the
// upload triggers or the band table runs on the GUI thread through
// blocking calls.
#include "data/JournalSkip.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

class QFile;
class TfrmImportProgress;

// The services' addresses, each the default of its setting: [LoTW]
// LoTWReportAddr, eQSLStartAddr and eQSLDnlAddr.
inline constexpr char cDefaultLotwReportAddr[] = "https://lotw.arrl.org/lotwuser/lotwreport.adi";
inline constexpr char cDefaultEqslStartAddr[] = "https://www.eqsl.cc/qslcard/DownloadInBox.cfm";
inline constexpr char cDefaultEqslDnlAddr[] = "https://www.eqsl.cc/downloadedfiles/";
class TinternalConnection;

// A report's bytes read a line at a time; a line is what QIODevice::readLine
// gives: its bytes up to and including the next "\n".
class TReportLines
{
public:
    explicit TReportLines(QByteArray data = QByteArray()) : Data(std::move(data)) {}
    bool AtEnd() const { return Pos >= Data.size(); }
    QByteArrayView ReadLine();

private:
    QByteArray Data;
    qsizetype Pos = 0;
};

struct TQslRec
{
    QString Call, Band, Mode, AdifMode, AdifSubmode, QsoDate, TimeOn, QslRcvd, QslRDate, Cqz, Ituz, Iota, Grid,
        State, County;
    // The record as read (its lines trimmed and joined, "<EOR>" at the end):
    // the error file's copy is made of it only for a record that matched nothing.
    QByteArray Text;
    int TimeFrom = 0;
    int TimeTo = 0;
};

struct TQslCand
{
    QString Callsign, QsoDate, Band, TimeOn, Mode, QslMark, Loc, State, County, Id;
};

// Minute of the day of a log time "HH:MM"; -1 when shorter than five
// characters or when the hour is no number (bad minutes count 0).
int CandidateMinute(const QString &timeOn);
// Whether a log QSO meets a prepared report record.
bool CandidateMatches(const TQslCand &cand, const TQslRec &rec);
// The report's time "HHMM[SS]" as hours, minutes and minute of the day.
int ReportMinute(const QString &timeOn);

// Where the time of the last report import went, in nanoseconds; the
// worker writes it, anyone may read it once the job window has closed.
struct TReportImportPhases
{
    qint64 ReadNs = 0;   // reading and parsing the records
    qint64 MatchNs = 0;  // the look-up of each batch and the matching
    qint64 UpdateNs = 0; // the update statements
    qint64 CommitNs = 0; // the commit after each batch and the last one
    int Commits = 0;
};

class TQslImportThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int cBatchSize = 500;
    static constexpr int cMaxNotesShown = 20;

    explicit TQslImportThread(TfrmImportProgress *window);
    ~TQslImportThread() override;

    virtual QString GetServiceName() const = 0;
    virtual QString GetErrorFileName() const = 0;
    virtual QString GetServiceLetter() const = 0;
    virtual void LoadOptions() = 0;
    virtual void PrepareRecord(TQslRec &rec);
    virtual void SetTimeWindow(TQslRec &rec) const = 0;
    // The match statement for records records (see TdmSqlImpExp::LoTWBatchMatchSql).
    virtual QString GetMatchSql(int records) const = 0;
    // Values that the log had to cut or leave out are added to notes.
    virtual QString GetUpdateSql(const TQslRec &rec, const TQslCand &cand, QStringList &notes) const = 0;
    virtual QStringList *GetNewQsoList() = 0;
    virtual void SetImportDone() = 0;
    virtual void ReportInvalidHeader() = 0;
    virtual bool DownloadReport() = 0;
    // Where a failure before or during the import is told to the caller.
    virtual QString &ErrorField() = 0;

    // Test hook: runs on this thread before every batch is matched.
    static inline std::function<void(int batchNumber)> BeforeMatchBatch;
    static inline TReportImportPhases LastPhases;

protected:
    void run() override;
    virtual void Execute();
    void ImportConfirmationReport();
    void MatchBatch(std::vector<TQslRec> &records, int count, int &notFound, QStringList &errors);

    // Runs work on the GUI thread and waits for it; what it throws is
    // raised again here.
    void Synchronize(const std::function<void()> &work);
    void ShowStatus();
    void ShowCount();
    // The download's progress text, at most once per 65536 bytes.
    void HttpProgress(qint64 bytes);
    // One GET into FileName (replaced); false with the client's error in
    // code and text when no answer came. Bodies of any status are kept.
    // secretSetting: the url carries the account's password, and this is
    // where its address is set (plain http to another computer is refused).
    bool Download(const QString &url, int &code, QString &text, QByteArray *body = nullptr,
                  const QString &secretSetting = QString());
    // The notes of the run on the console and in one box (the first
    // cMaxNotesShown of them).
    void TellNotes();
    // Without an address: whether FileName is there (else the error says so).
    bool ReportFileExists();
    // The connecting text, and FileName made empty.
    void StartDownload();

    TfrmImportProgress *ImportForm;
    std::unique_ptr<TinternalConnection> Connection;
    // The marks of a run kept out of the change journal when the option
    // says so: each batch's rows go in that batch's own transaction.
    TJournalSkip Skip;
    QString StatusText;
    int NotFoundCount = 0;
    // What the run could not take as the report gave it: values cut or
    // left out, and a tail that is no complete record.
    QStringList Notes;
    qint64 BytesRead = 0;
    qint64 BytesReported = 0;
    TReportImportPhases Phases;
    // The batch match statement, the same text for every batch.
    QString MatchSql;
};

class TLoTWImportThread : public TQslImportThread
{
    Q_OBJECT
public:
    using TQslImportThread::TQslImportThread;

    QString GetServiceName() const override { return QStringLiteral("LoTW"); }
    QString GetErrorFileName() const override { return QStringLiteral("errors_LoTW.adi"); }
    QString GetServiceLetter() const override { return QStringLiteral("L"); }
    void LoadOptions() override;
    void PrepareRecord(TQslRec &rec) override;
    void SetTimeWindow(TQslRec &rec) const override;
    QString GetMatchSql(int records) const override;
    QString GetUpdateSql(const TQslRec &rec, const TQslCand &cand, QStringList &notes) const override;
    QStringList *GetNewQsoList() override;
    void SetImportDone() override;
    void ReportInvalidHeader() override;
    bool DownloadReport() override;
    QString &ErrorField() override;

    bool ImportStationInfo = true;

private:
    void MapBand();

    QHash<QString, QString> BandCache;
    QString BandToMap;
    QString MappedBand;
};

class TeQSLImportThread : public TQslImportThread
{
    Q_OBJECT
public:
    using TQslImportThread::TQslImportThread;

    QString GetServiceName() const override { return QStringLiteral("eQSL"); }
    QString GetErrorFileName() const override { return QStringLiteral("errors_eQSL.adi"); }
    QString GetServiceLetter() const override { return QStringLiteral("E"); }
    void LoadOptions() override;
    void SetTimeWindow(TQslRec &rec) const override;
    QString GetMatchSql(int records) const override;
    QString GetUpdateSql(const TQslRec &rec, const TQslCand &cand, QStringList &notes) const override;
    QStringList *GetNewQsoList() override;
    void SetImportDone() override;
    void ReportInvalidHeader() override;
    bool DownloadReport() override;
    QString &ErrorField() override;

    QString ReceivedDate;
};

// The eQSL inbox page's report file name: of the lines that hold ".adi\">",
// the last one's link, cut after that ".adi" and stripped of its folders.
QString EqslReportFileName(const QStringList &pageLines);
