// The RBN monitor: its worker's spot filter against a crafted log on both
// engines, the window fed by a local RBN node, its grid limit and pause, the
// worker's debug log and recovery, and the RBN filter dialog.
#include "core/DebugLog.h"
#include "core/MyIni.h"
#include "data/SqlCursor.h"
#include "data/dmData.h"
#include "platform/db/DatabaseError.h"
#include "platform/ui/MessageDlgRecorder.h"
#include "spots/RbnConnection.h"
#include "spots/RbnLogCache.h"
#include "spots/RbnMonitor.h"
#include "spots/SpotStore.h"
#include "spots/frmBandMap.h"
#include "spots/frmRbnControl.h"
#include "spots/frmRbnFilter.h"
#include "spots/frmRbnMonitor.h"
#include "logging/frmNewQSO.h"
#include "tests/spots/ClusterTestSupport.h"
#include "tests/support/LocalTelnetServer.h"
#include "tests/support/MariaDbServer.h"


#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QDateTime cNow(QDate(2026, 6, 2), QTime(10, 0, 0), Qt::UTC);

// A QSO at a given moment with the fields the filter looks at.
void AddQsoAt(TSQLConnection *c, const char *call, int adif, const char *band, const char *mode, const char *date,
              const char *time)
{
    const auto t = [](const char *v) { return QuoteSqlString(QString::fromUtf8(v)); };
    ExecStatements(c, {QStringLiteral("INSERT INTO havrik_main (qsodate,time_on,callsign,freq,mode,band,adif) VALUES (")
                       + QStringList{t(date), t(time), t(call), QStringLiteral("14.025"), t(mode), t(band),
                                     QString::number(adif)}
                             .join(QLatin1Char(','))
                       + QLatin1Char(')')});
}


class RbnJudgeTest : public TOpenDataModuleTest
{
protected:
    void BeforeOpenLog() override
    {
        Dm->tmrDBPing->stop();
        Quiet([&] { Dxcc = std::make_unique<TdmDXCC>(); });
        TdmData::LogOpenHooks.LoadDxccRefArray = [] { dmDXCC->LoadDXCCRefArray(); };
        TdmData::RunImportJob = [](int job, const QString &, const QString &dir, const QString &) {
            if (job == 1)
                ImportReferenceTables(dir);
        };
        Dxc = std::make_unique<TdmDXCluster>();
        dmDXCluster = Dxc.get();
    }
    void SetUp() override
    {
        TOpenDataModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        TdmUtils::NowUtc = [] { return cNow; };
        dmUtils->SysUTC = true;
    }
    void TearDown() override
    {
        TdmUtils::NowUtc = nullptr;
        Dxc.reset();
        dmDXCluster = nullptr;
        TdmData::RunImportJob = nullptr;
        TdmData::LogOpenHooks = TdmData::TLogOpenHooks();
        TOpenDataModuleTest::TearDown();
        Quiet([&] { Dxcc.reset(); });
    }

    std::unique_ptr<TdmDXCC> Dxcc;
    std::unique_ptr<TdmDXCluster> Dxc;
};

} // namespace

struct TJudgeCase
{
    std::function<void(TRbnFilterSettings &)> Settings;
    const char *Spotter, *Call, *Freq, *Mode, *LoTW, *EQSL;
    const char *Expected; // "accept" + the DXCC mark, or the console line's reason
};

TEST_P(RbnJudgeTest, AllowedSpotAppliesTheFilterTestsInOrder)
{
    // Now is 2026-06-02 10:00 UTC: 23 h, 25 h and exactly 24 h ago.
    AddQsoAt(Dm->MainCon, "DL1AAA", 230, "20M", "CW", "2026-06-01", "11:00");
    AddQsoAt(Dm->MainCon, "DL2BBB", 230, "20M", "CW", "2026-06-01", "09:00");
    AddQsoAt(Dm->MainCon, "DL3CCC", 230, "20M", "CW", "2026-06-01", "10:00");
    using S = TRbnFilterSettings;
    const TJudgeCase cases[] = {
        {{}, "DL0SKM", "DL1AAA", "14025.0", "CW", "", "", "Station already exist in the log - DL1AAA"},
        {{}, "DL0SKM", "DL2BBB", "14025.0", "CW", "", "", "accept"}, // worked, QSL needed: no mark
        {{}, "DL0SKM", "DL3CCC", "14025.0", "CW", "", "", "accept"}, // the threshold's own minute
        {[](S &s) { s.IgnHour = false; s.IgnDateValue = "2026-06-01"; s.IgnTimeValue = "10:30"; },
         "DL0SKM", "DL1AAA", "14025.0", "CW", "", "", "Station already exist in the log - DL1AAA"},
        {[](S &s) { s.IgnHour = false; s.IgnDateValue = "2026-06-01"; s.IgnTimeValue = "10:30"; },
         "DL0SKM", "DL3CCC", "14025.0", "CW", "", "", "accept"},
        {[](S &s) { s.AllowBands = "160M"; }, "DL0SKM", "K1ABC", "5357.0", "CW", "", "", "acceptN"},
        {{}, "DL0SKM", "K1ABC", "3000.0", "CW", "", "", "Wrong band - "},
        {[](S &s) { s.SrcCall = {"K1", "W"}; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "",
         "Wrong source callsign - DL0SKM"},
        {[](S &s) { s.SrcCall = {"W", "DL0"}; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "acceptN"},
        {[](S &s) { s.SrcCont = "NA,SA"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "Wrong source continent - EU"},
        {[](S &s) { s.AllowOnlyCall = true; s.AllowOnlyCallValue = "K1ABC,K2ABC"; }, "DL0SKM", "K1AB", "14025.0",
         "CW", "", "", "Station is not between allowed callsigns - K1AB"},
        {[](S &s) { s.AllowOnlyCall = true; s.AllowOnlyCallValue = "K1ABC,K2ABC"; }, "DL0SKM", "K1ABC", "14025.0",
         "CW", "", "", "acceptN"},
        {[](S &s) { s.AllowOnlyCallReg = true; s.AllowOnlyCallRegValue = "K[0-9]A"; }, "DL0SKM", "DL2BBB",
         "14025.0", "CW", "", "", "Station is not between allowed callsigns - DL2BBB"},
        {[](S &s) { s.AllowOnlyCallReg = true; s.AllowOnlyCallRegValue = "K[0-9]A"; }, "DL0SKM", "K1ABC",
         "14025.0", "CW", "", "", "acceptN"}, // no anchors: a match anywhere
        {[](S &s) { s.AllowOnlyCallReg = true; s.AllowOnlyCallRegValue = "K1["; }, "DL0SKM", "K1ABC", "14025.0",
         "CW", "", "", "Station is not between allowed callsigns - K1ABC"},
        {[](S &s) { s.AllowOnlyCallReg = true; s.AllowOnlyCallRegValue = "  "; }, "DL0SKM", "K1ABC", "14025.0", "CW",
         "", "", "Station or allowed callsigns - empty "},
        {[](S &s) { s.AllowBands = "80M,40M"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "",
         "This band is NOT allowed - 20M"},
        {[](S &s) { s.AllowModes = "RTTY"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "This mode is NOT allowed - CW"},
        {[](S &s) { s.AllowCont = "EU"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "Wrong continent - NA"},
        {[](S &s) { s.NotCnty = "OK,K"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "", "This country is not allowed - K"},
        {[](S &s) { s.AllowCnty = "DL,OE"; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "",
         "This country is not allowed - K"},
        {[](S &s) { s.LoTWOnly = true; }, "DL0SKM", "K1ABC", "14025.0", "CW", "", "E",
         "This station is not LoTW user - K1ABC"},
        {[](S &s) { s.LoTWOnly = true; }, "DL0SKM", "K1ABC", "14025.0", "CW", "L", "", "acceptN"},
        {[](S &s) { s.eQSLOnly = true; }, "DL0SKM", "K1ABC", "14025.0", "CW", "L", "",
         "This station is not eQSL user - K1ABC"},
        {[](S &s) { s.NewDXCOnly = true; }, "DL0SKM", "DL2BBB", "14025.0", "CW", "", "",
         "Not new one, band or mode - DL2BBB"},
        {[](S &s) { s.NewDXCOnly = true; }, "DL0SKM", "DL2BBB", "7025.0", "CW", "", "", "acceptB"},
        {{}, "DL0SKM", "DL2BBB", "14080.0", "RTTY", "", "", "acceptM"},
    };
    Dm->DebugLevel = 2;
    TRbnSpotQueue queue(10);
    TRbnThread thread(&queue, nullptr, nullptr);
    for (const TJudgeCase &c : cases) {
        TRbnFilterSettings settings;
        settings.IgnHourValue = 24;
        if (c.Settings)
            c.Settings(settings);
        thread.SetSettings(settings);
        Dm->RbnLogCache->Clear();
        QString mark = QStringLiteral("?"), band, lat, lon;
        ::testing::internal::CaptureStdout();
        const bool accepted =
            thread.AllowedSpot(c.Spotter, c.Call, c.Freq, c.Mode, c.LoTW, c.EQSL, mark, band, lat, lon);
        const QString out = QString::fromStdString(::testing::internal::GetCapturedStdout());
        QStringList reasons;
        for (const QString &line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("RBNMonitor: ")))
                reasons << line.mid(12);
        const QString got = accepted ? QStringLiteral("accept") + mark : reasons.value(0);
        EXPECT_EQ(got, QString::fromLatin1(c.Expected)) << c.Call << " " << c.Freq << " got " << got.toStdString();
        EXPECT_EQ(reasons.size(), accepted ? 0 : 1) << c.Call << " " << out.toStdString();
        // Refused before the log is asked.
        if (band.isEmpty())
            EXPECT_EQ(Dm->RbnLogCache->Count(), 0);
    }
    Dm->DebugLevel = 0;
}

TEST_P(RbnJudgeTest, ReconnectRbnMonConBringsTheLostConnectionBack)
{
    AddQsoAt(Dm->MainCon, "DL1AAA", 230, "20M", "CW", "2026-06-01", "11:00");
    if (GetParam() == cBackendMySql) {
        QString id;
        {
            std::lock_guard lock(*Dm->RbnMonLock);
            id = QueryValue(Dm->RbnMonCon, QStringLiteral("SELECT CONNECTION_ID()"));
        }
        ASSERT_TRUE(TMariaDbServer::Shared().Exec(QStringLiteral("KILL ") + id));
    } else {
        Dm->RbnMonCon->Disconnect();
    }
    EXPECT_THROW(Dm->RbnWorkedInfo("DL1AAA", "20M", "CW"), EDatabaseError);
    EXPECT_TRUE(Dm->ReconnectRbnMonCon());
    EXPECT_EQ(Dm->RbnWorkedInfo("DL1AAA", "20M", "CW"), "2026-06-01 11:00");
}

HAVRIK_DATA_MODULE_ENGINES(RbnJudgeTest);
