#pragma once
// WAZ, ITU, WAC or WAS progress (StatKind, set by the opener before the
// window shows): one row per award item, one mark per enabled band and a
// TOTAL column, the worked and confirmed counts, narrowed by mode and QTH
// profiles; the HTML page and the list of confirming stations.
#include "statistics/StatDialog.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;
class TSQLQuery;

namespace Ui {
class TfrmWAZITUStat;
}

class TfrmWAZITUStat : public TStatDialog
{
    Q_OBJECT
public:
    enum : int { cWAZ = 0, cITU = 1, cWAC = 2, cWAS = 3 };

    explicit TfrmWAZITUStat(QWidget *owner = nullptr);
    ~TfrmWAZITUStat() override;

    int StatKind = cWAZ;
    int CfmType = 6;
    QString QsoFilter;

    // The QTH-profile list in selection mode: true and the chosen number
    // when the operator picked one. Set by the logging windows; while it is
    // empty the button says that it is not available yet.
    static inline std::function<bool(QWidget *owner, int &profile)> SelectProfile;

    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void FormClose();
    void btnRefreshClick();
    void btnSelectProfileClick();
    void btnShowSationListClick();
    void btnHTMLExportClick();

    void ShowWAZ();
    void ShowITU();
    void ShowWAC();
    void ShowWAS();
    void SetupBandColumns();
    void SetCell(const QString &qslR, const QString &lotwQslR, const QString &eqslQslRcvd, int column, int row);
    void FillSummaryGrid();
    void ExportHTML(const QString &fileName);
    QString GetCfmCondition(int type) const;
    // Continent code to row 1..7, state code to row 1..50; -1 for others.
    static int ContinentRow(const QString &continent);
    static int StateRow(const QString &state);
    // ITU zone to its row (1..75, 78 in 76, 90 in 77); -1 for others.
    static int ItuRow(int zone);

    // The lines of the station list as the button shows them.
    QStringList StationListLines();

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
    // Blanks the grid, sets the columns, caption, heading and row labels.
    void PrepareGrid(const QString &caption, const QString &heading, const QStringList &labels);
    void FillFromQuery(TSQLQuery *list, const std::function<int(TSQLQuery *)> &rowOf);
    QString WhereClause(const QString &condition) const;

    std::unique_ptr<Ui::TfrmWAZITUStat> ui;
};
