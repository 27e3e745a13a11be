// Two clocks that differ only by the time the machine spent asleep: one that
// counts sleep and hibernation, one that does not. The difference between
// two readings tells how long the machine slept in between, whether or not
// the system announced the sleep.
//
// Windows: GetTickCount64 (counts sleep) and QueryUnbiasedInterruptTime
// ("does not include time the system spends in sleep or hibernation").
// POSIX: clock_gettime with CLOCK_BOOTTIME (counts suspend) and
// CLOCK_MONOTONIC (does not).
//
// The two are read one after the other, so a stall between the reads (the
// thread preempted on a loaded machine) would look like a sleep of its
// length. A reading is therefore awake, sleeping, awake again, taken only
// when both awake readings lie within kSteadyReadMs of each other, retried a
// few times, and refused (kErrorRetry) when it never is: a missed reading
// costs nothing, a stall taken as a sleep costs a restore.
//
// For the end-to-end tests only: when RAILMIND_TEST_SLEEP_CLOCK names a file
// in the program's environment at its first reading, each reading adds the
// decimal number of milliseconds that file holds (missing or not a number:
// 0) to the clock that counts sleep, so a test can let the program "sleep"
// without sleeping the machine. Only an absolute path of a regular file (on
// Windows on a local drive) is read, opened so that it never waits: a pipe, a
// device or a network path would hold up the suspend it is read at. Anything
// else adds 0. Unset, the files are never looked at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

inline constexpr const wchar_t* kTestSleepClockVariable = L"RAILMIND_TEST_SLEEP_CLOCK";

// The most two awake readings around the sleeping clock's may differ for a
// reading to count: far below any sleep worth telling (seconds), above the
// few microseconds three reads take.
inline constexpr uint64_t kSteadyReadMs = 5;
// Readings tried before a reading is refused.
inline constexpr int kSteadyReadTries = 4;

struct ClockPair {
  uint64_t WithSleepMs = 0;  // counts time asleep
  uint64_t AwakeMs = 0;      // does not
};

class SleepClock {
 public:
  virtual ~SleepClock() = default;
  // Both clocks now, in milliseconds from an arbitrary start. Allocates
  // nothing and never waits. kErrorNotSupported where the system lacks one;
  // kErrorRetry when no steady reading could be had.
  virtual Status Read(ClockPair* now) = 0;
};

// A back end's raw clocks, each read alone in milliseconds, never waiting.
struct ClockSources {
  Status (*WithSleepMs)(uint64_t* ms);  // counts time asleep
  Status (*AwakeMs)(uint64_t* ms);      // does not
};

// The steady reading over `sources` (see above); `now` is left as it was
// unless kSuccess.
Status ReadSteadyClocks(const ClockSources& sources, ClockPair* now);

// The clock of the product: the steady reading over `sources`, with the test
// file's advance added when `testPath` is not empty.
class SourcedSleepClock final : public SleepClock {
 public:
  SourcedSleepClock(const ClockSources& sources, std::wstring testPath)
      : sources_(sources), testPath_(std::move(testPath)) {}
  Status Read(ClockPair* now) override;

 private:
  const ClockSources sources_;
  const std::wstring testPath_;  // empty: the product
};

// Portable (SleepClock.cpp): a SourcedSleepClock over the back end's clocks
// and the path RAILMIND_TEST_SLEEP_CLOCK holds.
template <>
SleepClock& SystemService<SleepClock>();

// The test file's text as milliseconds: decimal digits (at most 12, a line
// end after them allowed); anything else is 0.
uint64_t TestSleepAdvanceFromText(std::string_view text);

// What each back end supplies: its two clocks, and the first bytes (at most
// `size`) of the test file: only an absolute path of a regular file (on
// Windows on a fixed drive), never through a link, opened without waiting;
// any other path fails at once (kErrorBadPathName, kErrorAccessDenied)
// without a read.
const ClockSources& SystemClockSources();
Status ReadTestSleepFile(const std::wstring& path, char* text, uint32_t size, uint32_t* read);

}  // namespace railmind::platform
