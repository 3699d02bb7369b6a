#pragma once
// DXCC award progress: one row per entity of the log, one cell per
// enabled band with a phone, a CW and a digital slot, the worked and
// confirmed counts per band and mode group, the four totals boxes and the
// HTML page. Created by its opener, shown modally, freed afterwards.
#include "statistics/StatDialog.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class QFileDialog;
class TSQLQuery;

namespace Ui {
class TfrmDXCCStat;
}

class TfrmDXCCStat : public TStatDialog
{
    Q_OBJECT
public:
    explicit TfrmDXCCStat(QWidget *owner = nullptr);
    ~TfrmDXCCStat() override;

    // The confirmation type of the last refresh.
    int CfmType = 6;

    void FormCreate();
    void FormShow();
    void FormClose();
    void btnRefreshClick();
    void btnHTMLExportClick();

    // Writes the page of the grids and labels as they stand.
    void ExportHTML(const QString &fileName);

    QString GetCfmCondition(int type) const;
    // Each slot followed by a space, an empty one shown as a space (or as
    // "." when the slot holds the dots mode's empty text).
    static QString CellText(const QString &phone, const QString &cw, const QString &digi);

    // Mode groups: 0 phone, 1 CW, 2 digital. The grid's slot of a mode and
    // the condition the counts use differ for "CWQ" and "CWR".
    static int GridSlot(const QString &mode);
    static QString CountModeCondition(int group);

    QFileDialog *dlgSave = nullptr;

protected:
    void FirstShow() override { FormShow(); }
    void Closing() override { FormClose(); }

private:
    void SetCaption();
    void SetupBandColumns();
    int CountEntities(int group, bool confirmed, bool showDeleted);
    void FillStatGrid();
    void FillSummaryGrid();
    // rows[i]: the summary row that column i + 1 of the list fills.
    void FillSummaryRows(TSQLQuery *list, const std::vector<int> &rows);
    void AddTotalColumn();

    std::unique_ptr<Ui::TfrmDXCCStat> ui;
};
