/*
 * Turns an event id and its inserts into one entry in the system's log. Report finds the id's row
 * in the fixed table, drops the event if that row's bit is already set in gReported, and otherwise
 * sets the bit, formats the text and hands both the raw inserts and the finished text to
 * platform::EventLog. BeginPeriod clears the bits. The lock and service hooks build their inserts
 * and go through Report; the lock ones add the sequence name that the innermost live SequenceName
 * has put in gSequence. Both variables are plain statics without locking.
 */
#include "events/Events.h"

#include <cstddef>


namespace railmind::events {
namespace {

using platform::EventType;

// Railmind.mc holds the same texts; a test compares the two.
const std::vector<EventDefinition>& Table() {
  // Rows stay in id order, and their position matters at run time: Report uses the row index as a
  // bit number in a 32-bit mask, so the table cannot grow past 32 rows.
  static const std::vector<EventDefinition> table = {
      {EventId::kStarted, EventType::kInformation,
       L"Railmind started: %1 power items are carried across sleep. CPU ratio: %2.%0"},
      {EventId::kLibraryNotLoaded, EventType::kError,
       L"Railmind cannot load the firmware access library: %1. No settings are carried across sleep.%0"},
      {EventId::kNoPowerGroup, EventType::kWarning,
       L"This board has no power-control items (firmware group 14): no power settings are carried across sleep.%0"},
      {EventId::kClosed, EventType::kInformation, L"Railmind closed on request.%0"},
      {EventId::kRestored, EventType::kInformation,
       L"After resume every setting came back: %1 written, %2 differ, %3 failed, %4 skipped. CPU ratio: %5.%0"},
      {EventId::kRestoreIncomplete, EventType::kWarning,
       L"After resume not every setting came back: %1 written, %2 differ, %3 failed, %4 skipped. CPU ratio: "
       L"%5.%n%6%0"},
      {EventId::kSettleHeld, EventType::kInformation,
       L"The restored settings held after %1 s: the firmware still holds all %2 power items written at resume.%0"},
      {EventId::kSettleChanged, EventType::kWarning,
       L"Settings changed again after resume (checked %1 s after each write): %2 held, %3 re-applied, %4 still "
       L"differ.%n%5%0"},
      {EventId::kLockNotHeld, EventType::kWarning,
       L"The firmware lock was %1 (sequence: %2); Railmind went on without it.%0"},
      {EventId::kLockTakenOver, EventType::kInformation,
       L"The firmware lock was taken over from a holder that ended without releasing it (sequence: %1).%0"},
      {EventId::kServiceNoAnswer, EventType::kWarning,
       L"The system-control service %1; CPU ratio was handled as if the service left it to Railmind.%0"},
  };
  return table;
}

// Bit i: the event at Table()[i] was reported in this period.
uint32_t gReported = 0;

// The sequence named outside every named one.
const wchar_t* const kNoSequence = L"firmware access";
// Only the pointer is kept, so a name must outlive the scope that sets it; a string literal does.
const wchar_t* gSequence = kNoSequence;

}  // namespace

const std::vector<EventDefinition>& AllEvents() { return Table(); }

const EventDefinition* FindEvent(EventId id) {
  for (const EventDefinition& event : Table()) {
    if (event.Id == id) return &event;
  }
  return nullptr;
}

// One pass from left to right. An insert's own text is appended without being scanned, so a
// percent sign inside an item name cannot act as a placeholder. With inserts {a, b}, "%2 before
// %1%0" gives "b before a".
std::wstring FormatEventText(const wchar_t* message, const std::vector<std::wstring>& inserts) {
  std::wstring text;
  for (const wchar_t* p = message; *p != L'\0'; ++p) {
    // A percent sign that is the last character is kept as text; stepping past it would move p
    // onto the terminator and the loop's increment beyond it.
    if (*p != L'%' || p[1] == L'\0') {
      text += *p;
      continue;
    }
    const wchar_t next = *++p;
    if (next == L'0') break;  // ends the message without a line break
    if (next == L'n') {
      text += L'\n';
    } else if (next >= L'1' && next <= L'9') {
      const size_t index = static_cast<size_t>(next - L'1');
      if (index < inserts.size()) text += inserts[index];
    } else {
      text += next;  // "%%" and the like: the character itself
    }
  }
  return text;
}

void Report(EventId id, const std::vector<std::wstring>& inserts) {
  try {
    const std::vector<EventDefinition>& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i].Id != id) continue;
      // Row 0 has bit 1, row 4 (kRestored) has bit 16.
      const uint32_t bit = 1u << i;
      if ((gReported & bit) != 0) return;
      // Marked before the log is called, so a refused or failed write also uses up this event's
      // turn until the next BeginPeriod.
      gReported |= bit;
      // A log that cannot be written changes nothing else.
      platform::Service<platform::EventLog>::Get()
          .Report(table[i].Type, static_cast<uint32_t>(id), inserts, FormatEventText(table[i].Message, inserts))
          .IgnoreError();
      return;
    }
  } catch (...) {  // no memory for the text: the event is lost, nothing else
  }
}

void BeginPeriod() { gReported = 0; }

// The name replaced is kept in previous_ and put back by the destructor, so scopes must end in the
// reverse order of their start, as local variables do.
SequenceName::SequenceName(const wchar_t* name) : previous_(gSequence) { gSequence = name; }

SequenceName::~SequenceName() { gSequence = previous_; }

const wchar_t* CurrentSequence() { return gSequence; }

void ResetEventsForTesting() {
  gReported = 0;
  gSequence = kNoSequence;
}

std::wstring LockHeldElsewhereText(uint32_t waitedMs, LockWait wait) {
  std::wstring outcome = L"still held elsewhere after " + std::to_wstring(waitedMs) + L" ms";
  if (wait == LockWait::kShort) outcome += L" (an earlier wait ran out, so this one was short)";
  if (wait == LockWait::kSuspend) outcome += L", as long as a suspend can wait, so the snapshot was taken without it";
  return outcome;
}

std::wstring LockNotAvailableText(uint32_t error) { return L"not available (error " + std::to_wstring(error) + L")"; }

// The insert list is built before Report is entered, outside its try block, so each hook needs a
// catch of its own to keep an allocation failure from reaching the caller.
void ReportLockNotHeld(const std::wstring& outcome) {
  try {
    Report(EventId::kLockNotHeld, {outcome, CurrentSequence()});
  } catch (...) {
  }
}

void ReportLockTakenOver() {
  try {
    Report(EventId::kLockTakenOver, {CurrentSequence()});
  } catch (...) {
  }
}

void ReportServiceTimedOut(uint32_t waitedMs) {
  try {
    Report(EventId::kServiceNoAnswer, {L"did not answer within " + std::to_wstring(waitedMs) + L" ms"});
  } catch (...) {
  }
}

// Shares its event id with ReportServiceTimedOut, so within a period only the first of the two
// reasons reaches the log.
void ReportServiceStillBusy() {
  try {
    Report(EventId::kServiceNoAnswer, {L"had not finished an earlier request"});
  } catch (...) {
  }
}

}  // namespace railmind::events
