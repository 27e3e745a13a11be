#include "firmware/PowerEvent.h"

#include "events/Events.h"
#include "platform/DebugOutput.h"

namespace railmind {
namespace {

// The open events: how many scopes, whether the outermost one traced, and
// whether it is a suspend with how long its sequences waited for the lock.
struct EventTrace {
  int open = 0;
  PowerEvent* innermost = nullptr;
  bool traced = false;
  bool suspend = false;
  uint32_t waitedMs = 0;
};

EventTrace& State() {
  static EventTrace state;
  return state;
}

}  // namespace

void LockNotes::Add(const LockNote& note) {
  if (Total < UINT32_MAX) ++Total;
  if (Kept.size() >= kMaxLockNotes) return;
  try {
    Kept.push_back(note);
  } catch (...) {  // no memory: the outcome is only counted
  }
}

void LockNotes::Append(const LockNotes& later) {
  const uint32_t total = Total;
  for (const LockNote& note : later.Kept) Add(note);
  // Counted whole: `later` counted the outcomes it did not keep as well.
  Total = later.Total > UINT32_MAX - total ? UINT32_MAX : total + later.Total;
}

PowerEvent::PowerEvent(Kind kind) : outer_(State().innermost) {
  EventTrace& state = State();
  state.innermost = this;
  if (state.open++ == 0) {
    state.traced = false;
    // The display-off snapshot is read for a sleep that may follow at once:
    // it keeps within a suspend's bounds.
    state.suspend = kind == Kind::kSuspend || kind == Kind::kDisplayOff;
    state.waitedMs = 0;
  }
  if (kind == Kind::kStart || kind == Kind::kSuspend || kind == Kind::kUnannouncedSleep) events::BeginPeriod();
}

PowerEvent::~PowerEvent() {
  --State().open;
  State().innermost = outer_;
}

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

void PowerEvent::NoteLock(const std::wstring& outcome) {
  PowerEvent* event = State().innermost;
  if (event == nullptr) return;
  try {
    event->locks_.Add({outcome, events::CurrentSequence()});
  } catch (...) {  // no memory for the copy: the outcome is lost, nothing else
  }
}

void PowerEvent::ResetForTesting() { State() = EventTrace{}; }

}  // namespace railmind
