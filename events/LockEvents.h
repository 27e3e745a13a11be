// The firmware lock's outcomes of the current cycle, kept for the status
// file: every one, not only the first of its kind that the log gets.
//
// Bounded: at most kMaxLockEvents are kept (the first ones); the rest are
// only counted. Main thread only, like every firmware sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace railmind::events {

inline constexpr size_t kMaxLockEvents = 8;

struct LockEvent {
  std::wstring Outcome;   // "still held elsewhere after 5000 ms", "taken over", ...
  std::wstring Sequence;  // "resume, power items", ...
};

struct LockEvents {
  std::vector<LockEvent> Kept;  // at most kMaxLockEvents, in order
  uint32_t Total = 0;           // kept and dropped
};

// Notes one outcome for the sequence running now (CurrentSequence()).
void NoteLockEvent(const std::wstring& outcome);

// The outcomes noted since the last call, which forgets them.
LockEvents TakeLockEvents();

}  // namespace railmind::events
