// A SQLite log with the data modules for the graphical band map's tests;
// every band map is freed at the end.
#pragma once

#include "spots/BandMapWindows.h"
#include "spots/frmBandMapGfx.h"
#include "tests/spots/ClusterTestSupport.h"

#include <gtest/gtest.h>

class TBandMapGfxFixture : public ::testing::Test, public TDataModules
{
protected:
    void SetUp() override
    {
        StartModules(cBackendSqlite);
        if (HasFatalFailure())
            return;
        Dm->tmrDBPing->stop();
        OpenFirstLog(cBackendSqlite);
    }
    void TearDown() override
    {
        BandMapWindows.Shutdown();
        StopModules();
    }
};

// The same with an empty spot store and the QSO window's frequency and mode
// fields standing in as QsoFreq and CW.
class TBandMapGfxWindowFixture : public TBandMapGfxFixture
{
protected:
    void SetUp() override
    {
        TBandMapGfxFixture::SetUp();
        SpotStore.Clear();
        TfrmBandMapGfx::QsoFreqText = [this] { return QsoFreq; };
        TfrmBandMapGfx::QsoModeText = [] { return QStringLiteral("CW"); };
    }
    void TearDown() override
    {
        BandMapWindows.Shutdown();
        SpotStore.Clear();
        TfrmBandMapGfx::QsoFreqText = nullptr;
        TfrmBandMapGfx::QsoModeText = nullptr;
        TBandMapGfxFixture::TearDown();
    }
    // A fixed window's stored settings with only the centre set; its choice.
    static TBandMapChoice StoreCentre(const QString &band, double centerKHz)
    {
        TBandMapInstance stored;
        stored.Choice = BandChoice(band);
        stored.CenterKHz = centerKHz;
        BandMapSettings.WriteInstance(stored);
        return stored.Choice;
    }
    QString QsoFreq;
};
