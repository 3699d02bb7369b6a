#pragma once
// The club membership module: maps the five followed clubs to their list
// files and tables, splits list lines, and keeps the lists current by asking
// the membership server in the background whether a newer copy exists.
#include "qsl/Club.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

class QComboBox;

// One parsed list line; the texts are cut to their sizes (20, 50, 10, 10).
struct TMemberRecord
{
    QString ClubNr;
    QString ClubCall;
    QString FromDate;
    QString ToDate;
};

class TdmMembership : public QObject
{
    Q_OBJECT
public:
    explicit TdmMembership(QObject *owner = nullptr);
    ~TdmMembership() override;

    // Full paths: the configured clubs' files, after a check only the
    // outdated ones. GUI thread only; the check replaces it in its hand-over.
    QStringList FilesToUpdate;

    // With askNow every configured file is offered at once; otherwise a
    // background check asks the server first. Returns at once while a
    // check runs.
    void CheckForMembershipUpdate(bool askNow);
    bool CheckRunning() const { return FCheckRunning.load(); }
    // The question and, on Yes, job 9 in the job window (GUI thread).
    void AskForUpdate();
    void LoadClubFileList();
    // A list file in the per-user members folder, else the shared one; empty
    // when neither holds it.
    QString FindClubFile(const QString &value) const;
    // Lower-case club name + ".txt"; empty when the name holds a path
    // separator or "..", so that it never names a file outside the folder.
    static QString ClubFileName(const QString &value);
    QString ClubTableName(const QString &fileName) const;
    QDateTime GetLastUpdate(const QString &fileName) const;
    void SaveLastUpdate(const QString &fileName, const QDateTime &when) const;
    static TMemberRecord ParseMemberLine(const QString &line);
    // The fields of a line as they stand (split at ";"). False for a date
    // part that is no whole number, with its label ("From date: " or
    // "To date: ") and text; rec is then empty.
    static bool ParseMemberFields(const QStringList &parts, TMemberRecord &rec, QString &badLabel, QString &badText);
    void ListMembershipFiles(QComboBox *combo) const;
    static QString ReadClubFileHeader(const QString &path);
    static void LoadClubSettings(int index, TClub &club);

    // The membership server, without trailing "/" ([Clubs] MembershipHost);
    // empty until set, and then no list is asked for.
    static QString MembershipHost();
    // Why no club list is asked for: the setting to fill.
    static QString MembershipHostMissing();
    // "yyyy-mm-dd hh:nn:ss", or a date alone; invalid for anything else.
    static QDateTime ParseUpdateTime(const QString &text);

private:
    friend class TMembersipThread;
    std::atomic<bool> FCheckRunning{false};
    bool FClosing = false;
};

// The background update check: asks the server for the modification time
// of every file of FileList and hands the outdated ones to the module.
class TMembersipThread : public QThread
{
public:
    TMembersipThread(TdmMembership *owner, const QStringList &fileList);
    QStringList FileList;

protected:
    void run() override;

private:
    TdmMembership *Owner;
};

inline TdmMembership *dmMembership = nullptr;
