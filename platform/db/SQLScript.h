#pragma once
// Runs a script of SQL statements, each ended by the terminator (";" at
// first). Directives: SET TERM <t>, COMMIT, #DEFINE, #UNDEF/#UNDEFINE,
// #IFDEF, #IFNDEF, #ELSE, #ENDIF. Terminators inside strings, quoted names
// and comments do not end a statement.
#include "platform/db/DatabaseError.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>

class TSQLConnection;
class TSQLTransaction;

class TSQLScript : public QObject
{
    Q_OBJECT
public:
    explicit TSQLScript(QObject *owner = nullptr);

    TSQLConnection *Database() const { return FDatabase.data(); }
    void SetDatabase(TSQLConnection *c) { FDatabase = c; }
    // Without one the connection's default transaction is used.
    TSQLTransaction *Transaction() const;
    void SetTransaction(TSQLTransaction *t) { FTransaction = t; }

    QString Script() const { return FScript; }
    void SetScript(const QString &s) { FScript = s; }
    QString Terminator() const { return FTerminator; }
    void SetTerminator(const QString &t) { FTerminator = t; }
    QStringList Defines() const { return QStringList(FDefines.begin(), FDefines.end()); }
    void SetDefines(const QStringList &d);

    // Called with the statement and the error; true goes on with the next
    // statement, false (and no handler) stops and raises the error.
    std::function<bool(const QString &statement, const EDatabaseError &error)> OnException;

    // The statements the script would run, in order; COMMIT directives
    // appear as "COMMIT".
    QStringList Statements();
    // Runs the statements in the transaction (started when inactive); the
    // caller commits what follows the last COMMIT directive.
    void Execute();

private:
    struct TItem { QString Text; bool Commit; };
    std::vector<TItem> Parse();

    QPointer<TSQLConnection> FDatabase;
    QPointer<TSQLTransaction> FTransaction;
    QString FScript;
    QString FTerminator = QStringLiteral(";");
    QSet<QString> FDefines;
};
