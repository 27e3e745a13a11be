#include <sys/stat.h>

#include <cerrno>

#include "platform/SpecialFolders.h"
#include "platform/posix/Root.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

// Creates each missing folder of `path`, as the shell does for CSIDL_FLAG_CREATE.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class PosixSpecialFolders : public SpecialFolders {
 public:
  bool GetPathA(int csidl, std::string* path) override {
    if (path == nullptr || csidl != kCsidlCommonAppData) return false;
    const std::string folder = posix::CommonAppDataDir();
    if (!MakeFolders(folder)) return false;
    *path = folder;
    return true;
  }

  bool GetPathW(int csidl, std::wstring* path) override {
    std::string narrow;
    if (path == nullptr || !GetPathA(csidl, &narrow)) return false;
    *path = posix::Utf8ToWide(narrow);
    return true;
  }
};

}  // namespace

template <>
SpecialFolders& SystemService<SpecialFolders>() {
  static PosixSpecialFolders folders;
  return folders;
}

}  // namespace railmind::platform
