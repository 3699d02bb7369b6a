// A graphical band map on the real rigctld dummy through the rig window:
// the map follows the rig, returns it to the CQ frequency and mode, and
// keeps its view in its own section at close.
#include "tests/logging/QsoWindowFixture.h"
#include "tests/logging/QsoWindowRig.h"

#include "core/MyIni.h"
#include "spots/BandMapWindows.h"
#include "spots/frmBandMapGfx.h"
#include "station/frmTRXControl.h"
#include "tests/support/HamlibDaemon.h"

#include <QLabel>
#include <QTest>

#include <cmath>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

class TBandMapGfxRigTest : public TQsoWindowTest
{
protected:
    void TearDown() override
    {
        BandMapWindows.CloseAll();
        TfrmTRXControl::PrepareRadio = nullptr;
        TQsoWindowTest::TearDown();
    }
    static bool RigAt(double kHz, const char *rawMode)
    {
        return QTest::qWaitFor(
            [&] {
                return std::abs(frmTRXControl->GetFreqMHz() * 1000.0 - kHz) < 0.01
                       && frmTRXControl->GetRawMode() == QLatin1String(rawMode);
            },
            10000);
    }
};

} // namespace

TEST_F(TBandMapGfxRigTest, FollowsTheRigAndTunesItBackToTheCqFrequency)
{
    THamlibDaemon daemon(THamlibDaemon::Kind::Rig);
    HAVRIK_REQUIRE(daemon.Start());
    TfrmBandMapGfx *w = BandMapWindows.OpenBandMap(BandChoice(S("20M")));
    ASSERT_NE(w, nullptr);
    // Without a rig, a double-click on the CQ line says so.
    w->CqFreqKHz = 14020;
    w->CqMode = S("CW");
    w->pumGotoCqClick();
    EXPECT_EQ(w->StatusPanels[0]->text(), S("No radio connected"));

    ASSERT_NO_FATAL_FAILURE(ConnectQsoWindowRig(daemon));
    frmTRXControl->SetModeFreq(S("USB"), S("14210"));
    ASSERT_TRUE(RigAt(14210, "USB"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(w->RigFreqKHz - 14210) < 0.01; }, 10000)) << w->RigFreqKHz;
    EXPECT_EQ(w->RigBand, S("20M"));
    EXPECT_DOUBLE_EQ(w->CenterKHz, w->RigFreqKHz);

    w->pumGotoCqClick();
    EXPECT_TRUE(RigAt(14020, "CW")) << frmTRXControl->GetRawMode().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(w->RigFreqKHz - 14020) < 0.01; }, 10000));

    w->close();
    EXPECT_EQ(ConfigIni->ReadString(S("BandMapGfx.20M"), S("CenterKHz"), QString()), S("14020"));
    EXPECT_EQ(ConfigIni->ReadString(S("BandMapGfx.20M"), S("SpanKHz"), QString()), S("20"));
    frmTRXControl->CloseRigs();
}
