// Test harness for the installer scenarios (not part of the product):
// renames a file or folder as another program of an ordinary account would,
// to show whether setup's hold on a folder keeps it in place.
//
//   move-path FROM TO
//
// Prints "moved" or "error N" (the Windows error code) and ends with 0 when
// it was moved, 1 when not.
#include <cstdio>

#include "platform/win32/WindowsSupport.h"
#include "tests/support/WideText.h"

using railmind::testing::Wide;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: move-path FROM TO\n");
    return 2;
  }
  if (MoveFileExW(Wide(argv[1]).c_str(), Wide(argv[2]).c_str(), 0)) {
    std::printf("moved\n");
    return 0;
  }
  std::printf("error %lu\n", GetLastError());
  return 1;
}
