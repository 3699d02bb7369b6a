// The send-spot dialog: appending the mode, locator and user message parts,
// editing the user message, the refusal without a telnet connection and
// Enter on the spot text.
#include "core/MyIni.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "spots/dmDXCluster.h"
#include "spots/frmDXCluster.h"
#include "spots/frmSendSpot.h"
#include "tests/data/OpenDataModule.h"
#include "tests/spots/ClusterTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sets up a send-spot dialog over a cluster window that is marked as connected, without opening a
// connection. The spot text and the parts behind the buttons are filled in by hand, so each test
// knows the exact text to expect.
class SendSpotTest : public TClusterModules, public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!StartClusterModules())
            return;
        Cluster = std::make_unique<TfrmDXCluster>();
        Cluster->Watchdog.stop();
        // The dialog finds the cluster window through this global, so it has to point to the
        // test's window before the dialog is used.
        frmDXCluster = Cluster.get();
        Cluster->TelnetConnected = true; // the dialog only asks the window
        Dialog = std::make_unique<TfrmSendSpot>();
        Dialog->SetSpotText(QStringLiteral("DX 14025.0 OK1ABC "));
        Dialog->ModeRstText = QStringLiteral(" CW 599");
        Dialog->LocatorText = QStringLiteral(" JO70<TR>FN42");
        // The values are matched by position. Index 6 holds the name, which a later test replaces
        // to see the new value in the message.
        Dialog->MacroValues = {QStringLiteral("OK1ABC"), QStringLiteral("579"), QString(), QString(),
                               QString(),                QString(),             QStringLiteral("Jan"),
                               QStringLiteral("GM")};
    }
    void TearDown() override
    {
        // The dialog goes first because it depends on the window. The global is cleared afterwards
        // so that it does not point to a deleted window.
        Dialog.reset();
        Cluster.reset();
        frmDXCluster = nullptr;
        StopClusterModules();
    }
    template <class T = QPushButton>
    T *C(const char *name) const
    {
        T *w = Dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Spot() const { return C<QLineEdit>("edtSpot")->text(); }

    std::unique_ptr<TfrmDXCluster> Cluster;
    std::unique_ptr<TfrmSendSpot> Dialog;
};

TEST_F(SendSpotTest, EachPartIsAddedOnceAndAnEmptyPartAddsABlankPerClick)
{
    Dialog->show();
    C("btnModRst")->click();
    C("btnModRst")->click();
    C("btnLoc")->click();
    C("btnLoc")->click();
    // Each click puts one blank before the part. The spot text ends with a blank and " CW 599"
    // starts with one, which makes three in a row. A part already in the text is not added again,
    // but an empty part still adds its blank at every click.
    EXPECT_EQ(Spot(), QStringLiteral("DX 14025.0 OK1ABC   CW 599  JO70<TR>FN42"));
    EXPECT_EQ(C("btnModRst")->toolTip(), QStringLiteral(" CW 599"));
    EXPECT_EQ(C("btnLoc")->toolTip(), QStringLiteral(" JO70<TR>FN42"));
    C("btnUsr")->click(); // no user message stored
    C("btnUsr")->click();
    EXPECT_EQ(Spot(), QStringLiteral("DX 14025.0 OK1ABC   CW 599  JO70<TR>FN42  "));
}

TEST_F(SendSpotTest, TheUserMessageIsExpandedWithTheQsoValuesAtEachClick)
{
    ConfigIni->WriteString(QStringLiteral("DXCluster"), QStringLiteral("UsrMsg"), QStringLiteral("tnx %n ur %r"));
    Dialog->show();
    const QString first = C("btnUsr")->toolTip();
    EXPECT_FALSE(first.contains(QLatin1Char('%'))) << first.toStdString();
    // Either spelling is accepted, so the test does not depend on whether the expansion turns the
    // name to upper case.
    EXPECT_TRUE(first.contains(QLatin1String("Jan")) || first.contains(QLatin1String("JAN"))) << first.toStdString();
    C("btnUsr")->click();
    EXPECT_TRUE(Spot().endsWith(QLatin1Char(' ') + first)) << Spot().toStdString();

    // New values are taken at the next click.
    Dialog->MacroValues[6] = QStringLiteral("Petr");
    C("btnUsr")->click();
    EXPECT_TRUE(Spot().contains(QLatin1String("Petr")) || Spot().contains(QLatin1String("PETR")))
        << Spot().toStdString();
}

TEST_F(SendSpotTest, ARightClickEditsTheStoredMessageAndWarnsWhenLong)
{
    struct TCase
    {
        QString typed;
        bool accept;
        QString stored;
        QString warning;
    };
    const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz1234");
    const QString of25 = thirty.left(25);
    // The rows build on each other. The refused third entry must leave the 25 characters stored by
    // the second. A text of 30 is saved despite its warning, so the message informs and does not
    // block.
    const TCase cases[] = {
        {thirty, true, thirty, QStringLiteral("Your string might be too long!\r\nLength: 30chrs")},
        {of25, true, of25, QString()},
        {QStringLiteral("not taken"), false, of25, QString()},
    };
    Dialog->show();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TMessageDlgRecorder boxes;
        int asked = 0;
        // The handler must be in place before the click, because the modal dialog holds up the
        // code below until it is closed.
        WhenModal<TfrmUserString>([&c](TfrmUserString *d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Question"));
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("edtValue"));
            edit->setText(c.typed);
            c.accept ? d->accept() : d->reject();
        }, &asked);
        QTest::mouseClick(C("btnUsr"), Qt::RightButton);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ConfigIni->ReadString(QStringLiteral("DXCluster"), QStringLiteral("UsrMsg"), QString()), c.stored);
        // After an edit the hint shows the message as typed, while the hint at opening and the
        // inserted text have their macros expanded.
        EXPECT_EQ(C("btnUsr")->toolTip(), c.stored) << "unexpanded";
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(boxes.Calls().empty());
        } else {
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Last().Text, c.warning);
        }
    }
    EXPECT_EQ(Spot(), QStringLiteral("DX 14025.0 OK1ABC ")) << "a right click adds nothing";
}

TEST_F(SendSpotTest, WithoutTelnetTheDialogSaysSoAndEndsWithCancel)
{
    Cluster->TelnetConnected = false;
    Cluster->WebConnected = true; // the web source does not count
    TMessageDlgRecorder boxes;
    // The fallback closes with Accepted, the opposite of the expected result, so a dialog that
    // wrongly stays open fails the test instead of hanging it.
    QTimer::singleShot(3000, Dialog.get(), [this] { Dialog->done(QDialog::Accepted); }); // in case it stayed open
    EXPECT_EQ(Dialog->exec(), QDialog::Rejected);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("You must connect to telnet DXCluster first!"));
}

TEST_F(SendSpotTest, EnterConfirmsOnlyAWrittenSpot)
{
    Dialog->SetSpotText(QString());
    Dialog->show();
    QTest::keyClick(C<QLineEdit>("edtSpot"), Qt::Key_Return);
    EXPECT_TRUE(Dialog->isVisible());
    // Enter on an empty text must neither close the dialog nor set a result. Once a spot is
    // written, the same key hides the dialog and accepts it.
    EXPECT_EQ(Dialog->result(), 0);
    C<QLineEdit>("edtSpot")->setText(QStringLiteral("DX 7005 OK1ABC"));
    QTest::keyClick(C<QLineEdit>("edtSpot"), Qt::Key_Return);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
}

} // namespace
