// Whole small files for the tools, by wide path on every platform.
#pragma once

#include <cstdint>
#include <string>

namespace railmind::tools {

enum class FileRead { kRead, kMissing, kTooLarge, kFailed };

// Reads the file at `path` into *bytes when it holds at most maxBytes.
FileRead ReadSmallFile(const std::wstring& path, uint64_t maxBytes, std::string* bytes);

}  // namespace railmind::tools
