#include <dlfcn.h>

#include "platform/LibraryLoader.h"
#include "platform/Path.h"
#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {
namespace {

class PosixLibraryLoader : public LibraryLoader {
 public:
  ErrorOr<LibraryHandle> Load(const std::wstring& path) override {
    // Only a full path: dlopen searches for a bare name, and a relative one
    // depends on the current folder.
    if (!IsAbsolutePath(path)) return kErrorInvalidParameter;
    ::dlerror();  // an older message must not stand for this load
    LibraryHandle library = ::dlopen(posix::WideToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return posix::StatusFromDlopenError(::dlerror());
    return library;
  }

  ErrorOr<void*> FindSymbol(LibraryHandle library, const char* name) override {
    if (library == nullptr) return kErrorInvalidHandle;
    if (name == nullptr) return kErrorInvalidParameter;
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr) return kErrorProcNotFound;
    return symbol;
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
