#include <algorithm>
#include <string>

#include "platform/LibraryLoader.h"
#include "platform/Path.h"
#include "platform/win32/DllSearch.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

// The folder part of a full path in backslashes (with its backslash for a
// file at a drive's root).
std::wstring FolderOf(const std::wstring& full) {
  const size_t slash = full.rfind(L'\\');
  if (slash == std::wstring::npos) return std::wstring();
  std::wstring folder = full.substr(0, slash);
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
  return folder;
}

// Puts `folder` into the process's library search, for the libraries that a
// library loaded from there loads itself later, by bare name (a helper beside
// it, loaded when it initialises). Undone with `Undo` when the load fails.
class SearchFolder {
 public:
  explicit SearchFolder(const std::wstring& folder) {
    using AddFn = void*(WINAPI*)(PCWSTR);
    const auto add = reinterpret_cast<AddFn>(reinterpret_cast<void*>(win32::KernelProc("AddDllDirectory")));
    if (add != nullptr) {
      cookie_ = add(folder.c_str());
    } else {
      // Systems without it: the one folder SetDllDirectoryW names, which
      // also keeps the current folder out, as before.
      replaced_ = ::SetDllDirectoryW(folder.c_str()) != 0;
    }
  }
  void Undo() {
    if (cookie_ != nullptr) {
      using RemoveFn = BOOL(WINAPI*)(void*);
      const auto remove =
          reinterpret_cast<RemoveFn>(reinterpret_cast<void*>(win32::KernelProc("RemoveDllDirectory")));
      if (remove != nullptr) remove(cookie_);
    }
    if (replaced_) ::SetDllDirectoryW(L"");
    cookie_ = nullptr;
    replaced_ = false;
  }

 private:
  void* cookie_ = nullptr;
  bool replaced_ = false;
};

class Win32LibraryLoader : public LibraryLoader {
 public:
  // Only a full path is loaded (never a search for the name), and the
  // library's own imports come from its folder and the system's only.
  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs the full path and may not be
  // combined with LOAD_WITH_ALTERED_SEARCH_PATH, which older systems get
  // instead (there the current folder is already out of the search).
  // The library's folder also joins the process's search before the load,
  // so what the library loads later by bare name is found there too.
  ErrorOr<LibraryHandle> Load(const std::wstring& path) override {
    if (!IsAbsolutePath(path)) return kErrorInvalidParameter;
    // The search flags take a full path in backslashes only.
    std::wstring full = path;
    std::replace(full.begin(), full.end(), L'/', L'\\');
    const std::wstring folder = FolderOf(full);
    if (folder.empty()) return kErrorInvalidParameter;
    SearchFolder search(folder);
    const DWORD flags = win32::HasLibrarySearchFlags()
                            ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                            : LOAD_WITH_ALTERED_SEARCH_PATH;
    HMODULE library = ::LoadLibraryExW(full.c_str(), nullptr, flags);
    if (library == nullptr) {
      // Taken before the undo, whose calls may set it again.
      const Status error = win32::LastErrorStatus();
      search.Undo();
      return error;
    }
    return reinterpret_cast<LibraryHandle>(library);
  }

  ErrorOr<void*> FindSymbol(LibraryHandle library, const char* name) override {
    if (library == nullptr) return kErrorInvalidHandle;
    if (name == nullptr) return kErrorInvalidParameter;
    void* symbol = reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
    if (symbol == nullptr) return win32::LastErrorStatus();
    return symbol;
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
