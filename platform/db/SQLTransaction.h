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
};
