#include "platform/SleepClock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/UniqueFd.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

uint64_t Milliseconds(const timespec& time) {
  return static_cast<uint64_t>(time.tv_sec) * 1000u + static_cast<uint64_t>(time.tv_nsec) / 1000000u;
}

}  // namespace

Status ReadSystemClocks(ClockPair* now) {
  timespec boot{};
  timespec monotonic{};
  if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || ::clock_gettime(CLOCK_MONOTONIC, &monotonic) != 0) {
    return posix::LastErrorStatus();
  }
  now->WithSleepMs = Milliseconds(boot);
  now->AwakeMs = Milliseconds(monotonic);
  return kSuccess;
}

Status ReadTestSleepFile(const std::wstring& path, char* text, uint32_t size, uint32_t* read) {
  const posix::UniqueFd file(::open(posix::WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.IsValid()) return posix::LastErrorStatus();
  const ssize_t got = ::read(file.Get(), text, size);
  if (got < 0) return posix::LastErrorStatus();
  *read = static_cast<uint32_t>(got);
  return kSuccess;
}

}  // namespace railmind::platform
