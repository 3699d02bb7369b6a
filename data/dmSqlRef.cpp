/*
 * Builds and runs the SQL for shared reference data: DXCC entities, bands, IOTA and ZIP lookups,
 * RBN sources, club member lists and DX clusters. Methods ending in Sql only return text; the
 * others run such a text. Single lookups mostly share FStatementCursor through ReadOnce, which
 * closes it again, while the Open methods hand an open query to the caller. Values enter a text
 * quoted or as numbers, and names chosen by the caller pass a Checked function first. Club rows
 * are the one thing held between calls: they collect in FPendingRows until a flush sends them.
 */
#include "data/dmSqlRef.h"

#include "data/SqlCursor.h"
#include "platform/HavrikError.h"
#include "platform/db/SQLQuery.h"
#include "platform/security/Protect.h"

TdmSqlRef *dmSqlRef = nullptr;

namespace {

// Names that reach a text unquoted: ASCII letters, digits and "_", not
// starting with a digit.
bool IsPlainName(const QString &name)
{
    // The empty test must come first, because name[0] needs at least one character. The length
    // limit is inclusive: 64 characters pass, 65 do not.
    if (name.isEmpty() || name.size() > 64 || name[0].isDigit())
        return false;
    // Compares against ASCII ranges instead of using isLetter, which would let accented and other
    // Unicode letters through. "log_2" passes, while "log-2" and "a.b" fail, so a name cannot
    // carry its own database prefix.
    for (const QChar c : name) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

// Returns its own argument so that the check can sit inside a concatenation. The result is a
// reference to the caller's string and must not outlive it; the same holds for the other Checked
// functions.
const QString &CheckedName(const QString &name)
{
    if (!IsPlainName(name))
        throw EHavrikError(QStringLiteral("Not a valid SQL name: \"%1\"").arg(name));
    return name;
}

// The club tables exist for the five configured clubs only.
const QString &CheckedClubNumber(const QString &number)
{
    // The size test comes first, so an empty string never reaches number[0]. "3" passes; "0", "6"
    // and "03" throw.
    if (number.size() != 1 || number[0] < QLatin1Char('1') || number[0] > QLatin1Char('5'))
        throw EHavrikError(QStringLiteral("Not a valid club number: \"%1\"").arg(number));
    return number;
}

const QString &CheckedClubTable(const QString &table)
{
    // Five characters starting with "club" leave exactly one for the number, which the next check
    // limits to 1 to 5. "club3" passes, "club12" fails on its size and "club9" on its number. The
    // prefix is case sensitive, so "Club3" throws too.
    if (table.size() != 5 || !table.startsWith(QLatin1String("club")))
        throw EHavrikError(QStringLiteral("Not a club table: \"%1\"").arg(table));
    CheckedClubNumber(table.right(1));
    return table;
}

const QString &CheckedBandColumn(const QString &column)
{
    // A fixed list, because a column name cannot be sent as a quoted value. A new column in the
    // band table has to be added here before BandColumnSql accepts it.
    static const QStringList columns = {QStringLiteral("id_bands"), QStringLiteral("band"),   QStringLiteral("b_begin"),
                                        QStringLiteral("b_end"),    QStringLiteral("cw"),     QStringLiteral("rtty"),
                                        QStringLiteral("ssb"),      QStringLiteral("rx_offset"), QStringLiteral("tx_offset")};
    if (!columns.contains(column, Qt::CaseInsensitive))
        throw EHavrikError(QStringLiteral("Not a column of the band table: \"%1\"").arg(column));
    // Keeps the caller's spelling: "CW" passes the check and goes into the text as "CW".
    return column;
}

QString CT(const char *table) { return CommonTableName(QLatin1String(table)); }
QString q(const QString &text) { return QuoteSqlString(text); }
QString n(qint64 number) { return QString::number(number); }

// Runs a one-off read on the cursor and closes it, also after a failure.
template <class TRead> void ReadOnce(TSqlCursor *cursor, const QString &sql, TRead read)
{
    // The callback gets the open query on its first row, or at Eof when nothing matched, and has
    // to copy out what it needs before the cursor closes. It must not start another read on the
    // same cursor, as that would replace the result it is still reading.
    cursor->StartSql(sql);
    try {
        cursor->Open();
        read(cursor->Query());
    } catch (...) {
        // A second error from Close is dropped here, so the caller sees the one that made the read
        // fail.
        try {
            cursor->Close();
        } catch (...) {
        }
        throw;
    }
    cursor->Close();
}

// The cursors send texts as built; the two prepared band statements turn
// ":name" parameters on for their run only.
class TParametersOn
{
public:
    explicit TParametersOn(TSQLQuery *query) : FQuery(query) { FQuery->SetParseSQL(true); }
    ~TParametersOn()
    {
        // A destructor may run while another exception is on its way, and letting a second one
        // escape would end the program.
        try {
            FQuery->SetParseSQL(false);
        } catch (...) {
        }
    }
    // A copy would switch the parameters off at its own end, while the first object still needs
    // them.
    TParametersOn(const TParametersOn &) = delete;
    TParametersOn &operator=(const TParametersOn &) = delete;

private:
    TSQLQuery *FQuery;
};

TFixed4 Fixed4Of(const TField *field)
{
    return TFixed4::FromDouble(field->AsFloat()); // NULL reads as 0
}

} // namespace

TdmSqlRef::TdmSqlRef(QObject *owner)
    : TSqlCursorModule(owner)
{
    // The newest instance takes over the global pointer.
    dmSqlRef = this;
}

TdmSqlRef::~TdmSqlRef()
{
    // Clears the pointer only if it is still this object's. With A created before B, destroying A
    // leaves it on B; destroying B sets it to null and does not bring A back.
    if (dmSqlRef == this)
        dmSqlRef = nullptr;
}

// ---------------------------------------------------------------- cursors

// ---------------------------------------------------------------- DXCC

QString TdmSqlRef::DxccRefRowSql(int number) const
{
    return QStringLiteral("SELECT * FROM ") + CT("dxcc_ref") + QStringLiteral(" WHERE adif = ") + n(number);
}

QString TdmSqlRef::DxccLatLongSql(const QString &prefix) const
{
    return QStringLiteral("SELECT * FROM ") + CT("dxcc_ref") + QStringLiteral(" WHERE pref=") + q(prefix);
}

QString TdmSqlRef::DxccUtcOffsetSql(const QString &prefix) const
{
    return QStringLiteral("SELECT utc FROM ") + CT("dxcc_ref") + QStringLiteral(" WHERE pref = ") + q(prefix);
}

QString TdmSqlRef::OpenDxccRefByAdifSql() const
{
    return QStringLiteral("SELECT * FROM ") + CT("dxcc_ref") + QStringLiteral(" ORDER BY ADIF");
}

QString TdmSqlRef::DeleteDxccIdSql() const
{
    // Names no database, so it empties the table in the connection's current one. The two inserts
    // of the rebuild name theirs, and both have to mean the same database for the new rows to
    // replace the old.
    return QStringLiteral("delete from dxcc_id");
}

QString TdmSqlRef::CopyDxccIdSql(const QString &database) const
{
    // Has no column list, so the four selected values go into dxcc_id by position. A change to the
    // column order or count of that table breaks this statement.
    return QStringLiteral("insert into ") + CheckedName(database)
           + QStringLiteral(".dxcc_id select id_dxcc_ref,adif,pref,name from ") + CT("dxcc_ref");
}

QString TdmSqlRef::InsertUnknownDxccSql(const QString &database) const
{
    // Adds the entry for unknown countries under adif 0, with "!" as its prefix. Here the columns
    // are named, and the row's id is not among them.
    return QStringLiteral("insert into ") + CheckedName(database) + QStringLiteral(".dxcc_id (adif,dxcc_ref,country) values (0,")
           + q(QStringLiteral("!")) + QLatin1Char(',') + q(QStringLiteral("Unknown country")) + QLatin1Char(')');
}

bool TdmSqlRef::GetDxccRefRow(int number, TDxccRefRow &row)
{
    // Resets the row first, so a number without a match leaves no values from an earlier call.
    row = TDxccRefRow();
    bool found = false;
    ReadOnce(FStatementCursor, DxccRefRowSql(number), [&](TSQLQuery *qr) {
        if (qr->Eof())
            return;
        found = true;
        // Fields are read by name because the statement selects *, which leaves their order to the
        // table.
        row.pref = qr->FieldByName(QStringLiteral("pref"))->AsString();
        row.cont = qr->FieldByName(QStringLiteral("cont"))->AsString();
        row.lat = qr->FieldByName(QStringLiteral("lat"))->AsString();
        row.longit = qr->FieldByName(QStringLiteral("longit"))->AsString();
        row.name = qr->FieldByName(QStringLiteral("name"))->AsString();
        row.waz = qr->FieldByName(QStringLiteral("waz"))->AsString();
        row.itu = qr->FieldByName(QStringLiteral("itu"))->AsString();
        row.utc = qr->FieldByName(QStringLiteral("utc"))->AsString();
    });
    return found;
}

void TdmSqlRef::GetDxccLatLong(const QString &prefix, QString &lat, QString &longit)
{
    // There is no found flag here: an unknown prefix leaves both strings empty, and only the first
    // matching row is used.
    lat.clear();
    longit.clear();
    ReadOnce(FStatementCursor, DxccLatLongSql(prefix), [&](TSQLQuery *qr) {
        if (qr->Eof())
            return;
        lat = qr->FieldByName(QStringLiteral("lat"))->AsString();
        longit = qr->FieldByName(QStringLiteral("longit"))->AsString();
    });
}

bool TdmSqlRef::GetDxccUtcOffset(const QString &prefix, QString &utc)
{
    utc.clear();
    bool found = false;
    ReadOnce(FStatementCursor, DxccUtcOffsetSql(prefix), [&](TSQLQuery *qr) {
        if (qr->Eof())
            return;
        // Set apart from the value, so the caller can tell an unknown prefix (false) from an
        // entity whose utc is empty (true with an empty string).
        found = true;
        utc = qr->Fields(0)->AsString();
    });
    return found;
}

TSQLQuery *TdmSqlRef::OpenDxccRefByAdif()
{
    return OpenList(OpenDxccRefByAdifSql());
}

void TdmSqlRef::RebuildDxccId(const QString &database)
{
    // Build every text first, so a bad name fails before anything is deleted.
    const QString steps[] = {DeleteDxccIdSql(), CopyDxccIdSql(database), InsertUnknownDxccSql(database)};
    FStatementCursor->Close();
    try {
        // The order matters: the old rows go first, then the copy, then the extra unknown entry,
        // which the delete would otherwise remove. The commit follows only after all three have
        // run.
        for (const QString &sql : steps) {
            FStatementCursor->SetSql(sql);
            FStatementCursor->Exec();
        }
        FStatementCursor->Commit();
    } catch (...) {
        try {
            FStatementCursor->Close();
        } catch (...) {
        }
        throw;
    }
}

QString TdmSqlRef::DxccRefByAdifSql() const
{
    return QStringLiteral("SELECT * FROM ") + CT("dxcc_ref") + QStringLiteral(" ORDER BY adif");
}

QString TdmSqlRef::ActiveDxccRefSql() const
{
    return QStringLiteral("SELECT * FROM ") + CT("dxcc_ref") + QStringLiteral(" WHERE deleted = 0 ORDER BY pref");
}

QString TdmSqlRef::DeletedDxccRefSql() const
{
    return QStringLiteral("SELECT * FROM ") + CT("dxcc_ref") + QStringLiteral(" WHERE deleted = 1 ORDER BY pref");
}

// ---------------------------------------------------------------- bands

QString TdmSqlRef::AllBandsSql() const
{
    return QStringLiteral("SELECT * FROM ") + CT("bands") + QLatin1Char(' ');
}

QString TdmSqlRef::BandSql(const QString &band) const
{
    return QStringLiteral("SELECT * FROM ") + CT("bands") + QStringLiteral(" WHERE band = ") + q(band);
}

QString TdmSqlRef::BandLimitsSql(const QString &band) const
{
    return QStringLiteral("select band,b_begin,b_end from ") + CT("bands") + QStringLiteral(" where band=") + q(band);
}

QString TdmSqlRef::BandsAtFreqSql(TFixed4 frequency) const
{
    const QString f = frequency.ToString();
    // Both limits are inclusive. For a band from 7 to 7.2, the frequencies 7 and 7.2 both match,
    // and a frequency on an edge shared by two bands returns both, the lower band first.
    return QStringLiteral("SELECT * FROM ") + CT("bands") + QStringLiteral(" where (b_begin <=") + f
           + QStringLiteral(" AND b_end >=") + f + QStringLiteral(") ORDER BY b_begin");
}

QString TdmSqlRef::UpdateBandSql() const
{
    // UpdateBand fills these parameters by position, so their order here must stay in step with
    // its array, with :band last.
    return QStringLiteral("update ") + CT("bands")
           + QStringLiteral(" set b_begin = :b_begin, b_end = :b_end, cw = :cw, rtty = :rtty, "
                            "ssb = :ssb, rx_offset = :rx_offset, tx_offset = :tx_offset where band = :band");
}

QString TdmSqlRef::BandOffsetsSql() const
{
    // Two parameters for one frequency: GetBandOffsets sets both to the same value, which makes
    // this an inclusive range test.
    return QStringLiteral("select rx_offset, tx_offset from ") + CT("bands")
           + QStringLiteral(" where b_begin <= :b_begin and b_end >= :b_end");
}

QString TdmSqlRef::BandsSql() const
{
    return QStringLiteral("SELECT * FROM ") + CT("bands") + QStringLiteral(" ORDER BY b_begin");
}

QString TdmSqlRef::BandsUnqualifiedSql() const
{
    // Without CT the table is looked up in the connection's current database.
    return QStringLiteral("SELECT * FROM bands ORDER BY b_begin");
}

QString TdmSqlRef::BandColumnSql(const QString &column, const QString &band) const
{
    return QStringLiteral("SELECT ") + CheckedBandColumn(column) + QStringLiteral(" FROM ") + CT("bands")
           + QStringLiteral(" WHERE band = ") + q(band);
}

QString TdmSqlRef::InsertBandSql(const QString &band, TFixed4 b_begin, TFixed4 b_end, TFixed4 cw, TFixed4 rtty,
                                 TFixed4 ssb) const
{
    // The two offset columns are not listed, so a new band gets their defaults from the table. The
    // numbers go in unquoted, and only the band name is quoted.
    return QStringLiteral("INSERT INTO ") + CT("bands") + QStringLiteral(" (band,b_begin,b_end,cw,rtty,ssb) VALUES (")
           + q(band) + QLatin1Char(',') + b_begin.ToString() + QLatin1Char(',') + b_end.ToString() + QLatin1Char(',')
           + cw.ToString() + QLatin1Char(',') + rtty.ToString() + QLatin1Char(',') + ssb.ToString() + QLatin1Char(')');
}

TSQLQuery *TdmSqlRef::OpenBands()
{
    return OpenList(AllBandsSql());
}

TSQLQuery *TdmSqlRef::OpenBand(const QString &band)
{
    return OpenList(BandSql(band));
}

TSQLQuery *TdmSqlRef::OpenBandLimits(const QString &band)
{
    return OpenList(BandLimitsSql(band));
}

TSQLQuery *TdmSqlRef::OpenBandColumn(const QString &column, const QString &band)
{
    // Throws for a column outside the fixed list, before any query is opened.
    return OpenList(BandColumnSql(column, band));
}

TSQLQuery *TdmSqlRef::OpenBandsAtFreq(TFixed4 frequency)
{
    return OpenList(BandsAtFreqSql(frequency));
}

void TdmSqlRef::UpdateBand(const QString &band, TFixed4 b_begin, TFixed4 b_end, TFixed4 cw, TFixed4 rtty,
                           TFixed4 ssb, TFixed4 rx_offset, TFixed4 tx_offset)
{
    FStatementCursor->StartSql(UpdateBandSql());
    // Has to live until the statement has run; it turns the parameters off again when the method
    // ends, also after an exception.
    TParametersOn on(FStatementCursor->Query());
    TParams &p = FStatementCursor->Query()->Params();
    // Same order as the parameters in UpdateBandSql: index 0 is b_begin, index 6 is tx_offset, and
    // index 7 is left for the band name, which selects the row.
    const TFixed4 numbers[] = {b_begin, b_end, cw, rtty, ssb, rx_offset, tx_offset};
    for (int i = 0; i < 7; ++i)
        p.Items(i)->SetAsFloat(numbers[i].ToDouble());
    p.Items(7)->SetAsString(band);
    FStatementCursor->ExecAndCommit();
}

void TdmSqlRef::GetBandOffsets(TFixed4 frequency, TFixed4 &rx_offset, TFixed4 &tx_offset)
{
    // Both offsets start at zero and stay so when no band covers the frequency. A caller cannot
    // tell that from a band whose offsets are zero.
    rx_offset = TFixed4();
    tx_offset = TFixed4();
    FStatementCursor->StartSql(BandOffsetsSql());
    TParametersOn on(FStatementCursor->Query());
    TParams &p = FStatementCursor->Query()->Params();
    p.Items(0)->SetAsFloat(frequency.ToDouble());
    p.Items(1)->SetAsFloat(frequency.ToDouble());
    try {
        FStatementCursor->Open();
        const TSQLQuery *qr = FStatementCursor->Query();
        // Uses only the first row, and the statement has no order, so with overlapping bands the
        // database decides which one counts.
        if (!qr->Eof()) {
            rx_offset = Fixed4Of(qr->Fields(0));
            tx_offset = Fixed4Of(qr->Fields(1));
        }
    } catch (...) {
        try {
            FStatementCursor->Close();
        } catch (...) {
        }
        throw;
    }
    // Closed before the parameter switch is turned off, since that object is destroyed only when
    // the method returns.
    FStatementCursor->Close();
}

// ---------------------------------------------------------------- IOTA and ZIP codes

QString TdmSqlRef::IotaIslandNameSql(const QString &number) const
{
    return QStringLiteral("SELECT island_name FROM ") + CT("iota_list") + QStringLiteral(" WHERE iota_nr = ") + q(number);
}

QString TdmSqlRef::IotaByDxccSql(const QString &prefix) const
{
    return QStringLiteral("SELECT iota_nr,pref FROM ") + CT("iota_list") + QStringLiteral(" WHERE dxcc_ref = ") + q(prefix)
           + QStringLiteral(" ORDER BY iota_nr");
}

QString TdmSqlRef::CountySql(int rule, const QString &zip) const
{
    // Rules 1 and 2 have their own table and every other value falls to zipcode3, so 3, 0 and -1
    // all read the same one.
    const QString table = rule == 1 ? QStringLiteral("zipcode1") : rule == 2 ? QStringLiteral("zipcode2")
                                                                              : QStringLiteral("zipcode3");
    return QStringLiteral("SELECT county from ") + table + QStringLiteral(" where zip = ") + q(zip);
}

QString TdmSqlRef::GetIotaIslandName(const QString &number)
{
    QString name;
    ReadOnce(FStatementCursor, IotaIslandNameSql(number), [&](TSQLQuery *qr) {
        // An unknown number gives an empty name, not an error.
        if (!qr->Eof())
            name = qr->Fields(0)->AsString();
    });
    return name;
}

TSQLQuery *TdmSqlRef::OpenIotaByDxcc(const QString &prefix)
{
    return OpenList(IotaByDxccSql(prefix));
}

QString TdmSqlRef::GetCounty(int rule, const QString &zip)
{
    QString county;
    ReadOnce(FStatementCursor, CountySql(rule, zip), [&](TSQLQuery *qr) {
        // Trimmed, so a county stored as blanks comes back empty, just like an unknown ZIP code.
        if (!qr->Eof())
            county = qr->Fields(0)->AsString().trimmed();
    });
    return county;
}

QString TdmSqlRef::GetCountyWith(TSQLQuery *query, int rule, const QString &zip) const
{
    // Works on the caller's query and leaves FStatementCursor alone, so a read in progress there
    // is not disturbed. Whatever the query had open is closed first, and it is closed again on
    // return, so the caller cannot go on reading its earlier result.
    query->Close();
    query->SetSQL(CountySql(rule, zip));
    QString county;
    try {
        query->Open();
        if (!query->Eof())
            county = query->Fields(0)->AsString().trimmed();
    } catch (...) {
        try {
            query->Close();
        } catch (...) {
        }
        throw;
    }
    query->Close();
    return county;
}

// ---------------------------------------------------------------- RBN sources

QString TdmSqlRef::RbnSourcesSql() const
{
    // LoadRbnSources reads these columns by position, so their order must match its Fields(0) to
    // Fields(4).
    return QStringLiteral("select id_rbn_sources, description, address, port, username from ") + CT("rbn_sources")
           + QStringLiteral(" order by description");
}

QString TdmSqlRef::InsertRbnSourceSql(const TRbnSource &source) const
{
    // source.Id is not used; the new id comes back from AddRbnSource. The port is a number here
    // and goes in unquoted, unlike the text port of the DX clusters.
    return QStringLiteral("insert into ") + CT("rbn_sources") + QStringLiteral(" (description, address, port, username) values (")
           + q(source.Name) + QLatin1Char(',') + q(source.Server) + QLatin1Char(',') + n(source.Port) + QLatin1Char(',')
           + q(source.Call) + QLatin1Char(')');
}

QString TdmSqlRef::UpdateRbnSourceSql(const TRbnSource &source) const
{
    // The id only selects the row and is never changed. An id that does not exist updates nothing
    // and gives no SQL error.
    return QStringLiteral("update ") + CT("rbn_sources") + QStringLiteral(" set description=") + q(source.Name)
           + QStringLiteral(", address=") + q(source.Server) + QStringLiteral(", port=") + n(source.Port)
           + QStringLiteral(", username=") + q(source.Call) + QStringLiteral(" where id_rbn_sources = ") + n(source.Id);
}

QString TdmSqlRef::DeleteRbnSourceSql(int id) const
{
    return QStringLiteral("delete from ") + CT("rbn_sources") + QStringLiteral(" where id_rbn_sources = ") + n(id);
}

void TdmSqlRef::LoadRbnSources(QList<TRbnSource> &sources)
{
    // Emptied before the read, so a failed query leaves no old entries in the list.
    sources.clear();
    ReadOnce(FStatementCursor, RbnSourcesSql(), [&](TSQLQuery *qr) {
        for (; !qr->Eof(); qr->Next()) {
            TRbnSource s;
            s.Id = qr->Fields(0)->AsInteger();
            s.Name = qr->Fields(1)->AsString();
            s.Server = qr->Fields(2)->AsString();
            s.Port = qr->Fields(3)->AsInteger();
            s.Call = qr->Fields(4)->AsString();
            sources.append(s);
        }
    });
}

int TdmSqlRef::AddRbnSource(const TRbnSource &source)
{
    FStatementCursor->StartSql(InsertRbnSourceSql(source));
    FStatementCursor->Exec();
    // The id is asked for directly after the insert on the same cursor, because another insert on
    // this connection would replace it. The commit waits until the id has been read and the result
    // closed.
    FStatementCursor->SetSql(LastInsertIdSql());
    FStatementCursor->Open();
    const int id = FStatementCursor->Query()->Fields(0)->AsInteger();
    FStatementCursor->Query()->Close();
    FStatementCursor->Commit();
    return id;
}

void TdmSqlRef::UpdateRbnSource(const TRbnSource &source)
{
    ExecStatement(UpdateRbnSourceSql(source));
}

void TdmSqlRef::DeleteRbnSource(int id)
{
    ExecStatement(DeleteRbnSourceSql(id));
}

// ---------------------------------------------------------------- clubs

QString TdmSqlRef::ClearClubTableSql(const QString &number) const
{
    return QStringLiteral("DELETE FROM club") + CheckedClubNumber(number);
}

QString TdmSqlRef::InsertClubMembersSql(const QString &number, const QString &tuples) const
{
    // The tuples are inserted as they come, so they must already be quoted and joined by commas,
    // as AddClubMember does it.
    return QStringLiteral("INSERT INTO club") + CheckedClubNumber(number)
           + QStringLiteral(" (club_nr,clubcall,fromdate,todate) VALUES ") + tuples;
}

QString TdmSqlRef::ClubMemberSql(const QString &table, const QString &column, const QString &callsign,
                                 const QString &date) const
{
    // The table and column cannot be quoted values, so both are checked as names. The date limits
    // are inclusive: a membership counts on its first and on its last day.
    return QStringLiteral("select * from ") + CheckedClubTable(table) + QStringLiteral(" where ") + CheckedName(column)
           + QStringLiteral(" = ") + q(callsign) + QStringLiteral(" and fromdate <= ") + q(date)
           + QStringLiteral(" and todate >= ") + q(date);
}

void TdmSqlRef::ClearClubTable(const QString &number)
{
    ExecCommand(ClearClubTableSql(number));
}

void TdmSqlRef::AddClubMember(const QString &number, const QString &club_nr, const QString &clubcall,
                              const QString &fromdate, const QString &todate)
{
    // Checked on every call, so a bad number fails at the row that brought it and not later at a
    // flush.
    CheckedClubNumber(number);
    const QString tuple = QLatin1Char('(') + q(club_nr) + QLatin1Char(',') + q(clubcall) + QLatin1Char(',') + q(fromdate)
                          + QLatin1Char(',') + q(todate) + QLatin1Char(')');
    // The character cap of multi-row inserts: a few long lines must not make
    // one huge statement.
    if (!FPendingRows.isEmpty() && FPendingRows.size() + 1 + tuple.size() > cMaxClubChars)
        FlushClubMembers(number);
    // By now the batch may just have been flushed, so the comma depends on what is left: the first
    // tuple goes in without one. A tuple longer than the cap is still accepted and forms a batch
    // of its own.
    if (!FPendingRows.isEmpty())
        FPendingRows += QLatin1Char(',');
    FPendingRows += tuple;
    ++FPendingCount;
    // Sends the batch as soon as it holds cMaxClubRows rows. Rows below that number stay pending,
    // so the caller has to call FlushClubMembers after the last one.
    if (FPendingCount > cMaxClubRows - 1)
        FlushClubMembers(number);
}

void TdmSqlRef::FlushClubMembers(const QString &number)
{
    // With nothing pending there would be no tuple after VALUES, which is not valid SQL, so an
    // extra flush does nothing.
    if (FPendingRows.isEmpty())
        return;
    // The pending rows do not record their club; they all go to the number given here. Flush
    // before changing to another club, or its predecessor's rows land in the wrong table.
    const QString sql = InsertClubMembersSql(number, FPendingRows);
    // Emptied before the statement runs, so a batch that fails is not sent again with the next
    // rows. Its rows are lost to the import unless the caller adds them again.
    FPendingRows.clear();
    FPendingCount = 0;
    ExecCommand(sql);
}

// Drops the pending rows without sending them, so that an abandoned import does not leak into the
// next one.
void TdmSqlRef::ResetClubBatch()
{
    FPendingRows.clear();
    FPendingCount = 0;
    FCommandCursor->Close();
}

bool TdmSqlRef::GetClubMember(const QString &table, const QString &column, const QString &callsign,
                              const QString &date, TClubMember &member)
{
    member = TClubMember();
    bool found = false;
    ReadOnce(FStatementCursor, ClubMemberSql(table, column, callsign, date), [&](TSQLQuery *qr) {
        if (qr->Eof())
            return;
        // Columns after the identity column: club_nr, clubcall, fromdate, todate.
        member.club_nr = qr->Fields(1)->AsString().trimmed();
        member.clubcall = qr->Fields(2)->AsString().trimmed();
        member.fromdate = qr->Fields(3)->AsString();
        member.todate = qr->Fields(4)->AsString();
        // A row with neither number nor call counts as not found, although its dates have already
        // been copied into member.
        found = !member.club_nr.isEmpty() || !member.clubcall.isEmpty();
    });
    return found;
}

// ---------------------------------------------------------------- DX clusters

QString TdmSqlRef::DxClusterPasswordOf(const QString &stored, bool *ok) const
{
    // The counterpart of ProtectText in the insert and update below. DxClustersSql delivers
    // dxcpass in its stored form, so it has to pass through here before use.
    return UnprotectText(stored, ok);
}

QString TdmSqlRef::DxClustersSql() const
{
    return QStringLiteral("select * from ") + CT("dxclusters") + QStringLiteral(" order by description");
}

QString TdmSqlRef::InsertDxClusterSql(const QString &description, const QString &address, const QString &port,
                                      const QString &user, const QString &password) const
{
    // The password is protected first and quoted after that, since the quoting must cover the text
    // that is really stored.
    return QStringLiteral("INSERT INTO ") + CT("dxclusters") + QStringLiteral(" (description,address,port,dxcuser,dxcpass) ")
           + QStringLiteral("values (") + q(description) + QLatin1Char(',') + q(address) + QLatin1Char(',') + q(port)
           + QLatin1Char(',') + q(user) + QLatin1Char(',') + q(ProtectText(password)) + QLatin1Char(')');
}

QString TdmSqlRef::UpdateDxClusterSql(const QString &description, const QString &address, const QString &port,
                                      const QString &user, const QString &password, int id) const
{
    // Always writes the password as well, so a caller changing only the address must pass the
    // plain password again. Passing the stored form would protect it twice.
    return QStringLiteral("UPDATE ") + CT("dxclusters") + QStringLiteral(" SET description=") + q(description)
           + QStringLiteral(",address=") + q(address) + QStringLiteral(",port=") + q(port) + QStringLiteral(",dxcuser=")
           + q(user) + QStringLiteral(",dxcpass=") + q(ProtectText(password)) + QStringLiteral(" WHERE id_dxclusters = ")
           + n(id);
}

QString TdmSqlRef::DeleteDxClusterSql(int id) const
{
    return QStringLiteral("delete from ") + CT("dxclusters") + QStringLiteral(" where id_dxclusters = ") + n(id);
}

QString TdmSqlRef::InsertDefaultDxClusterSql(const QString &description, const QString &address,
                                             const QString &port) const
{
    // Writes to the table of the current database, without CT. User and password are not listed
    // and get the defaults of their columns.
    return QStringLiteral("INSERT INTO dxclusters (description,address,port) VALUES (") + q(description)
           + QLatin1Char(',') + q(address) + QLatin1Char(',') + q(port) + QLatin1Char(')');
}
