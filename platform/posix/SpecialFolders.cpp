/*
 * Maps two CSIDL values to folders: local application data to the user's state folder, common
 * application data to the shared one under the root prefix. Any other value is
 * kErrorInvalidParameter. GetPathW only converts what GetPathA returns, so both give the same
 * folder and the same errors.
 */
#include "platform/SpecialFolders.h"

#include <sys/stat.h>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Root.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

// The folders are created when missing, as the shell does for CSIDL_FLAG_CREATE.
class PosixSpecialFolders : public SpecialFolders {
 public:
  ErrorOr<std::string> GetPathA(int csidl) override {
    if (csidl == kCsidlLocalAppData) return posix::UserStateDir();
    if (csidl != kCsidlCommonAppData) return kErrorInvalidParameter;
    std::string folder = posix::CommonAppDataDir();
    const Status made = posix::EnsureDirs(folder);
    if (!made.ok()) return made;
    // EnsureDirs also succeeds when a plain file has the folder's name, because mkdir then reports
    // EEXIST; this check tells the two apart.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return posix::LastErrorStatus();
    if (!S_ISDIR(info.st_mode)) return kErrorPathNotFound;
    return folder;
  }

  ErrorOr<std::wstring> GetPathW(int csidl) override {
    ErrorOr<std::string> narrow = GetPathA(csidl);
    if (!narrow.ok()) return narrow.status();
    return posix::Utf8ToWide(*narrow);
  }
};

}  // namespace

template <>
SpecialFolders& SystemService<SpecialFolders>() {
  static PosixSpecialFolders folders;
  return folders;
}

}  // namespace railmind::platform
