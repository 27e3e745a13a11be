#include "platform/Process.h"

#include "platform/win32/DllSearch.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {

// Windows reports a full disk and a broken pipe as errors already. What is
// left is the DLL search: the current folder is taken out of it before
// anything is loaded, so that a library planted there is never picked up.
// The folders added later (the ACPI library's own, by the library loader)
// are searched too: the library loads helpers of its own from there.
void PrepareProcess() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(win32::KernelProc("SetDefaultDllDirectories")));
  if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                          LOAD_LIBRARY_SEARCH_USER_DIRS)) {
    return;
  }
  // Systems without the search flags: at least no current folder.
  ::SetDllDirectoryW(L"");
}

}  // namespace railmind::platform
