#include "firmware/PowerEvent.h"

#include "events/Events.h"
#include "platform/DebugOutput.h"

namespace railmind {
namespace {

// The trace rule's state: open scopes, and whether the outermost one traced.
struct EventTrace {
  int open = 0;
  bool traced = false;
};

EventTrace& State() {
  static EventTrace state;
  return state;
}

}  // namespace

PowerEvent::PowerEvent(Kind kind) {
  EventTrace& state = State();
  if (state.open++ == 0) state.traced = false;
  if (kind != Kind::kResume) events::BeginPeriod();
}

PowerEvent::~PowerEvent() { --State().open; }

void PowerEvent::TraceHeldElsewhere(const std::wstring& text) {
  EventTrace& state = State();
  if (state.open > 0 && state.traced) return;
  state.traced = true;
  platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str());
}

void PowerEvent::ResetForTesting() { State() = EventTrace{}; }

}  // namespace railmind
