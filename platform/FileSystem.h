// Folders and whole-file replacement.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

// A new file being written beside its final path. Nothing is visible at the
// final path until Commit succeeds; destroying an uncommitted file removes it.
class ReplacementFile {
 public:
  virtual ~ReplacementFile() = default;
  // Writes all `size` bytes or fails.
  virtual Status Write(const void* data, uint32_t size) = 0;
  // Flushes, closes and atomically puts the file in place of the final path
  // (MoveFileExW with MOVEFILE_REPLACE_EXISTING; rename on POSIX). A link
  // planted at the final path is replaced, never followed.
  virtual Status Commit() = 0;
};

// Who may open the file that a replacement puts in place.
enum class FileAccess {
  // Every account may read, write and replace it, but its permissions and
  // owner are not open to all (Windows: an explicit, protected DACL with
  // read, write and delete for Everyone; POSIX: mode 0666 set explicitly).
  kShared,
  // Only its user (Windows: a protected DACL for the process token's user,
  // SYSTEM and the Administrators; POSIX: mode 0600), whatever the folder
  // lets others do.
  kPrivate,
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // CreateDirectoryA/W with default security; kErrorAlreadyExists when present.
  // POSIX: a new folder gets mode 0777 set explicitly (no sticky bit), so
  // that any account may add and replace the files in it, as on Windows;
  // never through a link put in its place.
  virtual Status CreateDirectoryA(const char* path) = 0;
  virtual Status CreateDirectoryW(const wchar_t* path) = 0;
  // A folder of the user's own (kErrorAlreadyExists when present): Windows:
  // default security, which a folder under the user's profile inherits from
  // it; POSIX: mode 0700, never through a link.
  virtual Status CreatePrivateDirectoryW(const wchar_t* path) { return CreateDirectoryW(path); }
  // Starts replacing the file at `path`. Its folder must exist; it is not
  // created. POSIX: the folder must be a real folder, not a link in its
  // place; the new file is made, renamed and removed relative to that
  // folder, so a link put there meanwhile is never followed either. The new
  // file is open to the accounts that `access` names. It is named by
  // NewReplacementName (platform/ReplacementName.h). Callers replace a
  // whole file through ReplaceWholeFile (platform/WholeFile.h).
  virtual ErrorOr<std::unique_ptr<ReplacementFile>> BeginReplace(const wchar_t* path, FileAccess access) = 0;
  // Removes the new files that earlier replacements of `path` left beside it
  // when their writer ended before Commit or its clean-up: only files named
  // as BeginReplace names them for that path, nothing else. A writer holds
  // its new file from creation until it is in place (POSIX: an exclusive
  // advisory lock; Windows: an open handle that lets nobody else open it),
  // so a file some writer is still at work on, in any process of any
  // account, is left alone. POSIX: nothing is removed when the folder is a
  // link. Returns how many files were removed. File
  // systems that never leave such files (test doubles) remove nothing.
  virtual uint32_t RemoveAbandonedReplacements(const wchar_t* /*path*/) { return 0; }
  // The whole file at `path` when it holds at most `maxBytes`
  // (kErrorFileTooLarge when it holds more). It is opened for reading only
  // and shared for reading, writing and deletion, so that holding it open
  // never keeps a writer from replacing or removing it. Only a regular file
  // is read (kErrorBadFileType for a pipe, a device or a folder): opened
  // without waiting (POSIX: O_NONBLOCK, then fstat; Windows: GetFileType),
  // so a FIFO that anyone put in a shared folder cannot hold the reader.
  // File systems that hold no files (test doubles) read none.
  virtual ErrorOr<std::string> ReadWholeFile(const wchar_t* /*path*/, uint64_t /*maxBytes*/) {
    return kErrorNotSupported;
  }
};

template <>
FileSystem& SystemService<FileSystem>();

}  // namespace railmind::platform
