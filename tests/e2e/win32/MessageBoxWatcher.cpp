// Test harness for the Windows end-to-end scenarios (not part of the
// product): watches for message boxes, prints each one's caption and text as
// one line "caption|text" to the file given, and dismisses it with OK.
//
//   message-box-watcher OUTPUT_FILE SECONDS
//
// A message box is a dialog of the class "#32770"; its text is the static
// control with the id 0xFFFF.
#include <cstdio>
#include <set>
#include <string>

#include "platform/win32/WindowsSupport.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

std::wstring WindowText(HWND window) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

struct Scan {
  FILE* out;
  std::set<HWND>* seen;
};

BOOL CALLBACK Visit(HWND window, LPARAM context) {
  auto* scan = reinterpret_cast<Scan*>(context);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  if (scan->seen->insert(window).second) {
    HWND text = GetDlgItem(window, 0xFFFF);
    const std::string line = Utf8(WindowText(window)) + "|" + Utf8(text ? WindowText(text) : L"");
    std::fprintf(scan->out, "%s\n", line.c_str());
    std::fflush(scan->out);
  }
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: message-box-watcher OUTPUT_FILE SECONDS\n");
    return 1;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 2;
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2])) * 1000u;
  std::set<HWND> seen;
  Scan scan{out, &seen};
  while (static_cast<int32_t>(deadline - GetTickCount()) > 0) {
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&scan));
    Sleep(50);
  }
  std::fclose(out);
  return 0;
}
