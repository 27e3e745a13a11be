// Replacing a whole file: the one sequence that every writer of a whole
// file (the profiles, the status file) goes through.
#pragma once

#include <functional>
#include <string_view>

#include "platform/FileSystem.h"

namespace railmind::platform {

// Replaces the file at `path` whole. First removes the new files that earlier
// replacements of it left when they were cut short (the program killed, the
// machine off); then begins a new file beside it, open to `access`, lets
// `write` fill it and, when every write succeeded, puts it in place. A
// reader sees the old file or the new one, never a part; on any failure the
// old file stays as it was and the new one is removed. `write` runs only once
// the new file exists, so what it gathers is gathered only when it can be
// written. Returns the first failure, or kSuccess.
Status ReplaceWholeFile(const wchar_t* path, FileAccess access,
                        const std::function<Status(ReplacementFile& file)>& write);

// The same with `bytes` as the whole content.
Status ReplaceWholeFile(const wchar_t* path, FileAccess access, std::string_view bytes);

}  // namespace railmind::platform
