#pragma once
// A transaction object. Several may share one connection; how their work
// maps onto the engine's session is the connection's business.
#include <QObject>

class TSQLConnection;

class TSQLTransaction : public QObject
{
    Q_OBJECT
public:
    explicit TSQLTransaction(QObject *owner = nullptr);
    // An active transaction is rolled back.
    ~TSQLTransaction() override;

    TSQLConnection *Database() const { return FDatabase; }
    void SetDatabase(TSQLConnection *connection);

    bool Active() const { return FActive; }
    // While an exclusive transaction is open, starting another transaction
    // object on the same connection fails instead of sharing (and so
    // committing) the one engine transaction: for jobs that must stay whole.
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool on) { FExclusive = on; }
    void StartTransaction();
    // Commit and Rollback of an inactive transaction do nothing.
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();

private:
    friend class TSQLConnection;
    void CheckDatabase() const;

    TSQLConnection *FDatabase = nullptr;
    bool FActive = false;
    bool FExclusive = false;
};
