// Eight stations save QSOs at once on one MariaDB log through the contest and
// QSO windows while a ninth edits and deletes some of them: nothing is lost
// or doubled, every change has its one journal row, no station repeats a
// serial or sees a box, and the log window counts what the log holds.
#include "tests/logging/ClubLoad.h"

#include "tests/support/MariaDbServer.h"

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
