#pragma once
// The online-log upload module: its query and transaction on the data
// module's upload connection, under its own lock; the change triggers that
// feed the journal, and the marks that declare the journal delivered. The
// upload threads and the status window come with the rest of the
// online-log code.
#include <QObject>
#include <QString>
#include <mutex>

class TSQLQuery;
class TSQLTransaction;

class TdmLogUpload : public QObject
{
    Q_OBJECT
public:
    explicit TdmLogUpload(QObject *owner = nullptr);

    // True when any of the OnlineLog switches ZoUp, ClUp, HrUp, UdUp is set.
    bool LogUploadEnabled() const;

    // The change triggers, on the main connection through a query and a
    // transaction of their own; GUI thread only. Both keep all or nothing
    // of their work. A failed drop is silent; a failed creation is written
    // to the console as "EnableOnlineLogSupport:" and the error.
    void DisableOnlineLogSupport();
    // ClearJournal: empty upload_status and log_changes first (nothing is
    // created when that fails) and seed the journal again afterwards.
    void EnableOnlineLogSupport(bool ClearJournal);
    // For a change that must not be journaled: drops the triggers when the
    // OnlineLog option OptionName is on and an upload is enabled; true when
    // it dropped them. Pass the result to EnableOnlineLogSupportIf after the
    // change.
    bool DisableOnlineLogSupportIf(const QString &OptionName);
    void EnableOnlineLogSupportIf(bool Flag);

    // Everything journaled so far counts as delivered: to every online log
    // (the older journal rows are deleted), or to the one named (the rows
    // stay for the others). On Q under QueryLock; a failure is shown in an
    // error box, leaves the positions as they were and gives false.
    bool MarkAllAsUploaded();
    bool MarkAsUploaded(const QString &LogName);

    TSQLQuery *Q;
    TSQLTransaction *trQ;
    std::mutex QueryLock;

private:
    // An empty name marks every online log.
    bool Mark(const QString &logName);
};

extern TdmLogUpload *dmLogUpload;
