// Test harness for the Windows end-to-end scenarios (not part of the
// product): finds a top-level window by class and caption and prints what a
// user could see of it.
//
//   window-probe CLASS CAPTION
//
// Prints "visible=V toolwindow=T appwindow=A exstyle=0xXXXXXXXX" and exits 0,
// or exits 3 when no such window exists.
#include <cstdio>
#include <string>

#include "platform/win32/WindowsSupport.h"
#include "tests/support/WideText.h"

using railmind::testing::Wide;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window-probe CLASS CAPTION\n");
    return 1;
  }
  HWND window = FindWindowW(Wide(argv[1]).c_str(), Wide(argv[2]).c_str());
  if (window == nullptr) {
    std::printf("not found\n");
    return 3;
  }
  const auto exStyle = static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  std::printf("visible=%d toolwindow=%d appwindow=%d exstyle=0x%08lX\n", IsWindowVisible(window) ? 1 : 0,
              (exStyle & WS_EX_TOOLWINDOW) != 0 ? 1 : 0, (exStyle & WS_EX_APPWINDOW) != 0 ? 1 : 0, exStyle);
  return 0;
}
