// Keeps a grid and the query behind its model on the same row: the user's
// row choice moves the query, and ShowQueryRow moves the grid to the
// query's record after a reopen or a search.
#pragma once

#include "platform/db/DataSetModel.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/MessageDlg.h"

#include <QItemSelectionModel>
#include <QTableView>

class TQueryGridLink
{
public:
    TQueryGridLink() = default;
    TQueryGridLink(const TQueryGridLink &) = delete;
    TQueryGridLink &operator=(const TQueryGridLink &) = delete;
    // The grid may outlive the link while its window is taken down.
    ~TQueryGridLink() { QObject::disconnect(Connection); }

    // Call once the grid has the model.
    void Link(QTableView *grid, TSQLQuery *query)
    {
        Grid = grid;
        Query = query;
        QObject::disconnect(Connection);
        Connection = QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                         [this](const QModelIndex &current) {
                             if (Syncing || !current.isValid() || !Query->Active() || Query->RecNo() == current.row() + 1)
                                 return;
                             RunGuarded(Grid->window(), [this, current] { Query->SetRecNo(current.row() + 1); });
                         });
    }
    // The grid's current cell to the query's record, in the column shown.
    void ShowQueryRow(int column)
    {
        if (!Grid || !Grid->selectionModel() || !Query->Active() || Query->IsEmpty())
            return;
        Syncing = true;
        Grid->setCurrentIndex(Grid->model()->index(int(Query->RecNo()) - 1, qMax(column, 0)));
        Syncing = false;
    }

private:
    QTableView *Grid = nullptr;
    TSQLQuery *Query = nullptr;
    bool Syncing = false;
    QMetaObject::Connection Connection;
};
