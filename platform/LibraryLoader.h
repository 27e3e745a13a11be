// Loading a library at run time and looking up its exports by name.
//
// Windows: LoadLibraryW / GetProcAddress. POSIX: dlopen(RTLD_NOW) / dlsym.
// Libraries are never unloaded: the program binds its one library for life.
#pragma once

#include <string>

#include "platform/Service.h"

namespace railmind::platform {

using LibraryHandle = void*;

class LibraryLoader {
 public:
  virtual ~LibraryLoader() = default;
  // Null when the file cannot be loaded.
  virtual LibraryHandle Load(const std::wstring& path) = 0;
  // Null when the library does not export `name`.
  virtual void* FindSymbol(LibraryHandle library, const char* name) = 0;
};

template <>
LibraryLoader& SystemService<LibraryLoader>();

// The file name a library called `baseName` has on this platform:
// "ovacpi" gives "ovacpi.dll" on Windows and "libovacpi.so" on POSIX.
std::wstring PlatformLibraryFileName(const wchar_t* baseName);

}  // namespace railmind::platform
