// The reference-call prompt, the long-note editor with the QSO window's
// menu around it, the callbook window against a fake QRZ service, and the
// About box.
#include "tests/logging/QsoWindowFixture.h"

#include "core/dmUtils.h"
#include "data/dmSqlUserData.h"
#include "logging/frmAbout.h"
#include "logging/frmCallbook.h"
#include "logging/frmMain.h"
#include "logging/frmSmallDialogs.h"
#include "logging/frmSplash.h"
#include "tests/support/LocalHttpServer.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <mutex>

namespace {

// Drives small windows of the logging program through their real widgets and checks what they
// leave in the database, the ini file, the caller's variables and the recorded message boxes. A
// modal dialog blocks the code that opened it, so its answer has to come from a timer that fires
// inside the dialog's own event loop. The callbook tests point the program at a local HTTP server,
// which notes the calls it is asked about under a lock. The last test stands apart from the window
// fixture: it draws the logo and inspects its pixels.
QString S(const char *text) { return QString::fromUtf8(text); }

class TSmallWindowsTest : public TQsoWindowTest
{
protected:
    // Every modal dialog of type D that shows while work runs is handed to
    // answer (which closes it); the number of them.
    template <typename D> int WhenShown(const std::function<void(D &)> &answer, const std::function<void()> &work)
    {
        // The timer can fire only while work runs an event loop, which a modal dialog does until
        // it closes. If no such dialog appears, the checks inside answer never run and the result
        // is 0.
        int shown = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The cast gives null when the modal window on top is of another type, so such a
            // window is left alone and the poll simply tries again 10 ms later.
            auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            ++shown;
            answer(*dialog);
            // A dialog left open would keep work from returning, and the next tick would count and
            // answer it a second time.
            if (dialog->isVisible())
                dialog->reject();
        });
        poll.start();
        work();
        return shown;
    }
    // A QRZ stand-in that knows W1AW only; the calls it was asked about
    // go to Looked.
    void StartFakeCallbook()
    {
        using TResponse = TLocalHttpServer::TResponse;
        // Two kinds of request arrive here. One with a user name is the login and gets the session
        // key; one without is taken as a lookup. The login returns before the recording step, so
        // Looked holds looked-up calls alone.
        Callbook.SetHandler([this](const TLocalHttpServer::TRequest &r) {
            auto xml = [](const QString &inner) {
                return TResponse{200, {{"Content-Type", "text/xml"}},
                                 (S("<?xml version=\"1.0\"?><QRZDatabase>") + inner + S("</QRZDatabase>")).toUtf8()};
            };
            const QUrlQuery query = r.QueryItems();
            if (query.hasQueryItem(S("username")))
                return xml(S("<Session><Key>k1</Key></Session>"));
            const QString call = query.queryItemValue(S("callsign"));
            {
                // The server runs this handler outside the test's own flow, so the list is shared
                // and both sides take the same lock. The inner block frees it before the answer is
                // built.
                std::lock_guard<std::mutex> lock(LookedLock);
                Looked << call;
            }
            // An unknown call still gets the session key, together with an error text, so the
            // failure concerns the call and not the login.
            if (call != S("W1AW"))
                return xml(S("<Session><Key>k1</Key><Error>Not found: ") + call + S("</Error></Session>"));
            return xml(S("<Session><Key>k1</Key></Session><Callsign><call>W1AW</call><fname>John</fname>"
                         "<name>Doe</name><addr1>12 Main St</addr1><addr2>Newington</addr2><grid>FN31PR</grid>"
                         "<state>CT</state><county>Hartford</county><qslmgr>K1ABC</qslmgr></Callsign>"));
        });
        // These settings must be in place before a lookup starts. The host is the local server's
        // base address, so no request goes to the real service.
        ConfigIni->WriteBool(S("Callbook"), S("QRZ"), true);
        ConfigIni->WriteString(S("Callbook"), S("QRZHost"), Callbook.BaseUrl());
        ConfigIni->WriteString(S("CallBook"), S("CbQRZUser"), S("K1TEST"));
        TdmUtils::StoreCallbookSecret(S("CbQRZPass"), S("secret"));
    }
    QStringList LookedUp()
    {
        // Returns a copy made under the lock, so the caller can compare it while the server goes
        // on adding.
        std::lock_guard<std::mutex> lock(LookedLock);
        return Looked;
    }

    TLocalHttpServer Callbook;
    std::mutex LookedLock;
    QStringList Looked;
};

// An empty call must be refused with a message while the dialog stays open. After that OK hands
// the new call back through idCall, and Cancel leaves idCall as it was.
TEST_F(TSmallWindowsTest, RefCallNeedsACallsign)
{
    QString idCall = S("OK1XYZ");
    bool stayedOpen = false;
    WhenShown<TfrmRefCall>(
        [&](TfrmRefCall &dialog) {
            EXPECT_EQ(dialog.edtIdCall()->text(), S("OK1XYZ"));
            dialog.edtIdCall()->clear();
            dialog.btnOK()->click();
            // Read between the two clicks, because the second OK closes the dialog and the
            // difference could no longer be seen.
            stayedOpen = dialog.isVisible();
            dialog.edtIdCall()->setText(S("OL5X"));
            dialog.btnOK()->click();
        },
        [&] { EXPECT_TRUE(TfrmNewQSO::RunRefCallDialog(frmNewQSO, idCall)); });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Boxes.Last().Text, S("You must enter callsign!"));
    EXPECT_EQ(Boxes.Last().Caption, S("Info ..."));
    EXPECT_EQ(idCall, S("OL5X"));

    WhenShown<TfrmRefCall>([](TfrmRefCall &dialog) { dialog.btnCancel()->click(); },
                           [&] { EXPECT_FALSE(TfrmNewQSO::RunRefCallDialog(frmNewQSO, idCall)); });
    EXPECT_EQ(idCall, S("OL5X"));
}

TEST_F(TSmallWindowsTest, LongNoteSavedInRowOneAndKeptByCancel)
{
    auto stored = [this] { return Rows(S("SELECT id_long_note, note FROM long_note")); };
    // Starting from an empty table shows that saving creates the row, and with id 1, even when
    // there was none to update.
    Exec(S("DELETE FROM long_note"));
    WhenShown<TfrmLongNote>(
        [](TfrmLongNote &dialog) {
            dialog.mNote()->setPlainText(S("Antenna: 3 el. yagi\nPower 100 W"));
            dialog.btnSave()->click();
        },
        [] { frmNewQSO->acLongNoteExecute(); });
    EXPECT_EQ(stored(), QStringList{S("1|Antenna: 3 el. yagi\nPower 100 W")});

    // With the key removed, the 433 read at the end can come only from the closing of this second
    // dialog. Cancel thus drops the text "lost" but still keeps the window size.
    ConfigIni->DeleteKey(S("LongNote"), S("Width"));
    WhenShown<TfrmLongNote>(
        [](TfrmLongNote &dialog) {
            EXPECT_EQ(dialog.mNote()->toPlainText(), S("Antenna: 3 el. yagi\nPower 100 W"));
            dialog.resize(433, 300);
            dialog.mNote()->setPlainText(S("lost"));
            dialog.btnCancel()->click();
        },
        [] { frmNewQSO->acLongNoteExecute(); });
    EXPECT_EQ(stored(), QStringList{S("1|Antenna: 3 el. yagi\nPower 100 W")});
    EXPECT_EQ(ConfigIni->ReadInteger(S("LongNote"), S("Width"), 0), 433);
}

TEST_F(TSmallWindowsTest, CallbookLooksUpTheBaseCall)
{
    StartFakeCallbook();
    ASSERT_NE(frmCallbook, nullptr);
    // The call is set before the window is shown, because showing it does the first lookup without
    // a click on search. No event loop runs before the checks, so the lookup has finished when
    // show returns. W1AW/P is asked for as W1AW, and once.
    frmCallbook->edtCall()->setText(S("W1AW/P"));
    frmCallbook->show();
    EXPECT_EQ(LookedUp(), QStringList{S("W1AW")});
    EXPECT_TRUE(frmCallbook->mCallbook()->toPlainText().contains(S("12 Main St")))
        << frmCallbook->mCallbook()->toPlainText().toStdString();
    EXPECT_EQ(frmCallbook->lblGrid()->text(), S("FN31PR"));
    EXPECT_EQ(frmCallbook->lblState()->text(), S("CT"));
    EXPECT_EQ(frmCallbook->lblCounty()->text(), S("Hartford"));
    EXPECT_EQ(frmCallbook->lblQSL()->text(), S("K1ABC"));

    frmCallbook->edtCall()->setText(S("ZZ9ZZZ"));
    frmCallbook->btnSearchClick();
    EXPECT_TRUE(frmCallbook->mCallbook()->toPlainText() == S("Callsign not found"))
        << frmCallbook->mCallbook()->toPlainText().toStdString();
    // The grid of the previous call must not stay beside a call that was not found.
    EXPECT_TRUE(frmCallbook->lblGrid()->text().isEmpty());
    frmCallbook->reject();
    EXPECT_TRUE(frmCallbook->mCallbook()->toPlainText().isEmpty());
}

TEST_F(TSmallWindowsTest, CtrlNOnTheQsoWindowOpensTheLongNoteOnce)
{
    Exec(S("DELETE FROM long_note"));
    // A Qt shortcut reaches its action only in the active window, and the key is sent to the
    // focused call field as a user's would be.
    frmNewQSO->activateWindow();
    auto *call = Widget<QLineEdit>("edtCall");
    call->setFocus();
    const int shown = WhenShown<TfrmLongNote>(
        [](TfrmLongNote &dialog) {
            dialog.mNote()->setPlainText(S("Ctrl+N note"));
            dialog.btnSave()->click();
        },
        [call] { QTest::keyClick(call, Qt::Key_N, Qt::ControlModifier); });
    // A second window opened by the same key press would also be closed by the poll, so the count
    // is what reveals it.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Rows(S("SELECT id_long_note, note FROM long_note")), QStringList{S("1|Ctrl+N note")});
}

TEST_F(TSmallWindowsTest, F6OnTheLogWindowLooksUpTheCurrentQso)
{
    StartFakeCallbook();
    Exec(S("INSERT INTO havrik_main (qsodate, time_on, time_off, callsign, idcall, freq, mode, rst_s, rst_r, band) "
           "VALUES ('2026-12-01','10:00','10:01','W1AW/P','W1AW',14.025,'CW','599','599','20M')"));
    frmMain->show();
    QuietStdout([] { frmMain->acCancelFilterExecute(); });
    auto *grid = frmMain->findChild<QTableView *>(S("dbgrdMain"));
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    // The values are copied while the dialog is open, because rejecting the callbook window
    // empties its text.
    QString address, gridSquare, asked;
    const int shown = WhenShown<TfrmCallbook>(
        [&](TfrmCallbook &dialog) {
            asked = dialog.edtCall()->text();
            address = dialog.mCallbook()->toPlainText();
            gridSquare = dialog.lblGrid()->text();
            dialog.reject();
        },
        [grid] { QTest::keyClick(grid, Qt::Key_F6); });
    frmMain->hide();
    EXPECT_EQ(shown, 1);
    // The window shows the full call of the QSO, while the server is asked for the base call:
    // W1AW/P against W1AW.
    EXPECT_EQ(asked, S("W1AW/P"));
    EXPECT_EQ(LookedUp(), QStringList{S("W1AW")});
    EXPECT_TRUE(address.contains(S("12 Main St"))) << address.toStdString();
    EXPECT_EQ(gridSquare, S("FN31PR"));
}

} // namespace

namespace {

// The logo's white texts keep off its right edge, at the About box's size as
// at the splash screen's, and the box's title label gets its whole width.
TEST(AboutBoxTest, TheLogoAndTitleShowTheWholeName)
{
    for (const QSize size : {QSize(128, 128), QSize(399, 262)}) {
        const QImage logo = ProgramLogo(size.width(), size.height()).toImage();
        int white = 0;
        // Checks the last two pixel columns over the full height: x = 126 and 127 for the 128 px
        // logo, 397 and 398 for the 399 px one. Each pixel with a red part above 150 adds one, so
        // a single light pixel fails the test.
        for (int x = size.width() - 2; x < size.width(); ++x)
            for (int y = 0; y < size.height(); ++y)
                white += qRed(logo.pixel(x, y)) > 150;
        EXPECT_EQ(white, 0) << "text cut at the edge of the " << size.width() << " px logo";
    }
    TfrmAbout about;
    about.show();
    auto *title = about.findChild<QLabel *>(S("Label1"));
    ASSERT_NE(title, nullptr);
    // Showing the box first lets its layout run, so the width compared here is the real one. A
    // label narrower than its size hint would cut the text.
    EXPECT_GE(title->width(), title->sizeHint().width());
}

} // namespace
