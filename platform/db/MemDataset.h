#pragma once
// A table held in memory: define the fields, open, then append and edit
// rows like any other data set. Closing drops the rows.
#include "platform/db/DataSet.h"

class TMemDataset : public TDataSet
{
    Q_OBJECT
public:
    explicit TMemDataset(QObject *owner = nullptr);
    ~TMemDataset() override;

    void AddFieldDef(const QString &name, TFieldType type, int size = 0, bool visible = true);
    void ClearFieldDefs();
    const std::vector<TFieldDef> &Defs() const { return FDefs; }
    // Removes every row; the data set stays open.
    void Clear();

    bool CanModify() const override { return true; }

protected:
    void InternalOpen(std::vector<TFieldDef> &defs) override;

private:
    std::vector<TFieldDef> FDefs;
};
