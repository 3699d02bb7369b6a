#pragma once
// The column layout of a data-aware grid: a QTableView over a
// TDataSetModel, whose model columns are the data set's fields. A layout
// is the list of shown columns in display order with their widths; the
// fields it leaves out are hidden. The layout is kept with the view and
// laid out again whenever the model resets (the query is reopened), so a
// layout set while the query is closed takes effect once it opens.
#include <QString>

#include <vector>

class QTableView;
class TDataSetModel;

struct TGridColumn
{
    QString FieldName;
    int Width = 100;
};
using TGridColumns = std::vector<TGridColumn>;

// The view's TDataSetModel, or nullptr when it is no data-aware grid.
TDataSetModel *DataGridModel(const QTableView *view);

// Shown columns in display order with their current widths. Columns of
// the kept layout whose field the open data set lacks stay in the list
// at their place, so saving while a query lacks them (or is closed) keeps
// them. Empty for a view that is no data-aware grid.
TGridColumns GridColumnsOf(const QTableView *view);

// Keeps the layout with the view and lays it out now: only the listed
// fields are shown, in list order, with the listed widths; names the data
// set lacks are skipped until it has them. Nothing for a view that is no
// data-aware grid.
void ApplyGridColumns(QTableView *view, const TGridColumns &columns);
