// Sleeps that the system does not announce. On Modern Standby machines the
// suspend and resume broadcasts are not delivered for a while after boot or
// logon, so the machine can sleep and wake while the program hears nothing.
// Two clocks (platform/SleepClock.h) tell: their difference grows only while
// the machine sleeps.
//
// The watch compares them only at moments the program is woken for anyway
// (every power broadcast, each change of the console display's state), never
// on a timer. A growth of at least kUnannouncedSleepMinMs since the last
// comparison that no suspend announcement preceded is an unannounced sleep;
// an announced suspend and its resume start the count afresh, and each
// comparison starts it afresh too, so one sleep is reported once.
//
// With carrying on (CarryUnannouncedSleep), the display turning off while
// not suspended is where such a sleep begins: the form then reads the power
// items as a suspend would and the watch compares the clocks again when the
// reading ends: a sleep that began during it leaves a reading that is part
// before and part after the sleep, which is dropped. Otherwise the watch
// notes that the snapshot is held. The next unannounced sleep seen is
// restored from it; a display that comes back on without a sleep drops it,
// an announced suspend replaces it with its own (so the carry holds none),
// and using it drops it. A suspend that finds the machine has slept since
// the snapshot read the board after that sleep: the held snapshot, read
// before it, is kept for the cycle's resume instead.
//
// A clock that goes back (a reading taken before it, a clock reset) tells
// nothing about a sleep: that reading is a new base.
//
// The watch makes no firmware call: it says what the form is to do.
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/SleepClock.h"

namespace railmind {

inline constexpr uint64_t kUnannouncedSleepMinMs = 2000;

// The moments the watch is asked at.
enum class SleepMoment {
  kPowerBroadcast,       // any broadcast that is not listed below
  kSuspend,              // an announced suspend, after its snapshot
  kResume,               // a resume announcement while suspended
  kResumeNotSuspended,   // a resume announcement that finds Railmind not suspended
  kDisplayOff,
  kDisplayOn,
  kDisplayDimmed,
  kSettleCheck,          // the settle check's timer, before it reads anything
};

// What the form is to do at a moment.
struct SleepStep {
  bool Seen = false;          // an unannounced sleep ended before this moment
  uint64_t SleptMs = 0;       // its length (Seen only)
  bool Restore = false;       // restore from the display-off snapshot, as a resume does
  bool TakeSnapshot = false;  // read the power items as a suspend would, then SnapshotTaken()
  bool DropSnapshot = false;  // the display came back on without a sleep: the snapshot is dropped
  // At a suspend: the held display-off snapshot, read before the sleep, is
  // what this cycle's resume is to write, not the suspend's own reads.
  bool KeepSnapshot = false;
  // At the end of a display-off snapshot: the sleep began while it was
  // read, so it is dropped.
  bool BeganInSnapshot = false;
};

class SleepWatch {
 public:
  SleepWatch(platform::SleepClock& clock, bool carry) : clock_(clock), carry_(carry) {}

  bool Carries() const { return carry_; }
  bool HoldsSnapshot() const { return snapshot_; }

  // The first reading, at start.
  void Start();
  // Compares at `moment` and says what to do. `suspended`: whether an
  // announced suspend is waiting for its resume (false at kSuspend itself).
  SleepStep At(SleepMoment moment, bool suspended);
  // The form has read the display-off snapshot (TakeSnapshot): compares
  // again. Seen (with BeganInSnapshot) when a sleep began while it was read;
  // otherwise the snapshot is held.
  SleepStep SnapshotEnded();

 private:
  // The sleep since the last reading, and the new reading kept; 0 without a
  // reading.
  uint64_t SleptSinceLast();

  platform::SleepClock& clock_;
  const bool carry_;
  bool haveReading_ = false;
  platform::ClockPair last_{};
  bool snapshot_ = false;   // the display-off snapshot is held
};

}  // namespace railmind
