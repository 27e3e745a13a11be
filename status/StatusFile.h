// Where the status file lives and how it is written: replaced whole through
// the same atomic replacement as the profiles, so a reader (or a kill at any
// moment) sees the old file or the new one, never a part. Unlike the shared
// profiles it is private to its user.
//
// Windows: "%LOCALAPPDATA%\Railmind\status.json"; POSIX:
// "$XDG_STATE_HOME/railmind/status.json" (default ~/.local/state/railmind/).
#pragma once

#include <string>

#include "platform/ErrorCodes.h"

namespace railmind::status {

#ifdef _WIN32
inline constexpr const wchar_t* kStatusFolderName = L"Railmind";
#else
inline constexpr const wchar_t* kStatusFolderName = L"railmind";
#endif
inline constexpr const wchar_t* kStatusFileName = L"status.json";

// The status file's path. With `createFolder` its folder is made when
// missing (a folder of the user's own).
platform::ErrorOr<std::wstring> StatusFilePath(bool createFolder);

// Replaces the status file with `json`. The first failure after a success
// (or of the first write) is traced ("Status file PATH: not written (error
// N)"), later ones of the same run of failures are not; nothing else happens.
class StatusFileWriter {
 public:
  platform::Status Write(const std::string& json);

 private:
  bool failing_ = false;
};

}  // namespace railmind::status
