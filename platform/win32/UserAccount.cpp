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
  return win32::TextOfCall(path.size() + 1, [&path](wchar_t* buffer, DWORD size) {
    return ::GetShortPathNameW(path.c_str(), buffer, size);
  });
}

}  // namespace railmind::platform
