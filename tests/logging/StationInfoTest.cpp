// Station information of the QSO window on a real SQLite log: the country
// picker, the call's QSL image and attachment buttons and the DOK entry.
#include "tests/logging/QsoWindowFixture.h"

#include "core/dmUtils.h"
#include "logging/frmSelectDXCC.h"
#include "statistics/frmDOKStat.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Checks how the QSO window shows and changes what it knows about a station, with the user's home
// folder moved below the test's own directory. Modal windows are answered by a single-shot timer
// that is armed before the click that opens them. The attachment and QSL buttons depend on files
// under that home folder, so the tests create the files step by step and ask the window to update
// each time. The DOK test does the same with its two data files.
QString S(const char *text) { return QString::fromUtf8(text); }

} // namespace

class TStationInfoTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so this check
        // keeps the next line from using modules that were not created.
        if (HasFatalFailure())
            return;
        dmUtils->HomeFolder = [this] { return Config.Root() + S("/home/"); };
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when dmUtils may be null. The function captures
        // this fixture, so it is removed before the fixture goes away.
        if (dmUtils)
            dmUtils->HomeFolder = nullptr;
        TQsoWindowTest::TearDown();
    }
    // Chooses prefix in the picker the "..." opens, or cancels it.
    void PickCountry(const QString &prefix)
    {
        // Armed first, because the click below does not return until the picker closes. The timer
        // fires once the picker's event loop runs.
        QTimer::singleShot(0, [prefix] {
            // A failed ASSERT here leaves the lambda alone; the test itself goes on.
            ASSERT_NE(frmSelectDXCC, nullptr);
            if (prefix.isEmpty()) {
                frmSelectDXCC->reject();
                return;
            }
            frmSelectDXCC->findChild<QLineEdit *>(S("edtPrefix"))->setText(prefix);
            frmSelectDXCC->findChild<QPushButton *>(S("btnApply"))->click();
        });
        Widget<QAbstractButton>("btnDXCCRef")->click();
    }
    QLineEdit *Edit(const char *name) { return Widget<QLineEdit>(name); }
};

TEST_F(TStationInfoTest, TheCountryPickerSetsTheCountryByHand)
{
    Edit("edtCall")->setText(S("OK1ABC"));
    // Setting the text does not move the focus, so the exit handler that works out the country is
    // called by hand.
    frmNewQSO->edtCallExit();
    ASSERT_EQ(Edit("edtDXCCRef")->text(), S("OK"));
    // Cleared so that a later true can come only from the picker. Choosing the country already
    // shown, or cancelling, must leave it false.
    frmNewQSO->ManualDXCC = false;

    PickCountry(S("OK")); // the current one: nothing changes
    EXPECT_FALSE(frmNewQSO->ManualDXCC);
    PickCountry(QString()); // cancelled
    EXPECT_FALSE(frmNewQSO->ManualDXCC);

    PickCountry(S("OM"));
    EXPECT_TRUE(frmNewQSO->ManualDXCC);
    EXPECT_EQ(Edit("edtDXCCRef")->text(), S("OM"));
    EXPECT_EQ(Widget<QLabel>("lblDXCC")->text(), S("OM"));
    // A changed prefix must bring the country's other data with it, so the number, name, zones,
    // coordinates and continent are checked as well.
    EXPECT_EQ(frmNewQSO->DXCCAdif, 504);
    EXPECT_TRUE(Widget<QPlainTextEdit>("mCountry")->toPlainText().contains(S("Slovak")))
        << Widget<QPlainTextEdit>("mCountry")->toPlainText().toStdString();
    EXPECT_EQ(Edit("edtWAZ")->text(), S("15"));
    EXPECT_EQ(Edit("edtITU")->text(), S("28"));
    EXPECT_FALSE(Widget<QLabel>("lblLat")->text().isEmpty());
    EXPECT_EQ(Widget<QLabel>("lblCont")->text(), S("EU"));
}

TEST_F(TStationInfoTest, QslAndAttachmentButtonsShowExactlyWhenTheCallsFilesExist)
{
    Edit("edtCall")->setText(S("OK1ABC/P"));
    frmNewQSO->UpdateAttachmentButton();
    frmNewQSO->UpdateQSLImageButton();
    // isHidden reports the button's own state. isVisible would also be false whenever the window
    // around it is not shown.
    EXPECT_TRUE(Widget<QAbstractButton>("sbtnAttach")->isHidden());
    EXPECT_TRUE(Widget<QAbstractButton>("sbtnQSL")->isHidden());

    // The folder's existence is enough for the attachment button, even while it is empty, and it
    // must not bring up the QSL button.
    ASSERT_TRUE(QDir().mkpath(dmUtils->CallAttachmentDir(S("OK1ABC/P"))));
    frmNewQSO->UpdateAttachmentButton();
    EXPECT_FALSE(Widget<QAbstractButton>("sbtnAttach")->isHidden());
    EXPECT_TRUE(Widget<QAbstractButton>("sbtnQSL")->isHidden());

    // The call's folder is in small letters with the slash replaced: OK1ABC/P becomes ok1abc_p,
    // and the image name contains the same form.
    const QString folder = Config.Root() + S("/home/call_data/ok1abc_p");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile image(folder + S("/qsl_ok1abc_p_front.png"));
    // Opening for writing creates an empty file, which is enough because the button depends on the
    // name and not on a readable image.
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.close();
    frmNewQSO->UpdateQSLImageButton();
    EXPECT_FALSE(Widget<QAbstractButton>("sbtnQSL")->isHidden());
}

TEST_F(TStationInfoTest, DokStatisticsNeedBothFilesAndOpenWithKindZero)
{
    frmNewQSO->acDOKCfm->trigger();
    ASSERT_EQ(Boxes.Calls().size(), size_t(1));
    EXPECT_EQ(Boxes.Last().Caption, S("Problem"));
    EXPECT_EQ(Boxes.Last().Text, S("DOK table is empty. Please ensure that the folder ") + dmData->HomeDir
                                     + S("dok_data exists and the files dok.csv and sdok.csv therein.\r\n"
                                         "You might also consider enabling the automatic update function in "
                                         "preferences."));

    const QString folder = dmData->HomeDir + S("dok_data/");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Both files are created empty. Their presence alone lets the statistics window open in place
    // of the message.
    for (const char *name : {"dok.csv", "sdok.csv"}) {
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Starts at -1, so the 0 expected later shows that the window really opened and was read.
    int kind = -1;
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto *stat = dynamic_cast<TfrmDOKStat *>(QApplication::activeModalWidget())) {
            kind = stat->StatKind;
            shown = stat->objectName();
            stat->reject();
        }
    });
    frmNewQSO->acDOKCfm->trigger();
    EXPECT_EQ(shown, S("frmDOKStat"));
    EXPECT_EQ(kind, 0);
    // Still the one message from the first attempt, so the second trigger opened the window
    // without complaint.
    EXPECT_EQ(Boxes.Calls().size(), size_t(1));
}
