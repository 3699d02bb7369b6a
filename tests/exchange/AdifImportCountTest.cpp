// The log's kept QSO count after ADIF imports of every kind: with the box
// for big files on and off, with the indexes built after the rows, and an
// import that fails and is rolled back.
#include "tests/exchange/AdifImportFixture.h"
#include "tests/exchange/GeneratedLog.h"

namespace {

class TAdifImportCountTest : public TAdifImportTest
{
protected:
    void ExpectKeptIsFresh()
    {
        const QString fresh = Rows(QStringLiteral("SELECT COUNT(*) FROM havrik_main")).value(0);
        EXPECT_EQ(Rows(QStringLiteral("SELECT SUM(n) FROM qso_count")).value(0), fresh);
        EXPECT_EQ(QString::number(Dm->GetQSOCount()), fresh);
    }
};

TEST_P(TAdifImportCountTest, EveryImportLeavesTheKeptCountRight)
{
    ASSERT_TRUE(Dm->KeptQsoCountOn);
    const QByteArray small = GeneratedAdif(*dmUtils, 40);
    // More QSOs than the log holds: on SQLite the indexes come after the rows.
    const QByteArray big = GeneratedAdif(*dmUtils, 10000);
    const QByteArray refused = "<CALL:7>REFUSED<QSO_DATE:8>20240101<TIME_ON:4>1200<FREQ:4>7.01<MODE:2>CW<EOR>\n";
    RefuseCallRefused();
    const struct
    {
        const char *Case;
        const QByteArray &File;
        bool LotOfQso;
        bool Fails;
    } cases[] = {
        {"a small file", small, false, false},
        {"a big file that fails at its end", big + refused, false, true},
        {"a big file, indexes after the rows", big, false, false},
        {"the box for big files on", small, true, false},
        {"the box on and a file that fails", small + refused, true, true},
    };
    int expected = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        Form.reset();
        OpenWindow();
        Tick("chkLotOfQSO", c.LotOfQso);
        Tick("chkNoCheckOnDuplicates"); // the same file goes in twice
        TMessageDlgRecorder boxes;
        Import(WriteAdif(QStringLiteral("count.adi"), c.File));
        EXPECT_EQ(boxes.Calls().size(), c.Fails ? 1u : 0u);
        if (!c.Fails)
            expected += static_cast<int>(c.File.count("<EOR>"));
        EXPECT_EQ(Dm->GetQSOCount(), expected);
        ExpectKeptIsFresh();
    }
}

HAVRIK_DATA_MODULE_ENGINES(TAdifImportCountTest);

} // namespace
