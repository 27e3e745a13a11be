// The process-wide gate that lets one service request be in flight at a time.
#pragma once

#include <atomic>
#include <cstdint>

namespace railmind {

// 1: idle; 0: a request is in flight. Changed only by exchange: the caller
// claims it (exchange with 0, admitted only when it held 1) and the worker of
// that request reopens it (exchange with 1) as its last access to shared
// state. The exchanges are sequentially consistent, so everything a worker
// wrote before reopening is visible to the next caller that claims it.
extern std::atomic<int32_t> RequestGate;

inline constexpr int32_t kGateIdle = 1;
inline constexpr int32_t kGateInFlight = 0;

}  // namespace railmind
