// What the system's library loader offers, found at run time: Windows 7
// without its loader update has neither SetDefaultDllDirectories nor the
// LOAD_LIBRARY_SEARCH_* flags of LoadLibraryExW.
#pragma once

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform::win32 {

// An export of kernel32, or null.
inline FARPROC KernelProc(const char* name) {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  return kernel == nullptr ? nullptr : ::GetProcAddress(kernel, name);
}

// True when LoadLibraryExW takes the LOAD_LIBRARY_SEARCH_* flags (they came
// with SetDefaultDllDirectories).
inline bool HasLibrarySearchFlags() { return KernelProc("SetDefaultDllDirectories") != nullptr; }

}  // namespace railmind::platform::win32
