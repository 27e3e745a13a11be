// Shell special folders.
//
// Windows: SHGetFolderPathA/W(NULL, csidl | CSIDL_FLAG_CREATE, NULL,
// SHGFP_TYPE_CURRENT, MAX_PATH buffer). POSIX: folders under the root prefix
// (CSIDL_COMMON_APPDATA is <root>/var/lib), created when missing; the user's
// own CSIDL_LOCAL_APPDATA is the user's state folder ($XDG_STATE_HOME, else
// ~/.local/state), made 0700 when missing.
#pragma once

#include <string>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

inline constexpr int kCsidlCommonAppData = 35;  // CSIDL_COMMON_APPDATA
inline constexpr int kCsidlLocalAppData = 28;   // CSIDL_LOCAL_APPDATA
inline constexpr int kCsidlProfile = 40;        // CSIDL_PROFILE: Windows only

class SpecialFolders {
 public:
  virtual ~SpecialFolders() = default;
  // The folder's path without a trailing separator, or why the shell cannot
  // give it (POSIX: kErrorInvalidParameter for a folder it does not know,
  // kErrorPathNotFound when something else stands in the folder's place).
  virtual ErrorOr<std::string> GetPathA(int csidl) = 0;
  virtual ErrorOr<std::wstring> GetPathW(int csidl) = 0;
};

template <>
SpecialFolders& SystemService<SpecialFolders>();

}  // namespace railmind::platform
