#pragma once
// Base of every data set (queries, in-memory tables): a buffer of fetched
// rows, a current row with the usual navigation (First/Next/Eof ...), fields
// by name, packet-wise fetching and, where the data set allows it, editing.
#include "platform/db/Field.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

struct TFieldDef
{
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;
    bool Visible = true;
};

using TRow = std::vector<QVariant>;

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject *owner = nullptr);
    ~TDataSet() override;

    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }
    void Open();
    void Close();
    void SetActive(bool active) { active ? Open() : Close(); }
    // Closes and opens again, keeping the current row number where possible.
    void Refresh();

    void First();
    void Next();
    void Prior();
    void Last();
    qint64 MoveBy(qint64 distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const;
    // 1-based number of the current row; 0 when there is none.
    qint64 RecNo() const;
    void SetRecNo(qint64 recNo);
    // Rows fetched so far (all rows once AllFetched()).
    qint64 RecordCount() const;

    // Rows fetched per packet while navigating; -1 (the default) fetches all
    // rows when the data set opens.
    int PacketRecords() const { return FPacketRecords; }
    void SetPacketRecords(int n) { FPacketRecords = n == 0 ? -1 : n; }
    // A forward-only data set keeps only the current row in memory.
    bool UniDirectional() const { return FUniDirectional; }
    void SetUniDirectional(bool on);
    bool AllFetched() const { return FAllFetched; }
    // Fetches up to count more rows (-1: all); returns how many came.
    qint64 FetchMore(qint64 count);

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField *Fields(int i) const { return FFields.at(static_cast<size_t>(i)).get(); }
    TField *FindField(const QString &name) const;
    TField *FieldByName(const QString &name) const;
    QStringList FieldNames() const;

    // Moves to the first row whose fields (names separated by ";") hold the
    // values; fetches further rows as needed.
    bool Locate(const QString &keyFields, const QVariantList &values, int options = 0);

    // Raw value of a buffered row, for grids (row 0-based).
    QVariant RowValue(qint64 row, int field) const;

    virtual bool CanModify() const { return false; }
    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();

    // Used by TField.
    QVariant CurrentValue(int field) const;
    void SetCurrentValue(int field, const QVariant &v);

signals:
    // Just before the source is opened (statements are written to the console here).
    void BeforeOpen();
    void BeforeReset();
    void AfterReset();
    void RowsAboutToBeAppended(qint64 first, qint64 last);
    void RowsAppended();
    void RowAboutToBeInserted(qint64 row);
    void RowInserted();
    void RowAboutToBeRemoved(qint64 row);
    void RowRemoved();
    void RowChanged(qint64 row);
    void AfterScroll();

protected:
    // Prepares the source of rows and describes its columns.
    virtual void InternalOpen(std::vector<TFieldDef> &defs) = 0;
    // The next row of the source; false at its end.
    virtual bool InternalFetch(TRow &row) { (void)row; return false; }
    virtual void InternalClose() {}
    // Called before a posted row enters the buffer; raises to refuse it.
    virtual void InternalPost(qint64 row, bool inserting, const TRow &values)
    {
        (void)row; (void)inserting; (void)values;
    }
    virtual void InternalDelete(qint64 row) { (void)row; }

    void CheckActive() const;
    void CheckInactive() const;

private:
    void CheckBrowseMode();
    void ClearBuffers();
    qint64 BufferedCount() const { return static_cast<qint64>(FRows.size()); }
    bool FetchOne();
    void Scrolled();

    TDataSetState FState = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<TRow> FRows;
    TRow FSpareRow; // the next row of a forward-only walk
    qint64 FCurrent = -1;      // index into FRows
    qint64 FDiscarded = 0;     // rows dropped by a forward-only data set
    bool FEof = true;
    bool FBof = true;
    bool FAllFetched = true;
    bool FOpening = false;
    int FPacketRecords = -1;
    bool FUniDirectional = false;
    TRow FEditBuffer;
    qint64 FInsertAt = -1;
};
