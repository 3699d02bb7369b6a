/*
 * Routes statements to three separate cursors, so that an open list, a pending chain of commands
 * and a self-committing statement each keep their own query and transaction object.
 */
#include "data/SqlCursorModule.h"

#include "data/SqlCursor.h"

TSqlCursorModule::TSqlCursorModule(QObject *owner)
    : QObject(owner), FStatementCursor(new TSqlCursor(this)), FListCursor(new TSqlCursor(this)),
      FCommandCursor(new TSqlCursor(this))
{
}

void TSqlCursorModule::SetConnection(TSQLConnection *connection)
{
    FStatementCursor->SetConnection(connection);
    FListCursor->SetConnection(connection);
    FCommandCursor->SetConnection(connection);
}

TSQLQuery *TSqlCursorModule::OpenList(const QString &sql)
{
    // The same query object serves each list, so opening a new one ends the previous result.
    FListCursor->StartSql(sql);
    FListCursor->Open();
    return FListCursor->Query();
}

void TSqlCursorModule::CloseList()
{
    FListCursor->Close();
}

void TSqlCursorModule::ExecCommand(const QString &sql)
{
    // SetSql, not StartSql, whose rollback would drop the earlier commands.
    FCommandCursor->SetSql(sql);
    FCommandCursor->Exec();
}

void TSqlCursorModule::ExecStatement(const QString &sql)
{
    FStatementCursor->StartSql(sql);
    FStatementCursor->ExecAndCommit();
}

void TSqlCursorModule::CommitCommand()
{
    // Close rolls back, so the commit comes first.
    FCommandCursor->Commit();
    FCommandCursor->Close();
}
