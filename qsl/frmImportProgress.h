#pragma once
// The job window: one modal window in which the long jobs run while the
// operator waits. The caller fills the inputs (ImportType above all), shows
// it modally and reads the outputs afterwards; the job starts by itself once
// the window is shown. The LoTW and eQSL report imports (jobs 3 and 7) run
// on a worker thread of their own; the window cannot be closed while it
// runs, only the thread's end closes it.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QFile;
class QTimer;
class TQslImportThread;
class TReportLines;
struct TQslRec;

// Runs job number job in a new modal job window of owner, with title,
// SourceDir dir and FileName fileName; a report import that failed is
// told in an error box.
void RunJobWindow(QWidget *owner, int job, const QString &title, const QString &dir = QString(),
                  const QString &fileName = QString());

namespace Ui {
class TfrmImportProgress;
}

class TfrmImportProgress : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmImportProgress(QWidget *owner = nullptr);
    // Waits for a report thread that is still on its way out.
    ~TfrmImportProgress() override;

    // Inputs, set before the window is shown; outputs, read after it closed.
    int ImportType = 0;
    QString FileName;
    QString SourceDir;
    QString LotwReportUrl;
    bool LotwShowNew = false;
    bool LotwDone = false;
    QString LotwError;
    QStringList LotwNewQsos;
    QString EqslInboxUrl;
    bool EqslShowNew = false;
    bool EqslDone = false;
    QString EqslError;
    QStringList EqslNewQsos;

    QTimer *tmrImport = nullptr;

    // The job's title, in the caption and in lblComment.
    void SetJobTitle(const QString &title);

    void FormShow();
    // Starts the job of this showing once; later calls start nothing.
    void FormActivate();
    void tmrImportTimer();

    bool JobStarted() const { return FJobStarted; }
    bool DebugMode() const { return FDebugMode; }
    // True from the start of a report thread until its FinishImport.
    bool ReportThreadRunning() const { return FThreadRunning; }

    // The report thread's steps on the window (GUI thread).
    void ShowStatus(const QString &text);
    void ShowCount(const QString &text);
    void FinishImport();

    // Report reading; these run on the report thread and touch nothing of
    // the window but DebugMode. eor: the record ended with "<EOR>"; the
    // answer is the size of the record text read (line ends and the blanks
    // around lines not counted), 0 when it held no field with a value (a
    // closing mark of the report).
    qint64 ReadAdifRecord(bool &eor, TReportLines &lines, TQslRec &rec) const;
    void AddNotFoundRecord(const QString &serviceLetter, const TQslRec &rec, QStringList &errors) const;
    // A record's copy in the error file: the marks that keep it from being
    // uploaded again, and its RST swapped where the report is no LoTW one.
    static QString NotFoundRecordText(const QByteArray &record);

    // The reference-data jobs (frmImportProgress_RefJobs.cpp): 1 from
    // SourceDir, 2 and 10 downloads, 9 the membership lists waiting for an
    // update. Each ends with the window closed.
    void ImportReferenceTables();
    void DownloadCountryFiles();
    void DownloadMembershipFiles();
    void DownloadDOKData();
    // A "ver.dat" from the server when the folder has no readable one.
    void EnsureCountryVersionFile(const QString &folder);
    void SaveMembershipFile(const QStringList &lines, const QString &name);
    void ImportMembershipList(const QStringList &lines, const QString &name);
    // The reference-data and DOK servers, without trailing "/" ([Program]
    // RefDataHost and DOKDataHost); empty until set, and then nothing is
    // asked.
    static QString RefDataHost();
    static QString DOKDataHost();
    // Why a reference-data download asks nobody: the setting to fill.
    static QString RefDataHostMissing();
    // Set by the program: the satellite module's reloads after job 1.
    static inline std::function<void()> ReloadSatellites;
    static inline std::function<void()> ReloadPropModes;

    // The log maintenance and QSL-manager jobs
    // (frmImportProgress_QslJobs.cpp): 0 the DXCC assignment of every QSO,
    // 8 duplicate removal, 4 the QSL managers from FileName, 5 their
    // archive from the server, 6 the missing QSL routes of the listed QSOs.
    // False from a job that leaves the window open.
    void RebuildDXCCStat();
    void RemoveDupes();
    bool ImportQSLManagers();
    bool DownloadQSLManagers();
    void InsertQSLManagers();
    // Test hook: called before each QSL-manager line is inserted (1-based).
    static inline std::function<void(int line)> BeforeQslMgrLine;

    // The debug level's rule for console diagnostics: 1 and above, or a
    // negative level with the bit of value 2.
    static bool DebugModeForLevel(int level);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void reject() override;

private:
    // A GET on a worker thread while the window repaints; the window cannot
    // be closed meanwhile.
    bool Download(class THttpClient &client, const QString &url);
    // The archive at url into file (written whole or not at all), unpacked
    // into its folder; false with the reason.
    bool DownloadArchive(const QString &url, const QString &file, QString &reason);

    // Lets the window repaint and events run for ms milliseconds.
    void Pause(int ms);

    std::unique_ptr<Ui::TfrmImportProgress> ui;
    std::unique_ptr<TQslImportThread> Thread;
    std::atomic<bool> FThreadRunning{false};
    bool FDownloading = false;
    bool FJobBusy = false;
    bool FJobStarted = false;
    bool FDebugMode = false;
    qint64 DownloadedBytes = 0;
};
