#pragma once
// main() of a GUI benchmark program on Qt's offscreen platform.

#include "core/core_registration.h"
#include "gui/application_setup.h"
#include "gui/qt_gui_thread_pump.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

namespace kestrova::bench {

// main() of a benchmark program over the offscreen platform: run builds its world and runs the
// benchmarks (benchmark::RunSpecifiedBenchmarks) while the world lives.
inline int RunOffscreenBenchmarks(int argc, char** argv, const std::function<void()>& run) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    AfterApplicationCreated();
    RegisterCoreInterfaces();
    TQtGuiThreadPumpInstaller pump;
    benchmark::Initialize(&argc, argv);
    run();
    benchmark::Shutdown();
    return 0;
}

} // namespace kestrova::bench
