#pragma once
// A complete, empty log on either engine (the SQLite base schema, or
// havrik_common and the test database from the MySQL scripts), and a
// generated set of QSOs for the statement modules' tests.
#include "data/LogSchema.h"
#include "data/ScriptLines.h"
#include "data/SqlCursor.h"
#include "platform/db/SQLScript.h"
#include "tests/data/EngineConnection.h"

// The log's tables on the test connection: the SQLite base schema, or a new
// havrik_common and the log script in dbName (views on request).
inline void BuildLogTables(TSQLConnection *con, const QString &dbName, bool withViews)
{
    if (DatabaseBackend == cBackendSqlite) {
        QStringList list;
        CreateSqliteBaseSchema(list);
        for (const QString &sql : list)
            ExecStatements(con, {sql});
        return;
    }
    QString err;
    ASSERT_TRUE(TMariaDbServer::Shared().Exec(QStringLiteral("DROP DATABASE IF EXISTS havrik_common"), &err))
        << err.toStdString();
    TSQLTransaction t;
    t.SetDatabase(con);
    TSQLScript script;
    script.SetDatabase(con);
    script.SetTransaction(&t);
    script.SetScript(ScCommonScript());
    script.Execute();
    t.Commit();
    con->ExecuteDirect(QStringLiteral("USE ") + dbName); // the common script switched away
    ExecuteScriptLines(con, &t, ScLogScript());
    t.Commit();
    if (withViews) {
        ExecuteScriptLines(con, &t, ScViewsScript());
        t.Commit();
    }
}

class TLogTest : public TEngineTest
{
protected:
    void SetUp() override
    {
        TEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        BuildLog();
    }

    // The log database name of the test log ("main" on SQLite).
    QString LogDb() const { return IsSqlite() ? QStringLiteral("main") : DbName; }

    void BuildLog()
    {
        BuildLogTables(Con.get(), DbName, true);
        if (HasFatalFailure())
            return;
        // Entities the generated QSOs use, so they appear in the views.
        const char *entities[][3] = {{"230", "DL", "Fed. Rep. of Germany"}, {"291", "K", "United States"},
                                     {"503", "OK", "Czech Republic"}, {"339", "JA", "Japan"}};
        for (const auto &e : entities)
            Run(QStringLiteral("INSERT INTO dxcc_id (adif, dxcc_ref, country) VALUES (%1, '%2', '%3')")
                    .arg(QLatin1String(e[0]), QLatin1String(e[1]), QLatin1String(e[2])));
    }

    // n QSOs, one a day back from 2026-12-01 at 10:00 + i minutes, calls
    // cycling over four stations, bands and modes; ids are 1..n in that order.
    void FillQsos(int n)
    {
        static const char *calls[] = {"DL1ABC", "K1XYZ", "OK2QQ", "JA1AA"};
        static const char *adifs[] = {"230", "291", "503", "339"};
        static const char *bands[] = {"20M", "40M", "15M"};
        static const char *freqs[] = {"14.025", "7.012", "21.074"};
        static const char *modes[] = {"CW", "SSB", "FT8"};
        QStringList rows;
        const QDate start(2026, 12, 1);
        auto flush = [&] {
            if (rows.isEmpty())
                return;
            Run(QStringLiteral("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, freq, mode, rst_s, rst_r, "
                               "name, qth, adif, band, waz, itu, cont, loc) VALUES ") + rows.join(QLatin1Char(',')));
            rows.clear();
        };
        for (int i = 0; i < n; ++i) {
            const int s = i % 4, b = i % 3;
            const QTime t = QTime(10, 0).addSecs(60 * (i % 600));
            rows << QStringLiteral("('%1','%2','%2','%3',%4,'%5','599','579','Op %6','QTH %6',%7,'%8',%9,%10,'%11','JN58TD')")
                        .arg(start.addDays(-i).toString(QStringLiteral("yyyy-MM-dd")), t.toString(QStringLiteral("HH:mm")),
                             QLatin1String(calls[s]), QLatin1String(freqs[b]), QLatin1String(modes[b]))
                        .arg(i)
                        .arg(QLatin1String(adifs[s]), QLatin1String(bands[b]))
                        .arg(14 + s)
                        .arg(28 + s)
                        .arg(s == 1 ? QStringLiteral("NA") : s == 3 ? QStringLiteral("AS") : QStringLiteral("EU"));
            if (rows.size() == 200)
                flush();
        }
        flush();
    }
};
