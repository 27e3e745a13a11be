#include "platform/DynamicLibrary.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

class Win32LibraryLoader : public LibraryLoader {
 public:
  LibraryHandle Load(const std::wstring& path) override {
    if (path.empty()) return nullptr;  // never a search for some library of no name
    return reinterpret_cast<LibraryHandle>(::LoadLibraryW(path.c_str()));
  }

  void* FindSymbol(LibraryHandle library, const char* name) override {
    if (library == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
  }
};

}  // namespace

template <>
LibraryLoader& SystemService<LibraryLoader>() {
  static Win32LibraryLoader loader;
  return loader;
}

std::wstring PlatformLibraryFileName(const wchar_t* baseName) {
  return std::wstring(baseName != nullptr ? baseName : L"") + L".dll";
}

}  // namespace railmind::platform
