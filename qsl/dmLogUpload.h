#pragma once
// The online-log upload module: its query and transaction on the data
// module's upload connection, under its own lock. The uploads themselves
// and the change triggers come with the online-log code.
#include <QObject>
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

    TSQLQuery *Q;
    TSQLTransaction *trQ;
    std::mutex QueryLock;
};

extern TdmLogUpload *dmLogUpload;
