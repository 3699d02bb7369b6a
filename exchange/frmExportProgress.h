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

#include <memory>
#include <utility>

class QSaveFile;
class QTimer;
class TDataSet;
class TField;

namespace Ui {
class TfrmExportProgress;
}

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

    void FormCreate();
    void FormShow();
    void tmrExportTimer();
    void LoadColumns();
    void ExportADIF();
    void ExportHTML();
    void FinishExport(bool succeeded);
    // Esc does nothing while a job runs.
    void reject() override;

    // True while a job runs; the window cannot be closed meanwhile.
    bool Busy() const { return FBusy; }
    const TExportColumnFlags &Columns() const { return Flags; }

    QTimer *tmrExport = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The columns of the source, found by name once per job.
    struct TSourceFields
    {
        explicit TSourceFields(const TDataSet *source);
        const TField *qsodate, *time_on, *time_off, *callsign, *freq, *mode, *rst_s, *rst_r, *name, *qth, *qsl_s,
            *qsl_r, *qsl_via, *iota, *pwr, *itu, *waz, *loc, *my_loc, *county, *award, *remarks, *dxcc_ref,
            *profile, *state, *lotw_qslsdate, *lotw_qslrdate, *lotw_qsls, *lotw_qslr, *cont, *qsls_date,
            *qslr_date, *eqsl_qsl_sent, *eqsl_qslsdate, *eqsl_qsl_rcvd, *eqsl_qslrdate, *rxfreq, *satellite,
            *prop_mode, *srx, *stx, *srx_string, *stx_string, *contestname, *dok, *operator_;
    };

    void WriteAdifRecord(const TSourceFields &f);
    void WriteWrappedField(const QByteArray &field);
    // name and value as one field, through WriteWrappedField.
    void WriteField(const char *name, const QString &value);
    // The conversions of a job, by their argument: few different values
    // stand in a log.
    const std::pair<QString, QString> &ExportMode(const QString &mode);
    const QString &BandOf(const QString &freq);
    void WriteLineEnd();
    void FlushBuffer();
    void WalkSource(TDataSet *source);
    // The backup's own steps around the ADIF job: where its file is
    // written, and what happens to it afterwards.
    void MoveBackupToTemporaryFolder();
    void FinishBackup(bool succeeded);

    std::unique_ptr<Ui::TfrmExportProgress> ui;
    std::unique_ptr<QSaveFile> File;
    QByteArray Buffer;
    TExportColumnFlags Flags;
    QMap<QString, QString> Notes;
    QHash<QString, std::pair<QString, QString>> ModeCache;
    QHash<QString, QString> BandCache;
    QString StationCall;
    quint16 LineLength = 0;
    qint64 RecordCounter = 0;
    bool FBusy = false;
};
