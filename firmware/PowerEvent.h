// One power event of the program: the start, a suspend, a resume or the
// settle check after a resume (a later part of that resume). Its scope
// starts the two "once per event" rules together:
//
// - the firmware lock's trace: while a peer holds the lock, the sequences of
//   one event say so once, not once per sequence;
// - the event log's period (events/Events.h): each kind of event is reported
//   once per period.
//
// The two rules end at different places, on purpose, and this is the one
// place that says so. Traces are read by whoever follows one broadcast, so
// they start afresh at every event. The event log tells a user what a whole
// suspend/resume cycle came to: the resume belongs to the period its suspend
// began (a lock event at the suspend is not repeated at the resume, and the
// resume's own outcome is still reported, and so is its settle check's), so
// only the start, a suspend and a sleep that was not announced (whose
// restore, when it is carried, belongs to it as a resume to its suspend)
// begin a period.
//
// A suspend also bounds the firmware lock's waits of all its sequences
// together (FirmwareLock.h): the system lets it take only about two seconds.
// The snapshot taken when the display turns off keeps the same bound: the
// system may announce a suspend right after it, and that waits behind it.
//
// The event also keeps what the firmware lock came to for its sequences
// (every wait that ran out, failed or took the lock over), for the reports
// of the event to take from its scope.
//
// Scopes nest (a broadcast that arrives from a message box's loop inside an
// event): only the outermost one starts the trace rule and the suspend's
// waits afresh; every suspend begins a period; the lock's outcomes go to the
// innermost one. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace railmind {

// One sequence's lock outcome that was not a plain wait: "still held
// elsewhere after 5000 ms", "taken over ...", with the sequence's name.
struct LockNote {
  std::wstring Outcome;
  std::wstring Sequence;
};

// An event's lock outcomes: the first kMaxLockNotes kept, all counted.
inline constexpr size_t kMaxLockNotes = 4;
struct LockNotes {
  std::vector<LockNote> Kept;
  uint32_t Total = 0;

  void Add(const LockNote& note);
  // The notes of a later event (a resume after its suspend).
  void Append(const LockNotes& later);
};

class PowerEvent {
 public:
  // kDisplayOff: the snapshot taken when the display turns off (carrying
  // across unannounced sleeps); kUnannouncedSleep: such a sleep was seen.
  enum class Kind { kStart, kSuspend, kResume, kSettleCheck, kDisplayOff, kUnannouncedSleep };

  explicit PowerEvent(Kind kind);
  ~PowerEvent();
  PowerEvent(const PowerEvent&) = delete;
  PowerEvent& operator=(const PowerEvent&) = delete;

  // Traces `text` unless the open event has traced that the lock is held
  // elsewhere already (outside every event: always).
  static void TraceHeldElsewhere(const std::wstring& text);

  // Whether the outermost open event is a suspend (or the display-off
  // snapshot, bounded as one), and how long its
  // sequences have waited for the firmware lock so far.
  static bool InSuspend();
  static uint32_t SuspendWaitedMs();
  // A sequence of the open event waited `ms` for the lock.
  static void Waited(uint32_t ms);
  // The running sequence's lock came to `outcome`: kept by the innermost open
  // event (outside every event it is dropped).
  static void NoteLock(const std::wstring& outcome);

  // This event's lock outcomes so far.
  const LockNotes& Locks() const { return locks_; }

  // Forgets the open events and their trace (each test starts afresh).
  static void ResetForTesting();

 private:
  PowerEvent* outer_;
  LockNotes locks_;
};

}  // namespace railmind
