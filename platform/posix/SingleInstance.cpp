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
  InstanceClaim Claim(const wchar_t* name, Status* error) override {
    Status ignored = kSuccess;
    if (error == nullptr) error = &ignored;
    if (name == nullptr || *name == L'\0') {
      *error = kErrorInvalidParameter;
      return InstanceClaim::kFirst;
    }
    const std::string runtime = posix::RuntimeDir(error);
    if (runtime.empty()) return InstanceClaim::kFirst;
    const std::string path = runtime + posix::EscapeFileName(name) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      *error = posix::LastErrorStatus();
      return InstanceClaim::kFirst;
    }
    int result;
    do {
      result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int lockError = errno;
      ::close(fd);
      if (lockError == EWOULDBLOCK) {
        *error = kErrorAlreadyExists;
        return InstanceClaim::kAlreadyRunning;
      }
      *error = posix::StatusFromErrno(lockError);
      return InstanceClaim::kFirst;
    }
    *error = kSuccess;
    return InstanceClaim::kFirst;  // fd deliberately kept open for the process's life
  }
};

}  // namespace

template <>
SingleInstance& SystemService<SingleInstance>() {
  static PosixSingleInstance instance;
  return instance;
}

}  // namespace railmind::platform
