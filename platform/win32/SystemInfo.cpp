/*
 * Builds a text such as "Windows 10.0.19045" from the numbers of RtlGetVersion, which, unlike
 * GetVersionExW, does not depend on the program's manifest.
 */
#include "platform/SystemInfo.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {

ErrorOr<std::wstring> OsVersionText() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return win32::LastErrorStatus();
  const auto getVersion =
      reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
  if (getVersion == nullptr) return win32::LastErrorStatus();
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // The result is an NTSTATUS and the last error is not set, hence the general code.
  if (getVersion(&info) != 0) return kErrorGenFailure;
  return L"Windows " + std::to_wstring(info.dwMajorVersion) + L"." + std::to_wstring(info.dwMinorVersion) + L"." +
         std::to_wstring(info.dwBuildNumber);
}

}  // namespace railmind::platform
