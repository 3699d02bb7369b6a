#pragma once
// The export job window: started by its timer a second after it is made,
// it writes the log (or the log window's filtered list) as ADIF, as an
// HTML page or as the exit backup, shows its progress and closes itself.
// The file is written under a temporary name beside the target and takes
// its place only when complete.
#include "exchange/ExportColumns.h"

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

class QSaveFile;
class QTimer;
class TDataSet;
class TExportRow;
class TField;

namespace Ui {
class TfrmExportProgress;
}

// Where the time of the last ADIF or HTML job went, in nanoseconds.
struct TExportPhases
{
    qint64 QueryNs = 0;  // opening the source: the engine's plan and sort, up to the first row
    qint64 FetchNs = 0;  // the rows after the first
    qint64 FormatNs = 0; // the rows made into fields in the buffer
    qint64 WriteNs = 0;  // the buffer written to the file
    qint64 SyncNs = 0;   // the file synced to the disk and renamed into place
};

class TfrmExportProgress : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmExportProgress(QWidget *owner = nullptr);
    ~TfrmExportProgress() override;

    // Set by the caller before the window is shown.
    int ExportType = 0; // 0 ADIF, 1 HTML, 2 exit backup; others do nothing
    QString FileName;
    QString SecondBackupDir;
    bool IsBackup = false;

    // A job has started since the last window was made.
    static inline bool ExportStarted = false;
    // Of the last job that ended.
    static inline TExportPhases LastPhases;

    void FormCreate();
    void FormShow();
    void tmrExportTimer();
    void LoadColumns();
    void ExportADIF();
    void ExportHTML();
    void FinishExport(bool succeeded);
    // Esc does nothing while a job runs.
    void reject() override;

    // The HTML page's cells: the width and caption keys of [Export] are read
    // with the defaults given; AutoColumn is the job's HTMLAutoColumn.
    QString HtmlHeaderCell(const QString &widthKey, int defaultWidth, const QString &captionKey,
                           const QString &defaultCaption);
    QString HtmlCell(const QString &widthKey, int defaultWidth, const QString &value);
    QString HtmlWidthStyle(const QString &widthKey, int defaultWidth);
    // A width setting in pixels: the number (1 when it is none) * 95 / 10.
    static int WidthToPixels(const QString &setting);
    // "&", "<", ">" and '"' as entities in one pass; "&nbsp;" stays as it is.
    static QString HtmlEscape(const QString &value);
    // The page's language from LANG: "cs_CZ.UTF-8" gives "cs-CZ", anything
    // without a "_" in its first word "en-EN".
    static QString HtmlLanguageCode();
    bool AutoColumn = false;

    // True while a job runs; the window cannot be closed meanwhile.
    bool Busy() const { return FBusy; }
    const TExportColumnFlags &Columns() const { return Flags; }

    QTimer *tmrExport = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The columns of the source, found by name once per job; with partial
    // a column the source does not read stays null (see AdifSelectList).
    struct TSourceFields
    {
        TSourceFields(const TDataSet *source, bool partial);
        const TField *qsodate, *time_on, *time_off, *callsign, *freq, *mode, *rst_s, *rst_r, *name, *qth, *qsl_s,
            *qsl_r, *qsl_via, *iota, *pwr, *itu, *waz, *loc, *my_loc, *county, *award, *remarks, *dxcc_ref,
            *profile, *state, *lotw_qslsdate, *lotw_qslrdate, *lotw_qsls, *lotw_qslr, *cont, *qsls_date,
            *qslr_date, *eqsl_qsl_sent, *eqsl_qslsdate, *eqsl_qsl_rcvd, *eqsl_qslrdate, *rxfreq, *satellite,
            *prop_mode, *srx, *stx, *srx_string, *stx_string, *contestname, *dok, *operator_;
    };

    // The record of the row, which reads its columns (f's fields) through row.
    void WriteAdifRecord(const TSourceFields &f, TExportRow &row);
    void WriteHtmlRow(const TSourceFields &f);
    // Entries 1 to 27 of the page: head, style sheet, summary and header row.
    QString HtmlPageHead(const QString &stationCall);
    // name (a literal) and value as one ADIF field, its length in UTF-8
    // bytes; an empty value writes nothing. A line ends after the field that
    // takes it past 200 bytes. A UTF-8 value (as QString::toUtf8 gives it)
    // makes the same field as its QString.
    void WriteField(std::string_view name, const QString &value);
    void WriteField(std::string_view name, std::string_view value);
    // The "<NAME:length>" of a field of size bytes, with room for them after
    // it; returns where they go.
    char *WriteFieldHead(std::string_view name, qsizetype size);
    void EndField(qsizetype start);
    // The field of a date column, "YYYYMMDD"; an empty value only when always.
    void WriteDateField(std::string_view name, TExportRow &row, const TField *column, bool always);
    // The conversions of a job, by their argument: few different values
    // stand in a log. The mode and submode of a mode as UTF-8; the band
    // of a frequency in MHz (lower case when lower).
    const std::pair<QByteArray, QByteArray> &ExportMode(std::string_view mode);
    const QString &BandOf(const QString &freq);
    const QByteArray &BandOfMhz(double mhz, bool lower);
    void WriteLineEnd();
    void FlushBuffer();
    using TRowWriter = std::function<void(const TSourceFields &, TExportRow &)>;
    // Creates FileName (through a save file) and writes head; raises, with
    // no file left open, when either fails.
    void OpenExportFile(const QByteArray &head);
    // Every row of the job's source (the log window's filtered list, else
    // the whole log in the AscTime order), repainting every repaintEvery rows.
    // A whole-log walk reads the columns of selectList, all when it is empty;
    // with engineRows the writer reads the columns only through its row, so
    // a forward-only SQLite walk hands it the engine's rows.
    void WalkExportSource(const TRowWriter &writeRow, int repaintEvery, const QString &selectList = QString(),
                          bool engineRows = false);
    // The select list of the ADIF record for the column choice: only the
    // columns WriteAdifRecord reads for it.
    static QString AdifSelectList(const TExportColumnFlags &flags);
    void WalkSource(TDataSet *source, const TRowWriter &writeRow, int repaintEvery, bool partial = false,
                    bool engineRows = false);
    // The backup's own steps around the ADIF job: where its file is
    // written, and what happens to it afterwards.
    void MoveBackupToTemporaryFolder();
    void FinishBackup(bool succeeded);
    // Copies file into folder (through a part file renamed into place);
    // false, after the message, when it failed.
    bool CopyBackupInto(const QString &file, const QString &folder);
    void ReportBackupFailure(const QString &folder, const QString &error);

    std::unique_ptr<Ui::TfrmExportProgress> ui;
    std::unique_ptr<QSaveFile> File;
    QByteArray Buffer;
    TExportColumnFlags Flags;
    QMap<QString, QString> Notes;
    QHash<QByteArray, std::pair<QByteArray, QByteArray>> ModeCache;
    QHash<QString, QString> BandCache;
    // By the bits of the frequency.
    QHash<quint64, QByteArray> BandBytes, LowerBandBytes;
    // Room for the texts of a record made from numbers.
    QByteArray FreqSpace, RxFreqSpace;
    // The width attribute of a data cell by its key, read once per job.
    QHash<QString, QString> WidthStyles;
    bool ShowMiles = false;
    QString StationCall;
    QByteArray StationCallBytes;
    // The backup folder of an exit backup, with its trailing "/".
    QString BackupDir;
    // A backup folder is the temporary folder itself: nothing is removed there.
    bool KeepTemporaryFiles = false;
    quint16 LineLength = 0;
    qint64 RecordCounter = 0;
    TExportPhases Phases;
    bool FBusy = false;
};
