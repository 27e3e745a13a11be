// The Windows back end's two clocks, named so that a test can tell which is
// which: no machine the tests run on sleeps, so the readings alone cannot.
#pragma once

#include <cstdint>

#include "platform/SleepClock.h"

namespace railmind::platform::win32 {

Status ReadTickCount64Ms(uint64_t* ms);            // GetTickCount64: goes on while asleep
Status ReadUnbiasedInterruptTimeMs(uint64_t* ms);  // QueryUnbiasedInterruptTime: stops

inline constexpr ClockSources kSleepClockSources{&ReadTickCount64Ms, &ReadUnbiasedInterruptTimeMs};

}  // namespace railmind::platform::win32
