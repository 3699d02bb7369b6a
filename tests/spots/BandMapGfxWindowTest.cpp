// The graphical band map window on a SQLite log: following the rig, the
// stored span and centre, dragging and zooming, and what a paint draws.
#include "spots/BandMapWindows.h"
#include "spots/frmBandMapGfx.h"
#include "tests/spots/ClusterTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

class BandMapGfxWindowTest : public ::testing::Test, public TDataModules
{
protected:
    void SetUp() override
    {
        StartModules(cBackendSqlite);
        if (HasFatalFailure())
            return;
        Dm->tmrDBPing->stop();
        OpenFirstLog(cBackendSqlite);
        SpotStore.Clear();
        TfrmBandMapGfx::QsoFreqText = [this] { return QsoFreq; };
        TfrmBandMapGfx::QsoModeText = [] { return S("CW"); };
    }
    void TearDown() override
    {
        BandMapWindows.Shutdown();
        SpotStore.Clear();
        TfrmBandMapGfx::QsoFreqText = nullptr;
        TfrmBandMapGfx::QsoModeText = nullptr;
        StopModules();
    }
    TfrmBandMapGfx *Open(const TBandMapChoice &choice)
    {
        TfrmBandMapGfx *w = BandMapWindows.OpenBandMap(choice);
        if (w) {
            w->resize(260, 420);
            w->Plot->grab(); // one paint lays the scale out
        }
        return w;
    }
    static void Mouse(QWidget *plot, QEvent::Type type, int y)
    {
        const QPointF pos(60, y);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, plot->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &event);
    }
    static QStringList Drawn(TfrmBandMapGfx *w)
    {
        w->Store.Refresh(DateTimeToDays(QDateTime::currentDateTime()), QDateTime::currentDateTimeUtc());
        w->Plot->grab();
        QStringList calls;
        for (const TSpotHit &hit : w->Hits)
            calls << hit.Call;
        return calls;
    }
    QString QsoFreq;
};

} // namespace

TEST_F(BandMapGfxWindowTest, FollowsTheRigUntilDraggedAndDragsPinTheView)
{
    TfrmBandMapGfx *w = Open(BandChoice(S("40M")));
    ASSERT_NE(w, nullptr);
    w->SetSpanIndex(2);
    ASSERT_EQ(w->SpanKHz, 10);
    w->SetRigFreq(S("40M"), 7010, S("CW"));
    EXPECT_DOUBLE_EQ(w->CenterKHz, 7010);
    EXPECT_FALSE(w->Pinned);
    w->SetRigFreq(S("40M"), 7012.4, S("CW"));
    EXPECT_DOUBLE_EQ(w->CenterKHz, 7010);
    w->SetRigFreq(S("40M"), 7012.6, S("CW"));
    EXPECT_DOUBLE_EQ(w->CenterKHz, 7012.6);

    w->Plot->grab();
    const double ppk = w->PixelsPerKHz;
    ASSERT_GT(ppk, 0);
    Mouse(w->Plot, QEvent::MouseButtonPress, 100);
    Mouse(w->Plot, QEvent::MouseMove, 103);
    Mouse(w->Plot, QEvent::MouseButtonRelease, 103);
    EXPECT_DOUBLE_EQ(w->CenterKHz, 7012.6); // three pixels move nothing
    EXPECT_FALSE(w->Pinned);

    Mouse(w->Plot, QEvent::MouseButtonPress, 100);
    Mouse(w->Plot, QEvent::MouseMove, 110);
    Mouse(w->Plot, QEvent::MouseButtonRelease, 110);
    EXPECT_NEAR(w->CenterKHz, 7012.6 - 10 / ppk, 1e-9);
    EXPECT_TRUE(w->Pinned);
    const double dragged = w->CenterKHz;
    w->SetRigFreq(S("40M"), w->ViewStartKHz + 1, S("CW")); // still visible
    EXPECT_DOUBLE_EQ(w->CenterKHz, dragged);
    EXPECT_TRUE(w->Pinned);
    w->SetRigFreq(S("40M"), w->ViewStartKHz + w->SpanKHz + 0.5, S("CW"));
    EXPECT_FALSE(w->Pinned);

    // The wheel steps the span; the span list follows.
    QWheelEvent wheel(QPointF(60, 100), w->Plot->mapToGlobal(QPointF(60, 100)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w->Plot, &wheel);
    EXPECT_EQ(w->SpanKHz, 20);
    EXPECT_EQ(w->cmbSpan->currentText(), S("20 kHz"));
}

TEST_F(BandMapGfxWindowTest, StoredSpanAndCentreAreCheckedOnOpeningAndWrittenAtClose)
{
    TBandMapInstance stored;
    stored.Choice = BandChoice(S("20M"));
    stored.SpanKHz = 25;
    stored.CenterKHz = 7010;
    BandMapSettings.WriteInstance(stored);
    TfrmBandMapGfx *w = Open(stored.Choice);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->SpanKHz, 20);
    EXPECT_EQ(w->cmbSpan->currentIndex(), 3);
    EXPECT_DOUBLE_EQ(w->CenterKHz, 14175); // the middle of the band
    EXPECT_EQ(w->windowTitle(), S("Band map - 20 m"));

    w->SetSpanIndex(4);
    w->close();
    const TBandMapInstance written = BandMapSettings.ReadInstance(stored.Choice, 20);
    EXPECT_EQ(written.SpanKHz, 40);
    EXPECT_DOUBLE_EQ(written.CenterKHz, 14175);
}

TEST_F(BandMapGfxWindowTest, AutoWindowWithoutRigCentresOnItsDefault)
{
    QsoFreq = S("fourteen");
    TfrmBandMapGfx *w = Open(AutoChoice());
    ASSERT_NE(w, nullptr);
    EXPECT_DOUBLE_EQ(w->CenterKHz, 14020);
    EXPECT_DOUBLE_EQ(w->RigFreqKHz, 0);
    EXPECT_EQ(w->windowTitle(), S("Band map - Auto"));

    // A readable QSO frequency is picked up by the poll, with a decimal comma.
    QsoFreq = S(" 7,0123 ");
    w->Poll();
    EXPECT_DOUBLE_EQ(w->RigFreqKHz, 7012.3);
    EXPECT_EQ(w->RigBand, S("40M"));
    EXPECT_DOUBLE_EQ(w->CenterKHz, 7012.3);
    EXPECT_EQ(w->windowTitle(), S("Band map - Auto (40 m)"));
}

TEST_F(BandMapGfxWindowTest, PaintDrawsTheVisibleSpotsOfTheRigMode)
{
    AddBandMapSpot(14025, S("Q1SSB"), S("SSB"), S("20M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);
    AddBandMapSpot(14021, S("Q1CW"), S("CW"), S("20M"), QString(), 0, 0, 2, false, false, QString(), 0);
    AddBandMapSpot(14022, S("Q1CWR"), S("CWR"), S("20M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);
    AddBandMapSpot(14100, S("Q1FAR"), S("CW"), S("20M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);
    AddBandMapSpot(7021, S("Q1FORTY"), S("CW"), S("40M"), QString(), 0, 0, 0, false, false, S("sk1"), 0);

    TBandMapInstance stored;
    stored.Choice = BandChoice(S("20M"));
    stored.CenterKHz = 14020;
    stored.OnlyCurrMode = true;
    BandMapSettings.WriteInstance(stored);
    TfrmBandMapGfx *w = Open(stored.Choice);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Drawn(w), QStringList({S("Q1CW"), S("Q1CWR"), S("Q1SSB")})); // no rig mode yet: all
    w->SetRigFreq(S("20M"), 14020, S("USB"));
    EXPECT_EQ(Drawn(w), QStringList({S("Q1SSB")}));
    w->SetRigFreq(S("20M"), 14020, S("CWR"));
    EXPECT_EQ(Drawn(w), QStringList({S("Q1CW"), S("Q1CWR")}));

    // Labels lie right of the scale and do not overlap.
    ASSERT_EQ(w->Hits.size(), 2u);
    EXPECT_GT(w->Hits[0].Rect.left(), w->ScaleWidth);
    EXPECT_LE(w->Hits[0].Rect.bottom(), w->Hits[1].Rect.top());

    // One picture of a 20 m and an auto window for review.
    TfrmBandMapGfx *autoMap = Open(AutoChoice());
    ASSERT_NE(autoMap, nullptr);
    const QString folder = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(S(".."));
    w->grab().save(folder + S("/bandmap-20m.png"));
    autoMap->grab().save(folder + S("/bandmap-auto.png"));
}
