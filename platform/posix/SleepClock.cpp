#include "platform/SleepClock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/Environment.h"
#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

uint64_t Milliseconds(const timespec& time) {
  return static_cast<uint64_t>(time.tv_sec) * 1000u + static_cast<uint64_t>(time.tv_nsec) / 1000000u;
}

// The test file's advance; 0 when it cannot be read.
uint64_t TestAdvanceMs(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char text[16];
  const ssize_t size = ::read(fd, text, sizeof text);
  ::close(fd);
  if (size <= 0) return 0;
  return TestSleepAdvanceFromText(std::string_view(text, static_cast<size_t>(size)));
}

class PosixSleepClock : public SleepClock {
 public:
  PosixSleepClock() {
    const ErrorOr<std::wstring> path = GetEnvironmentText(kTestSleepClockVariable);
    if (path.ok() && !path->empty()) testPath_ = posix::WideToUtf8(*path);
  }

  Status Read(ClockPair* now) override {
    timespec boot{};
    timespec monotonic{};
    if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || ::clock_gettime(CLOCK_MONOTONIC, &monotonic) != 0) {
      return posix::LastErrorStatus();
    }
    now->WithSleepMs = Milliseconds(boot);
    now->AwakeMs = Milliseconds(monotonic);
    if (!testPath_.empty()) now->WithSleepMs += TestAdvanceMs(testPath_);
    return kSuccess;
  }

 private:
  std::string testPath_;
};

}  // namespace

template <>
SleepClock& SystemService<SleepClock>() {
  static PosixSleepClock clock;
  return clock;
}

}  // namespace railmind::platform
