/*
 * Reads and writes the operator's profiles, notes, long note and callsign alerts through one
 * shared query and transaction, and builds the SQL texts for these tables. An operation takes its
 * text from a builder function and passes it to RunReader or RunWriter, which open a transaction,
 * run the statement and tidy up even when something throws; SaveCallsignNote drives several
 * statements in one transaction itself. Operations must not be nested, because starting one closes
 * the shared query and rolls back what is still active. SetConnection has to come before the first
 * of them.
 */
#include "data/dmSqlUserData.h"

#include "core/TextHelpers.h"
#include "core/ConsoleLog.h"
#include "data/DatabaseBackend.h"
#include "data/SqlCursor.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

TdmSqlUserData *dmSqlUserData = nullptr;

namespace {

// Text values placed directly in a statement go through this helper, which keeps them string
// literals; numbers go through n and stay unquoted.
QString q(const QString &text) { return QuoteSqlString(text); }
QString n(qint64 number) { return QString::number(number); }

// Looks the column up by name, so the callers can use SELECT * without depending on the column
// order of the table.
QString FieldText(const TDataSet *ds, const char *name)
{
    return ds->FieldByName(QLatin1String(name))->AsString();
}

} // namespace

TdmSqlUserData::TdmSqlUserData(QObject *owner) : QObject(owner)
{
    dmSqlUserData = this;
    DataModuleCreate();
}

TdmSqlUserData::~TdmSqlUserData()
{
    // If A and then B are created, the pointer holds B, so destroying A must leave it alone.
    if (dmSqlUserData == this)
        dmSqlUserData = nullptr;
}

void TdmSqlUserData::DataModuleCreate()
{
    // The transaction is made first because the query is attached to it. Neither is given a
    // database here; that is left to SetConnection.
    trUserData = new TSQLTransaction(this);
    qUserData = new TSQLQuery(this);
    qUserData->SetTransaction(trUserData);
}

void TdmSqlUserData::SetConnection(TSQLConnection *connection)
{
    // The query is closed and the old transaction ended before both objects move to the new
    // connection. They work as a pair, so their databases have to be changed together.
    qUserData->Close();
    trUserData->Rollback();
    trUserData->SetDatabase(connection);
    qUserData->SetDatabase(connection);
}

void TdmSqlUserData::StartReader(const QString &sql)
{
    qUserData->Close();
    // A transaction still active at this point belongs to an operation that was not finished. Its
    // changes are dropped, not carried into the new statement.
    if (trUserData->Active())
        trUserData->Rollback();
    qUserData->SetSQL(sql);
    if (DataDebugLevel() > 0)
        ConsoleWriteLine(sql);
    trUserData->StartTransaction();
}

void TdmSqlUserData::StartWriter(const QString &sql)
{
    // Readers and writers start alike and differ only at the end, where FinishReader rolls back
    // and FinishWriter commits.
    StartReader(sql);
}

void TdmSqlUserData::FinishReader()
{
    qUserData->Close();
    trUserData->Rollback();
}

void TdmSqlUserData::FinishWriter(bool onlyWhenActive)
{
    // With onlyWhenActive true, a transaction that has already ended is left alone; with false,
    // Commit is called without asking.
    if (!onlyWhenActive || trUserData->Active())
        trUserData->Commit();
    qUserData->Close();
}

// The callback gets the open query on its first row, or at Eof when there is none. It has to copy
// out what it needs, because the query is closed as soon as it returns.
template <class Read> void TdmSqlUserData::RunReader(const QString &sql, Read read)
{
    try {
        StartReader(sql);
        qUserData->Open();
        read(qUserData);
    } catch (...) {
        // A second failure during the tidying is swallowed, so the bare throw below passes on the
        // original one.
        try {
            FinishReader();
        } catch (...) {
        }
        throw;
    }
    // Stands outside the try block, so an error raised here reaches the caller directly and does
    // not make FinishReader run a second time.
    FinishReader();
}

void TdmSqlUserData::RunWriter(const QString &sql, bool onlyWhenActive, const std::function<void()> &fill)
{
    try {
        StartWriter(sql);
        // The statement is prepared before fill runs, since fill addresses the parameters by
        // index. A text without parameters comes with no fill and goes straight to ExecSQL.
        if (fill) {
            qUserData->Prepare();
            fill();
        }
        qUserData->ExecSQL();
    } catch (...) {
        // The failure is what the caller hears about, not a failing commit.
        try {
            FinishWriter(true);
        } catch (...) {
            // Reached when the tidying itself failed, usually in the commit. The rollback keeps
            // the transaction from staying open for the next operation.
            try {
                trUserData->Rollback();
                qUserData->Close();
            } catch (...) {
            }
        }
        throw;
    }
    FinishWriter(onlyWhenActive);
}

// ---- Callsign notes ----

QString TdmSqlUserData::GetCallsignNote(const QString &callsign)
{
    QString note;
    // An unknown callsign and a stored empty note both give an empty string; NoteExists tells the
    // two apart.
    RunReader(SqlGetNote(callsign), [&](TSQLQuery *qr) {
        if (!qr->Eof())
            note = qr->Fields(0)->AsString();
    });
    return note;
}

void TdmSqlUserData::SaveCallsignNote(const QString &callsign, const QString &note)
{
    const QString text = TrimControlChars(note);
    // Lookup and change share one transaction. Text with a stored row becomes an update, text
    // without one an insert, an empty text with a row a delete, and an empty text without a row
    // writes nothing.
    try {
        StartWriter(SqlFindNote(callsign));
        qUserData->Open();
        // Has to be read before the query is closed, because the same query object then carries
        // the second statement.
        const bool found = !qUserData->Eof() && !qUserData->Fields(0)->IsNull();
        if (text.isEmpty()) {
            if (found) {
                qUserData->Close();
                qUserData->SetSQL(SqlDeleteNote(callsign));
                qUserData->ExecSQL();
            }
        } else {
            qUserData->Close();
            qUserData->SetSQL(found ? SqlUpdateNote(callsign, text) : SqlInsertNote(callsign, text));
            qUserData->ExecSQL();
        }
    } catch (...) {
        // Unlike RunWriter, this path rolls back after a failure, so no half-finished change is
        // committed.
        try {
            qUserData->Close();
            trUserData->Rollback();
        } catch (...) {
        }
        throw;
    }
    FinishWriter(true);
}

void TdmSqlUserData::GetAllNotes(QMap<QString, QString> &notes)
{
    RunReader(SqlGetAllNotes(), [&](TSQLQuery *qr) {
        // Rows with an empty note are left out, so a missing key does not prove that the callsign
        // has no row. The map is added to, not cleared first.
        for (; !qr->Eof(); qr->Next()) {
            const QString note = qr->Fields(1)->AsString();
            if (!note.isEmpty())
                notes.insert(qr->Fields(0)->AsString(), note);
        }
    });
}

void TdmSqlUserData::DeleteNote(int id)
{
    RunWriter(SqlDeleteNoteById(id), true);
}

bool TdmSqlUserData::NoteExists(const QString &callsign)
{
    bool exists = false;
    // The row itself counts, even when its note is empty.
    RunReader(SqlNoteExists(callsign), [&](TSQLQuery *qr) { exists = !qr->IsEmpty(); });
    return exists;
}

// ---- Long note ----

void TdmSqlUserData::GetLongNote(QString &note, bool &isNew)
{
    // The caller has to keep isNew and hand it back to SaveLongNote. An empty table gives true
    // together with an empty note.
    RunReader(SqlGetLongNote(), [&](TSQLQuery *qr) {
        isNew = qr->Eof() || qr->Fields(0)->IsNull();
        note = qr->Eof() ? QString() : qr->Fields(1)->AsString();
    });
}

void TdmSqlUserData::SaveLongNote(const QString &note, bool isNew)
{
    // Insert and update both work on the fixed id 1, so isNew has to match the table: an update
    // without that row changes nothing, and a second insert would add the same id again.
    RunWriter(isNew ? SqlInsertLongNote() : SqlUpdateLongNote(), false,
              [&] { qUserData->Params().Items(0)->SetAsMemo(note); });
}

// ---- Callsign alerts ----

void TdmSqlUserData::AddCallAlert(const QString &callsign, const QString &band, const QString &mode)
{
    // Positions follow the text: callsign, mode, band.
    RunWriter(SqlInsertCallAlert(), false, [&] {
        qUserData->Params().Items(0)->SetAsString(callsign);
        qUserData->Params().Items(1)->SetAsString(mode);
        qUserData->Params().Items(2)->SetAsString(band);
    });
}

void TdmSqlUserData::EditCallAlert(int id, const QString &callsign, const QString &band, const QString &mode)
{
    // Band comes before mode here, the reverse of AddCallAlert. The values are bound by index, so
    // this order has to follow SqlUpdateCallAlert; swapping them would store the band as the mode.
    RunWriter(SqlUpdateCallAlert(), false, [&] {
        qUserData->Params().Items(0)->SetAsString(callsign);
        qUserData->Params().Items(1)->SetAsString(band);
        qUserData->Params().Items(2)->SetAsString(mode);
        qUserData->Params().Items(3)->SetAsInteger(id);
    });
}

void TdmSqlUserData::DeleteCallAlert(int id)
{
    RunWriter(SqlDeleteCallAlert(id), false);
}

int TdmSqlUserData::CallAlertId(const QString &callsign, const QString &band, const QString &mode)
{
    int id = 0;
    // When several alerts are equal in all three values, the highest id is returned, because the
    // statement asks for max(id).
    RunReader(SqlCallAlertId(callsign, band, mode), [&](TSQLQuery *qr) {
        if (!qr->Eof())
            id = qr->Fields(0)->AsInteger();
    });
    return id;
}

void TdmSqlUserData::CheckAlertPattern(const QString &pattern)
{
    // The result row is not needed: opening the query makes the engine evaluate the pattern, and
    // its error travels through RunReader to the caller.
    RunReader(SqlCheckAlertPattern(pattern), [](TSQLQuery *) {});
}

// ---- QTH profiles ----

QString TdmSqlUserData::GetProfileLocator(int number)
{
    QString locator;
    RunReader(SqlGetProfileLocator(number), [&](TSQLQuery *qr) {
        if (!qr->Eof())
            locator = qr->Fields(0)->AsString();
    });
    return locator;
}

QString TdmSqlUserData::ProfileCaption(const TDataSet *profile, bool showLocator, bool showQth, bool showRig)
{
    // Number 3 with locator JO70 and only showLocator set gives "3-JO70;", and with no flag set
    // just "3-". An empty column still adds its semicolon, so the parts keep their places for a
    // given set of flags.
    QString caption = FieldText(profile, "nr") + QLatin1Char('-');
    if (showLocator)
        caption += FieldText(profile, "locator").trimmed() + QLatin1Char(';');
    if (showQth)
        caption += FieldText(profile, "qth").trimmed() + QLatin1Char(';');
    if (showRig)
        caption += FieldText(profile, "rig").trimmed() + QLatin1Char(';');
    return caption;
}

void TdmSqlUserData::LoadProfiles(QStringList &list, bool all, bool showLocator, bool showQth, bool showRig)
{
    RunReader(all ? SqlGetAllProfiles() : SqlGetVisibleProfiles(), [&](TSQLQuery *qr) {
        // Captions are appended, so entries already in the list stay in front of them.
        for (; !qr->Eof(); qr->Next())
            list << ProfileCaption(qr, showLocator, showQth, showRig);
    });
}

QString TdmSqlUserData::GetProfileText(int number, bool showLocator, bool showQth, bool showRig)
{
    QString caption;
    RunReader(SqlGetProfile(number), [&](TSQLQuery *qr) {
        if (!qr->Eof())
            caption = ProfileCaption(qr, showLocator, showQth, showRig);
    });
    return caption;
}

void TdmSqlUserData::LoadProfileCache()
{
    // Emptied before the query runs and filled only from a complete list at the end, so a failed
    // load leaves an empty cache and no stale or partial one.
    ProfileCache.clear();
    RunReader(SqlListProfiles(), [&](TSQLQuery *qr) {
        if (qr->IsEmpty())
            return;
        // The rows are ordered by nr, so the last one holds the highest number and with it the
        // size needed. Profiles 1, 2 and 5 give six entries, of which 0, 3 and 4 stay empty.
        qr->Last();
        const int highest = qr->FieldByName(QStringLiteral("nr"))->AsInteger();
        if (highest < 0)
            return;
        QStringList cache;
        cache.resize(highest + 1);
        for (qr->First(); !qr->Eof(); qr->Next()) {
            const int nr = qr->FieldByName(QStringLiteral("nr"))->AsInteger();
            if (nr < 0 || nr > highest)
                continue;
            cache[nr] = QString::number(nr) + QLatin1Char('|') + FieldText(qr, "locator").trimmed()
                        + QLatin1Char('|') + FieldText(qr, "qth").trimmed() + QLatin1Char('|')
                        + FieldText(qr, "rig").trimmed() + QLatin1Char('|');
        }
        ProfileCache = cache;
    });
}

QString TdmSqlUserData::GetCachedProfile(int number) const
{
    // A number outside the list and an unused number inside it both give an empty string.
    if (number < 0 || number >= ProfileCache.size())
        return QString();
    return ProfileCache.at(number);
}

void TdmSqlUserData::ClearProfileCache()
{
    ProfileCache.clear();
}

// ---- Statement texts ----

QString TdmSqlUserData::SqlGetNote(const QString &callsign) const
{
    return QStringLiteral("SELECT longremarks FROM notes WHERE callsign = ") + q(callsign);
}

QString TdmSqlUserData::SqlDeleteNoteById(int id) const
{
    return QStringLiteral("delete from notes where id_notes = ") + n(id);
}

QString TdmSqlUserData::SqlNoteExists(const QString &callsign) const
{
    return QStringLiteral("select id_notes from notes where callsign=") + q(callsign);
}

QString TdmSqlUserData::SqlGetLongNote() const
{
    // GetLongNote reads these columns by position, the id first and the note second.
    return QStringLiteral("SELECT id_long_note, note FROM long_note");
}

QString TdmSqlUserData::SqlInsertLongNote() const
{
    return QStringLiteral("insert into long_note(id_long_note,note) values (1,:note)");
}

QString TdmSqlUserData::SqlUpdateLongNote() const
{
    return QStringLiteral("UPDATE long_note set note = :note where id_long_note = 1");
}

QString TdmSqlUserData::SqlInsertCallAlert() const
{
    return QStringLiteral("insert into call_alert(callsign,mode,band) values (:callsign,:mode,:band)");
}

QString TdmSqlUserData::SqlUpdateCallAlert() const
{
    return QStringLiteral("update call_alert set callsign=:callsing,band =:band,mode =:mode where id=:id");
}

QString TdmSqlUserData::SqlDeleteCallAlert(int id) const
{
    return QStringLiteral("delete from call_alert where id = ") + n(id);
}

QString TdmSqlUserData::SqlCallAlertId(const QString &callsign, const QString &band, const QString &mode) const
{
    // max over no rows is NULL, which coalesce turns into 0, so this returns one row even when
    // nothing matches.
    return QStringLiteral("select coalesce(max(id),0) from call_alert where (callsign=") + q(callsign)
           + QStringLiteral(") and (band=") + q(band) + QStringLiteral(") and (mode=") + q(mode)
           + QStringLiteral(")");
}

QString TdmSqlUserData::SqlGetProfileLocator(int number) const
{
    return QStringLiteral("select locator from profiles where nr = ") + n(number);
}

QString TdmSqlUserData::SqlGetVisibleProfiles() const
{
    return QStringLiteral("SELECT * FROM profiles WHERE visible > 0 ORDER BY nr");
}

QString TdmSqlUserData::SqlGetProfile(int number) const
{
    return QStringLiteral("SELECT * FROM profiles WHERE nr = ") + n(number);
}

QString TdmSqlUserData::SqlGetAllProfiles() const
{
    return QStringLiteral("SELECT * FROM profiles ORDER BY nr");
}

QString TdmSqlUserData::SqlListProfiles() const
{
    return QStringLiteral("select * from profiles order by nr");
}

QString TdmSqlUserData::SqlGetMaxProfileNr() const
{
    // An empty table gives 0. The alias lets the result be read as nr; SqlImportMaxProfileNr has
    // no alias and is best read by position.
    return QStringLiteral("select coalesce(max(nr),0) as nr from profiles");
}

QString TdmSqlUserData::SqlInsertProfile() const
{
    return QStringLiteral("INSERT INTO profiles (nr, locator, qth, rig, remarks, visible) VALUES (:nr, :locator, :qth, "
                          ":rig, :remarks, :visible)");
}

QString TdmSqlUserData::SqlUpdateProfile() const
{
    // The new and the old number are separate parameters, so a profile can be renumbered: 3 to 7
    // needs nr 7 and old_nr 3. The QSOs keep pointing to 3 until SqlRenumberProfileInLog is run
    // with the same pair.
    return QStringLiteral("update profiles set locator = :locator, qth = :qth, rig = :rig, remarks = :remarks, "
                          "visible = :visible, nr = :nr where nr = :old_nr");
}

QString TdmSqlUserData::SqlRenumberProfileInLog() const
{
    return QStringLiteral("update havrik_main set profile = :new_profile  where profile = :old_profile");
}

QString TdmSqlUserData::SqlProfileExists() const
{
    return QStringLiteral("select nr from profiles where nr = :profile_number");
}

QString TdmSqlUserData::SqlProfileUsedInLog() const
{
    // One hit is enough to show that the number is in use, so the search can stop there.
    return QStringLiteral("select id_havrik_main from havrik_main where (profile = :profile_number) limit 1");
}

QString TdmSqlUserData::SqlDeleteProfile() const
{
    return QStringLiteral("delete from profiles where nr = :profile_number") + LimitOneSql();
}

QString TdmSqlUserData::SqlSetProfileVisible() const
{
    return QStringLiteral("update profiles set visible = :visible where nr = :profile_number") + LimitOneSql();
}

QString TdmSqlUserData::SqlFindProfile(const QString &locator, const QString &qth, const QString &rig,
                                       const QString &remarks) const
{
    // All four texts have to be equal. A column holding NULL equals nothing in SQL, so such a
    // profile is not found even by an empty text.
    return QStringLiteral("SELECT nr FROM profiles WHERE locator=") + q(locator) + QStringLiteral(" and qth=") + q(qth)
           + QStringLiteral(" and rig=") + q(rig) + QStringLiteral(" and remarks=") + q(remarks);
}

QString TdmSqlUserData::SqlImportProfileExists(int number) const
{
    return QStringLiteral("select nr from profiles where nr = ") + n(number);
}

QString TdmSqlUserData::SqlImportMaxProfileNr() const
{
    return QStringLiteral("select coalesce(max(nr),0) from profiles");
}

QString TdmSqlUserData::SqlImportInsertProfile() const
{
    return QStringLiteral("insert into profiles (nr,locator,qth,rig,remarks,visible) values "
                          "(:nr,:locator,:qth,:rig,:remarks,:visible)");
}

QString TdmSqlUserData::SqlFindNote(const QString &callsign) const
{
    return QStringLiteral("select id_notes from notes where callsign = ") + q(callsign) + QStringLiteral(" limit 1");
}

QString TdmSqlUserData::SqlInsertNote(const QString &callsign, const QString &note) const
{
    return QStringLiteral("insert into notes (callsign, longremarks) values (") + q(callsign) + QStringLiteral(", ")
           + q(note) + QStringLiteral(")");
}

QString TdmSqlUserData::SqlUpdateNote(const QString &callsign, const QString &note) const
{
    // Changes every row of the callsign, while SqlFindNote looks at just one; duplicate rows
    // therefore end up with the same text.
    return QStringLiteral("update notes set longremarks = ") + q(note) + QStringLiteral(" where callsign = ")
           + q(callsign);
}

QString TdmSqlUserData::SqlDeleteNote(const QString &callsign) const
{
    return QStringLiteral("delete from notes where callsign = ") + q(callsign);
}

QString TdmSqlUserData::SqlGetAllNotes() const
{
    // GetAllNotes relies on this column order. The rows are not sorted, so for a duplicated
    // callsign the database decides which note comes last and stays in the map.
    return QStringLiteral("SELECT callsign, longremarks FROM notes");
}

QString TdmSqlUserData::SqlListNotes() const
{
    return QStringLiteral("select * from notes order by callsign");
}

QString TdmSqlUserData::SqlGetCallAlerts() const
{
    return QStringLiteral("select * from call_alert order by callsign");
}

QString TdmSqlUserData::FindCallAlert(const QString &callsign) const
{
    return QStringLiteral("select * from call_alert where callsign = ") + q(callsign);
}

QString TdmSqlUserData::MatchCallAlerts(const QString &spotCallsign) const
{
    // The spot call is the literal on the left and the column is the pattern on the right, so each
    // stored row is tried as an expression. FindCallAlert compares the stored text for equality
    // instead.
    return QStringLiteral("select * from call_alert where ") + q(spotCallsign) + QStringLiteral(" regexp callsign");
}

QString TdmSqlUserData::SqlCheckAlertPattern(const QString &pattern) const
{
    return QStringLiteral("select '' regexp ") + q(pattern);
}

QString TdmSqlUserData::InsertFreqMem() const
{
    return QStringLiteral("insert into freqmem (freq,mode,bandwidth,info) values (:freq,:mode,:bandwidth,:info)");
}

QString TdmSqlUserData::DeleteAllFreqMem() const
{
    return QStringLiteral("delete from freqmem");
}

QString TdmSqlUserData::SqlFreqMemByFreq() const
{
    // There is no id here, so freq is field 0; in SqlFreqMemByMode the id comes first and freq is
    // field 1.
    return QStringLiteral("select freq,mode,bandwidth,info from freqmem order by freq");
}

QString TdmSqlUserData::SqlFreqMemByMode(const QString &mode) const
{
    const QString head = QStringLiteral("select id,freq,mode,bandwidth,info from freqmem");
    const QString order = QStringLiteral(" order by id");
    if (mode.isEmpty())
        return head + order;
    auto group = [&](std::initializer_list<const char *> modes) {
        QStringList parts;
        for (const char *m : modes)
            parts << QStringLiteral("(mode = ") + q(QLatin1String(m)) + QLatin1Char(')');
        return head + QStringLiteral(" where ") + parts.join(QStringLiteral(" or ")) + order;
    };
    static const QStringList voice{QStringLiteral("LSB"), QStringLiteral("USB"), QStringLiteral("FM"),
                                   QStringLiteral("AM")};
    static const QStringList data{QStringLiteral("DATA"), QStringLiteral("RTTY"), QStringLiteral("PKTLSB"),
                                  QStringLiteral("PKTFM"), QStringLiteral("PKTUSB")};
    // USB selects all four voice modes, while a mode in neither list, such as CW, is matched alone
    // further down. The names stand in the list and again in the group call, so a new mode has to
    // be added in both places.
    if (voice.contains(mode))
        return group({"LSB", "USB", "FM", "AM"});
    if (data.contains(mode))
        return group({"RTTY", "PKTLSB", "PKTUSB", "PKTFM", "DATA"});
    return head + QStringLiteral(" where (mode = ") + q(mode) + QLatin1Char(')') + order;
}
