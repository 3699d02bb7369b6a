#include "tests/logging/QsoWindowFixture.h"

#include <QLineEdit>

TEST_F(TQsoWindowTest, StartsWithTheLogOpenAndAFreshQso)
{
    EXPECT_EQ(dmData->GetCurrentLogNr(), 1);
    EXPECT_TRUE(Boxes.Calls().empty());
    EXPECT_TRUE(Modals.isEmpty());
    EXPECT_EQ(Widget<QLineEdit>("edtCall")->text(), QString());
    EXPECT_EQ(Widget<QLineEdit>("edtHisRST")->text(), QStringLiteral("599"));
    EXPECT_EQ(Widget<QLineEdit>("edtDate")->text().size(), 10);
}

// A picture of the QSO window for a reviewer, in the test's working folder.
TEST_F(TQsoWindowTest, PictureOfTheQsoWindow)
{
    frmNewQSO->resize(1100, 680);
    EXPECT_TRUE(frmNewQSO->grab().save(QStringLiteral("frmNewQSO.png")));
}
