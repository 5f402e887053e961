#pragma once
// The main() of the window benchmarks, as BENCHMARK_MAIN() is of the others:
// offscreen Qt unless a platform is chosen, one application for the run.
#include <benchmark/benchmark.h>

#include <QApplication>

#define QUORVEL_WIDGETS_BENCHMARK_MAIN()                                                          \
  int main(int argc, char** argv) {                                                               \
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication app(argc, argv);                                                                 \
    benchmark::Initialize(&argc, argv);                                                           \
    benchmark::RunSpecifiedBenchmarks();                                                          \
    benchmark::Shutdown();                                                                        \
    return 0;                                                                                     \
  }
