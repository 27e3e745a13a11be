/*
 * Writes events to the Windows event log under the source "Railmind" and reads them back from the
 * Application log, newest first. Reporting shares one source handle, while each read opens its own
 * log handle and so starts again at the newest record. Raw records are read a buffer at a time and
 * filtered by source until enough are found or the log ends. Exceptions stop here and come back as
 * kErrorNotEnoughMemory.
 */
#include "platform/EventLog.h"

#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

// Event Viewer breaks lines at CR LF only.
std::wstring WithWindowsLineEnds(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    // Expects bare LF ends: "a\nb" becomes "a\r\nb".
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

// The source handle, registered at the first report and kept for the
// process. A source missing from the registry still reports: Event Viewer
// then shows the inserts without the message.
class EventSource {
 public:
  EventSource() : handle_(::RegisterEventSourceW(nullptr, L"Railmind")) {
    // Taken at once, since a later system call may overwrite the thread's last error.
    if (handle_ == nullptr) error_ = win32::LastErrorStatus();
  }
  ~EventSource() {
    if (handle_ != nullptr) ::DeregisterEventSource(handle_);
  }
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;
  HANDLE get() const { return handle_; }
  // Why the source could not be registered.
  Status error() const { return error_; }

 private:
  HANDLE handle_;
  Status error_ = kSuccess;
};

// One open handle to the Application log for reading.
class ReadHandle {
 public:
  ReadHandle() : handle_(::OpenEventLogW(nullptr, L"Application")) {}
  ~ReadHandle() {
    if (handle_ != nullptr) ::CloseEventLog(handle_);
  }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The Railmind events of `read` bytes of records, added to *events up to `count`.
void TakeRailmindEvents(const std::vector<BYTE>& buffer, DWORD read, uint32_t count, std::vector<LoggedEvent>* events) {
  for (DWORD offset = 0; offset + sizeof(EVENTLOGRECORD) <= read && events->size() < count;) {
    const auto* record = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + offset);
    // A length of zero would keep the loop on the same record for ever, and one past the bytes
    // read would lead outside the buffer. Either ends the walk; events already taken stay.
    if (record->Length < sizeof(EVENTLOGRECORD) || record->Length > read - offset) break;
    // The source name follows the fixed part of the record.
    const auto* source = reinterpret_cast<const wchar_t*>(buffer.data() + offset + sizeof(EVENTLOGRECORD));
    const size_t sourceMax = (record->Length - sizeof(EVENTLOGRECORD)) / sizeof(wchar_t);
    // Nine characters are the eight letters and the terminator, so a source "Railmind2" doesn't
    // match. The size check comes first to keep the comparison inside the record.
    if (std::wcslen(L"Railmind") < sourceMax && std::wcsncmp(source, L"Railmind", 9) == 0) {
      LoggedEvent event;
      // The upper bits of an event identifier carry severity and facility; 0x40000007 becomes 7.
      event.Id = record->EventID & 0xFFFFu;
      event.Type = static_cast<EventType>(record->EventType);
      event.Time = record->TimeGenerated;
      DWORD at = record->StringOffset;
      // Inserts lie one after another, each with its terminator: "ab" moves the offset on by 3
      // characters, 6 bytes. A text without a terminator is cut at the record's end.
      for (WORD i = 0; i < record->NumStrings && at < record->Length; ++i) {
        const auto* text = reinterpret_cast<const wchar_t*>(buffer.data() + offset + at);
        const size_t max = (record->Length - at) / sizeof(wchar_t);
        size_t n = 0;
        while (n < max && text[n] != L'\0') ++n;
        event.Inserts.emplace_back(text, n);
        at += static_cast<DWORD>((n + 1) * sizeof(wchar_t));
      }
      events->push_back(std::move(event));
    }
    offset += record->Length;
  }
}

class Win32EventLog : public EventLog {
 public:
  ErrorOr<std::vector<LoggedEvent>> ReadRecent(uint32_t count) override {
    try {
      ReadHandle log;
      if (log.get() == nullptr) return win32::LastErrorStatus();
      std::vector<LoggedEvent> events;
      std::vector<BYTE> buffer(64 * 1024);
      Status failed = kSuccess;
      while (events.size() < count) {
        DWORD read = 0;
        DWORD needed = 0;
        if (!::ReadEventLogW(log.get(), EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buffer.data(),
                             static_cast<DWORD>(buffer.size()), &read, &needed)) {
          const DWORD error = ::GetLastError();
          // Grows only when the record needs more than the buffer has, up to 1 MiB, so a retry is
          // never made with the same size. The failed read consumed nothing, and the next one gets
          // the same record.
          if (error == ERROR_INSUFFICIENT_BUFFER && needed > buffer.size() && needed <= 1024 * 1024) {
            buffer.resize(needed);
            continue;
          }
          // Reaching the end of the log is the normal finish when it holds fewer than count
          // matching events.
          if (error != ERROR_HANDLE_EOF) failed = win32::StatusFromError(error);
          break;
        }
        TakeRailmindEvents(buffer, read, count, &events);
      }
      // Events found before a failure are worth more than the error, which is returned only when
      // there are none.
      if (events.empty() && !failed.ok()) return failed;
      return events;
    } catch (...) {
      return kErrorNotEnoughMemory;
    }
  }

  Status Report(EventType type, uint32_t id, const std::vector<std::wstring>& inserts, const std::wstring&) override {
    try {
      // Constructed once, so a failed registration isn't tried again: later reports return the
      // same error.
      static EventSource source;
      if (source.get() == nullptr) return source.error().ok() ? kErrorGenFailure : source.error();
      std::vector<std::wstring> owned;
      owned.reserve(inserts.size());
      for (const std::wstring& insert : inserts) owned.push_back(WithWindowsLineEnds(insert));
      std::vector<LPCWSTR> strings;
      strings.reserve(owned.size());
      // These pointers refer to the strings in owned, which must stay unchanged until ReportEventW
      // returns.
      for (const std::wstring& insert : owned) strings.push_back(insert.c_str());
      if (::ReportEventW(source.get(), static_cast<WORD>(type), 0, static_cast<DWORD>(id), nullptr,
                         static_cast<WORD>(strings.size()), 0, strings.empty() ? nullptr : strings.data(), nullptr)) {
        return kSuccess;
      }
      return win32::LastErrorStatus();
    } catch (...) {  // no memory for the copies: the event is lost, nothing else
      return kErrorNotEnoughMemory;
    }
  }
};

}  // namespace

template <>
EventLog& SystemService<EventLog>() {
  static Win32EventLog log;
  return log;
}

}  // namespace railmind::platform
