#include "platform/SleepClock.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {

Status ReadSystemClocks(ClockPair* now) {
  // Both come from the interrupt time, so they tick together while awake.
  ULONGLONG unbiased = 0;  // 100 ns units
  if (!::QueryUnbiasedInterruptTime(&unbiased)) return win32::LastErrorStatus();
  now->WithSleepMs = ::GetTickCount64();
  now->AwakeMs = unbiased / 10000u;
  return kSuccess;
}

Status ReadTestSleepFile(const std::wstring& path, char* text, uint32_t size, uint32_t* read) {
  const win32::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return win32::LastErrorStatus();
  DWORD got = 0;
  if (!::ReadFile(file.Get(), text, size, &got, nullptr)) return win32::LastErrorStatus();
  *read = got;
  return kSuccess;
}

}  // namespace railmind::platform
