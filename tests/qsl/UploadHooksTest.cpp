// The upload window in the program: the QSO window's menu entry and upload
// timer reach it, and a log switch stops a running upload.
#include "platform/security/Protect.h"
#include "platform/ui/PlaceholderWindow.h"
#include "qsl/dmLogUpload.h"
#include "qsl/frmLogUploadStatus.h"
#include "tests/logging/QsoWindowFixture.h"
#include "tests/qsl/PumpUntil.h"
#include "tests/support/LocalHttpServer.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Uses the program's own upload window, not one made by the fixture, and lets a fake web server
// stand in for Club Log. Tests save QSOs through the QSO window and watch what reaches the server;
// none of them starts an upload by hand.
class TUploadHooksTest : public TQsoWindowTest
{
protected:
    void SetUp() override
    {
        TQsoWindowTest::SetUp();
        // Without the base class's windows and modules the steps below have nothing to work on.
        if (HasFatalFailure())
            return;
        TfrmLogUploadStatus::RowPauseMs = 0;
        TfrmLogUploadStatus::EndPauseMs = 0;
        Web.Route("POST", "/realtime.php", [this](const auto &) {
            // Held: the answer waits for the window's stop request.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Three things end the wait: Hold is cleared, the window is asked to stop, or 10 s
            // pass. The deadline keeps a test whose stop never comes from hanging in the handler.
            while (Hold && !frmLogUploadStatus->StopRequested && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return TLocalHttpServer::TResponse{200, {}, "OK"};
        });
        const QString s = QStringLiteral("OnlineLog");
        ConfigIni->WriteBool(s, QStringLiteral("ClUP"), true);
        ConfigIni->WriteBool(s, QStringLiteral("ClUpOnline"), true);
        ConfigIni->WriteString(s, QStringLiteral("ClUrl"), Web.BaseUrl() + QStringLiteral("/realtime.php"));
        ConfigIni->WriteString(s, QStringLiteral("ClEmail"), QStringLiteral("own@example.org"));
        ConfigIni->WriteString(s, QStringLiteral("ClUserName"), QStringLiteral("OK1XYZ"));
        ConfigIni->WriteString(s, QStringLiteral("ClPasswd"), ProtectText(QStringLiteral("pw")));
        // Called after the settings are written, so that it finds Club Log switched on.
        QuietStdout([] { dmLogUpload->EnableOnlineLogSupport(true); });
    }
    void SaveQso(const char *call)
    {
        // Fills the fields as an operator would and saves through the button's handler. Two QSOs
        // saved this way differ in the call alone.
        Widget<QLineEdit>("edtCall")->setText(QLatin1String(call));
        Widget<QLineEdit>("edtDate")->setText(QStringLiteral("2026-12-24"));
        Widget<QLineEdit>("edtStartTime")->setText(QStringLiteral("10:00"));
        Widget<QLineEdit>("edtEndTime")->setText(QStringLiteral("10:05"));
        Widget<QComboBox>("cmbFreq")->setEditText(QStringLiteral("14.025"));
        Widget<QComboBox>("cmbMode")->setEditText(QStringLiteral("CW"));
        Widget<QLineEdit>("edtHisRST")->setText(QStringLiteral("599"));
        Widget<QLineEdit>("edtMyRST")->setText(QStringLiteral("579"));
        Widget<QLineEdit>("edtRemQSO")->setFocus();
        QuietStdout([] { frmNewQSO->btnSaveClick(); });
    }

    TLocalHttpServer Web;
    // Off by default, so the server answers at once; atomic because the handler reads it while the
    // test may change it.
    std::atomic<bool> Hold{false};
};

TEST_F(TUploadHooksTest, TheMenuEntryShowsTheRealWindow)
{
    ASSERT_NE(frmLogUploadStatus, nullptr);
    EXPECT_FALSE(IsPlaceholderWindow(frmLogUploadStatus));
    // Hidden first, so that being visible afterwards is the work of the menu entry.
    frmLogUploadStatus->hide();
    Widget<QAction>("acLogUploadStatus")->trigger();
    EXPECT_TRUE(frmLogUploadStatus->isVisible());
    EXPECT_EQ(frmLogUploadStatus->windowTitle(), QStringLiteral("Status of log upload"));
    // Looks the parts up by object name, which has to stay as it is for these checks and for other
    // code that searches the same way.
    for (const char *name : {"pnlLogStatus", "mStatus"})
        EXPECT_NE(frmLogUploadStatus->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    for (const char *name : {"acClearMessages", "acFontSettings"})
        EXPECT_NE(frmLogUploadStatus->findChild<QAction *>(QLatin1String(name)), nullptr) << name;
    for (const QLabel *label : frmLogUploadStatus->findChildren<QLabel *>())
        EXPECT_NE(label->text(), QStringLiteral("This window is not available yet."));

    // Escape hands the keyboard to the QSO window's call field.
    const auto focus = TfrmNewQSO::FocusCallFieldLink;
    int focused = 0;
    TfrmNewQSO::FocusCallFieldLink = [&focused] { ++focused; };
    // The window acts on the release of the key, so a release alone is enough.
    QTest::keyRelease(frmLogUploadStatus, Qt::Key_Escape);
    TfrmNewQSO::FocusCallFieldLink = focus;
    EXPECT_EQ(focused, 1);

    // The font chosen is stored and given to the lines.
    TfrmLogUploadStatus::RunFontDialog = [](QFont &font) {
        EXPECT_EQ(font.family() + QString::number(font.pointSize()), QStringLiteral("Courier New8"));
        font = QFont(QStringLiteral("Havrik Test Mono"), 11);
        return true;
    };
    frmLogUploadStatus->findChild<QAction *>(QStringLiteral("acFontSettings"))->trigger();
    TfrmLogUploadStatus::RunFontDialog = nullptr;
    // Name and size are joined by a slash, so one comparison covers both stored settings.
    EXPECT_EQ(ConfigIni->ReadString(QStringLiteral("LogUploadStatus"), QStringLiteral("FontName"), QString()) + "/"
                  + ConfigIni->ReadString(QStringLiteral("LogUploadStatus"), QStringLiteral("FontSize"), QString()),
              QStringLiteral("Havrik Test Mono/11"));
    EXPECT_EQ(frmLogUploadStatus->StatusFont.pointSize(), 11);
}

TEST_F(TUploadHooksTest, ASavedQsoReachesClubLogThroughTheUploadTimer)
{
    SaveQso("QX1TMR");
    // Nothing here asks for an upload; pumping events gives the timer its chance to start one.
    ASSERT_TRUE(PumpUntil([&] { return !Web.Requests().isEmpty(); }));
    EXPECT_TRUE(Web.Requests()[0].body.contains("<CALL:6>QX1TMR")) << Web.Requests()[0].body.toStdString();
    // The server has the request before the window has dealt with the answer, so the lines are
    // counted once the run is over.
    ASSERT_TRUE(PumpUntil([&] { return !frmLogUploadStatus->Running; }));
    EXPECT_EQ(frmLogUploadStatus->mStatus->LastLineIndex(), 1);
}

TEST_F(TUploadHooksTest, OpeningALogStopsARunningUpload)
{
    QuietStdout([] { dmData->CreateSqliteLog(QStringLiteral("Log 002"), 0); });
    // Log 1 must be the open one, or opening log 2 below would be no switch.
    ASSERT_EQ(dmData->GetCurrentLogNr(), 1);
    // Set before the first save, so the very first request is already held.
    Hold = true;
    SaveQso("QX1AA");
    // The second QSO gives the run something left to do: if it were not stopped, a second request
    // would follow the first.
    SaveQso("QX1BB");
    // Waits until the first request is at the server, so the log switch falls in the middle of an
    // exchange.
    ASSERT_TRUE(PumpUntil([&] { return Web.Requests().size() == 1; }));
    ASSERT_TRUE(frmLogUploadStatus->Running);
    // Opening the log asks the window to stop, which also releases the held answer. No events are
    // pumped between this call and the check of Running, so the upload has to be over when OpenLog
    // returns.
    QuietStdout([] { dmData->OpenLog(2); });
    EXPECT_EQ(dmData->GetCurrentLogNr(), 2);
    EXPECT_FALSE(frmLogUploadStatus->Running);
    QString text;
    TColor a = 0, b = 0;
    qint32 tag = 0;
    // Reads the last line, where the run leaves its closing message; the colours and the tag are
    // filled in too but not checked.
    frmLogUploadStatus->mStatus->ReadLine(text, a, b, tag, frmLogUploadStatus->mStatus->LastLineIndex());
    EXPECT_EQ(text, QStringLiteral("ClubLog: Stopped"));
    // Still one request: the second QSO was not sent after the stop.
    EXPECT_EQ(Web.Requests().size(), 1);
}

} // namespace
