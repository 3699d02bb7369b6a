/*
 * Keeps the column definitions apart from the rows, so closing and reopening gives an empty table
 * with the same columns.
 */
#include "platform/db/MemDataset.h"

#include "platform/db/DatabaseError.h"

TMemDataset::TMemDataset(QObject *owner) : TDataSet(owner) {}

TMemDataset::~TMemDataset()
{
    Close();
}

void TMemDataset::AddFieldDef(const QString &name, TFieldType type, int size, bool visible)
{
    CheckInactive();
    FDefs.push_back(TFieldDef{name, type, size, visible});
}

void TMemDataset::ClearFieldDefs()
{
    CheckInactive();
    FDefs.clear();
}

void TMemDataset::InternalOpen(std::vector<TFieldDef> &defs)
{
    // A table needs at least one column, so AddFieldDef must be called before Open.
    if (FDefs.empty())
        throw EDatabaseError(QStringLiteral("The in-memory table has no fields"));
    defs = FDefs;
}

void TMemDataset::Clear()
{
    if (!Active())
        return;
    // Reopening empties the buffer and tells the grids to reload.
    Close();
    Open();
}
