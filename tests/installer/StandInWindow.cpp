// Test harness for the installer scenarios (not part of the product): a
// window of Railmind's class and caption that ignores the close request, as
// a Railmind that hangs would; or, with --shell, the desktop shell's window,
// which Wine's own desktop does not register.
//
//   stand-in-window [--shell] READY_FILE STOP_FILE SECONDS
//
// Creates the window, then writes READY_FILE. Prints "close request" on
// stdout for each WM_USER with 'U' it receives (and ignores). Ends with 0 when
// STOP_FILE exists or SECONDS have passed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/WindowsSupport.h"
#include "tests/support/WideText.h"

using railmind::testing::Wide;

namespace {

std::wstring gStopFile;
DWORD gEnd = 0;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER:
      if ((wParam & 0xFF) == 'U') {
        std::printf("close request\n");
        std::fflush(stdout);
      }
      return 0;
    case WM_TIMER:
      if (GetFileAttributesW(gStopFile.c_str()) != INVALID_FILE_ATTRIBUTES ||
          static_cast<LONG>(GetTickCount() - gEnd) >= 0) {
        PostQuitMessage(0);
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool shell = argc > 1 && std::string(argv[1]) == "--shell";
  if (shell) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: stand-in-window [--shell] READY_FILE STOP_FILE SECONDS\n");
    return 1;
  }
  gStopFile = Wide(argv[2]);
  gEnd = GetTickCount() + static_cast<DWORD>(std::atoi(argv[3])) * 1000;

  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = shell ? L"Progman" : L"TMainForm";
  if (RegisterClassW(&windowClass) == 0) {
    std::fprintf(stderr, "stand-in-window: RegisterClass failed (%lu)\n", GetLastError());
    return 1;
  }
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, shell ? L"Program Manager" : L"Railmind", WS_OVERLAPPED,
                                0, 0, 100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr || SetTimer(window, 1, 100, nullptr) == 0) {
    std::fprintf(stderr, "stand-in-window: no window (%lu)\n", GetLastError());
    return 1;
  }
  if (shell) {
    // Exported by user32 though not declared in the SDK headers.
    using SetShellWindowFunction = BOOL(WINAPI*)(HWND);
    const auto setShellWindow = reinterpret_cast<SetShellWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
    if (setShellWindow == nullptr || !setShellWindow(window) || GetShellWindow() != window) {
      std::fprintf(stderr, "stand-in-window: cannot become the shell window (%lu)\n", GetLastError());
      return 1;
    }
  }
  HANDLE ready = CreateFileW(Wide(argv[1]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "stand-in-window: cannot write the ready file (%lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(ready);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    DispatchMessageW(&message);
  }
  DestroyWindow(window);
  return 0;
}
