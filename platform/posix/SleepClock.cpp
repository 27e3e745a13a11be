#include "platform/SleepClock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Path.h"
#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/SleepClockSources.h"
#include "platform/posix/UniqueFd.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {

const ClockSources& SystemClockSources() { return posix::kSleepClockSources; }

Status ReadTestSleepFile(const std::wstring& path, char* text, uint32_t size, uint32_t* read) {
  if (!IsAbsolutePath(path)) return kErrorBadPathName;
  // O_NONBLOCK: a FIFO's open would wait for a writer, and its read for data.
  const posix::UniqueFd file(
      ::open(posix::WideToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.IsValid()) return posix::LastErrorStatus();
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return posix::LastErrorStatus();
  if (!S_ISREG(info.st_mode)) return kErrorAccessDenied;
  const ssize_t got = ::read(file.Get(), text, size);
  if (got < 0) return posix::LastErrorStatus();
  *read = static_cast<uint32_t>(got);
  return kSuccess;
}

}  // namespace railmind::platform
