/*
 * Keeps a buffer of rows pulled one at a time from a subclass through InternalFetch, and moves a
 * current index over it. Open describes the columns and reads the first packet; navigation, Locate
 * and SetRecNo ask for further packets when they run past the buffered rows. Edits live in a
 * separate row buffer until Post hands them to InternalPost and then copies them into the rows.
 * Changes to the buffer are bracketed by paired signals, so a listening model can follow them. A
 * unidirectional set holds one row and counts those it has dropped.
 */
#include "platform/db/DataSet.h"

#include "platform/db/DatabaseError.h"

TDataSet::TDataSet(QObject *owner) : QObject(owner) {}

TDataSet::~TDataSet() = default;

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Operation cannot be performed on an inactive dataset"));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Operation cannot be performed on an active dataset"));
}

void TDataSet::SetUniDirectional(bool on)
{
    // Only a closed data set may switch, because the two modes fill FRows and count records
    // differently.
    CheckInactive();
    FUniDirectional = on;
}

// Destroys the TField objects too, so field pointers obtained earlier are invalid after Close,
// Refresh or a failed Open. The flags are left so that a loop testing Eof ends at once and
// FetchMore has nothing to ask for.
void TDataSet::ClearBuffers()
{
    FFields.clear();
    FRows.clear();
    FSpareRow.clear();
    FEditBuffer.clear();
    FCurrent = -1;
    FDiscarded = 0;
    FEof = FBof = true;
    FAllFetched = true;
}

// Opening an open data set does nothing. BeforeReset and AfterReset are paired on the failure path
// as well, since a listener that began a reset has to end it.
void TDataSet::Open()
{
    if (Active())
        return;
    emit BeforeOpen();
    emit BeforeReset();
    std::vector<TFieldDef> defs;
    try {
        InternalOpen(defs);
        ClearBuffers();
        for (size_t i = 0; i < defs.size(); ++i) {
            FFields.push_back(std::make_unique<TField>(this, static_cast<int>(i), defs[i].Name,
                                                       defs[i].DataType, defs[i].Size));
            FFields.back()->SetVisible(defs[i].Visible);
        }
        // The state must change before the first packet is read, because FetchMore returns 0 on an
        // inactive data set.
        FState = TDataSetState::dsBrowse;
        FAllFetched = false;
        // Rows read here belong to the reset already announced, so FetchMore must not emit its
        // append signals as well.
        FOpening = true;
        FetchMore(FUniDirectional ? 1 : FPacketRecords);
        FOpening = false;
    } catch (...) {
        FOpening = false;
        FState = TDataSetState::dsInactive;
        ClearBuffers();
        // Runs even when InternalOpen itself threw, so InternalClose has to cope with a
        // half-opened source. Its own failure is dropped to let the first error reach the caller.
        try { InternalClose(); } catch (...) {}
        emit AfterReset();
        throw;
    }
    FCurrent = FRows.empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.empty();
    emit AfterReset();
}

// Discards a pending edit without posting it. An error from InternalClose is passed on only after
// AfterReset, when the data set is already inactive and empty.
void TDataSet::Close()
{
    if (!Active())
        return;
    emit BeforeReset();
    FState = TDataSetState::dsInactive;
    ClearBuffers();
    try {
        InternalClose();
    } catch (...) {
        emit AfterReset();
        throw;
    }
    emit AfterReset();
}

void TDataSet::Refresh()
{
    CheckActive();
    // A pending edit is posted first, as Close would throw it away.
    CheckBrowseMode();
    const qint64 rec = RecNo();
    Close();
    Open();
    // Open already stands on record 1. If fewer rows come back, SetRecNo does not move and Last
    // takes over: from record 5 with 3 rows left, the position becomes 3.
    if (rec > 1 && !FUniDirectional) {
        SetRecNo(rec);
        if (RecNo() != rec)
            Last();
    }
}

qint64 TDataSet::FetchMore(qint64 count)
{
    if (!Active() || FAllFetched || count == 0)
        return 0;
    if (FUniDirectional) {
        // Only the current row is kept: the next one is read into a spare
        // buffer that then trades places with it, so a long walk allocates
        // no row buffers, and a failed read leaves the current row as it was.
        if (!InternalFetch(FSpareRow)) {
            FAllFetched = true;
            return 0;
        }
        FSpareRow.resize(FFields.size());
        if (FRows.empty()) {
            FRows.push_back(std::move(FSpareRow));
            FSpareRow.clear();
        } else {
            // With record 1 in FRows and record 2 just read, FDiscarded becomes 1 and the swap
            // makes record 2 current, so RecNo gives 1 + 0 + 1 = 2.
            ++FDiscarded;
            if (FRows.size() > 1)
                FRows.resize(1);
            std::swap(FRows.front(), FSpareRow);
        }
        return 1;
    }
    // The packet is gathered aside because the signal announcing it needs the final row count
    // before FRows changes. With 100 rows buffered and 50 fetched, it announces rows 100 to 149.
    std::vector<TRow> fresh;
    while (count < 0 || static_cast<qint64>(fresh.size()) < count) {
        TRow row;
        if (!InternalFetch(row)) {
            FAllFetched = true;
            break;
        }
        // A short row is padded with nulls, so indexing it by any field stays in range.
        row.resize(FFields.size());
        fresh.push_back(std::move(row));
        if (FUniDirectional)
            break;
    }
    const qint64 n = static_cast<qint64>(fresh.size());
    if (n == 0)
        return 0;
    if (FUniDirectional) {
        if (!FRows.empty())
            ++FDiscarded;
        FRows.clear();
        FRows.push_back(std::move(fresh.back()));
        return n;
    }
    const qint64 first = BufferedCount();
    if (!FOpening)
        emit RowsAboutToBeAppended(first, first + n - 1);
    FRows.reserve(FRows.size() + fresh.size());
    for (auto &r : fresh)
        FRows.push_back(std::move(r));
    if (!FOpening)
        emit RowsAppended();
    return n;
}

// Despite its name it fetches a whole packet, or all remaining rows when no packet size is set; a
// unidirectional set does get a single row. False means that nothing more came.
bool TDataSet::FetchOne()
{
    return FetchMore(FUniDirectional ? 1 : (FPacketRecords > 0 ? FPacketRecords : -1)) > 0;
}

void TDataSet::Scrolled()
{
    emit AfterScroll();
}

// Leaving a row posts its pending edit. If Post throws, the caller's move is abandoned and the
// edit stays open.
void TDataSet::CheckBrowseMode()
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Post();
}

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    // Still allowed before any row has been dropped, when the first record is the current one.
    if (FUniDirectional && (FDiscarded > 0))
        throw EDatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    FCurrent = FRows.empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.empty();
    Scrolled();
}

// Moving past the last row only sets FEof: the current row stays and AfterScroll is not emitted.
// With 3 rows, the third Next from record 1 raises Eof while RecNo remains 3.
void TDataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
    if (FEof)
        return;
    if (FUniDirectional) {
        if (FetchOne()) {
            // The index stays 0 because FetchMore has replaced the row underneath it; FDiscarded
            // carries the progress.
            FCurrent = 0;
            FBof = false;
            Scrolled();
        } else {
            FEof = true;
        }
        return;
    }
    if (FCurrent + 1 < BufferedCount() || FetchOne()) {
        ++FCurrent;
        FBof = false;
        Scrolled();
    } else {
        FEof = true;
    }
}

void TDataSet::Prior()
{
    CheckActive();
    CheckBrowseMode();
    if (FUniDirectional)
        throw EDatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    if (FCurrent > 0) {
        --FCurrent;
        FEof = false;
        Scrolled();
    } else {
        FBof = true;
    }
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    if (FUniDirectional) {
        // Walks to the end row by row, leaving the last one read in the buffer.
        while (FetchOne()) {}
        FCurrent = FRows.empty() ? -1 : 0;
    } else {
        FetchMore(-1);
        FCurrent = BufferedCount() - 1;
    }
    FEof = true;
    FBof = FRows.empty();
    Scrolled();
}

// Returns the signed number of records really moved. From record 3 of 5, MoveBy(4) reaches 4 and
// 5; the next call to Next sets only FEof, RecNo does not change, and the result is 2.
qint64 TDataSet::MoveBy(qint64 distance)
{
    qint64 moved = 0;
    while (distance > 0 && !FEof) {
        const qint64 before = RecNo();
        Next();
        if (RecNo() == before)
            break;
        ++moved;
        --distance;
    }
    while (distance < 0 && !FBof) {
        const qint64 before = RecNo();
        Prior();
        if (RecNo() == before)
            break;
        --moved;
        ++distance;
    }
    return moved;
}

bool TDataSet::IsEmpty() const
{
    return FRows.empty() && FDiscarded == 0;
}

// While inserting, gives the number the new row will have once posted.
qint64 TDataSet::RecNo() const
{
    if (FState == TDataSetState::dsInsert)
        return FInsertAt + 1;
    return FCurrent < 0 ? 0 : FDiscarded + FCurrent + 1;
}

void TDataSet::SetRecNo(qint64 recNo)
{
    CheckActive();
    CheckBrowseMode();
    if (FUniDirectional)
        throw EDatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    // Fetches packets until the record is buffered or the source ends. A number out of range then
    // leaves the position unchanged, without an error, so callers compare RecNo afterwards.
    while (recNo > BufferedCount() && FetchOne()) {}
    if (recNo < 1 || recNo > BufferedCount())
        return;
    FCurrent = recNo - 1;
    FEof = FBof = false;
    Scrolled();
}

qint64 TDataSet::RecordCount() const
{
    return FDiscarded + BufferedCount();
}

// Ignores case; when two columns share a name, the first one wins.
TField *TDataSet::FindField(const QString &name) const
{
    for (const auto &f : FFields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return f;
    throw EDatabaseError(QStringLiteral("Field not found: \"%1\"").arg(name));
}

QStringList TDataSet::FieldNames() const
{
    QStringList r;
    for (const auto &f : FFields)
        r << f->FieldName();
    return r;
}

// Null matches only null. A numeric value sought in a numeric field is compared as a number, so
// 1.5 finds a decimal stored as "1.50"; text that is no number counts as a mismatch instead of
// ending the search. Other cases compare the display text, where a partial key "Ann" finds "Anna".
static bool ValueMatches(const TField *f, const QVariant &raw, const QVariant &wanted, int options)
{
    if (raw.isNull() || wanted.isNull())
        return raw.isNull() && wanted.isNull();
    const bool wantedNumeric = wanted.typeId() == QMetaType::Int || wanted.typeId() == QMetaType::LongLong
                               || wanted.typeId() == QMetaType::Double;
    if (wantedNumeric && (IsIntegerFieldType(f->DataType()) || f->DataType() == TFieldType::ftFloat
                          || IsDecimalFieldType(f->DataType()))) {
        try {
            return f->FloatOf(raw) == wanted.toDouble();
        } catch (const EDatabaseError &) {
            return false;
        }
    }
    const QString have = f->TextOf(raw);
    const QString want = wanted.toString();
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (options & loPartialKey)
        return have.startsWith(want, cs);
    return have.compare(want, cs) == 0;
}

// Searches from the first buffered row, not from the current one. Without a match it returns false
// and keeps the current row, though the rows fetched on the way stay buffered.
bool TDataSet::Locate(const QString &keyFields, const QVariantList &values, int options)
{
    CheckActive();
    CheckBrowseMode();
    if (FUniDirectional)
        throw EDatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    std::vector<TField *> keys;
    for (const QString &name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys.push_back(FieldByName(name.trimmed()));
    if (keys.size() != static_cast<size_t>(values.size()))
        throw EDatabaseError(QStringLiteral("Locate needs one value per key field"));
    for (qint64 r = 0;; ++r) {
        // A successful fetch appends at least one row, so FRows[r] exists below.
        if (r >= BufferedCount() && !FetchOne())
            return false;
        bool all = true;
        for (size_t k = 0; k < keys.size() && all; ++k)
            all = ValueMatches(keys[k], FRows[r][keys[k]->Index()], values[static_cast<qsizetype>(k)], options);
        if (all) {
            FCurrent = r;
            FEof = FBof = false;
            Scrolled();
            return true;
        }
    }
}

QVariant TDataSet::RowValue(qint64 row, int field) const
{
    if (row < 0 || row >= BufferedCount() || field < 0 || field >= FieldCount())
        return QVariant();
    return FRows[row][field];
}

QVariant TDataSet::CurrentValue(int field) const
{
    if (field < 0 || field >= FieldCount())
        return QVariant();
    // Fields show the unposted values while a row is being edited or inserted.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return FEditBuffer[field];
    if (FCurrent < 0)
        return QVariant();
    return FRows[FCurrent][field];
}

void TDataSet::SetCurrentValue(int field, const QVariant &v)
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // The checked access throws for a bad index, whereas CurrentValue returns null for one.
    FEditBuffer.at(field) = v;
}

void TDataSet::Edit()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Dataset is read-only"));
    // With no row to edit, editing starts a new one.
    if (FCurrent < 0) {
        Append();
        return;
    }
    // Works on a copy, so Cancel needs only to drop it.
    FEditBuffer = FRows[FCurrent];
    FState = TDataSetState::dsEdit;
}

void TDataSet::Append()
{
    CheckActive();
    CheckBrowseMode();
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Dataset is read-only"));
    // All rows must be in first: a packet arriving later would otherwise be placed after the
    // appended row.
    FetchMore(-1);
    FEditBuffer.assign(FFields.size(), QVariant());
    FInsertAt = BufferedCount();
    FState = TDataSetState::dsInsert;
}

void TDataSet::Insert()
{
    CheckActive();
    CheckBrowseMode();
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Dataset is read-only"));
    FEditBuffer.assign(FFields.size(), QVariant());
    // The new row goes before the current one, or to position 0 when there is none. FCurrent does
    // not move until Post, so Cancel returns to the same row.
    FInsertAt = FCurrent < 0 ? 0 : FCurrent;
    FState = TDataSetState::dsInsert;
}

// InternalPost runs before anything changes. If it refuses the row by throwing, the state and the
// edit buffer survive, and the caller can correct the values or call Cancel. In browse state the
// call does nothing.
void TDataSet::Post()
{
    if (FState == TDataSetState::dsEdit) {
        InternalPost(FCurrent, false, FEditBuffer);
        FRows[FCurrent] = FEditBuffer;
        FState = TDataSetState::dsBrowse;
        FEditBuffer.clear();
        emit RowChanged(FCurrent);
    } else if (FState == TDataSetState::dsInsert) {
        InternalPost(FInsertAt, true, FEditBuffer);
        // Has to precede the change to FRows, since models must announce an insertion while the
        // old row count still holds.
        emit RowAboutToBeInserted(FInsertAt);
        FRows.insert(FRows.begin() + FInsertAt, FEditBuffer);
        FCurrent = FInsertAt;
        FState = TDataSetState::dsBrowse;
        FEditBuffer.clear();
        FEof = FBof = false;
        emit RowInserted();
        Scrolled();
    }
}

void TDataSet::Cancel()
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        FState = TDataSetState::dsBrowse;
        FEditBuffer.clear();
    }
}

void TDataSet::Delete()
{
    CheckActive();
    // A pending edit is dropped here, not posted, as its row is about to go.
    Cancel();
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Dataset is read-only"));
    if (FCurrent < 0)
        throw EDatabaseError(QStringLiteral("Cannot delete: the dataset is empty"));
    InternalDelete(FCurrent);
    emit RowAboutToBeRemoved(FCurrent);
    FRows.erase(FRows.begin() + FCurrent);
    // The next row moves up into the gap. Deleting index 2 of 3 leaves 2 rows and steps back to
    // index 1; deleting the only row gives -1, with both Eof and Bof set.
    if (FCurrent >= BufferedCount())
        FCurrent = BufferedCount() - 1;
    FEof = FRows.empty();
    FBof = FRows.empty() || FCurrent == 0;
    emit RowRemoved();
    Scrolled();
}
