#pragma once
// German DOK and SDOK progress (entity 230 only): the DOKs of "dok.csv" and
// "sdok.csv" (or only the logged ones), one mark per enabled band and a
// TOTAL column, worked and confirmed counts per band, narrowed by mode and
// QTH profiles; the HTML page and the list of confirming stations.
#include "statistics/StatDialog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;

namespace Ui {
class TfrmDOKStat;
}

// One place of the DOK table.
struct TDokEntry
{
    QString Kind;  // "DOK" or "SDOK", empty for the unused first place
    QString Code;  // at most 12 characters
    QString Name;  // at most 50
    QString Extra; // second field of "dok.csv", never shown
};

class TfrmDOKStat : public TStatDialog
{
    Q_OBJECT
public:
    enum : int { cDokAndSdok = 0, cOnlyDok = 1, cOnlySdok = 2 };

    explicit TfrmDOKStat(QWidget *owner = nullptr);
    ~TfrmDOKStat() override;

    // The DOK actions of the log and the QSO window: with both files in
    // place the window opens modally with kind 0, else the operator is told
    // where they belong.
    static void ShowModal(QWidget *owner);
    // HomeDir + "dok_data/".
    static QString DokFolder();

    QList<TDokEntry> DokTable;
    int StatKind = 0;
    int CfmType = 6;
    QString QsoFilter;

    // The QTH-profile list in selection mode, as for the WAZ window.
    static inline std::function<bool(QWidget *owner, int &profile)> SelectProfile;

    bool LoadDOKTable();
    void ShowStatistic();
    QString GetCfmCondition(int type) const;
    void ExportHTML(const QString &fileName);
    QString DokKind(const QString &code) const;
    QString DokName(const QString &code) const;
    int FindDokRow(const QString &dok) const;
    void SetupBandColumns();
    void MarkCell(const QString &qslR, const QString &lotwQslR, const QString &eqslQslRcvd, int column, int row);
    void FillSummary();
    // The lines of the station list as the button shows them.
    QStringList StationListLines();

    void FormCreate();
    void FormShow();
    void btnRefreshClick();
    void cbChoosingDokTypeChange();
    void cbHideEmptyChange();
    void btnSelectProfileClick();
    void btnShowStationListClick();
    void btnHTMLExportClick();
    void FormCloseQuery();
    void FormClose();

    QFileDialog *dlgSave = nullptr;

protected:
    void FirstShow() override { FormShow(); }
    void Closing() override
    {
        FormCloseQuery();
        FormClose();
    }

private:
    QString Key(const char *name) const;
    bool KindTaken(const QString &kind) const;
    void AddRow(const QString &code, const QString &name);

    std::unique_ptr<Ui::TfrmDOKStat> ui;
};
