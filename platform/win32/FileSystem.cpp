// Folders, and whole-file replacement through a new file moved into place.
#include "platform/FileSystem.h"

#include <string>

#include "platform/ReplacementName.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

using win32::UniqueHandle;

// Every account may read, write and replace a profile file, but only its
// owner, the administrators and the system may change its permissions or
// owner. Protected (P) so that the folder's inheritable entries do not add
// to it. 0x13019F = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE.
constexpr wchar_t kReplacementFileSecurity[] =
    L"D:P(A;;0x13019F;;;WD)(A;;0x13019F;;;BU)(A;;0x13019F;;;AU)(A;;FA;;;SY)(A;;FA;;;BA)";

// The new files of this back end lie beside the final file:
// "<name>.<pid>-<n>.tmp", the form the uninstaller also deletes.
constexpr ReplacementForm kForm = ReplacementForm::kBeside;

// Splits `path` at its last separator: the folder, with that separator, and
// the name after it.
void SplitPath(const std::wstring& path, std::wstring* folder, std::wstring* name) {
  const size_t slash = path.find_last_of(L"\\/");
  *name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  *folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

Status Normalise(Status status) {
  // The same condition has two codes on Windows; callers look for one.
  return status == kErrorHandleDiskFull ? kErrorDiskFull : status;
}

class Win32ReplacementFile : public ReplacementFile {
 public:
  Win32ReplacementFile(UniqueHandle file, std::wstring tempPath, std::wstring finalPath)
      : file_(std::move(file)), tempPath_(std::move(tempPath)), finalPath_(std::move(finalPath)) {}

  ~Win32ReplacementFile() override {
    // Marked for deletion while still held (the handle shares delete access),
    // so no cleaner ever finds it unheld; it goes with the last handle.
    if (!committed_) ::DeleteFileW(tempPath_.c_str());
  }

  Status Write(const void* data, uint32_t size) override {
    if (committed_ || !file_.IsValid()) return kErrorInvalidHandle;
    if (failure_ != kSuccess) return failure_;
    if (size > 0 && data == nullptr) return kErrorInvalidParameter;
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t done = 0;
    while (done < size) {
      DWORD written = 0;
      if (!::WriteFile(file_.Get(), bytes + done, size - done, &written, nullptr)) {
        return failure_ = Normalise(win32::LastErrorStatus());
      }
      if (written == 0) return failure_ = kErrorDiskFull;
      done += written;
    }
    return kSuccess;
  }

  Status Commit() override {
    if (committed_ || !file_.IsValid()) return kErrorInvalidHandle;
    // A file with a failed write never takes the place of the old one.
    if (failure_ != kSuccess) return failure_;
    if (!::FlushFileBuffers(file_.Get())) return failure_ = Normalise(win32::LastErrorStatus());
    // Replaces whatever is at the final path, a link included, without
    // following it. Moved while still open, so that a cleaner of abandoned
    // files never takes it for one.
    if (!::MoveFileExW(tempPath_.c_str(), finalPath_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return failure_ = win32::LastErrorStatus();
    }
    committed_ = true;
    // The data is on disk already; a failing close changes nothing of it.
    file_.Reset();
    return kSuccess;
  }

 private:
  UniqueHandle file_;
  std::wstring tempPath_;
  std::wstring finalPath_;
  Status failure_ = kSuccess;
  bool committed_ = false;
};

class Win32FileSystem : public FileSystem {
 public:
  Status CreateDirectoryA(const char* path) override {
    return ::CreateDirectoryA(path, nullptr) ? kSuccess : win32::LastErrorStatus();
  }
  Status CreateDirectoryW(const wchar_t* path) override {
    return ::CreateDirectoryW(path, nullptr) ? kSuccess : win32::LastErrorStatus();
  }

  ErrorOr<std::unique_ptr<ReplacementFile>> BeginReplace(const wchar_t* path) override {
    const std::wstring finalPath = path != nullptr ? path : L"";
    std::wstring folder;
    std::wstring name;
    SplitPath(finalPath, &folder, &name);
    if (!IsReplaceableName(std::wstring_view(name))) return kErrorInvalidParameter;

    ErrorOr<win32::SecurityAttributes> attributes = win32::SecurityAttributes::FromString(kReplacementFileSecurity);
    if (!attributes.ok()) return attributes.status();

    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::wstring tempPath =
          folder + NewReplacementName(std::wstring_view(name), ::GetCurrentProcessId(), kForm);
      // Shares only delete access, which moving it into place needs; a
      // cleaner's open (sharing nothing) fails for as long as this is held.
      UniqueHandle file(::CreateFileW(tempPath.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, attributes->Get(), CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file.IsValid()) {
        const Status error = win32::LastErrorStatus();
        if (error == kErrorFileExists || error == kErrorAlreadyExists) continue;  // a crashed writer's leftover
        return error;
      }
      return std::unique_ptr<ReplacementFile>(
          std::make_unique<Win32ReplacementFile>(std::move(file), tempPath, finalPath));
    }
    return kErrorFileExists;
  }

  uint32_t RemoveAbandonedReplacements(const wchar_t* path) override {
    const std::wstring finalPath = path != nullptr ? path : L"";
    std::wstring folder;
    std::wstring name;
    SplitPath(finalPath, &folder, &name);
    if (!IsReplaceableName(std::wstring_view(name))) return 0;

    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileW((folder + ReplacementPattern(std::wstring_view(name), kForm)).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    uint32_t removed = 0;
    do {
      // The pattern also matches short names and more than the writer makes.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      if (!IsReplacementName(std::wstring_view(found.cFileName), std::wstring_view(name), kForm)) continue;
      // Sharing nothing, this open fails while anyone holds the file (its
      // writer above all); once it succeeds the file goes when it is closed.
      // A link is removed itself, never followed.
      UniqueHandle file(::CreateFileW((folder + found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (file.IsValid() && file.Reset()) ++removed;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return removed;
  }
};

}  // namespace

template <>
FileSystem& SystemService<FileSystem>() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}

}  // namespace railmind::platform
