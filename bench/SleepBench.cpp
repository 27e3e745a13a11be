// The cost of one comparison of the two clocks (the watch over sleeps the
// system does not announce), made at every broadcast and display change:
// with the system's clocks, and with the rule alone over fixed readings.
// `allocations` counts the heap allocations per comparison, by counting
// every operator new of this program while the loop runs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/SleepClock.h"
#include "settings/SleepWatch.h"

namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

// The replacements below pair malloc with free themselves; GCC cannot see that
// they replace the standard pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace railmind {
namespace {

class FixedClocks : public platform::SleepClock {
 public:
  platform::Status Read(platform::ClockPair* now) override {
    now->WithSleepMs = ++ticks_;
    now->AwakeMs = ticks_;
    return platform::kSuccess;
  }

 private:
  uint64_t ticks_ = 0;
};

void Compare(benchmark::State& state, platform::SleepClock& clocks) {
  SleepWatch watch(clocks, false);
  watch.Start();
  uint64_t seen = 0;
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    const SleepStep step = watch.At(SleepMoment::kPowerBroadcast, false);
    seen += step.Seen;
    benchmark::DoNotOptimize(step);
  }
  const uint64_t allocations = gAllocations.load() - before;
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["seen"] = static_cast<double>(seen);
}

void BM_SleepComparisonSystemClocks(benchmark::State& state) {
  platform::SleepClock& clocks = platform::SystemService<platform::SleepClock>();
  platform::ClockPair warm;
  clocks.Read(&warm).IgnoreError();  // its one-time set-up outside the loop
  Compare(state, clocks);
}
BENCHMARK(BM_SleepComparisonSystemClocks);

void BM_SleepComparisonRuleAlone(benchmark::State& state) {
  FixedClocks clocks;
  Compare(state, clocks);
}
BENCHMARK(BM_SleepComparisonRuleAlone);

}  // namespace
}  // namespace railmind
