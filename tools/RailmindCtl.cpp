// railmind-ctl: sends a power event, the close request or any message to the
// running Railmind, and waits until it has been handled.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/WindowSystem.h"

namespace {

constexpr uint32_t kDefaultWaitMs = 30000;

void Usage() {
  std::fprintf(stderr,
               "usage: railmind-ctl [--wait MS] COMMAND\n"
               "  suspend            announce suspend (power event 4)\n"
               "  resume [EVENT]     announce resume: 18 (automatic, default), 7 (suspend) or 6 (critical)\n"
               "  close              ask Railmind to close\n"
               "  send MSG WPARAM    send any message with its wParam (decimal or 0x hex)\n"
               "  status             exit 0 when Railmind is running\n"
               "exit codes: 0 handled, 1 usage, 3 not running, 4 not handled in time\n");
}

bool ParseNumber(const char* text, unsigned long long* value) {
  errno = 0;
  char* end = nullptr;
  *value = std::strtoull(text, &end, 0);
  return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace railmind;
  int arg = 1;
  unsigned long long waitMs = kDefaultWaitMs;
  if (arg + 1 < argc && std::strcmp(argv[arg], "--wait") == 0) {
    if (!ParseNumber(argv[arg + 1], &waitMs) || waitMs > 0xFFFFFFFFull) {
      Usage();
      return 1;
    }
    arg += 2;
  }
  if (arg >= argc) {
    Usage();
    return 1;
  }
  const std::string command = argv[arg++];
  const int remaining = argc - arg;
  unsigned long long message = 0;
  unsigned long long wParam = 0;
  if (command == "suspend" && remaining == 0) {
    message = platform::kWmPowerBroadcast;
    wParam = 4;
  } else if (command == "resume" && remaining <= 1) {
    message = platform::kWmPowerBroadcast;
    wParam = 18;
    if (remaining == 1 && !ParseNumber(argv[arg], &wParam)) {
      Usage();
      return 1;
    }
  } else if (command == "close" && remaining == 0) {
    message = platform::kWmUser;
    wParam = 'U';
  } else if (command == "send" && remaining == 2) {
    if (!ParseNumber(argv[arg], &message) || message > 0xFFFFFFFFull || !ParseNumber(argv[arg + 1], &wParam)) {
      Usage();
      return 1;
    }
  } else if (command == "status" && remaining == 0) {
    message = 0;  // WM_NULL: handled by the default handling, changes nothing
  } else {
    Usage();
    return 1;
  }

  const platform::Status status = platform::Service<platform::WindowSystem>::Get().SendToWindow(
      L"TMainForm", L"Railmind", static_cast<uint32_t>(message), static_cast<uintptr_t>(wParam), 0,
      static_cast<uint32_t>(waitMs));
  if (status == platform::kSuccess) {
    if (command == "status") std::printf("Railmind is running\n");
    return 0;
  }
  if (status == platform::kErrorFileNotFound) {
    std::fprintf(stderr, "railmind-ctl: Railmind is not running\n");
    return 3;
  }
  if (status == platform::kErrorTimeout) {
    std::fprintf(stderr, "railmind-ctl: Railmind did not handle the message within %llu ms\n", waitMs);
    return 4;
  }
  std::fprintf(stderr, "railmind-ctl: sending failed (error %u)\n", static_cast<unsigned>(status.code()));
  return 4;
}
