#include "status/StatusFile.h"

#include "platform/DebugOutput.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SpecialFolders.h"
#include "platform/WholeFile.h"

namespace railmind::status {

platform::ErrorOr<std::wstring> StatusFilePath(bool createFolder) {
  platform::ErrorOr<std::wstring> base =
      platform::Service<platform::SpecialFolders>::Get().GetPathW(platform::kCsidlLocalAppData);
  if (!base.ok()) return base.status();
  std::wstring folder = *base + platform::kPathSeparatorW + kStatusFolderName;
  if (createFolder) {
    // Usually there already; a folder that cannot be made shows at the write.
    platform::Service<platform::FileSystem>::Get().CreatePrivateDirectoryW(folder.c_str()).IgnoreError();
  }
  return folder + platform::kPathSeparatorW + kStatusFileName;
}

platform::Status StatusFileWriter::Write(const std::string& json) {
  platform::ErrorOr<std::wstring> path = StatusFilePath(true);
  platform::Status status = path.status();
  // The user's own: what it started with and how its resumes went is nobody
  // else's to read, rewrite or remove.
  if (path.ok()) status = platform::ReplaceWholeFile(path->c_str(), platform::FileAccess::kPrivate, json);
  // Traced when the writes start failing, again after one has succeeded: a
  // program that held the file for a while must not silence later failures.
  const bool wasFailing = failing_;
  failing_ = status != platform::kSuccess;
  if (!failing_ || wasFailing) return status;
  try {
    const std::wstring where = path.ok() ? *path : std::wstring(L"(no user folder)");
    const std::wstring trace =
        L"Status file " + where + L": not written (error " + std::to_wstring(status.code()) + L")";
    platform::Service<platform::DebugOutput>::Get().WriteW(trace.c_str());
  } catch (...) {  // no memory for the trace
  }
  return status;
}

}  // namespace railmind::status
