// One machine-wide lock over every sequence of firmware calls.
//
// Each logon session runs its own instance, and all of them get the same
// power broadcasts. A single library call is safe, but the CPU ratio is read
// and written as "select a position, then access the ratio item": two such
// sequences interleaved hit the wrong positions. So the start-up reads, each
// snapshot, each restore and the profile writer's live ratio reads run while
// a FirmwareLock is alive; other instances wait for it.
//
// The wait is bounded. When it runs out (a peer hangs inside a firmware call)
// or the lock cannot be had at all, a trace line says so and the sequence runs
// anyway: this instance must not lose the board's settings because a peer is
// stuck, and a stuck peer makes no calls to interleave with. A holder that
// ended without releasing hands the lock on (traced too).
//
// A hung peer costs the bound once, not once per sequence: the system gives a
// suspend broadcast about two seconds before the machine sleeps anyway. After
// a wait has run out, later sequences only try the lock without waiting,
// until one of them gets it; from then on they wait again. While the peer
// stays hung, each power event (a FirmwareEvent) traces once that the lock is
// still held elsewhere and goes on at once.
//
// A message box shown while the lock is held lets go of it until the user
// dismisses the box (a FirmwareUnlock, held by ShowUnlockedBoxA/W), so no
// other instance waits on a person. Boxes come before any call of their
// sequence or end it, so no sequence is split.
//
// Guards nest: only the outermost one of the process takes and releases the
// lock, and one made while a box has let it go (from the box's message loop).
// Main thread only, like every firmware call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/MachineLock.h"

namespace railmind {

// Windows: the mutex name in the global namespace. POSIX: the lock file
// "<root>/run/lock/Railmind-Firmware-Sequence.lock".
inline constexpr const wchar_t* kFirmwareLockName = L"Global\\Railmind-Firmware-Sequence";
// Longer than any whole sequence takes on a real board (a few hundred calls),
// short enough that a hung peer costs one resume a few seconds, not the
// settings. Tests may shorten it ("firmware-lock", platform/TestLimits.h).
inline constexpr uint32_t kFirmwareLockWaitMs = 5000;

// The process's side of the machine-wide lock: its one hold, the nesting of
// the guards over it, the boxes it was let go for, the only-try rule and the
// once-per-event trace. Taken, let go and scoped to events only through the
// classes below, so each place that does so names one of them.
class FirmwareSequenceLock {
 public:
  static FirmwareSequenceLock& Process();

  FirmwareSequenceLock(const FirmwareSequenceLock&) = delete;
  FirmwareSequenceLock& operator=(const FirmwareSequenceLock&) = delete;

  // Forgets an earlier wait that ran out and the event's trace.
  void ResetForTesting();

 private:
  friend class FirmwareLock;
  friend class FirmwareUnlock;
  friend class FirmwareEvent;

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

  void BeginEvent();
  void EndEvent();

  void Take();
  void TraceHeldElsewhere(const std::wstring& text);

  std::unique_ptr<platform::MachineLockHold> hold_;
  int depth_ = 0;      // guards alive
  int boxesOpen_ = 0;  // boxes open while a guard is alive
  // A wait ran out and no sequence has had the lock since: only try.
  bool onlyTry_ = false;
  // Open FirmwareEvent scopes, and whether the open event traced already
  // that the lock is held elsewhere.
  int events_ = 0;
  bool eventTraced_ = false;
};

// Holds the lock for its lifetime (see the nesting rules above).
class FirmwareLock {
 public:
  FirmwareLock() : took_(FirmwareSequenceLock::Process().Enter()) {}
  ~FirmwareLock() { FirmwareSequenceLock::Process().Leave(took_); }
  FirmwareLock(const FirmwareLock&) = delete;
  FirmwareLock& operator=(const FirmwareLock&) = delete;

 private:
  const bool took_;  // this guard took the lock and lets it go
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

// The sequences of one event (the start, a suspend, a resume): while the lock
// is held elsewhere, the event traces that once, not once per sequence.
// Scopes nest; only the outermost one counts. Main thread only.
class FirmwareEvent {
 public:
  FirmwareEvent() { FirmwareSequenceLock::Process().BeginEvent(); }
  ~FirmwareEvent() { FirmwareSequenceLock::Process().EndEvent(); }
  FirmwareEvent(const FirmwareEvent&) = delete;
  FirmwareEvent& operator=(const FirmwareEvent&) = delete;
};

// Forgets an earlier wait that ran out (each test starts afresh).
void ResetFirmwareLockForTesting();

// Runs `sequence` under a FirmwareLock.
template <class Sequence>
void RunFirmwareSequence(Sequence&& sequence) {
  const FirmwareLock lock;
  sequence();
}

}  // namespace railmind
