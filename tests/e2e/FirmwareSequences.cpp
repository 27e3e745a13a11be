// Test harness: the CPU ratio manager's firmware sequences, as the program
// runs them, in a process of its own (not part of the product). Two of these
// at once against one board show what the machine-wide firmware lock is for:
// with --unlocked they interleave, with --locked each stays whole.
//
//   firmware-sequences --locked|--unlocked ROUNDS [READY GO]
//   firmware-sequences --measure ROUNDS
//
// Binds the library from the install folder, makes the manager (its start-up
// reads), then ROUNDS times takes a snapshot and restores it. With READY and
// GO (two file names) it makes READY once the manager is made and waits for
// GO before the rounds: two processes released together overlap however
// long each took to start (an emulator, a loaded machine).
//
// --measure times the program's own sequences on the installed board, each
// under the lock as the program runs them: the start-up reads of both
// managers, then ROUNDS times the power and ratio snapshots and restores. It
// prints the longest and the median of each kind in ms: the figures behind
// the firmware lock's bounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/FirmwareLock.h"
#include "host/InstallDirLookup.h"
#include "settings/CPURatioManager.h"
#include "settings/Poweritemmanager_common.h"

namespace {

// A FirmwareSequence, or nothing.
class MaybeLocked {
 public:
  MaybeLocked(bool locked, const wchar_t* name) {
    if (locked) sequence_ = std::make_unique<railmind::FirmwareSequence>(name);
  }

 private:
  std::unique_ptr<railmind::FirmwareSequence> sequence_;
};

// Milliseconds that `sequence` took under the lock, the lock's own wait left out.
double Timed(const wchar_t* name, const std::function<void()>& sequence) {
  const railmind::FirmwareSequence locked(name);
  const auto started = std::chrono::steady_clock::now();
  sequence();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void Print(const char* kind, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-16s longest %7.2f ms, median %7.2f ms over %zu\n", kind, ms.back(), ms[ms.size() / 2], ms.size());
}

int Measure(long rounds) {
  std::unique_ptr<railmind::PowerItemManager> power;
  std::unique_ptr<railmind::CPURatioManager> ratio;
  const double startUp = Timed(L"start-up", [&] {
    power = std::make_unique<railmind::PowerItemManager>();
    ratio = std::make_unique<railmind::CPURatioManager>();
  });
  std::printf("power items: %zu, ratio positions: %u\n",
              power->GetEarlyItems().size() + power->GetModeItems().size() + power->GetLateItems().size(),
              ratio->GetCount());
  std::vector<double> powerSnapshot, ratioSnapshot, powerRestore, ratioRestore;
  for (long round = 0; round < rounds; ++round) {
    railmind::Snapshot snapshot;
    powerSnapshot.push_back(Timed(L"suspend, power items", [&] { snapshot.Items = power->Snapshot(); }));
    ratioSnapshot.push_back(Timed(L"suspend, CPU ratio", [&] { snapshot.Ratio.Positions = ratio->Snapshot(); }));
    powerRestore.push_back(Timed(L"resume, power items", [&] { power->Restore(snapshot); }));
    ratioRestore.push_back(Timed(L"resume, CPU ratio", [&] { ratio->Restore(snapshot.Ratio.Positions); }));
  }
  Print("start-up", {startUp});
  Print("power snapshot", powerSnapshot);
  Print("ratio snapshot", ratioSnapshot);
  Print("power restore", powerRestore);
  Print("ratio restore", ratioRestore);
  return 0;
}

// Says it is ready, then waits for the go, at most `limit`.
bool ReadyThenGo(const char* ready, const char* go, std::chrono::seconds limit) {
  std::ofstream(ready).put('\n');
  const auto until = std::chrono::steady_clock::now() + limit;
  std::error_code error;
  while (!std::filesystem::exists(go, error)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) {
    railmind::ReadInstallDir();
    return Measure(std::max(1L, std::strtol(argv[2], nullptr, 10)));
  }
  if ((argc != 3 && argc != 5) ||
      (std::strcmp(argv[1], "--locked") != 0 && std::strcmp(argv[1], "--unlocked") != 0)) {
    std::fprintf(stderr, "usage: firmware-sequences --locked|--unlocked ROUNDS [READY GO] | --measure ROUNDS\n");
    return 2;
  }
  const bool locked = std::strcmp(argv[1], "--locked") == 0;
  const long rounds = std::strtol(argv[2], nullptr, 10);
  railmind::ReadInstallDir();
  std::unique_ptr<railmind::CPURatioManager> ratio;
  {
    const MaybeLocked sequence(locked, L"start-up");
    ratio = std::make_unique<railmind::CPURatioManager>();
  }
  if (ratio->GetCount() == 0) {
    std::fprintf(stderr, "firmware-sequences: no CPU ratio on this board\n");
    return 1;
  }
  // The scenario gives the go as soon as both are ready; the limit only ends
  // a process whose peer never came.
  if (argc == 5 && !ReadyThenGo(argv[3], argv[4], std::chrono::seconds(600))) {
    std::fprintf(stderr, "firmware-sequences: no go within 600 s\n");
    return 1;
  }
  for (long round = 0; round < rounds; ++round) {
    std::vector<railmind::PositionRead> positions;
    {
      const MaybeLocked sequence(locked, L"suspend, CPU ratio");
      positions = ratio->Snapshot();
    }
    const MaybeLocked sequence(locked, L"resume, CPU ratio");
    ratio->Restore(positions);
  }
  return 0;
}
