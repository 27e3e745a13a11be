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
// dismisses the box, so no other instance waits on a person. Boxes come before
// any call of their sequence or end it, so no sequence is split.
//
// Guards nest: only the outermost one of the process takes and releases the
// lock, and one made while a box has let it go (from the box's message loop).
// Main thread only, like every firmware call.
#pragma once

#include <cstdint>

namespace railmind {

// Windows: the mutex name in the global namespace. POSIX: the lock file
// "<root>/run/lock/Railmind-Firmware-Sequence.lock".
inline constexpr const wchar_t* kFirmwareLockName = L"Global\\Railmind-Firmware-Sequence";
// Longer than any whole sequence takes on a real board (a few hundred calls),
// short enough that a hung peer costs one resume a few seconds, not the
// settings.
inline constexpr uint32_t kFirmwareLockWaitMs = 5000;

class FirmwareLock {
 public:
  FirmwareLock();
  ~FirmwareLock();
  FirmwareLock(const FirmwareLock&) = delete;
  FirmwareLock& operator=(const FirmwareLock&) = delete;

 private:
  bool took_ = false;  // this guard took the lock and lets it go
};

// The sequences of one event (the start, a suspend, a resume): while the lock
// is held elsewhere, the event traces that once, not once per sequence.
// Scopes nest; only the outermost one counts. Main thread only.
class FirmwareEvent {
 public:
  FirmwareEvent();
  ~FirmwareEvent();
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
