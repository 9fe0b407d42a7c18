// Cost of a message whose level is masked out: a solver's hot path may report
// debug messages that are normally off.
#include <benchmark/benchmark.h>

#include "foundation/callback_functions.h"
#include "foundation/message.h"

static void BM_MaskedDebugMessage(benchmark::State& state) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  double x = 1.0;
  for (auto _ : state) {
    KORVELLA_DEBUG(&context, "bench", -2, "value %g\n", x);
    benchmark::DoNotOptimize(x += 1.0);
  }
}
BENCHMARK(BM_MaskedDebugMessage);

static void BM_ReentrantLockPair(benchmark::State& state) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  for (auto _ : state) {
    korvella::ContextLock outer(&context, KORVELLA_MUTEX_lock_vle);
    korvella::ContextLock inner(&context, KORVELLA_MUTEX_lock_vle);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReentrantLockPair);
