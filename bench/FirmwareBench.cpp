// Benchmarks of the program's own work per firmware call, against the unit
// tests' in-memory library with its journal off (a few counters per call).
//
// Every benchmark reports `calls_per_entry` (or per position): the firmware
// calls the program made, next to the count it is meant to make (one per
// read, three per written entry, two per ratio position), and `ns_per_call`:
// the time of the whole operation divided by the calls made. The library's own
// share of that time is measured separately by BM_LibraryCallAlone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "firmware/FirmwareVocabulary.h"
#include "fuzz/QuietServices.h"
#include "profiles/Profilemanager.h"
#include "settings/CPURatioManager.h"
#include "settings/Poweritemmanager_common.h"
#include "settings/SettleCheck.h"
#include "tests/support/FakeAcpi.h"

namespace railmind {
namespace {

// The carried item numbers; a group with more entries repeats them, each
// repetition a further entry.
constexpr uint16_t kCarried[] = {32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                                 47, 48, 49, 50, 51, 52, 53, 64, 66, 80, 81, 82, 83, 96};

std::vector<testing::FakeRecord> PowerGroup(size_t entries) {
  std::vector<testing::FakeRecord> records;
  for (size_t i = 0; i < entries; ++i) {
    const uint32_t id = 0x0E020000u | kCarried[i % (sizeof kCarried / sizeof kCarried[0])];
    records.push_back(testing::NumberRecord(id, "Power Item " + std::to_string(i), 0, 3, 600, 5, 241, {"Auto"}));
  }
  return records;
}

constexpr uint32_t kRatioId = 0x03000013u;

void AddRatioGroup(testing::FakeAcpi* acpi, uint32_t positions) {
  acpi->AddGroup(kRatioGroup, {testing::NumberRecord(kRatioSelectorId, "CPU Ratio Selector", 0, 0, 1, 1, positions),
                               testing::NumberRecord(kRatioId, "CPU Core Ratio", 0, 35, 8, 1, 50, {"Auto"})});
  acpi->SetRatioItem(kRatioId, std::vector<uint32_t>(positions, 35));
}

struct Bench {
  Bench() { acpi.SetJournal(false); }
  testing::FakeAcpi acpi;
  fuzzing::QuietServices quiet;
  testing::ScopedFakeAcpiBinding bound{acpi};
};

void Report(benchmark::State& state, const testing::FakeAcpi& acpi, double perUnit, const char* unit) {
  const double calls = static_cast<double>(acpi.Counts().Firmware());
  const double iterations = static_cast<double>(state.iterations());
  state.counters[std::string("calls_per_") + unit] = calls / iterations / perUnit;
  state.counters["ns_per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters[std::string("per_") + unit] =
      benchmark::Counter(iterations * perUnit, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Walk of one group, an item object made of every entry.
void BM_GroupWalkAndCreate(benchmark::State& state) {
  Bench b;
  const size_t entries = static_cast<size_t>(state.range(0));
  b.acpi.AddGroup(kPowerItemGroup, PowerGroup(entries));
  b.acpi.ResetCounts();
  for (auto _ : state) {
    BiosItemTraverserW walk;
    walk.Open(kPowerItemGroup);
    for (; !walk.IsEnd(); walk.Next()) benchmark::DoNotOptimize(walk.CreateItem());
  }
  Report(state, b.acpi, static_cast<double>(entries), "entry");
}
BENCHMARK(BM_GroupWalkAndCreate)->Arg(8)->Arg(28)->Arg(200);

void BM_PowerSnapshot(benchmark::State& state) {
  Bench b;
  const size_t entries = static_cast<size_t>(state.range(0));
  b.acpi.AddGroup(kPowerItemGroup, PowerGroup(entries));
  PowerItemManager manager;
  b.acpi.ResetCounts();
  for (auto _ : state) manager.Snapshot();
  Report(state, b.acpi, static_cast<double>(entries), "entry");
}
BENCHMARK(BM_PowerSnapshot)->Arg(8)->Arg(28)->Arg(200);

void BM_PowerRestore(benchmark::State& state) {
  Bench b;
  const size_t entries = static_cast<size_t>(state.range(0));
  b.acpi.AddGroup(kPowerItemGroup, PowerGroup(entries));
  Snapshot first;
  PowerItemManager manager(nullptr, &first.Items);
  b.acpi.ResetCounts();
  for (auto _ : state) manager.Restore(first);
  Report(state, b.acpi, static_cast<double>(entries), "entry");
}
BENCHMARK(BM_PowerRestore)->Arg(8)->Arg(28)->Arg(200);

// One settle check on a board that kept everything: a read per item the
// restore wrote, compared with the value written (Begin keeps the list, Check
// reads, compares and traces the summary).
void BM_SettleCheck(benchmark::State& state) {
  Bench b;
  const size_t entries = static_cast<size_t>(state.range(0));
  b.acpi.AddGroup(kPowerItemGroup, PowerGroup(entries));
  Snapshot first;
  PowerItemManager manager(nullptr, &first.Items);
  std::vector<WrittenEntry> written;
  manager.Restore(first, nullptr, &written);
  SettleCheck check(10);
  b.acpi.ResetCounts();
  for (auto _ : state) {
    check.Begin(written);
    benchmark::DoNotOptimize(check.Check());
  }
  Report(state, b.acpi, static_cast<double>(written.size()), "item");
}
BENCHMARK(BM_SettleCheck)->Arg(8)->Arg(28)->Arg(200);

void BM_RatioSnapshot(benchmark::State& state) {
  Bench b;
  const uint32_t positions = static_cast<uint32_t>(state.range(0));
  AddRatioGroup(&b.acpi, positions);
  ResetBoardFactsForTesting();
  CPURatioManager manager;
  b.acpi.ResetCounts();
  for (auto _ : state) manager.Snapshot();
  Report(state, b.acpi, positions, "position");
}
BENCHMARK(BM_RatioSnapshot)->Arg(1)->Arg(4)->Arg(16);

void BM_RatioRestore(benchmark::State& state) {
  Bench b;
  const uint32_t positions = static_cast<uint32_t>(state.range(0));
  AddRatioGroup(&b.acpi, positions);
  ResetBoardFactsForTesting();
  std::vector<PositionRead> first;
  CPURatioManager manager(&first);
  b.acpi.ResetCounts();
  for (auto _ : state) manager.Restore(first);
  Report(state, b.acpi, positions, "position");
}
BENCHMARK(BM_RatioRestore)->Arg(1)->Arg(4)->Arg(16);

// Writing the default profile file (real files under a throwaway root).
void BM_ProfileWrite(benchmark::State& state) {
  Bench b;
  const size_t entries = static_cast<size_t>(state.range(0));
  b.acpi.AddGroup(kPowerItemGroup, PowerGroup(entries));
  std::vector<ItemRead> first;
  PowerItemManager manager(nullptr, &first);
  CreateProfileFolder();
  bool ok = true;
  for (auto _ : state) ok = ProfileManager::Instance()->SaveProfile(DefaultProfileName().c_str(), first) && ok;
  if (!ok) state.SkipWithError("the profile could not be written");
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * entries,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProfileWrite)->Arg(28)->Arg(200);

// The profile bytes alone, without the file system.
void BM_ProfileEncode(benchmark::State& state) {
  Bench b;
  const size_t entries = static_cast<size_t>(state.range(0));
  b.acpi.AddGroup(kPowerItemGroup, PowerGroup(entries));
  std::vector<ItemRead> first;
  PowerItemManager manager(nullptr, &first);
  for (auto _ : state) benchmark::DoNotOptimize(EncodeProfile(PowerProfileRecords(first)));
}
BENCHMARK(BM_ProfileEncode)->Arg(28)->Arg(200);

// The library's own cost of one value read, to subtract from ns_per_call.
void BM_LibraryCallAlone(benchmark::State& state) {
  Bench b;
  b.acpi.AddGroup(kPowerItemGroup, PowerGroup(28));
  const AcpiApi& api = Acpi();
  uint32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(api.AcpiGetItem(0x0E020020u, &value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_LibraryCallAlone);

}  // namespace
}  // namespace railmind

int main(int argc, char** argv) {
  // Profiles go under a throwaway root, never under the real one.
  char root[] = "/tmp/railmind-bench.XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  setenv("RAILMIND_ROOT", root, 1);
  // The writer does not create the profile's own folder.
  const std::string folder = std::string("mkdir -p '") + root + "/var/lib/ORVEL Voltwise Profiles/Default'";
  if (std::system(folder.c_str()) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string cleanup = std::string("rm -rf '") + root + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
