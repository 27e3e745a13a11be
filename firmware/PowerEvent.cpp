#include "firmware/PowerEvent.h"

#include "events/Events.h"
#include "platform/DebugOutput.h"

namespace railmind {
namespace {

// The open events: how many scopes, whether the outermost one traced, and
// whether it is a suspend with how long its sequences waited for the lock.
struct EventTrace {
  int open = 0;
  bool traced = false;
  bool suspend = false;
  uint32_t waitedMs = 0;
};

EventTrace& State() {
  static EventTrace state;
  return state;
}

}  // namespace

PowerEvent::PowerEvent(Kind kind) {
  EventTrace& state = State();
  if (state.open++ == 0) {
    state.traced = false;
    state.suspend = kind == Kind::kSuspend;
    state.waitedMs = 0;
  }
  if (kind == Kind::kStart || kind == Kind::kSuspend || kind == Kind::kUnannouncedSleep) events::BeginPeriod();
}

PowerEvent::~PowerEvent() { --State().open; }

void PowerEvent::TraceHeldElsewhere(const std::wstring& text) {
  EventTrace& state = State();
  if (state.open > 0 && state.traced) return;
  state.traced = true;
  platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str());
}

bool PowerEvent::InSuspend() { return State().open > 0 && State().suspend; }

uint32_t PowerEvent::SuspendWaitedMs() { return InSuspend() ? State().waitedMs : 0; }

void PowerEvent::Waited(uint32_t ms) {
  EventTrace& state = State();
  if (state.open > 0) state.waitedMs += ms;
}

void PowerEvent::ResetForTesting() { State() = EventTrace{}; }

}  // namespace railmind
