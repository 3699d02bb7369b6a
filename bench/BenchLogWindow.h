// The data side with the shipped country tables, log 1 open and the log
// window on it, for the benches that run the window's own list.
#pragma once

#include "bench/BenchDataSide.h"
#include "bench/BenchLogFill.h"
#include "logging/frmMain.h"

#include <memory>

struct TBenchLogWindow : TBenchDataSide
{
    std::unique_ptr<TdmDXCC> Dxcc;
    std::unique_ptr<TfrmMain> Window;
    int OpenSize = 0; // QSOs of the generated log open now

    TBenchLogWindow()
    {
        Dxcc = NewDxccWithCountryTables();
        Dm->PrepareCommonDatabase();
        Dm->OpenLog(1);
        Window = std::make_unique<TfrmMain>();
        frmMain = Window.get();
        // Laid out as its show does before the first counters: a window never
        // laid out still shows its distance panel, so its first counters
        // would also sum the distances of the list's QSOs (0.6 s once at a
        // million QSOs, inside a timed iteration).
        Window->SetupGridColumns();
    }
    ~TBenchLogWindow()
    {
        frmMain = nullptr;
        Window.reset();
        Dxcc.reset();
    }
};
