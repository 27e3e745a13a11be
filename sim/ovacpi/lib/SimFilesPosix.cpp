// POSIX side of SimFiles: dladdr for the module folder, flock for the lock.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/ovacpi/lib/SimFiles.h"

namespace railmind::ovacpi {

// Looks up its own address, so the answer is the object this code is linked into, not necessarily
// the main program. The reported name may be relative, hence absolute().
std::filesystem::path ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(info.dli_fname, ec);
  if (ec) return {};
  return file.parent_path();
}

namespace {

// Owns the descriptor and the lock on it.
class PosixFolderLock : public FolderLock {
 public:
  explicit PosixFolderLock(int fd) : fd_(fd) {}
  ~PosixFolderLock() override {
    // An explicit unlock frees the lock even if a forked child still shares the open file; close
    // alone would not.
    flock(fd_, LOCK_UN);
    close(fd_);
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<FolderLock> FolderLock::Acquire(const std::filesystem::path& folder, std::string* error) {
  const std::filesystem::path path = folder / kLockFileName;
  // Each call opens the file anew, and flock belongs to that open file, so threads of one process
  // exclude each other too.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    *error = "cannot lock " + path.string() + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFolderLock>(fd);
}

}  // namespace railmind::ovacpi
