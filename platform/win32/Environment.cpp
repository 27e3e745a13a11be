#include "platform/Environment.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {

ErrorOr<std::wstring> GetEnvironmentText(const wchar_t* name) {
  try {
    std::wstring value(64, L'\0');
    for (;;) {
      ::SetLastError(ERROR_SUCCESS);
      const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
      if (length == 0 && ::GetLastError() != ERROR_SUCCESS) return win32::LastErrorStatus();
      if (length < value.size()) {  // the text without its terminator
        value.resize(length);
        return value;
      }
      value.resize(length);  // the size it needs, terminator included
    }
  } catch (...) {  // no memory for the text
    return kErrorNotEnoughMemory;
  }
}

}  // namespace railmind::platform
