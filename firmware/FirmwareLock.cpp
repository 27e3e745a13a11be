#include "firmware/FirmwareLock.h"

#include <memory>
#include <optional>
#include <string>

#include "events/Events.h"
#include "platform/DebugOutput.h"
#include "platform/MachineLock.h"
#include "platform/MessageBoxes.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

// The process's one hold, the nesting depth of the guards over it, and the
// boxes open that it was let go for.
struct LockState {
  int Depth = 0;
  int BoxesOpen = 0;
  std::unique_ptr<platform::MachineLockHold> Hold;
  // A wait ran out and no sequence has had the lock since: only try.
  bool OnlyTry = false;
  // Open FirmwareEvent scopes, and whether the open event traced already
  // that the lock is held elsewhere.
  int Events = 0;
  bool EventTraced = false;
};

LockState& State() {
  static LockState state;
  return state;
}

// Once per event (each time outside of one): the lock is held elsewhere.
void TraceHeldElsewhere(const std::wstring& text) {
  LockState& state = State();
  if (state.Events > 0 && state.EventTraced) return;
  state.EventTraced = true;
  Trace(text);
}

void Take() {
  LockState& state = State();
  const bool onlyTry = state.OnlyTry;
  platform::MachineLockResult taken =
      platform::Service<platform::MachineLocks>::Get().Acquire(kFirmwareLockName, onlyTry ? 0 : kFirmwareLockWaitMs);
  if (taken.hold) state.Hold = std::move(taken.hold);
  const platform::Status error = taken.status;
  switch (taken.outcome) {
    case platform::MachineLockWait::kAcquired:
      state.OnlyTry = false;
      return;
    case platform::MachineLockWait::kAbandoned:
      state.OnlyTry = false;
      Trace(L"Firmware lock: taken over from a holder that ended without releasing it");
      events::ReportLockTakenOver();
      return;
    case platform::MachineLockWait::kTimedOut:
      state.OnlyTry = true;
      if (onlyTry) {
        TraceHeldElsewhere(L"Firmware lock: still held elsewhere, going on without it");
      } else {
        TraceHeldElsewhere(L"Firmware lock: still held elsewhere after " + std::to_wstring(kFirmwareLockWaitMs) +
                           L" ms, going on without it");
      }
      events::ReportLockHeldElsewhere(onlyTry ? 0 : kFirmwareLockWaitMs);
      return;
    case platform::MachineLockWait::kFailed:
      Trace(L"Firmware lock: not available (error " + std::to_wstring(error.code()) + L"), going on without it");
      events::ReportLockNotAvailable(error.code());
      return;
  }
}

// Shows each box through the service it replaced, with the lock let go for
// as long as the box is open.
class UnlockedMessageBoxes : public platform::MessageBoxes {
 public:
  explicit UnlockedMessageBoxes(platform::MessageBoxes& shown) : shown_(shown) {}
  void ShowA(const char* text, const char* caption) override {
    const bool held = Let();
    shown_.ShowA(text, caption);
    Retake(held);
  }
  void ShowW(const wchar_t* text, const wchar_t* caption) override {
    const bool held = Let();
    shown_.ShowW(text, caption);
    Retake(held);
  }

 private:
  static bool Let() {
    const bool held = State().Hold != nullptr;
    State().Hold.reset();
    ++State().BoxesOpen;
    return held;
  }
  static void Retake(bool held) {
    --State().BoxesOpen;
    if (held) Take();
  }
  platform::MessageBoxes& shown_;
};

// While the outermost guard lives, message boxes go through the wrapper.
struct BoxRouting {
  explicit BoxRouting(platform::MessageBoxes& shown) : Boxes(shown), Route(Boxes) {}
  UnlockedMessageBoxes Boxes;
  platform::ScopedOverride<platform::MessageBoxes> Route;
};

std::optional<BoxRouting>& Routing() {
  static std::optional<BoxRouting> routing;
  return routing;
}

}  // namespace

FirmwareLock::FirmwareLock() {
  LockState& state = State();
  if (state.Depth++ == 0) {
    Routing().emplace(platform::Service<platform::MessageBoxes>::Get());
    Take();
    took_ = true;
  } else if (state.BoxesOpen > 0 && state.Hold == nullptr) {
    // A sequence started from a box's message loop (a power broadcast while
    // the box is open) needs the lock the box let go of.
    Take();
    took_ = true;
  }
}

FirmwareEvent::FirmwareEvent() {
  LockState& state = State();
  if (state.Events++ == 0) state.EventTraced = false;
}

FirmwareEvent::~FirmwareEvent() { --State().Events; }

void ResetFirmwareLockForTesting() {
  State().OnlyTry = false;
  State().EventTraced = false;
}

FirmwareLock::~FirmwareLock() {
  LockState& state = State();
  if (took_) state.Hold.reset();
  if (--state.Depth == 0) Routing().reset();
}

}  // namespace railmind
