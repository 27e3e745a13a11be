// Test harness: takes the machine-wide lock in a process of its own, so a
// script can set processes against each other (not part of the product).
//
//   machine-lock-probe NAME hold MS   take it, keep it MS, say "releasing", let go
//   machine-lock-probe NAME exit MS   take it, keep it MS, end without letting go
//   machine-lock-probe NAME wait MS   say "waiting", wait at most MS; say the outcome and the time waited
//
// Each outcome is one line: "acquired", "abandoned", "timed-out" or
// "failed <status>", then for wait " <ms>". Exit code: 0 acquired,
// 1 abandoned, 2 timed out, 3 failed, 4 usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/MachineLock.h"

namespace {

using railmind::platform::MachineLockWait;

constexpr uint32_t kTakeBoundMs = 10000;

int Report(MachineLockWait outcome, railmind::platform::Status error, const std::string& suffix) {
  static const char* const kWords[] = {"acquired", "abandoned", "timed-out", "failed"};
  const int code = static_cast<int>(outcome);
  std::string line = kWords[code];
  if (outcome == MachineLockWait::kFailed) line += " " + std::to_string(error.code());
  line += suffix;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: machine-lock-probe NAME hold|exit|wait MS\n");
    return 4;
  }
  const std::string narrow = argv[1];
  const std::wstring name(narrow.begin(), narrow.end());
  const std::string mode = argv[2];
  const uint32_t ms = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  auto& locks = railmind::platform::Service<railmind::platform::MachineLocks>::Get();

  if (mode == "wait") {
    // Lets a script know the process is up before it moves on: starting a
    // process can take seconds on a loaded machine.
    std::printf("waiting\n");
    std::fflush(stdout);
    const auto started = std::chrono::steady_clock::now();
    const railmind::platform::MachineLockResult taken = locks.Acquire(name.c_str(), ms);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    return Report(taken.outcome, taken.status, " " + std::to_string(waited));
  }
  if (mode != "hold" && mode != "exit") return 4;
  railmind::platform::MachineLockResult taken = locks.Acquire(name.c_str(), kTakeBoundMs);
  const int code = Report(taken.outcome, taken.status, "");
  std::unique_ptr<railmind::platform::MachineLockHold> hold = std::move(taken.hold);
  if (!hold) return code;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  if (mode == "exit") {
    std::printf("exiting\n");
    std::fflush(stdout);
    std::_Exit(code);  // the hold is never let go
  }
  std::printf("releasing\n");
  std::fflush(stdout);
  hold.reset();
  return code;
}
