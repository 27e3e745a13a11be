#include "platform/SpecialFolders.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

template <class String>
void DropTrailingSeparators(String* path) {
  while (!path->empty() && (path->back() == '\\' || path->back() == '/')) path->pop_back();
}

// The shell creates the folder when missing; only exactly S_OK counts (S_FALSE
// means the folder does not exist).
class Win32SpecialFolders : public SpecialFolders {
 public:
  bool GetPathA(int csidl, std::string* path) override {
    char buffer[MAX_PATH + 1] = {};
    if (path == nullptr ||
        ::SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) {
      return false;
    }
    buffer[MAX_PATH] = '\0';
    *path = buffer;
    DropTrailingSeparators(path);
    return true;
  }

  bool GetPathW(int csidl, std::wstring* path) override {
    wchar_t buffer[MAX_PATH + 1] = {};
    if (path == nullptr ||
        ::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) {
      return false;
    }
    buffer[MAX_PATH] = L'\0';
    *path = buffer;
    DropTrailingSeparators(path);
    return true;
  }
};

}  // namespace

template <>
SpecialFolders& SystemService<SpecialFolders>() {
  static Win32SpecialFolders folders;
  return folders;
}

}  // namespace railmind::platform
