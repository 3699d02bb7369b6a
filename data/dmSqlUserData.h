#pragma once
// Statements on the operator's own small tables of the open log: QTH
// profiles, callsign notes, the long note, callsign alerts and frequency
// memories, plus the profile numbers stored with the QSOs.
//
// One query and one transaction of its own on the main connection; the
// operations run their statement there, the text functions (Sql...,
// FindCallAlert, MatchCallAlerts, InsertFreqMem, DeleteAllFreqMem) hand it
// to callers that run it on a query of their own. Nothing is caught:
// failures reach the caller after the query is closed and the transaction
// rolled back (readers) or committed (writers). GUI thread only.
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;
class TSQLConnection;
class TSQLQuery;
class TSQLTransaction;

class TdmSqlUserData : public QObject
{
    Q_OBJECT
public:
    explicit TdmSqlUserData(QObject *owner = nullptr);
    ~TdmSqlUserData() override;

    void DataModuleCreate();
    // Binds qUserData and trUserData; called once by the main data module.
    void SetConnection(TSQLConnection *connection);

    // Callsign notes.
    QString GetCallsignNote(const QString &callsign);
    // A note of nothing but blanks deletes the callsign's stored note.
    void SaveCallsignNote(const QString &callsign, const QString &note);
    // callsign -> note for every row with a note; a later row wins.
    void GetAllNotes(QMap<QString, QString> &notes);
    void DeleteNote(int id);
    bool NoteExists(const QString &callsign);

    // The long note, always row 1 of long_note.
    void GetLongNote(QString &note, bool &isNew);
    void SaveLongNote(const QString &note, bool isNew);

    // Callsign alerts.
    void AddCallAlert(const QString &callsign, const QString &band, const QString &mode);
    void EditCallAlert(int id, const QString &callsign, const QString &band, const QString &mode);
    void DeleteCallAlert(int id);
    // 0 when no alert has that callsign, band and mode.
    int CallAlertId(const QString &callsign, const QString &band, const QString &mode);
    // Has the engine match an empty text against the pattern; a pattern it
    // rejects raises its error.
    void CheckAlertPattern(const QString &pattern);

    // QTH profiles.
    QString GetProfileLocator(int number);
    void LoadProfiles(QStringList &list, bool all, bool showLocator, bool showQth, bool showRig);
    QString GetProfileText(int number, bool showLocator, bool showQth, bool showRig);
    // "nr-" then, for each flag set, the trimmed locator, qth and rig each
    // followed by ";", from the current row of a profiles "SELECT *".
    static QString ProfileCaption(const TDataSet *profile, bool showLocator, bool showQth, bool showRig);

    // Profile texts by number for the exports, "nr|locator|qth|rig|";
    // not refreshed by profile changes until loaded again.
    void LoadProfileCache();
    QString GetCachedProfile(int number) const;
    void ClearProfileCache();
    QStringList ProfileCache;

    // Texts run by callers (and by the operations above).
    QString SqlGetNote(const QString &callsign) const;
    QString SqlDeleteNoteById(int id) const;
    QString SqlNoteExists(const QString &callsign) const;
    QString SqlGetLongNote() const;
    QString SqlInsertLongNote() const;
    QString SqlUpdateLongNote() const;
    QString SqlInsertCallAlert() const;
    QString SqlUpdateCallAlert() const;
    QString SqlDeleteCallAlert(int id) const;
    QString SqlCallAlertId(const QString &callsign, const QString &band, const QString &mode) const;
    QString SqlGetProfileLocator(int number) const;
    QString SqlGetVisibleProfiles() const;
    QString SqlGetProfile(int number) const;

    QString SqlGetAllProfiles() const;
    QString SqlListProfiles() const;
    QString SqlGetMaxProfileNr() const;
    QString SqlInsertProfile() const;
    QString SqlUpdateProfile() const;
    QString SqlRenumberProfileInLog() const;
    QString SqlProfileExists() const;
    QString SqlProfileUsedInLog() const;
    // Both end in LimitOneSql: " limit 1" on MySQL/MariaDB only.
    QString SqlDeleteProfile() const;
    QString SqlSetProfileVisible() const;
    QString SqlFindProfile(const QString &locator, const QString &qth, const QString &rig,
                           const QString &remarks) const;
    QString SqlImportProfileExists(int number) const;
    QString SqlImportMaxProfileNr() const;
    QString SqlImportInsertProfile() const;
    QString SqlFindNote(const QString &callsign) const;
    QString SqlInsertNote(const QString &callsign, const QString &note) const;
    QString SqlUpdateNote(const QString &callsign, const QString &note) const;
    QString SqlDeleteNote(const QString &callsign) const;
    QString SqlGetAllNotes() const;
    QString SqlListNotes() const;
    QString SqlGetCallAlerts() const;
    QString FindCallAlert(const QString &callsign) const;
    // The stored callsign is the pattern the spot call is matched against.
    QString MatchCallAlerts(const QString &spotCallsign) const;
    QString SqlCheckAlertPattern(const QString &pattern) const;
    QString InsertFreqMem() const;
    QString DeleteAllFreqMem() const;
    QString SqlFreqMemByFreq() const;
    // The memories of the mode's group (exact, case-sensitive mode names),
    // all of them for an empty mode; ordered by id.
    QString SqlFreqMemByMode(const QString &mode) const;

    TSQLQuery *qUserData = nullptr;
    TSQLTransaction *trUserData = nullptr;

private:
    void StartReader(const QString &sql);
    void StartWriter(const QString &sql);
    void FinishReader();
    void FinishWriter(bool onlyWhenActive);
    // Runs a writer: prepared when it has parameters, which fill() sets by position.
    void RunWriter(const QString &sql, bool onlyWhenActive, const std::function<void()> &fill = {});
    template <class Read> void RunReader(const QString &sql, Read read);
};

extern TdmSqlUserData *dmSqlUserData;
