/*
 * Works out the path of the status file and replaces the file in one step. Write resolves the
 * path, begins a replacement, fills it and commits it, and carries the first failure through to
 * the end in one status. Only there is a failure traced, once per writer.
 */
#include "status/StatusFile.h"

#include <memory>

#include "platform/DebugOutput.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SpecialFolders.h"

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
  if (path.ok()) {
    platform::FileSystem& files = platform::Service<platform::FileSystem>::Get();
    // Left by a write that was cut short (the program killed, the machine off).
    files.RemoveAbandonedReplacements(path->c_str());
    platform::ErrorOr<std::unique_ptr<platform::ReplacementFile>> file = files.BeginReplace(path->c_str());
    status = file.status();
    if (file.ok()) {
      status = (*file)->Write(json.data(), static_cast<uint32_t>(json.size()));
      // Commits only after a full write, so a failed one leaves the existing file in place.
      if (status == platform::kSuccess) status = (*file)->Commit();
    }
  }
  // A later success does not clear traced_, so a second run of failures is reported only through
  // the returned status.
  if (status == platform::kSuccess || traced_) return status;
  // Set before the text is built, so a trace that throws is not tried again.
  traced_ = true;
  // Building the text allocates; an exception here must not keep the caller from getting the
  // write's status.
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
