// The rotator window with clients on scripted loopback daemons.
#include "station/frmRotControl.h"
#include "station/RotControl.h"
#include "tests/station/FakeRigDaemon.h"

#include "ui_frmRotControl.h"

#include "core/MyIni.h"
#include "data/dmData.h"
#include "tests/support/TempConfigDir.h"

#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

// QStringLiteral takes literals, so S cannot wrap a variable. As a macro it is not confined to the
// namespace around it.
#define S QStringLiteral

// Both rotators are configured on their own fake before the window exists. Tests then connect
// through the window, press its controls and look either at the client's queue or at the lines a
// fake received.
class RotControlWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(Config.ConfigDir());
        Ini = std::make_unique<TMyIni>(Config.ConfigDir() + S("havrik.cfg"), Config.ConfigDir() + S("local.cfg"));
        ConfigIni = Ini.get();
        ASSERT_TRUE(fake1.Listen());
        ASSERT_TRUE(fake2.Listen());
        Rotor(1, fake1.Port());
        Rotor(2, fake2.Port());
        // A static hook that captures this fixture, so TearDown has to clear it before the fixture
        // goes.
        TfrmRotControl::NewQSO.LastAzimuth = [this] { return lastAzimuth; };
        window = std::make_unique<TfrmRotControl>();
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, while the ini and the hooks it may use are still in place.
        window.reset();
        TfrmRotControl::NewQSO = {};
        // The beam test fills these with lambdas over its own locals; left set, they would reach
        // into the next test.
        TfrmRotControl::BeamShown = nullptr;
        TfrmRotControl::DrawBeam = nullptr;
        ConfigIni = nullptr;
    }
    void Rotor(int n, uint16_t port)
    {
        const QString section = S("ROT") + QString::number(n);
        ConfigIni->WriteString(section, S("model_win"), S("1"));
        ConfigIni->WriteInteger(section, S("RotCtldPort_win"), port);
        ConfigIni->WriteString(section, S("host_win"), S("127.0.0.1"));
        // Long enough that a client the window makes later, whose timer no test stops, does not
        // poll during a test.
        ConfigIni->WriteInteger(section, S("poll_win"), 60000);
    }
    // Connects the first rotator; ticks are driven by hand.
    void Connect()
    {
        ASSERT_TRUE(window->InitializeRotor());
        ASSERT_NE(window->Rotor(), nullptr);
        // InitializeRotor makes the client, so its timer can be stopped only after that call.
        window->Rotor()->PollTimer()->stop();
        window->Rotor()->CommandGapMs = 5;
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake1.HasClient(); }, 10000));
    }
    // Waits for at least count lines but returns all received, so comparing the result also
    // catches extra ones. It uses EXPECT because ASSERT cannot be used in a function that returns
    // a value.
    QStringList Sent(TFakeRigDaemon &fake, qsizetype count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return fake.Lines().size() >= count; }, 10000)) << fake.Lines().join(u'|').toStdString();
        return fake.Lines();
    }
    void Wheel(bool up, Qt::KeyboardModifiers modifiers)
    {
        QLineEdit *edit = window->Form()->edtAzimuth;
        const QPointF at(edit->width() / 2.0, edit->height() / 2.0);
        // An angle delta of 120 is one notch of an ordinary wheel.
        QWheelEvent event(at, edit->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(edit, &event);
    }

    TTempConfigDir Config;
    std::unique_ptr<TMyIni> Ini;
    TFakeRigDaemon fake1, fake2;
    QString lastAzimuth;
    std::unique_ptr<TfrmRotControl> window;
};

TEST_F(RotControlWindowTest, AzimuthEditTakesDigitsWheelsWithWrapAndSendsOnEnter)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    QLineEdit *edit = window->Form()->edtAzimuth;
    window->lblAzimuthClick();
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), S("0.0"));
    edit->clear();
    // The letter, the minus and the space are refused, which leaves 45.
    QTest::keyClicks(edit, S("4a- 5"));
    EXPECT_EQ(edit->text(), S("45"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), S("4"));
    // The text grows from 4 to 40, then 400 is cut to 360; the 9 makes 3609, which is cut to 360
    // again.
    QTest::keyClicks(edit, S("009"));
    EXPECT_EQ(edit->text(), S("360")) << "a whole number is held to 0..360 as keys come";

    struct TWheel
    {
        const char *before;
        bool up;
        Qt::KeyboardModifiers modifiers;
        const char *after;
    };
    // A plain notch moves by 1 and Shift by 10, while Shift with Ctrl falls back to 1. Passing an
    // end jumps to the other end and drops the excess: 360 up gives 0, 0 down gives 360. A
    // fraction is lost, so 123.7 goes to 124.
    const TWheel wheels[] = {
        {"300", true, Qt::ControlModifier, "0"},
        {"360", true, Qt::NoModifier, "0"},
        {"0", false, Qt::NoModifier, "360"},
        {"123.7", true, Qt::NoModifier, "124"},
        {"50", false, Qt::ShiftModifier, "40"},
        {"50", true, Qt::ShiftModifier | Qt::ControlModifier, "51"},
    };
    for (const TWheel &w : wheels) {
        SCOPED_TRACE(w.before);
        edit->setText(QString::fromLatin1(w.before));
        Wheel(w.up, w.modifiers);
        EXPECT_EQ(edit->text(), QString::fromLatin1(w.after));
    }
    // After a wheel, leaving the edit sends it like Enter.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(edit, &leave);
    EXPECT_FALSE(edit->isVisible());
    // 51 is what the last wheel case left in the edit.
    EXPECT_EQ(window->Rotor()->GetCommandQueue(), QStringList({S("P 51 0")}));
    // Opening the edit again starts without the mark a wheel leaves, so this time leaving must not
    // send.
    window->lblAzimuthClick();
    edit->setText(S("200"));
    QCoreApplication::sendEvent(edit, &leave);
    EXPECT_TRUE(edit->isVisible()) << "without the wheel, leaving sends nothing";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(window->Rotor()->GetCommandQueue(), QStringList({S("P 51 0"), S("P 200 0")}));
}

TEST_F(RotControlWindowTest, PathButtonsTurnToTheQsoWindowsBearing)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const struct
    {
        // The long path is the bearing plus 180, less 360 once it is above 360: 200 gives 380 and
        // so 20, while 180 gives exactly 360 and stays.
        const char *bearing, *shortPath, *longPath;
    } cases[] = {{"90", "P 90 0", "P 270 0"}, {"200", "P 200 0", "P 20 0"}, {"180", "P 180 0", "P 360 0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bearing);
        lastAzimuth = QString::fromLatin1(c.bearing);
        window->Form()->btnShortP->click();
        window->Form()->btnLongP->click();
        EXPECT_EQ(window->Rotor()->GetCommandQueue(),
                  QStringList({QString::fromLatin1(c.shortPath), QString::fromLatin1(c.longPath)}));
        // Sends both commands, so the next bearing starts with an empty queue.
        window->Rotor()->OnPollTimer();
    }
    // Without a bearing there is nothing to turn to, and the click must queue nothing.
    lastAzimuth.clear();
    window->Form()->btnLongP->click();
    EXPECT_TRUE(window->Rotor()->GetCommandQueue().isEmpty());
}

TEST_F(RotControlWindowTest, ATurnStopsByItselfAndStopRestoresTheButtons)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Set before the click, which starts the timer. The two checks after the click run before any
    // events, so the timer cannot have fired yet.
    window->tmrStopRot->setInterval(50);
    window->btnLeftClick();
    EXPECT_TRUE(window->tmrStopRot->isActive());
    EXPECT_TRUE(window->Form()->btnLeft->font().bold());
    // The first S ends whatever turn is running before the new one starts; the last comes from the
    // timer.
    EXPECT_EQ(Sent(fake1, 3), QStringList({S("S"), S("M 8 -1"), S("S")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Form()->btnStop->font().bold(); }, 10000));
    EXPECT_FALSE(window->tmrStopRot->isActive());
    EXPECT_FALSE(window->Form()->btnLeft->font().bold());
}

TEST_F(RotControlWindowTest, ChoosingTheSecondRotatorStoresItAndConnectsToItsDaemon)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // click() runs the handler as a user's click would. The read below defaults to true, so false
    // must really have been stored.
    window->Form()->rbRotor2->click();
    EXPECT_FALSE(ConfigIni->ReadBool(S("ROT"), S("Use1_win"), true));
    ASSERT_NE(window->Rotor(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake2.HasClient(); }, 10000));
    // A log opening goes back to the stored choice.
    ConfigIni->WriteBool(S("ROT"), S("Use1_win"), true);
    TdmData::LogOpenHooks.InitRotator();
    EXPECT_TRUE(window->Form()->rbRotor1->isChecked());
    // Exact counts on both sides show that the second client was dropped and the first was not
    // connected twice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake1.ConnectedClients() == 1 && fake2.ConnectedClients() == 0; },
                                10000));
}

TEST_F(RotControlWindowTest, NoModelOrADaemonThatEndsAtOnceLeavesNoClient)
{
    ConfigIni->WriteString(S("ROT1"), S("model_win"), S("none"));
    EXPECT_FALSE(window->InitializeRotor());
    EXPECT_EQ(window->Rotor(), nullptr);
    ConfigIni->WriteString(S("ROT1"), S("model_win"), S("1"));
    ConfigIni->WriteBool(S("ROT1"), S("RunRotCtld_win"), true);
    ConfigIni->WriteString(S("ROT"), S("RotCtldPath_win"), Config.MakeProgram(S("rotctld")));
    // True although no client is left: the result tells that a model is set, not that the
    // connection worked.
    EXPECT_TRUE(window->InitializeRotor());
    EXPECT_EQ(window->Rotor(), nullptr);
    // The display update has to cope with having no client and fall back to zero.
    window->UpdateAzimuth();
    EXPECT_EQ(window->Form()->lblAzimuth->text(), S("0.0"));
}

TEST_F(RotControlWindowTest, TheBeamIsDrawnOnlyWhileShownAndAgainAfterAReset)
{
    bool shown = false;
    QList<int> drawn;
    TfrmRotControl::BeamShown = [&] { return shown; };
    // The length is the same for each beam; the azimuth arrives as a whole number, so 123.6 is
    // drawn as 123 while the label keeps its decimal.
    TfrmRotControl::DrawBeam = [&](double, double, double length, int azimuth) {
        EXPECT_EQ(length, 1500);
        drawn << azimuth;
    };
    ASSERT_NO_FATAL_FAILURE(Connect());
    fake1.Send("get_pos:\nAzimuth: 123.600000\nElevation: 0.000000\nRPRT 0\n");
    // The azimuth is 0 until the reply is parsed, so a value above 100 can only be the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Rotor()->GetAzimuth() > 100; }, 10000));
    window->UpdateAzimuth();
    EXPECT_EQ(window->Form()->lblAzimuth->text(), S("123.6"));
    EXPECT_TRUE(drawn.isEmpty());
    // The hidden update above must not have counted as drawn, or the same azimuth would now be
    // skipped.
    shown = true;
    window->UpdateAzimuth();
    window->UpdateAzimuth();
    EXPECT_EQ(drawn, QList<int>({123})) << "an unchanged beam is not drawn again";
    // No azimuth equals -1, so the next update takes the beam as changed and draws it again.
    window->LastBeamAzimuth = -1;
    window->UpdateAzimuth();
    EXPECT_EQ(drawn, QList<int>({123, 123}));
}

} // namespace
