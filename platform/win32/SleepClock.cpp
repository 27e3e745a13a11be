#include "platform/SleepClock.h"

#include <string>

#include "platform/Environment.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

// The test file's advance; 0 when it cannot be read.
uint64_t TestAdvanceMs(const std::wstring& path) {
  win32::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return 0;
  char text[16];
  DWORD size = 0;
  if (!::ReadFile(file.Get(), text, sizeof text, &size, nullptr) || size == 0) return 0;
  return TestSleepAdvanceFromText(std::string_view(text, size));
}

class Win32SleepClock : public SleepClock {
 public:
  Win32SleepClock() {
    const ErrorOr<std::wstring> path = GetEnvironmentText(kTestSleepClockVariable);
    if (path.ok() && !path->empty()) testPath_ = *path;
  }

  Status Read(ClockPair* now) override {
    // Both come from the interrupt time, so they tick together while awake.
    ULONGLONG unbiased = 0;  // 100 ns units
    if (!::QueryUnbiasedInterruptTime(&unbiased)) return win32::LastErrorStatus();
    now->WithSleepMs = ::GetTickCount64();
    now->AwakeMs = unbiased / 10000u;
    if (!testPath_.empty()) now->WithSleepMs += TestAdvanceMs(testPath_);
    return kSuccess;
  }

 private:
  std::wstring testPath_;
};

}  // namespace

template <>
SleepClock& SystemService<SleepClock>() {
  static Win32SleepClock clock;
  return clock;
}

}  // namespace railmind::platform
