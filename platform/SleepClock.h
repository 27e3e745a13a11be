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
// For the end-to-end tests only: when RAILMIND_TEST_SLEEP_CLOCK names a file
// in the program's environment at its first reading, each reading adds the
// decimal number of milliseconds that file holds (missing or not a number:
// 0) to the clock that counts sleep, so a test can let the program "sleep"
// without sleeping the machine. Unset, the files are never looked at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

inline constexpr const wchar_t* kTestSleepClockVariable = L"RAILMIND_TEST_SLEEP_CLOCK";

struct ClockPair {
  uint64_t WithSleepMs = 0;  // counts time asleep
  uint64_t AwakeMs = 0;      // does not
};

class SleepClock {
 public:
  virtual ~SleepClock() = default;
  // Both clocks now, in milliseconds from an arbitrary start. Allocates
  // nothing and never waits. kErrorNotSupported where the system lacks one.
  virtual Status Read(ClockPair* now) = 0;
};

// Portable (SleepClock.cpp): the back end's clocks, with the test file's
// advance added when RAILMIND_TEST_SLEEP_CLOCK is set.
template <>
SleepClock& SystemService<SleepClock>();

// The test file's text as milliseconds: decimal digits (at most 12, a line
// end after them allowed); anything else is 0.
uint64_t TestSleepAdvanceFromText(std::string_view text);

// What each back end supplies: both clocks now, and the first bytes (at most
// `size`) of the test file, never through a link on POSIX.
Status ReadSystemClocks(ClockPair* now);
Status ReadTestSleepFile(const std::wstring& path, char* text, uint32_t size, uint32_t* read);

}  // namespace railmind::platform
