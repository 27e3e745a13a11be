// Whole small files for the tools, by wide path on every platform.
#pragma once

#include <cstdint>
#include <string>

namespace railmind::tools {

// kNotRegular: a pipe, a device or a folder, which is never read (a FIFO
// would hold the reader).
enum class FileRead { kRead, kMissing, kTooLarge, kNotRegular, kFailed };

// Reads the file at `path` into *bytes when it holds at most maxBytes.
FileRead ReadSmallFile(const std::wstring& path, uint64_t maxBytes, std::string* bytes);

}  // namespace railmind::tools
