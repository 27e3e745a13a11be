// Test harness for the Windows end-to-end scenarios (not part of the
// product): finds a top-level window by class and caption and prints what a
// user could see of it, or sends it a message as any other process of the
// session could.
//
//   window-probe CLASS CAPTION
//   window-probe CLASS CAPTION send MESSAGE WPARAM LPARAM
//
// Prints "visible=V toolwindow=T appwindow=A exstyle=0xXXXXXXXX" and exits 0,
// or exits 3 when no such window exists. With send (numbers in C notation,
// LPARAM as wide as the program's pointers, a negative one counted back from
// the top) it prints "answered RESULT" and exits 0 once the window has
// handled the message, or exits 4 when it did not within 10 seconds.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/WindowsSupport.h"
#include "tests/support/WideText.h"

using railmind::testing::Wide;

int main(int argc, char** argv) {
  const bool send = argc == 7 && std::string(argv[3]) == "send";
  if (argc != 3 && !send) {
    std::fprintf(stderr, "usage: window-probe CLASS CAPTION [send MESSAGE WPARAM LPARAM]\n");
    return 1;
  }
  HWND window = FindWindowW(Wide(argv[1]).c_str(), Wide(argv[2]).c_str());
  if (window == nullptr) {
    std::printf("not found\n");
    return 3;
  }
  if (send) {
    const auto message = static_cast<UINT>(std::strtoul(argv[4], nullptr, 0));
    const auto wParam = static_cast<WPARAM>(std::strtoull(argv[5], nullptr, 0));
    const auto lParam = static_cast<LPARAM>(std::strtoll(argv[6], nullptr, 0));
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result) == 0) {
      std::printf("no answer (error %lu)\n", GetLastError());
      return 4;
    }
    std::printf("answered %llu\n", static_cast<unsigned long long>(result));
    return 0;
  }
  const auto exStyle = static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  std::printf("visible=%d toolwindow=%d appwindow=%d exstyle=0x%08lX\n", IsWindowVisible(window) ? 1 : 0,
              (exStyle & WS_EX_TOOLWINDOW) != 0 ? 1 : 0, (exStyle & WS_EX_APPWINDOW) != 0 ? 1 : 0, exStyle);
  return 0;
}
