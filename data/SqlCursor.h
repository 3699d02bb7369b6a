#pragma once
// The unit of work of the statement modules (one query with its own
// transaction), the dialect functions that pick MySQL/MariaDB or SQLite
// forms, and the SQL literal functions.
#include "platform/db/Field.h"
#include "platform/db/Param.h"

#include <QObject>
#include <QStringList>

class TSQLConnection;
class TSQLQuery;
class TSQLTransaction;

class TSqlCursor : public QObject
{
    Q_OBJECT
public:
    explicit TSqlCursor(QObject *owner = nullptr);

    TSQLQuery *Query() const { return FQuery; }
    TSQLTransaction *Transaction() const { return FTransaction; }

    void SetConnection(TSQLConnection *connection);
    // Closes the query and sets its text (written to the console at debug level 1+).
    void SetSql(const QString &sql);
    // Drops whatever was left open on this cursor, then SetSql.
    void StartSql(const QString &sql);
    void Exec();
    void ExecAndCommit();
    void Commit();
    void Open();
    // Closes the query and rolls the read transaction back.
    void Close();

private:
    void EnsureStarted();

    TSQLTransaction *FTransaction;
    TSQLQuery *FQuery;
};

// Dialect functions: the explicit form takes the engine (0 MySQL/MariaDB,
// 1 SQLite; anything else gives empty text), the short form DatabaseBackend.
QString CommonTableNameFor(int engine, const QString &table);
QString CommonTableName(const QString &table);
QString QualifiedIndexNameFor(int engine, const QString &table, const QString &index);
QString QualifiedIndexName(const QString &table, const QString &index);
QString ClearTableSqlFor(int engine, const QString &table);
QString ClearTableSql(const QString &table);
QString LastInsertIdSqlFor(int engine);
QString LastInsertIdSql();
QString MinutesSinceSqlFor(int engine, const QString &expr);
QString MinutesSinceSql(const QString &expr);
QString LimitOneSqlFor(int engine);
QString LimitOneSql();
QString IntegerCastSqlFor(int engine, const QString &expr);
QString IntegerCastSql(const QString &expr);
QString LastCharCodeSqlFor(int engine, const QString &column);
QString LastCharCodeSql(const QString &column);

QString EngineName(int engine);
bool IsSqliteEngineName(const QString &text);
// Always the SQLite naming: "CREATE INDEX table_index ON table(columns)".
QString CreateIndexSql(const QString &table, const QString &index, const QString &columns);
void AppendStatement(QStringList &list, const QString &text);

// Literals: text quoted with every "'" doubled, numbers with ".", NULL for
// missing values.
QString QuoteSqlString(const QString &text);
QString SqlLiteralOfField(const TField *field);
QString SqlLiteralOfParam(const TParam *param);
