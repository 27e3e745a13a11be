// The system's log of program events: Railmind's own source in the Windows
// Application log, or the systemd journal.
//
// Windows: RegisterEventSourceW(NULL, L"Railmind") once per process, then
// ReportEventW with the event id and the inserts; Event Viewer puts the
// inserts into the message that Railmind.exe carries in its message table.
// Line feeds in an insert become CR LF.
// POSIX: when stderr is the journal stream that JOURNAL_STREAM names, one
// native journal entry per event on the journal's socket
// (platform/posix/Journal.h): MESSAGE "event ID: TEXT", PRIORITY, MESSAGE_ID
// (platform/JournalMessageId.h), RAILMIND_EVENT and SYSLOG_IDENTIFIER
// "railmind". Elsewhere, or where that socket does not take the entry, one
// line on stderr per event, "event ID: TEXT" with the sd-daemon priority
// prefix ("<3>", "<4>", "<6>") on the journal stream, else
// "event ID (TYPE): TEXT". Line feeds in a line's text become "; ", so one
// event stays one line. Into a pipe or a terminal a line goes in one write of
// at most PIPE_BUF bytes, the room that poll promises; a longer line ends in
// " [cut]" there (kErrorMoreData).
//
// A report never waits for the log (what cannot be written at once is
// dropped), never throws, and a log that cannot be opened or written changes
// nothing else. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

// The values of EVENTLOG_ERROR_TYPE, EVENTLOG_WARNING_TYPE and
// EVENTLOG_INFORMATION_TYPE.
enum class EventType : uint16_t {
  kError = 0x0001,
  kWarning = 0x0002,
  kInformation = 0x0004,
};

// One event of Railmind's source as the log keeps it.
struct LoggedEvent {
  uint32_t Id = 0;
  EventType Type = EventType::kInformation;
  int64_t Time = 0;  // seconds since 1970, UTC
  std::vector<std::wstring> Inserts;
};

class EventLog {
 public:
  virtual ~EventLog() = default;
  // `inserts` fill %1, %2, ... of the message with id `id` where the system
  // keeps the message (Windows); `text` is that message with the inserts put
  // in, for a log of plain lines (POSIX). An error when the event did not
  // reach the log.
  virtual Status Report(EventType type, uint32_t id, const std::vector<std::wstring>& inserts,
                      const std::wstring& text) = 0;
  // The last `count` events of Railmind's source, newest first, for a bug
  // report. Windows: OpenEventLogW(NULL, L"Application") and ReadEventLogW
  // backwards. POSIX: kErrorNotSupported (the journal keeps them).
  virtual ErrorOr<std::vector<LoggedEvent>> ReadRecent(uint32_t /*count*/) { return kErrorNotSupported; }
};

template <>
EventLog& SystemService<EventLog>();

}  // namespace railmind::platform
