// One machine-wide lock over every sequence of firmware calls.
//
// Each logon session runs its own instance, and all of them get the same
// power broadcasts. A single library call is safe, but the CPU ratio is read
// and written as "select a position, then access the ratio item": two such
// sequences interleaved hit the wrong positions. So the start-up reads, each
// snapshot, each restore and the profile writer's live ratio reads are each
// one FirmwareSequence, which names the sequence and holds the lock; other
// instances wait for it.
//
// The wait is bounded. When it runs out (a peer hangs inside a firmware call)
// or the lock cannot be had at all, a trace line says so and the sequence runs
// anyway: this instance must not lose the board's settings because a peer is
// stuck, and a stuck peer makes no calls to interleave with. A holder that
// ended without releasing hands the lock on (traced too).
//
// A hung peer costs the whole bound once, not once per sequence. After a wait
// has run out, later sequences wait only a short bound (longer than a healthy
// peer's sequence), until one of them gets the lock; from then on they wait
// the whole bound again. A suspend bounds the waits of all its sequences
// together, well inside the time the system gives it. While the peer stays
// hung, each power event (a PowerEvent) traces once that the lock is still
// held elsewhere. The bounds are below, in one place.
//
// A message box shown while the lock is held lets go of it until the user
// dismisses the box (a FirmwareUnlock, held by ShowUnlockedBoxA/W), so no
// other instance waits on a person. Boxes come before any call of their
// sequence or end it, so no sequence is split.
//
// A lock, a guard and an anti-guard: FirmwareSequenceLock, FirmwareSequence
// and FirmwareUnlock. Guards nest: only the outermost one of the process
// takes and releases the lock, and one made while a box has let it go (from
// the box's message loop). Main thread only, like every firmware call.
#pragma once

#include <cstdint>
#include <memory>

#include "events/Events.h"
#include "platform/MachineLock.h"

namespace railmind {

// Windows: the mutex name in the global namespace. POSIX: the lock file
// "<root>/run/lock/Railmind-Firmware-Sequence.lock".
inline constexpr const wchar_t* kFirmwareLockName = L"Global\\Railmind-Firmware-Sequence";
// The lock's bounds, all in one place. Tests may shorten each of them
// ("firmware-lock", "firmware-lock-suspend", "firmware-lock-short";
// platform/TestLimits.h), never lengthen it.
//
// Start-up and resume: longer than any whole sequence takes on a real board (a
// few hundred calls), short enough that a hung peer costs one resume a few
// seconds, not the settings.
inline constexpr uint32_t kFirmwareLockWaitMs = 5000;
// A suspend: all the waits of its sequences together. "The system allows
// approximately two seconds for an application to handle this notification"
// and may interrupt it after that (Microsoft's "PBT_APMSUSPEND event" page,
// https://learn.microsoft.com/en-us/windows/win32/power/pbt-apmsuspend). A
// snapshot read after the wake-up would read what the firmware lost and write
// it back, so the waits end well inside that time and leave the rest to the
// snapshot.
inline constexpr uint32_t kSuspendLockWaitMs = 1000;
// After a wait ran out (the short state). Every instance gets a suspend or
// resume at the same moment, so a mere try would mostly find a healthy peer
// in the middle of its sequence and run into it. So the wait is longer than
// the longest healthy sequence, a power restore (27 items, about 80 calls, on
// the simulated default board, measured with firmware-sequences --measure):
// natively a median of 55-100 ms and at most about 460 ms on a loaded
// machine; under Wine (the 64-bit build) a median of 283 ms and at most
// 422 ms. A hung peer still costs each later sequence only this much, and a
// suspend no more than kSuspendLockWaitMs in all.
inline constexpr uint32_t kOnlyTryLockWaitMs = 1000;

// The process's side of the machine-wide lock: its one hold, the nesting of
// the guards over it, the boxes it was let go for and the short state after a
// wait ran out. Taken and let go only through the two classes below, so each
// place that does so names one of them.
class FirmwareSequenceLock {
 public:
  static FirmwareSequenceLock& Process();

  FirmwareSequenceLock(const FirmwareSequenceLock&) = delete;
  FirmwareSequenceLock& operator=(const FirmwareSequenceLock&) = delete;

  // Back to a fresh process's: no hold, no guard, no box, and no earlier
  // wait that ran out.
  void ResetForTesting();

 private:
  friend class FirmwareSequence;
  friend class FirmwareUnlock;

  // What a box's release did, for taking the lock back after it.
  enum class Release {
    kNoGuard,  // no guard alive: nothing to let go of
    kNotHeld,  // a guard is alive but the lock was not held
    kHeld,     // the lock was let go and is taken back after the box
  };

  FirmwareSequenceLock() = default;

  // A guard begins; true when it took the lock and so lets it go in Leave.
  bool Enter();
  void Leave(bool took);

  // A box opens and closes.
  Release LetGo();
  void TakeBack(Release released);

  void Take();

  std::unique_ptr<platform::MachineLockHold> hold_;
  int depth_ = 0;      // guards alive
  int boxesOpen_ = 0;  // boxes open while a guard is alive
  // A wait ran out and no sequence has had the lock since: the short state,
  // waits of kOnlyTryLockWaitMs.
  bool onlyTry_ = false;
};

// One sequence of firmware calls: names it for the lock's events and holds
// the lock for its lifetime (see the nesting rules above). The innermost
// sequence alive gives the name.
class FirmwareSequence {
 public:
  explicit FirmwareSequence(const wchar_t* name) : name_(name), took_(FirmwareSequenceLock::Process().Enter()) {}
  ~FirmwareSequence() { FirmwareSequenceLock::Process().Leave(took_); }
  FirmwareSequence(const FirmwareSequence&) = delete;
  FirmwareSequence& operator=(const FirmwareSequence&) = delete;

 private:
  const events::SequenceName name_;  // named before the lock is taken: its events say which sequence
  const bool took_;                  // this guard took the lock and lets it go
};

// Lets the lock go for its lifetime, when a guard holds it, and takes it
// back after. Sequences started meanwhile (from a box's message loop) take
// the lock themselves. Only ShowUnlockedBoxA/W make one.
class FirmwareUnlock {
 public:
  FirmwareUnlock() : released_(FirmwareSequenceLock::Process().LetGo()) {}
  ~FirmwareUnlock() { FirmwareSequenceLock::Process().TakeBack(released_); }
  FirmwareUnlock(const FirmwareUnlock&) = delete;
  FirmwareUnlock& operator=(const FirmwareUnlock&) = delete;

 private:
  const FirmwareSequenceLock::Release released_;
};

// Forgets the process's side of the lock and the open power events (each
// test starts afresh).
void ResetFirmwareLockForTesting();

}  // namespace railmind
