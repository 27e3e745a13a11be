/*
 * Takes clock readings that a stall between calls cannot pass off as sleep, and can add a test
 * offset. Read gets a steady pair from ReadSteadyClocks first, and looks at the test file only
 * when that succeeded and a path is set.
 */
#include "platform/SleepClock.h"

#include "platform/Environment.h"

namespace railmind::platform {

Status ReadSteadyClocks(const ClockSources& sources, ClockPair* now) {
  for (int attempt = 0; attempt < kSteadyReadTries; ++attempt) {
    uint64_t awakeBefore = 0;
    uint64_t withSleep = 0;
    uint64_t awakeAfter = 0;
    Status read = sources.AwakeMs(&awakeBefore);
    if (read.ok()) read = sources.WithSleepMs(&withSleep);
    if (read.ok()) read = sources.AwakeMs(&awakeAfter);
    if (!read.ok()) return read;
    // Sleep does not move the awake clock, so only a stall (or a clock gone
    // back) parts the two awake readings; unsigned, a step back is large.
    if (awakeAfter - awakeBefore <= kSteadyReadMs) {
      now->WithSleepMs = withSleep;
      now->AwakeMs = awakeAfter;
      return kSuccess;
    }
  }
  return kErrorRetry;
}

Status SourcedSleepClock::Read(ClockPair* now) {
  const Status read = ReadSteadyClocks(sources_, now);
  if (!read.ok() || testPath_.empty()) return read;
  char text[16];
  uint32_t size = 0;
  // A failed file read keeps the steady reading without an advance and still returns kSuccess.
  if (ReadTestSleepFile(testPath_, text, sizeof text, &size).ok()) {
    now->WithSleepMs += TestSleepAdvanceFromText(std::string_view(text, size));
  }
  return kSuccess;
}

uint64_t TestSleepAdvanceFromText(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // Twelve digits stay far below the 64-bit limit, so the sum below cannot overflow.
  if (text.empty() || text.size() > 12) return 0;
  uint64_t ms = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    ms = ms * 10 + static_cast<uint64_t>(c - '0');
  }
  return ms;
}

template <>
SleepClock& SystemService<SleepClock>() {
  // Built once, at the first call: later changes to the variable go unseen, and a failed look-up
  // leaves the path empty.
  static SourcedSleepClock clock = [] {
    ErrorOr<std::wstring> path = GetEnvironmentText(kTestSleepClockVariable);
    return SourcedSleepClock(SystemClockSources(), path.ok() ? std::move(*path) : std::wstring());
  }();
  return clock;
}

}  // namespace railmind::platform
