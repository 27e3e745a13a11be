// Loading a library at run time and looking up its exports by name.
//
// Windows: LoadLibraryW / GetProcAddress. POSIX: dlopen(RTLD_NOW) / dlsym.
// Libraries are never unloaded: the program binds its one library for life.
#pragma once

#include <string>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

using LibraryHandle = void*;

class LibraryLoader {
 public:
  virtual ~LibraryLoader() = default;
  // Loads the library at the full path `path` (anything else is
  // kErrorInvalidParameter). On failure the system's reason: among others
  // kErrorModNotFound for a missing file (or a library it needs) and
  // kErrorBadExeFormat for a file that is no library of this program's width.
  virtual ErrorOr<LibraryHandle> Load(const std::wstring& path) = 0;
  // kErrorProcNotFound when the library does not export `name`.
  virtual ErrorOr<void*> FindSymbol(LibraryHandle library, const char* name) = 0;
};

template <>
LibraryLoader& SystemService<LibraryLoader>();

// The file name a library called `baseName` has on this platform:
// "ovacpi" gives "ovacpi.dll" on Windows and "libovacpi.so" on POSIX.
std::wstring PlatformLibraryFileName(const wchar_t* baseName);

}  // namespace railmind::platform
