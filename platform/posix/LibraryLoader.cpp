#include <dlfcn.h>

#include "platform/LibraryLoader.h"
#include "platform/Path.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

class PosixLibraryLoader : public LibraryLoader {
 public:
  LibraryHandle Load(const std::wstring& path) override {
    // Only a full path: dlopen searches for a bare name, and a relative one
    // depends on the current folder.
    if (!IsAbsolutePath(path)) return nullptr;
    return ::dlopen(posix::WideToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  }

  void* FindSymbol(LibraryHandle library, const char* name) override {
    if (library == nullptr || name == nullptr) return nullptr;
    return ::dlsym(library, name);
  }
};

}  // namespace

template <>
LibraryLoader& SystemService<LibraryLoader>() {
  static PosixLibraryLoader loader;
  return loader;
}

std::wstring PlatformLibraryFileName(const wchar_t* baseName) {
  return L"lib" + std::wstring(baseName != nullptr ? baseName : L"") + L".so";
}

}  // namespace railmind::platform
