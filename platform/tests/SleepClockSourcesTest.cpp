// Which of the back end's clocks is which. No machine the tests run on
// sleeps, so both read alike here (CLOCK_BOOTTIME equals CLOCK_MONOTONIC on
// a machine that never suspended): the sources are checked by name, and
// each named source against the system call it stands for.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/SleepClock.h"

#ifdef _WIN32
#include "platform/win32/SleepClockSources.h"
#include "platform/win32/WindowsSupport.h"
#else
#include <time.h>

#include "platform/posix/SleepClockSources.h"
#endif

namespace railmind::platform {
namespace {

using Source = Status (*)(uint64_t*);

struct Row {
  const char* what;
  Source source;
  uint64_t (*system)();  // the system call the source stands for, in ms
};

// The source's reading lies between two of the system call's.
void ExpectReadsAsTheSystemCall(const Row& row) {
  SCOPED_TRACE(row.what);
  const uint64_t before = row.system();
  uint64_t read = 0;
  ASSERT_TRUE(row.source(&read).ok());
  const uint64_t after = row.system();
  EXPECT_LE(before, read);
  EXPECT_LE(read, after);
}

#ifdef _WIN32
uint64_t TickCount64() { return ::GetTickCount64(); }
uint64_t UnbiasedInterruptTime() {
  ULONGLONG time = 0;
  return ::QueryUnbiasedInterruptTime(&time) ? time / 10000u : 0;
}

TEST(SleepClockSourcesTest, GetTickCount64CountsSleepAndTheUnbiasedInterruptTimeDoesNot) {
  EXPECT_EQ(SystemClockSources().WithSleepMs, &win32::ReadTickCount64Ms);
  EXPECT_EQ(SystemClockSources().AwakeMs, &win32::ReadUnbiasedInterruptTimeMs);
  const Row rows[] = {
      {"GetTickCount64", &win32::ReadTickCount64Ms, &TickCount64},
      {"QueryUnbiasedInterruptTime", &win32::ReadUnbiasedInterruptTimeMs, &UnbiasedInterruptTime},
  };
  for (const Row& row : rows) ExpectReadsAsTheSystemCall(row);
}
#else
template <clockid_t Id>
uint64_t ClockMs() {
  timespec time{};
  ::clock_gettime(Id, &time);
  return static_cast<uint64_t>(time.tv_sec) * 1000u + static_cast<uint64_t>(time.tv_nsec) / 1000000u;
}

TEST(SleepClockSourcesTest, BootTimeCountsSuspendAndTheMonotonicClockDoesNot) {
  EXPECT_EQ(SystemClockSources().WithSleepMs, &posix::ReadClockMs<CLOCK_BOOTTIME>);
  EXPECT_EQ(SystemClockSources().AwakeMs, &posix::ReadClockMs<CLOCK_MONOTONIC>);
  const Row rows[] = {
      {"CLOCK_BOOTTIME", &posix::ReadClockMs<CLOCK_BOOTTIME>, &ClockMs<CLOCK_BOOTTIME>},
      {"CLOCK_MONOTONIC", &posix::ReadClockMs<CLOCK_MONOTONIC>, &ClockMs<CLOCK_MONOTONIC>},
  };
  for (const Row& row : rows) ExpectReadsAsTheSystemCall(row);
}
#endif

}  // namespace
}  // namespace railmind::platform
