// An in-memory FileSystem with fault injection, for the tests of code that
// creates folders and replaces files.
//
// Folders and files are keyed by their full path as given ('\\' and '/' both
// separate). A path with no separator, or whose parent is a drive ("C:") or
// the root, has a parent that always exists. A replacement that is not
// committed leaves the previous content untouched, as the real back ends do.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace railmind::testing {

class MemoryFileSystem : public platform::FileSystem {
 public:
  // Setup. AddFolder also adds every folder above `path`.
  void AddFolder(const std::wstring& path);
  void SetFile(const std::wstring& path, const std::vector<uint8_t>& content);

  // Inspection.
  bool HasFolder(const std::wstring& path) const;
  bool HasFile(const std::wstring& path) const;
  // Empty when there is no such file.
  std::optional<std::vector<uint8_t>> File(const std::wstring& path) const;
  std::vector<std::wstring> Files() const;
  // Replacement files begun and neither committed nor destroyed yet.
  int OpenReplacements() const;

  // Faults. Each applies to every later call until changed.
  platform::Status beginReplaceFailure = platform::kSuccess;   // BeginReplace fails with this
  std::optional<uint64_t> failWriteAtByte;                     // byte N of a new file cannot be written...
  platform::Status writeFailure = platform::kErrorWriteFault;  // ...and the write fails with this
  std::optional<uint64_t> diskSpace;                           // a new file larger than this: kErrorDiskFull
  platform::Status commitFailure = platform::kSuccess;         // Commit fails with this, nothing replaced

  // Records.
  std::vector<std::wstring> createDirectoryCalls;  // every path asked for, narrow ones widened
  std::vector<std::wstring> beginReplaceCalls;
  // The access that each of them asked for.
  std::vector<platform::FileAccess> beginReplaceAccess;
  std::vector<std::wstring> removeAbandonedCalls;  // leftovers never arise here: nothing is removed
  int commits = 0;                                 // successful ones

  platform::Status CreateDirectoryA(const char* path) override;
  platform::Status CreateDirectoryW(const wchar_t* path) override;
  platform::ErrorOr<std::unique_ptr<platform::ReplacementFile>> BeginReplace(const wchar_t* path,
                                                                             platform::FileAccess access) override;
  uint32_t RemoveAbandonedReplacements(const wchar_t* path) override;

 private:
  class Replacement;
  static std::wstring Normalise(const std::wstring& path);
  static std::wstring Parent(const std::wstring& path);
  bool ParentExists(const std::wstring& path) const;  // mutex_ held

  mutable std::mutex mutex_;
  std::set<std::wstring> folders_;
  std::map<std::wstring, std::vector<uint8_t>> files_;
  int openReplacements_ = 0;
};

}  // namespace railmind::testing
