#include "firmware/FirmwareLock.h"

#include "events/Events.h"
#include "platform/DebugOutput.h"
#include "platform/TestLimits.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

// The one call into the machine-wide lock.
platform::MachineLockResult AcquireMachineLock(uint32_t waitMs) {
  return platform::Service<platform::MachineLocks>::Get().Acquire(kFirmwareLockName, waitMs);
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

void FirmwareSequenceLock::BeginEvent() {
  if (events_++ == 0) eventTraced_ = false;
}

void FirmwareSequenceLock::EndEvent() { --events_; }

void FirmwareSequenceLock::ResetForTesting() {
  onlyTry_ = false;
  eventTraced_ = false;
}

// Once per event (each time outside of one): the lock is held elsewhere.
void FirmwareSequenceLock::TraceHeldElsewhere(const std::wstring& text) {
  if (events_ > 0 && eventTraced_) return;
  eventTraced_ = true;
  Trace(text);
}

void FirmwareSequenceLock::Take() {
  const bool onlyTry = onlyTry_;
  const uint32_t boundMs = platform::LimitMs(L"firmware-lock", kFirmwareLockWaitMs);
  platform::MachineLockResult taken = AcquireMachineLock(onlyTry ? 0 : boundMs);
  if (taken.hold) hold_ = std::move(taken.hold);
  const platform::Status error = taken.status;
  switch (taken.outcome) {
    case platform::MachineLockWait::kAcquired:
      onlyTry_ = false;
      return;
    case platform::MachineLockWait::kAbandoned:
      onlyTry_ = false;
      Trace(L"Firmware lock: taken over from a holder that ended without releasing it");
      events::ReportLockTakenOver();
      return;
    case platform::MachineLockWait::kTimedOut:
      onlyTry_ = true;
      if (onlyTry) {
        TraceHeldElsewhere(L"Firmware lock: still held elsewhere, going on without it");
      } else {
        TraceHeldElsewhere(L"Firmware lock: still held elsewhere after " + std::to_wstring(boundMs) +
                           L" ms, going on without it");
      }
      events::ReportLockHeldElsewhere(onlyTry ? 0 : boundMs);
      return;
    case platform::MachineLockWait::kFailed:
      Trace(L"Firmware lock: not available (error " + std::to_wstring(error.code()) + L"), going on without it");
      events::ReportLockNotAvailable(error.code());
      return;
  }
}

void ResetFirmwareLockForTesting() { FirmwareSequenceLock::Process().ResetForTesting(); }

}  // namespace railmind
