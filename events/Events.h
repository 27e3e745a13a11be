// Railmind's own events in the system's log (platform/EventLog.h): what a
// start, a suspend/resume cycle or a close came to, in sentences a user can
// read in Event Viewer or the journal.
//
// The ids are stable and documented. Each message here is the one that
// Railmind.mc puts into Railmind.exe's message table, word for word.
//
// At most one event of each kind is reported per period: a period is the
// start-up, or one suspend/resume cycle (from its suspend on). Reporting
// never throws and never fails or changes what the caller does. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/EventLog.h"

namespace railmind::events {

enum class EventId : uint32_t {
  kStarted = 1,
  kLibraryNotLoaded = 2,
  kNoPowerGroup = 3,
  kClosed = 4,
  kRestored = 10,
  kRestoreIncomplete = 11,
  kSettleHeld = 12,
  kSettleChanged = 13,
  kLockNotHeld = 20,
  kLockTakenOver = 21,
  kServiceNoAnswer = 30,
};

struct EventDefinition {
  EventId Id;
  platform::EventType Type;
  // %1 to %9 are the inserts, %n a line break, %0 the end (as FormatMessage
  // reads them).
  const wchar_t* Message;
};

// Every event, in id order.
const std::vector<EventDefinition>& AllEvents();
const EventDefinition* FindEvent(EventId id);

// The message with its inserts put in and %n as a line feed; a missing
// insert is left out.
std::wstring FormatEventText(const wchar_t* message, const std::vector<std::wstring>& inserts);

// Reports the event unless one of its kind was reported earlier in this
// period.
void Report(EventId id, const std::vector<std::wstring>& inserts = {});
// Starts a new period: every kind may be reported once again.
void BeginPeriod();

// Names the firmware sequence that runs while it lives, for the lock events.
// Scopes nest; the innermost names the sequence.
class SequenceName {
 public:
  explicit SequenceName(const wchar_t* name);
  ~SequenceName();
  SequenceName(const SequenceName&) = delete;
  SequenceName& operator=(const SequenceName&) = delete;

 private:
  const wchar_t* previous_;
};
const wchar_t* CurrentSequence();

// Forgets the period's reports and the sequence named (each test starts
// afresh).
void ResetEventsForTesting();

// The firmware lock's outcomes that the user hears of.
enum class LockWait {
  kFull,     // the whole bound of a start-up or resume
  kShort,    // the short wait after an earlier wait ran out
  kSuspend,  // as long as a suspend could wait: its snapshot went without the lock
};
// What the lock came to, in the words of event 20 and 21 (and the status
// file's lock outcomes).
std::wstring LockHeldElsewhereText(uint32_t waitedMs, LockWait wait);
std::wstring LockNotAvailableText(uint32_t error);
inline constexpr const wchar_t* kLockTakenOverText = L"taken over from a holder that ended without releasing it";
// Event 20 with one of the two texts above for the running sequence.
void ReportLockNotHeld(const std::wstring& outcome);
// Event 21 for the running sequence.
void ReportLockTakenOver();

// The service client's two ways of getting no answer.
void ReportServiceTimedOut(uint32_t waitedMs);
void ReportServiceStillBusy();

}  // namespace railmind::events
