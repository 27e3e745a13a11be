#include "platform/SleepClock.h"

#include "platform/win32/SleepClockSources.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace win32 {

// Both come from the interrupt time, so they tick together while awake.
Status ReadTickCount64Ms(uint64_t* ms) {
  *ms = ::GetTickCount64();
  return kSuccess;
}

Status ReadUnbiasedInterruptTimeMs(uint64_t* ms) {
  ULONGLONG unbiased = 0;  // 100 ns units
  if (!::QueryUnbiasedInterruptTime(&unbiased)) return LastErrorStatus();
  *ms = unbiased / 10000u;
  return kSuccess;
}

}  // namespace win32

namespace {

bool IsDrivePath(const std::wstring& path) {
  const auto letter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
  return path.size() >= 3 && letter(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

// `path` as Windows resolves it, kept only when it is still a path on a
// local drive: a reserved device name ("C:\x\CON") resolves to "\\.\CON",
// and a mapped network drive is remote.
Status LocalDrivePath(const std::wstring& path, std::wstring* full) {
  // "\\server\share", "\\?\", "\\.\" (pipes, devices), "C:name" and
  // relative paths are never opened.
  if (!IsDrivePath(path)) return kErrorBadPathName;
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH, buffer, nullptr);
  if (length == 0) return win32::LastErrorStatus();
  if (length >= MAX_PATH) return kErrorFilenameTooLong;
  *full = std::wstring(buffer, length);
  if (!IsDrivePath(*full)) return kErrorBadPathName;
  const wchar_t root[] = {(*full)[0], L':', L'\\', L'\0'};
  const UINT type = ::GetDriveTypeW(root);
  if (type != DRIVE_FIXED && type != DRIVE_RAMDISK) return kErrorAccessDenied;
  return kSuccess;
}

}  // namespace

const ClockSources& SystemClockSources() { return win32::kSleepClockSources; }

Status ReadTestSleepFile(const std::wstring& path, char* text, uint32_t size, uint32_t* read) {
  std::wstring full;
  const Status local = LocalDrivePath(path, &full);
  if (!local.ok()) return local;
  // Never through a link (the link itself is opened, and refused below);
  // identification only, should a pipe be reached after all.
  const win32::UniqueHandle file(::CreateFileW(
      full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  if (!file.IsValid()) return win32::LastErrorStatus();
  // A pipe or a character device (a console) may wait in ReadFile.
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return kErrorAccessDenied;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info)) return win32::LastErrorStatus();
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return kErrorAccessDenied;
  }
  DWORD got = 0;
  if (!::ReadFile(file.Get(), text, size, &got, nullptr)) return win32::LastErrorStatus();
  *read = got;
  return kSuccess;
}

}  // namespace railmind::platform
