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
  EventSource() : handle_(::RegisterEventSourceW(nullptr, L"Railmind")) {}
  ~EventSource() {
    if (handle_ != nullptr) ::DeregisterEventSource(handle_);
  }
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class Win32EventLog : public EventLog {
 public:
  bool Report(EventType type, uint32_t id, const std::vector<std::wstring>& inserts, const std::wstring&) override {
    try {
      static EventSource source;
      if (source.get() == nullptr) return false;
      std::vector<std::wstring> owned;
      owned.reserve(inserts.size());
      for (const std::wstring& insert : inserts) owned.push_back(WithWindowsLineEnds(insert));
      std::vector<LPCWSTR> strings;
      strings.reserve(owned.size());
      for (const std::wstring& insert : owned) strings.push_back(insert.c_str());
      return ::ReportEventW(source.get(), static_cast<WORD>(type), 0, static_cast<DWORD>(id), nullptr,
                            static_cast<WORD>(strings.size()), 0, strings.empty() ? nullptr : strings.data(),
                            nullptr) != FALSE;
    } catch (...) {  // no memory for the copies: the event is lost, nothing else
      return false;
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
