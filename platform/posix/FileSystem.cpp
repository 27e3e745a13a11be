// Folders, and whole-file replacement through a new file renamed into place.
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/UniqueFd.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

using posix::UniqueFd;

Status CreateFolder(const std::string& path) {
  if (path.empty()) return kErrorPathNotFound;
  if (::mkdir(path.c_str(), 0777) == 0) return kSuccess;
  const int error = errno;
  return error == ENOENT ? kErrorPathNotFound : posix::StatusFromErrno(error);
}

// Mode of a new file: readable and writable by every account, set explicitly
// so the creator's umask does not narrow it.
constexpr mode_t kReplacementMode = 0666;

class PosixReplacementFile : public ReplacementFile {
 public:
  PosixReplacementFile(UniqueFd file, std::string tempPath, std::string finalPath, std::string folder)
      : file_(std::move(file)),
        tempPath_(std::move(tempPath)),
        finalPath_(std::move(finalPath)),
        folder_(std::move(folder)) {}

  ~PosixReplacementFile() override {
    if (!committed_) {
      file_.Reset();
      ::unlink(tempPath_.c_str());
    }
  }

  Status Write(const void* data, uint32_t size) override {
    if (committed_ || !file_.IsValid()) return kErrorInvalidHandle;
    if (failure_ != kSuccess) return failure_;
    if (size > 0 && data == nullptr) return kErrorInvalidParameter;
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(file_.Get(), bytes + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A short write that makes no progress is a full disk too.
        failure_ = n == 0 ? kErrorDiskFull : posix::LastErrorStatus();
        return failure_;
      }
      done += static_cast<uint32_t>(n);
    }
    return kSuccess;
  }

  Status Commit() override {
    if (committed_ || !file_.IsValid()) return kErrorInvalidHandle;
    // A file with a failed write never takes the place of the old one.
    if (failure_ != kSuccess) return failure_;
    if (::fsync(file_.Get()) != 0) return failure_ = posix::LastErrorStatus();
    if (file_.Reset() != 0) return failure_ = posix::LastErrorStatus();
    // rename replaces whatever name is at the final path, a link included,
    // without following it.
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) return failure_ = posix::LastErrorStatus();
    committed_ = true;
    // Make the new name durable too; the file itself already is.
    UniqueFd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsValid()) ::fsync(folder.Get());
    return kSuccess;
  }

 private:
  UniqueFd file_;
  std::string tempPath_;
  std::string finalPath_;
  std::string folder_;
  Status failure_ = kSuccess;
  bool committed_ = false;
};

class PosixFileSystem : public FileSystem {
 public:
  Status CreateDirectoryA(const char* path) override { return CreateFolder(path != nullptr ? path : ""); }
  Status CreateDirectoryW(const wchar_t* path) override { return CreateFolder(posix::WideToUtf8(path)); }

  std::unique_ptr<ReplacementFile> BeginReplace(const wchar_t* path, Status* status) override {
    Status ignored = kSuccess;
    if (status == nullptr) status = &ignored;
    const std::string finalPath = posix::WideToUtf8(path);
    const size_t slash = finalPath.rfind('/');
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
      *status = kErrorInvalidParameter;
      return nullptr;
    }
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : finalPath.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? "" : finalPath.substr(0, slash + 1)) + "." + name;

    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[40];
      std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", static_cast<long>(::getpid()), counter_.fetch_add(1));
      const std::string tempPath = prefix + suffix;
      UniqueFd file(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!file.IsValid()) {
        const int error = errno;
        if (error == EEXIST) continue;  // a leftover of a crashed writer: take another name
        *status = error == ENOENT || error == ENOTDIR ? kErrorPathNotFound : posix::StatusFromErrno(error);
        return nullptr;
      }
      if (::fchmod(file.Get(), kReplacementMode) != 0) {
        *status = posix::LastErrorStatus();
        file.Reset();
        ::unlink(tempPath.c_str());
        return nullptr;
      }
      *status = kSuccess;
      return std::make_unique<PosixReplacementFile>(std::move(file), tempPath, finalPath, folder);
    }
    *status = kErrorFileExists;
    return nullptr;
  }

 private:
  std::atomic<unsigned> counter_{0};
};

}  // namespace

template <>
FileSystem& SystemService<FileSystem>() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace railmind::platform
