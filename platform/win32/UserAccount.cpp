#include "platform/UserAccount.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {

ErrorOr<std::wstring> CurrentUserName() {
  wchar_t buffer[256 + 1] = {};  // UNLEN and its terminator
  DWORD size = static_cast<DWORD>(sizeof(buffer) / sizeof(buffer[0]));
  if (!::GetUserNameW(buffer, &size)) return win32::LastErrorStatus();
  buffer[256] = L'\0';
  return std::wstring(buffer);
}

ErrorOr<std::wstring> ShortPathName(const std::wstring& path) {
  try {
    std::wstring shortPath(path.size() + 1, L'\0');
    for (;;) {
      const DWORD length = ::GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
      if (length == 0) return win32::LastErrorStatus();
      if (length < shortPath.size()) {  // the path without its terminator
        shortPath.resize(length);
        return shortPath;
      }
      shortPath.resize(length);  // the size it needs, terminator included
    }
  } catch (...) {  // no memory for the path
    return kErrorNotEnoughMemory;
  }
}

}  // namespace railmind::platform
