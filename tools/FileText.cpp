/*
 * Loads a whole file into memory in 8 KiB blocks, giving up once the content passes the caller's
 * limit, and reports the outcome as one FileRead value.
 */
#include "tools/FileText.h"

#include <cerrno>
#include <cstdio>

#include "status/JsonWriter.h"

namespace railmind::tools {
namespace {

std::FILE* Open(const std::wstring& path, const char* mode) {
#ifdef _WIN32
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wideMode.c_str());
#else
  return std::fopen(status::ToUtf8(path).c_str(), mode);
#endif
}

}  // namespace

FileRead ReadSmallFile(const std::wstring& path, uint64_t maxBytes, std::string* bytes) {
  // Cleared first so that ENOENT after a failed open comes from this call; other open errors give
  // kFailed.
  errno = 0;
  std::FILE* file = Open(path, "rb");
  if (file == nullptr) return errno == ENOENT ? FileRead::kMissing : FileRead::kFailed;
  bytes->clear();
  char buffer[8192];
  FileRead result = FileRead::kRead;
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof(buffer), file);
    bytes->append(buffer, got);
    // Checked after the append, so on kTooLarge *bytes already holds more than maxBytes.
    if (bytes->size() > maxBytes) {
      result = FileRead::kTooLarge;
      break;
    }
    if (got < sizeof(buffer)) {
      if (std::ferror(file)) result = FileRead::kFailed;
      break;
    }
  }
  std::fclose(file);
  return result;
}

}  // namespace railmind::tools
