#pragma once
// Small helpers of the data tests: statements and queries on a connection,
// each in a transaction of its own, a login file, and a quiet console.
#include "core/DefaultBands.h"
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

// A band table as an older program left it: the rows still at its default
// edges, and 40 m edited by the user to end at 7.1 MHz.
inline QStringList OldBandTableSql(const QString &table)
{
    QStringList r;
    for (const TWidenedBandEdges &e : WidenedBandEdges)
        r << QStringLiteral("UPDATE %1 SET b_begin = %2, b_end = %3 WHERE band = '%4'")
                 .arg(table, QLatin1String(e.OldBegin), QLatin1String(e.OldEnd), QLatin1String(e.Band));
    r << QStringLiteral("UPDATE %1 SET b_end = 7.1 WHERE band = '40M'").arg(table);
    return r;
}
// What the upgrade makes of it, as the two queries below give the rows.
inline QStringList WidenedBandRows()
{
    return {QStringLiteral("80M|3.5000|4.0000"), QStringLiteral("40M|7.0000|7.1000"), QStringLiteral("6M|50.0000|54.0000"),
            QStringLiteral("2M|144.0000|148.0000"), QStringLiteral("70CM|420.0000|450.0000"),
            QStringLiteral("2MM|134000.0000|149000.0000")};
}
inline QString SqliteBandEdgesSql()
{
    return QStringLiteral("SELECT printf('%s|%.4f|%.4f', band, b_begin, b_end) FROM bands WHERE band IN "
                          "('80M', '40M', '6M', '2M', '70CM', '2MM') ORDER BY id_bands");
}
inline QString MysqlBandEdgesSql()
{
    return QStringLiteral("select concat(band,'|',b_begin,'|',b_end) from havrik_common.bands where band in "
                          "('80M','40M','6M','2M','70CM','2MM') order by id_bands");
}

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
