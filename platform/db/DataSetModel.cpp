/*
 * Turns the signals of a data set into the begin and end calls Qt expects of a table model, and
 * answers the view's questions from the buffered rows. FColumns maps each view column to a field
 * index and is rebuilt at every reset, so columns and rows change together. Edits and requests for
 * more rows go to the data set, whose signals then come back here to update the view.
 */
#include "platform/db/DataSetModel.h"

TDataSetModel::TDataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

// Accepts null, which leaves an empty model. The old data set is disconnected first, so its
// signals can no longer open or close a reset here.
void TDataSetModel::SetDataSet(TDataSet *dataSet)
{
    if (FDataSet)
        disconnect(FDataSet, nullptr, this, nullptr);
    beginResetModel();
    FDataSet = dataSet;
    Rebuild();
    endResetModel();
    if (!dataSet)
        return;
    connect(dataSet, &TDataSet::BeforeReset, this, [this] { beginResetModel(); });
    // The columns are rebuilt before the reset ends, because views read the new layout as soon as
    // it does.
    connect(dataSet, &TDataSet::AfterReset, this, [this] { Rebuild(); endResetModel(); });
    connect(dataSet, &TDataSet::RowsAboutToBeAppended, this,
            [this](qint64 first, qint64 last) { beginInsertRows(QModelIndex(), int(first), int(last)); });
    connect(dataSet, &TDataSet::RowsAppended, this, [this] { endInsertRows(); });
    connect(dataSet, &TDataSet::RowAboutToBeInserted, this,
            [this](qint64 row) { beginInsertRows(QModelIndex(), int(row), int(row)); });
    connect(dataSet, &TDataSet::RowInserted, this, [this] { endInsertRows(); });
    connect(dataSet, &TDataSet::RowAboutToBeRemoved, this,
            [this](qint64 row) { beginRemoveRows(QModelIndex(), int(row), int(row)); });
    connect(dataSet, &TDataSet::RowRemoved, this, [this] { endRemoveRows(); });
    connect(dataSet, &TDataSet::RowChanged, this, [this](qint64 row) {
        // Without columns the right-hand index would be column -1.
        if (!FColumns.empty())
            emit dataChanged(index(int(row), 0), index(int(row), int(FColumns.size()) - 1));
    });
}

// Field visibility is read only here, so a later change shows after the next reset. A
// unidirectional set gets no columns, as it holds just one row and cannot serve a grid that
// scrolls back.
void TDataSetModel::Rebuild()
{
    FColumns.clear();
    if (!FDataSet || !FDataSet->Active() || FDataSet->UniDirectional())
        return;
    for (int i = 0; i < FDataSet->FieldCount(); ++i)
        if (FDataSet->Fields(i)->Visible())
            FColumns.push_back(i);
}

TField *TDataSetModel::ColumnField(int column) const
{
    if (!FDataSet || column < 0 || column >= int(FColumns.size()))
        return nullptr;
    return FDataSet->Fields(FColumns[size_t(column)]);
}

int TDataSetModel::FieldColumn(const QString &fieldName) const
{
    for (int c = 0; c < int(FColumns.size()); ++c)
        if (ColumnField(c)->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so a valid parent has no children. The count covers the rows fetched so
    // far and grows with each packet.
    if (parent.isValid() || FColumns.empty())
        return 0;
    return int(FDataSet->RecordCount());
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    TField *f = ColumnField(index.column());
    if (!f || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const QVariant raw = FDataSet->RowValue(index.row(), f->Index());
    // The editor gets the stored value, the cell its formatted text: a decimal "12.50" is shown as
    // "12.5" but edited as "12.50".
    if (role == Qt::EditRole)
        return raw;
    return f->TextOf(raw);
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    TField *f = ColumnField(section);
    return f ? QVariant(f->DisplayLabel()) : QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    TField *f = ColumnField(index.column());
    if (f && FDataSet->CanModify() && !f->ReadOnly())
        fl |= Qt::ItemIsEditable;
    return fl;
}

// Moves to the row, edits, sets and posts in that order, since SetValue is refused outside edit
// mode. No dataChanged is emitted here because Post raises RowChanged, which does it.
bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TField *f = ColumnField(index.column());
    if (!f || role != Qt::EditRole || !FDataSet->CanModify() || f->ReadOnly())
        return false;
    // Called from the view's event handling: an exception must not escape.
    try {
        FDataSet->SetRecNo(index.row() + 1);
        FDataSet->Edit();
        f->SetValue(value);
        FDataSet->Post();
        return true;
    } catch (const std::exception &e) {
        // A refused Post leaves the data set in edit state; Cancel brings it back to browsing with
        // the old values.
        FDataSet->Cancel();
        qWarning("Edit refused: %s", e.what());
        return false;
    }
}

bool TDataSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !FColumns.empty() && FDataSet->Active() && !FDataSet->AllFetched();
}

void TDataSetModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const int packet = FDataSet->PacketRecords();
    try {
        // The begin and end calls for the new rows come from the append signals connected in
        // SetDataSet, so adding them here would announce the rows twice.
        FDataSet->FetchMore(packet > 0 ? packet : -1);
    } catch (const std::exception &e) {
        qWarning("Fetching rows failed: %s", e.what());
    }
}
