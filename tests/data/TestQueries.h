#pragma once
// Small helpers of the data tests: statements and queries on a connection,
// each in a transaction of its own, a login file, and a quiet console.
#include "data/DatabaseBackend.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLTransaction.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <string>

// The statements, committed together.
inline void ExecStatements(TSQLConnection *c, const QStringList &statements)
{
    TSQLTransaction t;
    t.SetDatabase(c);
    TSQLQuery q;
    q.SetDatabase(c);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    t.StartTransaction();
    for (const QString &sql : statements) {
        q.SetSQL(sql);
        q.ExecSQL();
    }
    t.Commit();
}

// Every row of a query, fields joined by "|" (NULL as "~").
inline QStringList QueryRows(TSQLConnection *c, const QString &sql)
{
    TSQLTransaction t;
    t.SetDatabase(c);
    TSQLQuery q;
    q.SetDatabase(c);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    q.SetSQL(sql);
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row << (q.Fields(i)->IsNull() ? QStringLiteral("~") : q.Fields(i)->AsString());
        r << row.join(QLatin1Char('|'));
    }
    q.Close();
    t.Rollback();
    return r;
}

// The first value of a query (empty when it has no row).
inline QString QueryValue(TSQLConnection *c, const QString &sql)
{
    TSQLTransaction t;
    t.SetDatabase(c);
    TSQLQuery q;
    q.SetDatabase(c);
    q.SetTransaction(&t);
    q.SetParseSQL(false);
    q.SetSQL(sql);
    q.Open();
    const QString v = q.IsEmpty() ? QString() : q.Fields(0)->AsString();
    q.Close();
    t.Rollback();
    return v;
}

// The work's console output, kept out of the test's own (also when it throws).
inline std::string QuietStdout(const std::function<void()> &work)
{
    ::testing::internal::CaptureStdout();
    try {
        work();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    return ::testing::internal::GetCapturedStdout();
}

// "havrik_login.cfg" in dir, with the given text.
inline void WriteLoginFile(const QString &dir, const QByteArray &text)
{
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("havrik_login.cfg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The login file that picks the engine and nothing else.
inline void WriteBackendLogin(const QString &dir, int backend)
{
    WriteLoginFile(dir, backend == cBackendSqlite ? "[Login]\nBackend=sqlite\n" : "[Login]\nBackend=mysql\n");
}
