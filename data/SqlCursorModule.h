#pragma once
// The three cursors of a statement module on the main connection: the
// statement cursor (a statement committed by its operation, or a one-off
// read the operation closes), the list cursor (result sets handed to the
// caller until CloseList) and the command cursor (statements left in one
// open transaction until CommitCommand). Nothing is caught: failures reach
// the caller.
#include <QObject>
#include <QString>

class TSQLConnection;
class TSQLQuery;
class TSqlCursor;

class TSqlCursorModule : public QObject
{
public:
    explicit TSqlCursorModule(QObject *owner = nullptr);

    // Binds the three cursors; called once by the main data module.
    void SetConnection(TSQLConnection *connection);

    TSqlCursor *StatementCursor() const { return FStatementCursor; }
    TSqlCursor *ListCursor() const { return FListCursor; }
    TSqlCursor *CommandCursor() const { return FCommandCursor; }

    void CloseList();
    void CommitCommand();

protected:
    TSQLQuery *OpenList(const QString &sql);
    void ExecCommand(const QString &sql);
    void ExecStatement(const QString &sql);

    TSqlCursor *FStatementCursor;
    TSqlCursor *FListCursor;
    TSqlCursor *FCommandCursor;
};
