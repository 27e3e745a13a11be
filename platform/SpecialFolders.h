// Shell special folders.
//
// Windows: SHGetFolderPathA/W(NULL, csidl | CSIDL_FLAG_CREATE, NULL,
// SHGFP_TYPE_CURRENT, MAX_PATH buffer). POSIX: folders under the root prefix
// (CSIDL_COMMON_APPDATA is <root>/var/lib), created when missing.
#pragma once

#include <string>

#include "platform/Service.h"

namespace railmind::platform {

inline constexpr int kCsidlCommonAppData = 35;  // CSIDL_COMMON_APPDATA

class SpecialFolders {
 public:
  virtual ~SpecialFolders() = default;
  // The folder's path without a trailing separator; false when the shell
  // cannot give it.
  virtual bool GetPathA(int csidl, std::string* path) = 0;
  virtual bool GetPathW(int csidl, std::wstring* path) = 0;
};

template <>
SpecialFolders& SystemService<SpecialFolders>();

}  // namespace railmind::platform
