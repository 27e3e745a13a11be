// Test harness for the Windows end-to-end scenarios (not part of the
// product): shows a notice through the program's own back end and follows
// its icon until it has gone.
//
//   notice-probe TITLE TEXT WAIT_MS
//
// Prints "shown" or "not shown (error N)", then "icon up" while the notice's
// window is there and "icon gone after MS ms" once it has gone (or "icon
// still up after WAIT_MS ms"). Exits 0 when shown, 2 when not.
#include <cstdio>
#include <cstdlib>

#include "platform/Notice.h"
#include "platform/win32/WindowsSupport.h"
#include "tests/support/WideText.h"

using railmind::testing::Wide;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: notice-probe TITLE TEXT WAIT_MS\n");
    return 1;
  }
  const DWORD waitMs = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
  const DWORD begun = GetTickCount();
  const railmind::platform::Status shown =
      railmind::platform::Service<railmind::platform::Notice>::Get().Show(Wide(argv[1]), Wide(argv[2]));
  const DWORD returned = GetTickCount() - begun;
  if (!shown.ok()) {
    std::printf("not shown (error %u)\n", static_cast<unsigned>(shown.code()));
    return 2;
  }
  std::printf("shown, returned after %lu ms\n", static_cast<unsigned long>(returned));
  std::fflush(stdout);
  bool seen = false;
  for (DWORD waited = 0; waited < waitMs; waited += 50) {
    const bool up = FindWindowExW(HWND_MESSAGE, nullptr, L"RailmindNotice", nullptr) != nullptr;
    if (up && !seen) {
      std::printf("icon up\n");
      std::fflush(stdout);
      seen = true;
    }
    if (!up && seen) {
      std::printf("icon gone after %lu ms\n", static_cast<unsigned long>(waited));
      return 0;
    }
    Sleep(50);
  }
  std::printf("icon still up after %lu ms\n", static_cast<unsigned long>(waitMs));
  return 0;
}
