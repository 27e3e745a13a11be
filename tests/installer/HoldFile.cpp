// Test harness for the installer scenarios (not part of the product): holds
// a file open for reading, sharing read and write but not delete, as another
// program (a virus scanner, an indexer) may, so that it cannot be renamed or
// deleted meanwhile.
//
//   hold-file FILE READY_FILE STOP_FILE SECONDS
//
// Opens FILE (making it when missing), then writes READY_FILE. Ends with 0
// when STOP_FILE exists or SECONDS have passed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/WindowsSupport.h"
#include "tests/support/WideText.h"

using railmind::testing::Wide;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: hold-file FILE READY_FILE STOP_FILE SECONDS\n");
    return 1;
  }
  HANDLE held = CreateFileW(Wide(argv[1]).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold-file: cannot open the file (%lu)\n", GetLastError());
    return 1;
  }
  HANDLE ready = CreateFileW(Wide(argv[2]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold-file: cannot write the ready file (%lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(ready);
  const std::wstring stopFile = Wide(argv[3]);
  const DWORD end = GetTickCount() + static_cast<DWORD>(std::atoi(argv[4])) * 1000;
  while (GetFileAttributesW(stopFile.c_str()) == INVALID_FILE_ATTRIBUTES && static_cast<LONG>(GetTickCount() - end) < 0) {
    Sleep(100);
  }
  CloseHandle(held);
  return 0;
}
