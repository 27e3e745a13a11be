// Test harness for the Windows end-to-end scenarios (not part of the
// product): watches for message boxes, writes each one's caption and text as
// one line "caption|text" to the file given, and dismisses it with OK.
//
//   message-box-watcher [--hold] OUTPUT_FILE SECONDS [COUNT]
//
// Ends when COUNT boxes have been dismissed and are gone (exit 0), or when
// SECONDS have passed (exit 0 without COUNT, else 5). A file named
// OUTPUT_FILE.stop ends it early (exit 0). With --hold the boxes are written
// down as they come but left open until a file named OUTPUT_FILE.go exists,
// so that a scenario can act while a box is open. A message box is a dialog of the
// class "#32770"; its text is the static control with the id 0xFFFF.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/win32/WindowsSupport.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

std::wstring WindowText(HWND window) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

// Keeps the file a single line per box even if a text holds line breaks.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

bool IsMessageBox(HWND window) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  return std::wstring(className) == L"#32770";
}

struct Scan {
  FILE* Out;
  std::set<HWND>* Seen;
  int Open;  // boxes still on screen in this pass
  bool Dismiss;
};

BOOL CALLBACK Visit(HWND window, LPARAM context) {
  auto* scan = reinterpret_cast<Scan*>(context);
  if (!IsMessageBox(window) || !IsWindowVisible(window)) return TRUE;
  ++scan->Open;
  if (scan->Seen->insert(window).second) {
    HWND text = GetDlgItem(window, 0xFFFF);
    const std::string line = OneLine(Utf8(WindowText(window))) + "|" + OneLine(Utf8(text ? WindowText(text) : L""));
    std::fprintf(scan->Out, "%s\n", line.c_str());
    std::fflush(scan->Out);
  }
  // Posted again on every pass until the box is gone.
  if (scan->Dismiss) PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return TRUE;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv) {
  bool hold = false;
  if (argc > 1 && std::string(argv[1]) == "--hold") {
    hold = true;
    --argc;
    ++argv;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: message-box-watcher [--hold] OUTPUT_FILE SECONDS [COUNT]\n");
    return 1;
  }
  const long seconds = std::strtol(argv[2], nullptr, 10);
  const long count = argc == 4 ? std::strtol(argv[3], nullptr, 10) : -1;
  if (seconds <= 0 || (argc == 4 && count < 0)) {
    std::fprintf(stderr, "message-box-watcher: SECONDS must be above 0 and COUNT not negative\n");
    return 1;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "message-box-watcher: cannot write %s\n", argv[1]);
    return 2;
  }
  const std::string stopFile = std::string(argv[1]) + ".stop";
  const std::string goFile = std::string(argv[1]) + ".go";
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(seconds) * 1000u;
  std::set<HWND> seen;
  int result = count < 0 ? 0 : 5;
  while (GetTickCount() - start < limit) {
    if (hold && FileExists(goFile)) hold = false;
    Scan scan{out, &seen, 0, !hold};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&scan));
    if (count >= 0 && static_cast<long>(seen.size()) >= count && scan.Open == 0) {
      result = 0;
      break;
    }
    if (FileExists(stopFile)) {
      result = 0;
      break;
    }
    Sleep(50);
  }
  std::fclose(out);
  return result;
}
