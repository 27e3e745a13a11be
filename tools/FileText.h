// Whole small files for the tools, by wide path on every platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace railmind::tools {

enum class FileRead { kRead, kMissing, kTooLarge, kFailed };

// Reads the file at `path` into *bytes when it holds at most maxBytes.
FileRead ReadSmallFile(const std::wstring& path, uint64_t maxBytes, std::string* bytes);

// Opens `path` for writing from scratch (the C runtime's "wb"); null when it cannot.
std::FILE* OpenForWriting(const std::wstring& path);

}  // namespace railmind::tools
