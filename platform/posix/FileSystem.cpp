// Folders, and whole-file replacement through a new file renamed into place.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/ReplacementName.h"
#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/UniqueFd.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

using posix::UniqueFd;

// Mode of a new folder: every account may add and replace files in it (the
// profiles are shared by all accounts), set explicitly so the creator's umask
// does not narrow it. No sticky bit: a later account replaces the file that
// an earlier one wrote.
constexpr mode_t kFolderMode = 0777;

// `path` without trailing separators ("/" stays "/"). With one, the system
// follows a link in the last component even under O_NOFOLLOW.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Opens the folder at `path`, relative to `at` (AT_FDCWD for the current
// folder), as a real folder: a link in its place, even one to a folder, is
// refused. Everything made or removed in the folder then goes through this
// descriptor, so a link put there later is never followed either.
Status OpenFolderAt(int at, const std::string& path, UniqueFd* folder) {
  const std::string name = WithoutTrailingSeparators(path);
  folder->Reset(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder->IsValid()) {
    const int error = errno;
    // A link in the folder's place is refused as one (the system says "not a
    // folder" for it under O_DIRECTORY).
    struct stat named {};
    if (::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(named.st_mode)) {
      return kErrorAccessDenied;
    }
    return posix::FolderStatusFromErrno(error);
  }
  struct stat info {};
  if (::fstat(folder->Get(), &info) != 0) return posix::LastErrorStatus();
  if (!S_ISDIR(info.st_mode)) return kErrorAccessDenied;
  return kSuccess;
}

// Splits a path into its folder ("." or "/" where it has none) and its last
// name; trailing separators are not part of the name.
void SplitPath(const std::string& fullPath, std::string* folder, std::string* name) {
  const std::string path = WithoutTrailingSeparators(fullPath);
  const size_t slash = path.rfind('/');
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A path whose last name a replacement may be made for; a trailing separator
// names a folder.
bool IsReplaceable(const std::string& path, const std::string& name) {
  return IsReplaceableName(std::string_view(name)) && name != "/" && path.back() != '/';
}

Status CreateFolder(const std::string& path, mode_t mode = kFolderMode) {
  std::string parentPath;
  std::string name;
  SplitPath(path, &parentPath, &name);
  if (path.empty() || name.empty() || name == "/") return kErrorPathNotFound;
  // The new folder is made, opened and opened up relative to its parent, so
  // a link put in its place in the meantime is neither followed nor changed.
  UniqueFd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.IsValid()) {
    return posix::FolderStatusFromErrno(errno);
  }
  if (::mkdirat(parent.Get(), name.c_str(), mode) != 0) return posix::FolderStatusFromErrno(errno);
  UniqueFd folder;
  const Status opened = OpenFolderAt(parent.Get(), name, &folder);
  if (opened != kSuccess) return opened;
  if (::fchmod(folder.Get(), mode) != 0) return posix::LastErrorStatus();
  return kSuccess;
}

// The new files of this back end are dot files: ".<name>.<pid>-<n>.tmp".
constexpr ReplacementForm kForm = ReplacementForm::kHidden;

// True when `name` in `folder` is the file open as `fd` (not a file put in
// its place).
bool NamesOpenFile(int folder, const std::string& name, int fd) {
  struct stat named {};
  struct stat held {};
  return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Locks the whole file against other writers and cleaners; waits while a
// cleaner looks at it.
bool LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Mode of a new file, set explicitly so the creator's umask does not narrow
// it: readable and writable by every account, or by its user alone.
mode_t ReplacementMode(FileAccess access) { return access == FileAccess::kPrivate ? 0600 : 0666; }

class PosixReplacementFile : public ReplacementFile {
 public:
  PosixReplacementFile(UniqueFd file, UniqueFd folder, std::string tempName, std::string finalName)
      : file_(std::move(file)),
        folder_(std::move(folder)),
        tempName_(std::move(tempName)),
        finalName_(std::move(finalName)) {}

  ~PosixReplacementFile() override {
    // Removed while still locked, so no cleaner ever sees it unheld.
    if (!committed_) ::unlinkat(folder_.Get(), tempName_.c_str(), 0);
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
    // rename replaces whatever name is at the final path, a link included,
    // without following it. Made while the file is still open and locked, so
    // that a cleaner of abandoned files never takes it for one.
    if (::renameat(folder_.Get(), tempName_.c_str(), folder_.Get(), finalName_.c_str()) != 0) {
      return failure_ = posix::LastErrorStatus();
    }
    committed_ = true;
    // The data is on disk already; a failing close changes nothing of it.
    file_.Reset();
    // Make the new name durable too; the file itself already is.
    ::fsync(folder_.Get());
    return kSuccess;
  }

 private:
  UniqueFd file_;
  UniqueFd folder_;  // the verified folder both names are in
  std::string tempName_;
  std::string finalName_;
  Status failure_ = kSuccess;
  bool committed_ = false;
};

class PosixFileSystem : public FileSystem {
 public:
  Status CreateDirectoryA(const char* path) override { return CreateFolder(path != nullptr ? path : ""); }
  Status CreateDirectoryW(const wchar_t* path) override { return CreateFolder(posix::WideToUtf8(path)); }
  Status CreatePrivateDirectoryW(const wchar_t* path) override { return CreateFolder(posix::WideToUtf8(path), 0700); }

  ErrorOr<std::unique_ptr<ReplacementFile>> BeginReplace(const wchar_t* path, FileAccess access) override {
    const std::string finalPath = posix::WideToUtf8(path);
    std::string folderPath;
    std::string name;
    SplitPath(finalPath, &folderPath, &name);
    if (!IsReplaceable(finalPath, name)) return kErrorInvalidParameter;
    UniqueFd folder;
    const Status opened = OpenFolderAt(AT_FDCWD, folderPath, &folder);
    if (!opened.ok()) return opened;

    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string tempName = NewReplacementName(std::string_view(name), static_cast<uint64_t>(::getpid()), kForm);
      UniqueFd file(
          ::openat(folder.Get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!file.IsValid()) {
        const int error = errno;
        if (error == EEXIST) continue;  // a leftover of a crashed writer: take another name
        return posix::FolderStatusFromErrno(error);
      }
      if (!LockExclusive(file.Get())) {
        const Status failure = posix::LastErrorStatus();
        file.Reset();
        ::unlinkat(folder.Get(), tempName.c_str(), 0);
        return failure;
      }
      // A cleaner may have taken the file between its creation and the lock.
      if (!NamesOpenFile(folder.Get(), tempName, file.Get())) continue;
      if (::fchmod(file.Get(), ReplacementMode(access)) != 0) {
        const Status failure = posix::LastErrorStatus();
        file.Reset();
        ::unlinkat(folder.Get(), tempName.c_str(), 0);
        return failure;
      }
      return std::unique_ptr<ReplacementFile>(
          std::make_unique<PosixReplacementFile>(std::move(file), std::move(folder), tempName, name));
    }
    return kErrorFileExists;
  }

  uint32_t RemoveAbandonedReplacements(const wchar_t* path) override {
    const std::string finalPath = posix::WideToUtf8(path);
    std::string folderPath;
    std::string name;
    SplitPath(finalPath, &folderPath, &name);
    if (!IsReplaceable(finalPath, name)) return 0;
    UniqueFd folder;
    if (OpenFolderAt(AT_FDCWD, folderPath, &folder) != kSuccess) return 0;
    // The listing reads a descriptor of its own of the same verified folder.
    UniqueFd listed(::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
    if (!listed.IsValid()) return 0;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listed.Get()), &::closedir);
    if (!listing) return 0;
    listed.Release();  // the listing owns it now
    uint32_t removed = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
      if (!IsReplacementName(std::string_view(entry->d_name), std::string_view(name), kForm)) continue;
      // Not openable (another account's file not yet open to all, gone,
      // a link): left alone.
      UniqueFd file(::openat(folder.Get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!file.IsValid()) continue;
      struct stat info {};
      if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      // Its writer holds the lock until the file is in place or removed; a
      // writer that died released it.
      if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) continue;
      if (!NamesOpenFile(folder.Get(), entry->d_name, file.Get())) continue;
      if (::unlinkat(folder.Get(), entry->d_name, 0) == 0) ++removed;
    }
    return removed;
  }

  ErrorOr<std::string> ReadWholeFile(const wchar_t* path, uint64_t maxBytes) override {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, and a read of
    // one waits for data; a terminal never becomes the controlling one.
    UniqueFd file(::open(posix::WideToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsValid()) return posix::LastErrorStatus();
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return posix::LastErrorStatus();
    if (!S_ISREG(info.st_mode)) return kErrorBadFileType;
    std::string bytes;
    char buffer[8192];
    for (;;) {
      const ssize_t got = ::read(file.Get(), buffer, sizeof(buffer));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return posix::LastErrorStatus();
      if (got == 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(got));
      if (bytes.size() > maxBytes) return kErrorFileTooLarge;
    }
  }
};

}  // namespace

template <>
FileSystem& SystemService<FileSystem>() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace railmind::platform
