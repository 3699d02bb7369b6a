/*
 * Fills a generated log on each engine and checks that its QSOs reach the view by date, with the
 * newest first and the country name filled in.
 */
#include "tests/data/TestLog.h"

namespace {

class TestLogFixture : public TLogTest
{
};

TEST_P(TestLogFixture, GeneratedQsosAreInTheViews)
{
    // With 200 rows to an insert this makes six full ones.
    FillQsos(1200);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM view_havrik_main_by_qsodate")), QStringLiteral("1200"));
    EXPECT_EQ(Rows(QStringLiteral("SELECT id_havrik_main, callsign, band, country FROM view_havrik_main_by_qsodate")).first(),
              QStringLiteral("1|DL1ABC|20M|Fed. Rep. of Germany"));
}

HAVRIK_BOTH_ENGINES(TestLogFixture);

} // namespace
