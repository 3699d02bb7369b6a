#pragma once
// The SOTA export window: the QSOs of the log window's filtered list, or
// the whole log, as a version-2 CSV file for the Summits on the Air log,
// oldest first. Its choices are kept in [SotaExport].
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class TDataSet;

namespace Ui {
class TfrmSOTAExport;
}

class TfrmSOTAExport : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSOTAExport(QWidget *owner = nullptr);
    ~TfrmSOTAExport() override;

    void FormShow();
    void FormClose();
    void Button1Click();
    void cmbSotaSelect();
    void edtSotaEnter();
    void btnExportClick();

    // The save dialog: (owner, initial folder) to the chosen file, empty
    // when cancelled. Tests put their answer here.
    static inline std::function<QString(QWidget *owner, const QString &folder)> ChooseFile;
    // The folder the save dialog opens in.
    QString SaveDialogFolder;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SaveSettings();
    // The CSV line of the source's current QSO.
    QString SotaLine(const TDataSet *qso) const;

    std::unique_ptr<Ui::TfrmSOTAExport> ui;
    bool Closed = false;
};
