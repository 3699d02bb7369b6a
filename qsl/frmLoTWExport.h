#pragma once
// The LoTW window: a local ADIF export of the QSOs for LoTW, and the
// upload page that exports the QSOs not yet sent, has tqsl sign them and
// sends the signed file. A signed file that LoTW has not accepted yet stays
// pending in the computer's settings across runs, so that it is sent again
// rather than signed twice; only its own QSOs are marked once it is accepted.
#include <QDialog>
#include <QStringList>

#include <memory>

class QProcess;
class QTimer;

namespace Ui {
class TfrmLoTWExport;
}

class TfrmLoTWExport : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLoTWExport(QWidget *owner = nullptr);
    ~TfrmLoTWExport() override;

    // Modal, on the upload page or the local-file page.
    static void Run(QWidget *owner, bool uploadPage);
    void ShowUploadPage(bool uploadPage);

    void FormShow();
    // False while tqsl, an export or an upload runs.
    bool FormCloseQuery();
    void btnFileBrowseClick();
    void btnFileExportClick();
    void btnExportSignClick();
    void btnUploadClick();
    void chkAutoExportAndSignChange();
    void tmrLoTWTimer();
    void mStatChange();
    void btnHelpClick();

    // tqsl, an export or an upload is under way.
    bool Busy() const;
    QString GetPendingUpload() const;
    void ClearPendingUpload();

    void done(int result) override;

protected:
    void showEvent(class QShowEvent *event) override;

private:
    int ExportToAdif();
    void ExportAndSign();
    void Upload();
    void UpdateButtons();
    void CancelAutoUpload();
    void AddStat(const QString &line);
    void SetLastStatLine(const QString &line);
    void EnableUploadControls(bool enabled);
    bool UploadPageActive() const;
    QString DefaultTqslCommand() const;

    std::unique_ptr<Ui::TfrmLoTWExport> ui;
    QString FileName;
    bool MarkAfterExport = false;
    QProcess *Process = nullptr;
    qint64 BytesSent = 0;
    int ExportedCount = 0;
    QStringList IdList;
    bool UploadAfterSign = false;
    // Output of tqsl, read while it runs and shown when it has ended.
    QByteArray FTqslOutput;
    QByteArray FTqslErrors;
    QTimer *tmrLoTW = nullptr;
    bool FExporting = false;
    bool FUploading = false;
};
