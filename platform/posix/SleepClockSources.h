// The POSIX back end's two clocks, named so that a test can tell which is
// which: no machine the tests run on sleeps, so the readings alone cannot.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/SleepClock.h"
#include "platform/posix/ErrorTranslation.h"

namespace railmind::platform::posix {

template <clockid_t Id>
Status ReadClockMs(uint64_t* ms) {
  timespec time{};
  if (::clock_gettime(Id, &time) != 0) return StatusFromErrno(errno);
  *ms = static_cast<uint64_t>(time.tv_sec) * 1000u + static_cast<uint64_t>(time.tv_nsec) / 1000000u;
  return kSuccess;
}

// CLOCK_BOOTTIME goes on while suspended, CLOCK_MONOTONIC stops.
inline constexpr ClockSources kSleepClockSources{&ReadClockMs<CLOCK_BOOTTIME>, &ReadClockMs<CLOCK_MONOTONIC>};

}  // namespace railmind::platform::posix
