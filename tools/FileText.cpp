#include "tools/FileText.h"

#include "platform/FileSystem.h"

namespace railmind::tools {

FileRead ReadSmallFile(const std::wstring& path, uint64_t maxBytes, std::string* bytes) {
  // Through the platform: opened shared for deletion as well, so that reading
  // never keeps Railmind from replacing the file.
  platform::ErrorOr<std::string> read =
      platform::Service<platform::FileSystem>::Get().ReadWholeFile(path.c_str(), maxBytes);
  if (read.ok()) {
    *bytes = read.take();
    return FileRead::kRead;
  }
  if (read.status() == platform::kErrorFileTooLarge) return FileRead::kTooLarge;
  if (read.status() == platform::kErrorBadFileType) return FileRead::kNotRegular;
  if (read.status() == platform::kErrorFileNotFound || read.status() == platform::kErrorPathNotFound) {
    return FileRead::kMissing;
  }
  return FileRead::kFailed;
}

}  // namespace railmind::tools
