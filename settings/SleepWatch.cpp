#include "settings/SleepWatch.h"

namespace railmind {

void SleepWatch::Start() { SleptSinceLast(); }

SleepStep SleepWatch::SnapshotEnded() {
  SleepStep step;
  const uint64_t slept = SleptSinceLast();
  if (slept >= kUnannouncedSleepMinMs) {
    step.Seen = true;
    step.SleptMs = slept;
    step.BeganInSnapshot = true;
    snapshot_ = false;
    return step;
  }
  snapshot_ = true;
  return step;
}

uint64_t SleepWatch::SleptSinceLast() {
  platform::ClockPair now;
  if (!clock_.Read(&now).ok()) return 0;  // nothing is seen without the clocks
  const bool had = haveReading_;
  const platform::ClockPair before = last_;
  last_ = now;
  haveReading_ = true;
  if (!had) return 0;
  // A clock that went back says nothing of the time between: this reading
  // is the new base.
  if (now.WithSleepMs < before.WithSleepMs || now.AwakeMs < before.AwakeMs) return 0;
  const uint64_t withSleep = now.WithSleepMs - before.WithSleepMs;
  const uint64_t awake = now.AwakeMs - before.AwakeMs;
  return withSleep > awake ? withSleep - awake : 0;
}

SleepStep SleepWatch::At(SleepMoment moment, bool suspended) {
  SleepStep step;
  const uint64_t slept = SleptSinceLast();
  // Between an announced suspend and its resume every sleep is announced,
  // and the resume carries it; the count starts afresh from here.
  if (suspended || moment == SleepMoment::kResume) return step;
  if (slept >= kUnannouncedSleepMinMs) {
    step.Seen = true;
    step.SleptMs = slept;
    // A suspend has read the board after this sleep; a restore in the two
    // seconds it is given would be cut short, so its resume restores the
    // snapshot held from before the sleep, when there is one.
    step.Restore = carry_ && snapshot_ && moment != SleepMoment::kSuspend;
    step.KeepSnapshot = carry_ && snapshot_ && moment == SleepMoment::kSuspend;
    snapshot_ = false;
  }
  switch (moment) {
    case SleepMoment::kSuspend:
      snapshot_ = false;  // the suspend's own snapshot replaces it
      break;
    case SleepMoment::kDisplayOff:
      // Right after an unannounced sleep the firmware may hold its defaults:
      // nothing worth keeping is read then.
      step.TakeSnapshot = carry_ && !step.Seen;
      break;
    case SleepMoment::kDisplayOn:
      step.DropSnapshot = snapshot_;
      snapshot_ = false;
      break;
    default:
      break;
  }
  return step;
}

}  // namespace railmind
