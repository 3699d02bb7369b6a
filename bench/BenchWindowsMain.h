// The main of a benchmark of windows: the offscreen platform unless another
// is chosen, an application object, and boxes answered at once (each text
// on the error stream unless quiet() says otherwise).
#pragma once

#include "platform/ui/MessageDlg.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <functional>
#include <iostream>

inline int RunWindowBenchmarks(int argc, char **argv, TModalResult answer,
                               const std::function<bool(const QString &text)> &quiet = {},
                               const std::function<void()> &prepare = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No box may wait for an answer in a benchmark.
    SetMessageDlgAnswerer([answer, quiet](const TMessageDlgCall &call) {
        if (!quiet || !quiet(call.Text))
            std::cerr << call.Text.toStdString() << std::endl;
        return answer;
    });
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
