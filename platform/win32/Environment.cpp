#include "platform/Environment.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {

ErrorOr<std::wstring> GetEnvironmentText(const wchar_t* name) {
  return win32::TextOfCall(64, [name](wchar_t* buffer, DWORD size) {
    return ::GetEnvironmentVariableW(name, buffer, size);
  });
}

}  // namespace railmind::platform
