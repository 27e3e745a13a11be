#include "platform/MachineLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Root.h"
#include "platform/posix/UniqueFd.h"

namespace railmind::platform {
namespace {

constexpr wchar_t kGlobalPrefix[] = L"Global\\";
constexpr mode_t kLockFolderMode = 01777;  // anyone may add a lock file, only its owner remove it
constexpr mode_t kLockFileMode = 0644;     // flock needs only a read descriptor

class PosixMachineLockHold : public MachineLockHold {
 public:
  explicit PosixMachineLockHold(posix::UniqueFd fd) : fd_(std::move(fd)) {}
  ~PosixMachineLockHold() override { ::flock(fd_.Get(), LOCK_UN); }

 private:
  posix::UniqueFd fd_;
};

// "<root>/run/lock", made like the system's own lock folder when missing. A
// folder that anyone may write to must be sticky, or any account could swap
// the lock file under a holder.
Status EnsureLockFolder(std::string* folder) {
  const std::string run = posix::RootPrefix() + "/run";
  if (::mkdir(run.c_str(), 0755) != 0 && errno != EEXIST && errno != EISDIR) {
    // A missing root itself is the caller's business; report it.
    return posix::LastErrorStatus();
  }
  *folder = run + "/lock";
  if (::mkdir(folder->c_str(), kLockFolderMode) == 0) {
    // mkdir applied the umask.
    if (::chmod(folder->c_str(), kLockFolderMode) != 0) return posix::LastErrorStatus();
  } else if (errno != EEXIST) {
    return posix::LastErrorStatus();
  }
  struct stat info {};
  if (::lstat(folder->c_str(), &info) != 0) return posix::LastErrorStatus();
  if (!S_ISDIR(info.st_mode)) return kErrorAccessDenied;
  if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) return kErrorAccessDenied;
  return kSuccess;
}

// Opens the lock file read-only, creating it when missing. Never follows a
// link, never blocks on a FIFO, refuses anything but a plain file.
Status OpenLockFile(const std::string& path, posix::UniqueFd* fd) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    posix::UniqueFd opened(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!opened.IsValid() && errno == ENOENT) {
      opened.Reset(::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockFileMode));
      if (!opened.IsValid() && errno == EEXIST) continue;  // another process made it meanwhile
      // Only a file this call created has its mode set: the umask must not
      // keep other accounts out.
      if (opened.IsValid() && ::fchmod(opened.Get(), kLockFileMode) != 0) return posix::LastErrorStatus();
    }
    if (!opened.IsValid()) return posix::LastErrorStatus();
    struct stat info {};
    if (::fstat(opened.Get(), &info) != 0) return posix::LastErrorStatus();
    if (!S_ISREG(info.st_mode)) return kErrorAccessDenied;
    *fd = std::move(opened);
    return kSuccess;
  }
  return kErrorAccessDenied;
}

class PosixMachineLocks : public MachineLocks {
 public:
  MachineLockResult Acquire(const wchar_t* name, uint32_t timeoutMs) override {
    if (name == nullptr || *name == L'\0') return Failed(kErrorInvalidParameter);
    std::wstring fileName = name;
    if (fileName.compare(0, sizeof kGlobalPrefix / sizeof kGlobalPrefix[0] - 1, kGlobalPrefix) == 0) {
      fileName.erase(0, sizeof kGlobalPrefix / sizeof kGlobalPrefix[0] - 1);
    }
    std::string folder;
    if (const Status status = EnsureLockFolder(&folder); !status.ok()) return Failed(status);
    posix::UniqueFd fd;
    if (const Status status = OpenLockFile(folder + "/" + posix::EscapeFileName(fileName) + ".lock", &fd);
        !status.ok()) {
      return Failed(status);
    }

    // flock has no timed wait: try, then sleep a little longer each time,
    // up to the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    while (true) {
      if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        return {MachineLockWait::kAcquired, kSuccess, std::make_unique<PosixMachineLockHold>(std::move(fd))};
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return Failed(posix::LastErrorStatus());
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
    return {MachineLockWait::kTimedOut, kErrorTimeout, nullptr};
  }

 private:
  static MachineLockResult Failed(Status status) { return {MachineLockWait::kFailed, status, nullptr}; }
};

}  // namespace

template <>
MachineLocks& SystemService<MachineLocks>() {
  static PosixMachineLocks instance;
  return instance;
}

}  // namespace railmind::platform
