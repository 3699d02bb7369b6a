// A small control put right beside a field, in the field's own grid cell.
#pragma once

#include <QGridLayout>
#include <QHBoxLayout>
#include <QWidget>

inline void PutBesideInCell(QWidget *field, QWidget *extra)
{
    auto *grid = qobject_cast<QGridLayout *>(field->parentWidget() ? field->parentWidget()->layout() : nullptr);
    if (!grid)
        return;
    const int at = grid->indexOf(field);
    if (at < 0)
        return;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    auto *cell = new QHBoxLayout;
    cell->setSpacing(2);
    grid->removeWidget(field);
    cell->addWidget(field);
    cell->addWidget(extra);
    grid->addLayout(cell, row, column, rows, columns);
}
