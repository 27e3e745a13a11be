#include "firmware/FirmwareLock.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/MachineLock.h"
#include "platform/MessageBox.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

// The process's one hold and the nesting depth of the guards over it.
struct LockState {
  int Depth = 0;
  std::unique_ptr<platform::MachineLockHold> Hold;
};

LockState& State() {
  static LockState state;
  return state;
}

void Take() {
  LockState& state = State();
  platform::Status error = platform::kSuccess;
  switch (platform::Service<platform::MachineLocks>::Get().Acquire(kFirmwareLockName, kFirmwareLockWaitMs, &state.Hold,
                                                                   &error)) {
    case platform::MachineLockWait::kAcquired:
      return;
    case platform::MachineLockWait::kAbandoned:
      Trace(L"Firmware lock: taken over from a holder that ended without releasing it");
      return;
    case platform::MachineLockWait::kTimedOut:
      Trace(L"Firmware lock: still held elsewhere after " + std::to_wstring(kFirmwareLockWaitMs) +
            L" ms, going on without it");
      return;
    case platform::MachineLockWait::kFailed:
      Trace(L"Firmware lock: not available (error " + std::to_wstring(error) + L"), going on without it");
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
    if (held) Take();
  }
  void ShowW(const wchar_t* text, const wchar_t* caption) override {
    const bool held = Let();
    shown_.ShowW(text, caption);
    if (held) Take();
  }

 private:
  static bool Let() {
    const bool held = State().Hold != nullptr;
    State().Hold.reset();
    return held;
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
  if (State().Depth++ > 0) return;
  Routing().emplace(platform::Service<platform::MessageBoxes>::Get());
  Take();
}

FirmwareLock::~FirmwareLock() {
  if (--State().Depth > 0) return;
  State().Hold.reset();
  Routing().reset();
}

}  // namespace railmind
