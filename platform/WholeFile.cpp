/*
 * Fills a new file through a callback and commits it only after the callback succeeds. The byte
 * version wraps its buffer in such a callback.
 */
#include "platform/WholeFile.h"

#include <cstdint>
#include <memory>

namespace railmind::platform {

Status ReplaceWholeFile(const wchar_t* path, FileAccess access,
                        const std::function<Status(ReplacementFile& file)>& write) {
  FileSystem& files = Service<FileSystem>::Get();
  // Left beside it for good otherwise; a file another writer still holds
  // stays.
  files.RemoveAbandonedReplacements(path);
  ErrorOr<std::unique_ptr<ReplacementFile>> file = files.BeginReplace(path, access);
  if (!file.ok()) return file.status();
  const Status written = write(**file);
  if (written != kSuccess) return written;
  return (*file)->Commit();
}

Status ReplaceWholeFile(const wchar_t* path, FileAccess access, std::string_view bytes) {
  // Refused before any file is touched: the cast below would cut a larger size to its low 32 bits,
  // 4294967297 to 1.
  if (bytes.size() > UINT32_MAX) return kErrorInvalidParameter;
  return ReplaceWholeFile(path, access, [bytes](ReplacementFile& file) {
    return file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  });
}

}  // namespace railmind::platform
