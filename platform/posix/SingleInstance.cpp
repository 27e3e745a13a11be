#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Root.h"

namespace railmind::platform {
namespace {

// The claim is an exclusive lock on a file in the user's runtime folder,
// which stands for the logon session. Its descriptor is never closed, so the
// lock lasts exactly as long as the process.
class PosixSingleInstance : public SingleInstance {
 public:
  InstanceClaimResult Claim(const wchar_t* name) override {
    if (name == nullptr || *name == L'\0') return {InstanceClaim::kFirst, kErrorInvalidParameter};
    const ErrorOr<std::string> runtime = posix::RuntimeDir();
    if (!runtime.ok()) return {InstanceClaim::kFirst, runtime.status()};
    const std::string path = *runtime + posix::EscapeFileName(name) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {InstanceClaim::kFirst, posix::LastErrorStatus()};
    int result;
    do {
      result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int lockError = errno;
      ::close(fd);
      if (lockError == EWOULDBLOCK) return {InstanceClaim::kAlreadyRunning, kErrorAlreadyExists};
      return {InstanceClaim::kFirst, posix::StatusFromErrno(lockError)};
    }
    return {InstanceClaim::kFirst, kSuccess};  // fd deliberately kept open for the process's life
  }
};

}  // namespace

template <>
SingleInstance& SystemService<SingleInstance>() {
  static PosixSingleInstance instance;
  return instance;
}

}  // namespace railmind::platform
