#include <algorithm>

#include "platform/DynamicLibrary.h"
#include "platform/Path.h"
#include "platform/win32/DllSearch.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

class Win32LibraryLoader : public LibraryLoader {
 public:
  // Only a full path is loaded (never a search for the name), and the
  // library's own imports come from its folder and the system's only.
  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs the full path and may not be
  // combined with LOAD_WITH_ALTERED_SEARCH_PATH, which older systems get
  // instead (there the current folder is already out of the search).
  LibraryHandle Load(const std::wstring& path) override {
    if (!IsAbsolutePath(path)) return nullptr;
    // The search flags take a full path in backslashes only.
    std::wstring full = path;
    std::replace(full.begin(), full.end(), L'/', L'\\');
    const DWORD flags = win32::HasLibrarySearchFlags()
                            ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                            : LOAD_WITH_ALTERED_SEARCH_PATH;
    return reinterpret_cast<LibraryHandle>(::LoadLibraryExW(full.c_str(), nullptr, flags));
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
