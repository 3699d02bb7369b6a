// Eight stations save QSOs at once on one MariaDB log through the contest and
// QSO windows while a ninth edits and deletes some of them: nothing is lost
// or doubled, every change has its one journal row, no station repeats a
// serial or sees a box, and the log window counts what the log holds.
#include "tests/logging/ClubLoad.h"

#include "tests/support/MariaDbServer.h"
#include "tests/support/Requirement.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

TEST(ClubLoadTest, EightStationsAndAnEditorLoseNothingDoubleNothingAndJournalEveryChange)
{
    HAVRIK_REQUIRE_MARIADB();
    ASSERT_TRUE(TMariaDbServer::Shared().ResetDatabases());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TClubLoadResult r =
        RunClubLoad(TMariaDbServer::Shared(), QCoreApplication::applicationDirPath() + QStringLiteral("/havrik_club_station"),
                    8, 60, dir.path());
    EXPECT_TRUE(r.Problems.isEmpty()) << r.Problems.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(r.Saved, 480);
    // The editor got some work done beside the stations.
    EXPECT_GT(r.Edits + r.Deletes, 0);
    std::printf("club load: %d QSOs in %.2f s (%.0f QSOs/s), longest save %.1f ms, %d edits, %d deletes\n", r.Saved,
                r.Seconds, r.QsosPerSecond(), double(r.LongestSaveUs) / 1000.0, r.Edits, r.Deletes);
}

// A helper that cannot run stops the load at once and says why: how it
// ended and that it left no report, never an empty reason.
TEST(ClubLoadTest, AHelperThatFailsIsReportedWithItsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMariaDbServer server; // not started: no helper gets as far as the server
    const struct
    {
        QString Program, Reason;
    } cases[] = {
        {dir.path() + QStringLiteral("/no_such_station"), QStringLiteral("could not be started")},
        {QStringLiteral("/bin/false"), QStringLiteral("ended with exit code 1; no report")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Program.toStdString());
        const TClubLoadResult r = RunClubLoad(server, c.Program, 1, 1, dir.path());
        ASSERT_EQ(r.Problems.size(), 1);
        EXPECT_TRUE(r.Problems[0].startsWith(QStringLiteral("the log could not be prepared: ")));
        EXPECT_TRUE(r.Problems[0].contains(c.Reason)) << r.Problems[0].toStdString();
    }
}

// Four stations type their calls into the contest window while a fifth edits
// and a sixth runs Remove dupes again and again; a third of the way in, the
// server stops for 15 s. Every QSO a station was told is stored is in the log
// once with its call and serial, every one it was told is not is absent, a
// failed save showed a box saying so and came only while the server was
// away, each station stores again once the server is back, and every stored
// QSO has its journal row.
TEST(ClubLoadTest, AServerRestartAndABulkJobLoseNothingAndLogNothingWrong)
{
    TMariaDbServer server; // stopped and started here, so not the shared one
    HAVRIK_REQUIRE(server.Start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TClubLoadPlan plan;
    plan.Stations = 4;
    plan.PerStation = 60;
    plan.TypeCalls = true;
    plan.StationSeconds = 240;
    plan.OutageMs = 15000;
    plan.JobStation = true;
    const TClubLoadResult r = RunClubLoad(
        server, QCoreApplication::applicationDirPath() + QStringLiteral("/havrik_club_station"), plan, dir.path());
    EXPECT_TRUE(r.Problems.isEmpty()) << r.Problems.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(r.Saved, 240);
    EXPECT_GT(r.JobRuns, 0);
    QStringList back;
    for (const double s : r.SecondsToNextSave)
        back << QString::number(s, 'f', 1);
    std::printf("club restart: %d QSOs in %.2f s (%.1f QSOs/s), %d failed in the outage, longest save %.1f ms, "
                "%d job runs; seconds from the server's return to each station's next stored QSO: %s\n",
                r.Saved, r.Seconds, r.QsosPerSecond(), r.Failed, double(r.LongestSaveUs) / 1000.0, r.JobRuns,
                qPrintable(back.join(QStringLiteral(", "))));
}
