// A SQLite log with the data modules for the graphical band map's tests;
// every band map is freed at the end.
#pragma once

#include "spots/BandMapWindows.h"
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
