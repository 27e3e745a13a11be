// Test harness for the installer scenarios (not part of the product): runs a
// program in a window station of its own, as a program of another logon
// session or a service would run. Its windows are out of reach of FindWindow
// on the default desktop, and the station is not an interactive one.
//
//   other-session STATION STOP_FILE COMMAND_LINE
//
// Ends with the program's exit code once it has ended; when STOP_FILE appears
// first, ends the program and returns 0. Harness failures give 125.
#include <cstdio>
#include <string>

#include "platform/win32/WindowsSupport.h"
#include "tests/support/WideText.h"

using railmind::testing::Wide;

namespace {

constexpr int kHarnessFailure = 125;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: other-session STATION STOP_FILE COMMAND_LINE\n");
    return kHarnessFailure;
  }
  const std::wstring station = Wide(argv[1]);
  const std::wstring stopFile = Wide(argv[2]);
  std::wstring commandLine = Wide(argv[3]);

  HWINSTA windowStation = CreateWindowStationW(station.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
  if (windowStation == nullptr) {
    std::fprintf(stderr, "other-session: no window station (%lu)\n", GetLastError());
    return kHarnessFailure;
  }
  // A desktop is made in the process's own window station.
  HWINSTA own = GetProcessWindowStation();
  SetProcessWindowStation(windowStation);
  HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  SetProcessWindowStation(own);
  if (desktop == nullptr) {
    std::fprintf(stderr, "other-session: no desktop (%lu)\n", GetLastError());
    return kHarnessFailure;
  }

  std::wstring desktopName = station + L"\\Default";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.lpDesktop = &desktopName[0];
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "other-session: cannot start the program (%lu)\n", GetLastError());
    return kHarnessFailure;
  }
  CloseHandle(process.hThread);
  DWORD code = 0;
  while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
    if (GetFileAttributesW(stopFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
      TerminateProcess(process.hProcess, 0);
      WaitForSingleObject(process.hProcess, 10000);
      CloseHandle(process.hProcess);
      return 0;
    }
  }
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
