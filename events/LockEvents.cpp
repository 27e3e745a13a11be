/*
 * Keeps the first lock outcomes and a count of all of them in one static object, which noting
 * fills and taking empties.
 */
#include "events/LockEvents.h"

#include "events/Events.h"

namespace railmind::events {
namespace {

LockEvents& Noted() {
  static LockEvents noted;
  return noted;
}

}  // namespace

void NoteLockEvent(const std::wstring& outcome) {
  try {
    LockEvents& noted = Noted();
    // Counted before the list grows, so a failed push_back still shows in the total.
    if (noted.Total < UINT32_MAX) ++noted.Total;
    if (noted.Kept.size() < kMaxLockEvents) noted.Kept.push_back({outcome, CurrentSequence()});
  } catch (...) {  // no memory: the event is only counted
  }
}

LockEvents TakeLockEvents() {
  LockEvents taken;
  taken.Kept.swap(Noted().Kept);
  taken.Total = Noted().Total;
  Noted().Total = 0;
  return taken;
}

}  // namespace railmind::events
