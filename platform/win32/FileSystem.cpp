// Folders, and whole-file replacement through a new file moved into place.
#include "platform/FileSystem.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ReplacementName.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

using win32::UniqueHandle;

// Every account may read, write and replace a shared file, but only its
// owner, the administrators and the system may change its permissions or
// owner. Protected (P) so that the folder's inheritable entries do not add
// to it. 0x13019F = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE.
constexpr wchar_t kSharedFileSecurity[] =
    L"D:P(A;;0x13019F;;;WD)(A;;0x13019F;;;BU)(A;;0x13019F;;;AU)(A;;FA;;;SY)(A;;FA;;;BA)";

// The user of this process's token as a SID string ("S-1-5-21-...").
ErrorOr<std::wstring> ProcessUserSid() {
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return win32::LastErrorStatus();
  const UniqueHandle token(rawToken);
  DWORD size = 0;
  ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return win32::LastErrorStatus();
  // Aligned for the TOKEN_USER at its start.
  std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
  if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return win32::LastErrorStatus();
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return win32::LastErrorStatus();
  }
  const std::unique_ptr<void, win32::LocalFreeDeleter> owned(text);
  return std::wstring(text);
}

// The security of a new file open to `access`. A private file is the user's
// alone, with the system and the administrators; protected, so that nothing
// the folder passes on is added.
ErrorOr<win32::SecurityAttributes> ReplacementSecurity(FileAccess access) {
  if (access == FileAccess::kShared) return win32::SecurityAttributes::FromString(kSharedFileSecurity);
  ErrorOr<std::wstring> user = ProcessUserSid();
  if (!user.ok()) return user.status();
  const std::wstring descriptor = L"D:P(A;;FA;;;" + *user + L")(A;;FA;;;SY)(A;;FA;;;BA)";
  return win32::SecurityAttributes::FromString(descriptor.c_str());
}

// FILE_RENAME_INFO as FileRenameInfoEx takes it (Windows 10 1607 and later):
// Flags in place of ReplaceIfExists. Spelt out here, since the headers for
// the oldest Windows the program runs on know neither.
struct RenameInfoEx {
  DWORD Flags;
  HANDLE RootDirectory;
  DWORD FileNameLength;
  WCHAR FileName[1];
};
static_assert(offsetof(RenameInfoEx, RootDirectory) == offsetof(FILE_RENAME_INFO, RootDirectory));
static_assert(offsetof(RenameInfoEx, FileName) == offsetof(FILE_RENAME_INFO, FileName));
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// Renames the file open as `file` to `finalPath`, replacing what is there
// even while others hold it open (with delete sharing): they keep reading
// the old file, and every later open finds the new one. False with the
// system's error where Windows or the file system cannot rename so.
bool RenameOverOpenFile(HANDLE file, const std::wstring& finalPath) {
  const DWORD nameBytes = static_cast<DWORD>(finalPath.size() * sizeof(wchar_t));
  const size_t size = offsetof(RenameInfoEx, FileName) + nameBytes + sizeof(wchar_t);
  std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);  // aligned, zeroed
  auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
  info->Flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->RootDirectory = nullptr;
  info->FileNameLength = nameBytes;
  std::memcpy(info->FileName, finalPath.c_str(), nameBytes);
  return ::SetFileInformationByHandle(file, kFileRenameInfoEx, info, static_cast<DWORD>(size)) != FALSE;
}

// Errors of a rename that the system or the file system does not offer.
bool IsUnsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED;
}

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
    // files never takes it for one. Where the rename over a file that a
    // reader holds is not offered, the move replaces a file nobody holds.
    if (!RenameOverOpenFile(file_.Get(), finalPath_)) {
      const DWORD error = ::GetLastError();
      if (!IsUnsupported(error)) return failure_ = win32::StatusFromError(error);
      if (!::MoveFileExW(tempPath_.c_str(), finalPath_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return failure_ = win32::LastErrorStatus();
      }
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

  ErrorOr<std::unique_ptr<ReplacementFile>> BeginReplace(const wchar_t* path, FileAccess access) override {
    const std::wstring finalPath = path != nullptr ? path : L"";
    std::wstring folder;
    std::wstring name;
    SplitPath(finalPath, &folder, &name);
    if (!IsReplaceableName(std::wstring_view(name))) return kErrorInvalidParameter;

    ErrorOr<win32::SecurityAttributes> attributes = ReplacementSecurity(access);
    if (!attributes.ok()) return attributes.status();

    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::wstring tempPath =
          folder + NewReplacementName(std::wstring_view(name), ::GetCurrentProcessId(), kForm);
      // Shares only delete access, which moving it into place needs; a
      // cleaner's open (sharing nothing) fails for as long as this is held.
      // Opened with delete access itself, to be renamed through this handle.
      UniqueHandle file(::CreateFileW(tempPath.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, attributes->Get(),
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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

  ErrorOr<std::string> ReadWholeFile(const wchar_t* path, uint64_t maxBytes) override {
    // Sharing delete too: a reader never keeps a writer from replacing the
    // file. Should the path lead to a pipe, its server learns nothing of the
    // reader (anonymous quality of service) and nothing is read from it: a
    // read of a pipe or a device may wait for ever.
    UniqueHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS,
                                    nullptr));
    if (!file.IsValid()) return win32::LastErrorStatus();
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return kErrorBadFileType;
    std::string bytes;
    char buffer[8192];
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr)) return win32::LastErrorStatus();
      if (got == 0) return bytes;
      bytes.append(buffer, got);
      if (bytes.size() > maxBytes) return kErrorFileTooLarge;
    }
  }
};

}  // namespace

template <>
FileSystem& SystemService<FileSystem>() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}

}  // namespace railmind::platform
