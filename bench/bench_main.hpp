// The entry point of every benchmark: one thread, as a run of the program, unless OMP_NUM_THREADS
// asks for more.
#pragma once

#include "support/threads.hpp"

#include <benchmark/benchmark.h>

namespace zirmo::bench {

inline int run(int argc, char** argv) {
    threads::use_environment();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace zirmo::bench
