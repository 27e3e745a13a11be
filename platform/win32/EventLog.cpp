#include "platform/EventLog.h"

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

class Win32EventLog : public EventLog {
 public:
  Status Report(EventType type, uint32_t id, const std::vector<std::wstring>& inserts, const std::wstring&) override {
    try {
      static EventSource source;
      if (source.get() == nullptr) return source.error().ok() ? kErrorGenFailure : source.error();
      std::vector<std::wstring> owned;
      owned.reserve(inserts.size());
      for (const std::wstring& insert : inserts) owned.push_back(WithWindowsLineEnds(insert));
      std::vector<LPCWSTR> strings;
      strings.reserve(owned.size());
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
