#pragma once
// A statement on a connection inside a transaction: Open for rows, ExecSQL
// for everything else. Parameters are written ":name" in the text.
#include "platform/db/DataSet.h"
#include "platform/db/Param.h"

#include <QPointer>
#include <memory>

class TSQLConnection;
class TDbCursor;
#include "platform/db/SQLTransaction.h"

class TSQLQuery : public TDataSet
{
    Q_OBJECT
public:
    explicit TSQLQuery(QObject *owner = nullptr);
    ~TSQLQuery() override;

    TSQLConnection *Database() const { return FDatabase; }
    void SetDatabase(TSQLConnection *connection);
    // Without a transaction of its own the query uses the connection's default one.
    TSQLTransaction *Transaction() const;
    void SetTransaction(TSQLTransaction *transaction);

    QString SQL() const { return FSql; }
    // Closes and unprepares the query; with ParseSQL on, the parameter list
    // follows the text (values of parameters that stay are kept).
    void SetSQL(const QString &sql);
    // Off: the text goes to the engine as it is and ":" has no meaning.
    bool ParseSQL() const { return FParseSql; }
    void SetParseSQL(bool on);

    TParams &Params() { return FParams; }
    TParam *ParamByName(const QString &name) { return FParams.ParamByName(name); }

    void Prepare();
    void Unprepare();
    bool Prepared() const;
    // Runs a statement that returns no rows; an inactive transaction is started first.
    void ExecSQL();
    qint64 RowsAffected() const { return FRowsAffected; }
    // The AUTO_INCREMENT value of the last ExecSQL (MySQL/MariaDB only).
    qint64 InsertId() const { return FInsertId; }

    TDbCursor *Cursor() const { return FCursor.get(); }

protected:
    void InternalOpen(std::vector<TFieldDef> &defs) override;
    bool InternalFetch(TRow &row) override;
    void InternalClose() override;

private:
    friend class TSQLConnection;
    TSQLTransaction *EffectiveTransaction() const;
    void EnsureTransaction();
    void EnsurePrepared();
    void ConnectionClosing();

    TSQLConnection *FDatabase = nullptr;
    QPointer<TSQLTransaction> FTransaction;
    QString FSql;
    bool FParseSql = true;
    TParams FParams;
    std::unique_ptr<TDbCursor> FCursor;
    qint64 FRowsAffected = -1;
    qint64 FInsertId = 0;
};
