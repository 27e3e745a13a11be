#include "firmware/FirmwareLock.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "events/Events.h"
#include "firmware/PowerEvent.h"
#include "platform/DebugOutput.h"
#include "platform/TestLimits.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

// The one call into the machine-wide lock.
platform::MachineLockResult AcquireMachineLock(uint32_t waitMs) {
  return platform::Service<platform::MachineLocks>::Get().Acquire(kFirmwareLockName, waitMs);
}

// Keeps the outcome in the open power event and reports event 20 with it.
void NoteNotHeld(const std::function<std::wstring()>& outcome) {
  try {
    const std::wstring text = outcome();
    PowerEvent::NoteLock(text);
    events::ReportLockNotHeld(text);
  } catch (...) {  // no memory for the text: nothing is kept or reported
  }
}

}  // namespace

FirmwareSequenceLock& FirmwareSequenceLock::Process() {
  static FirmwareSequenceLock lock;
  return lock;
}

bool FirmwareSequenceLock::Enter() {
  if (depth_++ == 0) {
    Take();
    return true;
  }
  if (boxesOpen_ > 0 && hold_ == nullptr) {
    // A sequence started from a box's message loop (a power broadcast while
    // the box is open) needs the lock the box let go of.
    Take();
    return true;
  }
  return false;
}

void FirmwareSequenceLock::Leave(bool took) {
  if (took) hold_.reset();
  --depth_;
}

FirmwareSequenceLock::Release FirmwareSequenceLock::LetGo() {
  // Outside every guard a box has nothing to let go of, and a sequence from
  // its message loop is an outermost one.
  if (depth_ == 0) return Release::kNoGuard;
  const bool held = hold_ != nullptr;
  hold_.reset();
  ++boxesOpen_;
  return held ? Release::kHeld : Release::kNotHeld;
}

void FirmwareSequenceLock::TakeBack(Release released) {
  if (released == Release::kNoGuard) return;
  --boxesOpen_;
  if (released == Release::kHeld) Take();
}

void FirmwareSequenceLock::ResetForTesting() {
  hold_.reset();
  depth_ = 0;
  boxesOpen_ = 0;
  onlyTry_ = false;
}

// The bound of the next wait: the state's, and at a suspend no more than the
// suspend has left.
uint32_t WaitBound(bool onlyTry) {
  // Tests may shorten each bound (platform/TestLimits.h), never lengthen it.
  const uint32_t bound = onlyTry ? platform::LimitMs(L"firmware-lock-short", kOnlyTryLockWaitMs)
                                 : platform::LimitMs(L"firmware-lock", kFirmwareLockWaitMs);
  if (!PowerEvent::InSuspend()) return bound;
  const uint32_t suspendMs = platform::LimitMs(L"firmware-lock-suspend", kSuspendLockWaitMs);
  const uint32_t waited = PowerEvent::SuspendWaitedMs();
  const uint32_t left = waited < suspendMs ? suspendMs - waited : 0;
  return std::min(bound, left);
}

void FirmwareSequenceLock::Take() {
  const bool onlyTry = onlyTry_;
  const bool suspend = PowerEvent::InSuspend();
  const uint32_t bound = WaitBound(onlyTry);
  const auto started = std::chrono::steady_clock::now();
  platform::MachineLockResult taken = AcquireMachineLock(bound);
  const auto waited = std::chrono::steady_clock::now() - started;
  PowerEvent::Waited(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
  if (taken.hold) hold_ = std::move(taken.hold);
  const platform::Status error = taken.status;
  switch (taken.outcome) {
    case platform::MachineLockWait::kAcquired:
      onlyTry_ = false;
      return;
    case platform::MachineLockWait::kAbandoned:
      onlyTry_ = false;
      Trace(L"Firmware lock: taken over from a holder that ended without releasing it");
      PowerEvent::NoteLock(events::kLockTakenOverText);
      events::ReportLockTakenOver();
      return;
    case platform::MachineLockWait::kTimedOut:
      onlyTry_ = true;
      if (suspend) {
        // The snapshot cannot wait longer: it is read without the lock.
        PowerEvent::TraceHeldElsewhere(L"Firmware lock: still held elsewhere after " + std::to_wstring(bound) +
                                       L" ms at suspend, the snapshot is taken without it");
        NoteNotHeld([bound] { return events::LockHeldElsewhereText(bound, events::LockWait::kSuspend); });
      } else if (onlyTry) {
        PowerEvent::TraceHeldElsewhere(L"Firmware lock: still held elsewhere, going on without it");
        NoteNotHeld([bound] { return events::LockHeldElsewhereText(bound, events::LockWait::kShort); });
      } else {
        PowerEvent::TraceHeldElsewhere(L"Firmware lock: still held elsewhere after " + std::to_wstring(bound) +
                                       L" ms, going on without it");
        NoteNotHeld([bound] { return events::LockHeldElsewhereText(bound, events::LockWait::kFull); });
      }
      return;
    case platform::MachineLockWait::kFailed:
      Trace(L"Firmware lock: not available (error " + std::to_wstring(error.code()) + L"), going on without it");
      NoteNotHeld([&error] { return events::LockNotAvailableText(error.code()); });
      return;
  }
}

void ResetFirmwareLockForTesting() {
  FirmwareSequenceLock::Process().ResetForTesting();
  PowerEvent::ResetForTesting();
}

}  // namespace railmind
