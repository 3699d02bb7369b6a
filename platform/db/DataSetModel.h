#pragma once
// Shows a data set in a QTableView, the way a data-aware grid does: one
// column per visible field, rows fetched packet by packet as the view
// scrolls, edits posted to the data set when it allows them.
#include <QAbstractTableModel>
#include <QPointer>

#include "platform/db/DataSet.h"

class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TDataSetModel(QObject *parent = nullptr);

    TDataSet *DataSet() const { return FDataSet.data(); }
    void SetDataSet(TDataSet *dataSet);
    // The field shown in a column, or nullptr.
    TField *ColumnField(int column) const;
    int FieldColumn(const QString &fieldName) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    void Rebuild();

    QPointer<TDataSet> FDataSet;
    std::vector<int> FColumns; // field index of each column
};
