#include "platform/SleepClock.h"

#include "platform/Environment.h"

namespace railmind::platform {
namespace {

class SystemSleepClock : public SleepClock {
 public:
  SystemSleepClock() {
    ErrorOr<std::wstring> path = GetEnvironmentText(kTestSleepClockVariable);
    if (path.ok()) testPath_ = std::move(*path);
  }

  Status Read(ClockPair* now) override {
    const Status read = ReadSystemClocks(now);
    if (!read.ok() || testPath_.empty()) return read;
    char text[16];
    uint32_t size = 0;
    if (ReadTestSleepFile(testPath_, text, sizeof text, &size).ok()) {
      now->WithSleepMs += TestSleepAdvanceFromText(std::string_view(text, size));
    }
    return kSuccess;
  }

 private:
  std::wstring testPath_;  // empty: the product
};

}  // namespace

uint64_t TestSleepAdvanceFromText(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty() || text.size() > 12) return 0;
  uint64_t ms = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    ms = ms * 10 + static_cast<uint64_t>(c - '0');
  }
  return ms;
}

template <>
SleepClock& SystemService<SleepClock>() {
  static SystemSleepClock clock;
  return clock;
}

}  // namespace railmind::platform
