/*
 * Keeps a grid's column order, widths and visibility across resets of its model. ApplyGridColumns
 * stores the layout in a keeper object owned by the view, has it watch the model and lays the
 * columns out. Before a reset the keeper takes a fresh snapshot through GridColumnsOf, and
 * afterwards it applies that snapshot. GridColumnsOf in turn reads the keeper's list, so columns
 * whose fields are absent survive the round trip.
 */
#include "core/GridColumns.h"

#include "platform/db/DataSetModel.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace {

// Child of the view that holds its layout and re-applies it after a reset
// of the model, when the header has forgotten hidden and moved sections.
class TGridLayoutKeeper : public QObject
{
public:
    explicit TGridLayoutKeeper(QTableView *view) : QObject(view), View(view)
    {
        // KeeperOf finds the keeper by this name. The class has no meta object of its own, so the
        // name is what tells it from other children.
        setObjectName(QStringLiteral("havrikGridLayoutKeeper"));
    }

    void Watch(TDataSetModel *model)
    {
        // Connecting the same model twice would run both handlers twice per reset.
        if (Model == model)
            return;
        if (Model)
            disconnect(Model, nullptr, this, nullptr);
        Model = model;
        // The user's moves and widths since the last layout are kept too.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { Columns = GridColumnsOf(View); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { LayOut(); });
    }

    void LayOut() const
    {
        // The view may have been given another model since Watch; the layout is then left alone
        // until ApplyGridColumns is called again.
        TDataSetModel *model = DataGridModel(View);
        if (!model || model != Model)
            return;
        QHeaderView *header = View->horizontalHeader();
        const bool updates = View->updatesEnabled();
        // Holds back repainting while sections move; the earlier setting is restored at the end,
        // as the caller may have switched updates off itself.
        View->setUpdatesEnabled(false);
        for (int i = 0; i < header->count(); ++i)
            header->setSectionHidden(i, true);
        // Counts placed columns, so a skipped name leaves no gap: with fields A and B, the list B,
        // X, A puts B at 0 and A at 1.
        int visual = 0;
        for (const TGridColumn &column : Columns) {
            const int logical = model->FieldColumn(column.FieldName);
            if (logical < 0 || !header->isSectionHidden(logical))
                continue; // field missing, or a repeated name
            header->setSectionHidden(logical, false);
            header->moveSection(header->visualIndex(logical), visual++);
            header->resizeSection(logical, column.Width);
        }
        View->setUpdatesEnabled(updates);
    }

    TGridColumns Columns;

private:
    QTableView *View;
    QPointer<TDataSetModel> Model;
};

TGridLayoutKeeper *KeeperOf(const QTableView *view)
{
    return view->findChild<TGridLayoutKeeper *>(QStringLiteral("havrikGridLayoutKeeper"),
                                                Qt::FindDirectChildrenOnly);
}

qsizetype IndexOfField(const TGridColumns &columns, const QString &fieldName)
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return qsizetype(i);
    return -1;
}

} // namespace

TDataSetModel *DataGridModel(const QTableView *view)
{
    return view ? qobject_cast<TDataSetModel *>(view->model()) : nullptr;
}

TGridColumns GridColumnsOf(const QTableView *view)
{
    TGridColumns result;
    TDataSetModel *model = DataGridModel(view);
    if (!model)
        return result;
    const QHeaderView *header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const TField *field = model->ColumnField(logical);
        if (field && !header->isSectionHidden(logical))
            result.push_back({field->FieldName(), header->sectionSize(logical)});
    }
    const TGridLayoutKeeper *keeper = KeeperOf(view);
    if (!keeper)
        return result;
    // Each kept column the data set lacks goes back after its kept
    // predecessor that is in the list (or first).
    const TGridColumns &kept = keeper->Columns;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (model->FieldColumn(kept[i].FieldName) >= 0 || IndexOfField(result, kept[i].FieldName) >= 0)
            continue;
        qsizetype at = 0;
        // Searches backwards for the nearest predecessor. If A, B, C were kept, B is missing and
        // the user moved C first, the result is C, A, B. Columns put back earlier are found too,
        // so a run of missing ones keeps its order.
        for (size_t j = i; j-- > 0;) {
            const qsizetype found = IndexOfField(result, kept[j].FieldName);
            if (found >= 0) {
                at = found + 1;
                break;
            }
        }
        result.insert(result.begin() + at, kept[i]);
    }
    return result;
}

void ApplyGridColumns(QTableView *view, const TGridColumns &columns)
{
    TDataSetModel *model = DataGridModel(view);
    if (!model)
        return;
    TGridLayoutKeeper *keeper = KeeperOf(view);
    if (!keeper)
        keeper = new TGridLayoutKeeper(view);
    // Must be set before LayOut, which reads it.
    keeper->Columns = columns;
    keeper->Watch(model);
    keeper->LayOut();
}
