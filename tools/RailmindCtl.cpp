// railmind-ctl: sends a power event, the close request or any message to the
// running Railmind, and waits until it has been handled; shows the status
// file of this logon session's Railmind.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/WindowSystem.h"
#include "status/JsonWriter.h"
#include "status/StatusFile.h"
#include "status/StatusModel.h"
#include "tools/FileText.h"
#include "tools/Report.h"
#include "tools/StatusSummary.h"
#include "tools/Utf8Text.h"

namespace {

constexpr uint32_t kDefaultWaitMs = 30000;

void Usage() {
  std::fprintf(stderr,
               "usage: railmind-ctl [--wait MS] COMMAND\n"
               "  suspend            announce suspend (power event 4)\n"
               "  resume [EVENT]     announce resume: 18 (automatic, default), 7 (suspend) or 6 (critical)\n"
               "  close              ask Railmind to close\n"
               "  display off|on|dimmed  tell Railmind that the console display changed state\n"
               "  send MSG WPARAM    send any message with its wParam (decimal or 0x hex)\n"
               "  status [--json | --items]\n"
               "                     whether Railmind runs, then its status file (--json: as it is;\n"
               "                     --items: with every power item of the last resume)\n"
               "  report [FILE]      a plain-text report for a bug report, to FILE or standard output\n"
               "exit codes: 0 handled, 1 usage, 3 not running, 4 not handled in time,\n"
               "            5 no status file, 6 status file not valid (while Railmind runs)\n");
}

// Base 0 accepts decimal, 0x hex and, with a leading 0, octal, so "010" is 8. Empty text leaves
// end at the start and "12x" leaves it before the x, so both are refused. *value is written even
// when the result is false.
bool ParseNumber(const char* text, unsigned long long* value) {
  errno = 0;
  char* end = nullptr;
  *value = std::strtoull(text, &end, 0);
  return errno == 0 && end != text && *end == '\0';
}

// `status`: whether Railmind answers, then its status file. Not running (3)
// wins over a missing (5) or damaged (6) file: the file of an ended Railmind
// is still shown.
int ShowStatus(bool asJson, bool items, uint32_t waitMs) {
  using namespace railmind;
  const platform::Status sent = platform::Service<platform::WindowSystem>::Get().SendToWindow(
      L"TMainForm", L"Railmind", 0 /* WM_NULL: changes nothing */, 0, 0, waitMs);
  const bool running = sent == platform::kSuccess;
  if (!asJson) std::printf(running ? "Railmind is running\n" : "Railmind is not running in this logon session\n");

  platform::ErrorOr<std::wstring> path = status::StatusFilePath(false);
  std::string bytes;
  const tools::FileRead read = path.ok() ? tools::ReadSmallFile(*path, 2 * status::kStatusFileMaxBytes, &bytes)
                                         : tools::FileRead::kMissing;
  const std::string shown = path.ok() ? status::ToUtf8(*path) : std::string("(no user folder)");
  if (read == tools::FileRead::kMissing) {
    std::fprintf(stderr, "railmind-ctl: no status file at %s\n", shown.c_str());
    return tools::StatusExitCode(running, tools::StatusFileState::kMissing);
  }
  std::string summary;
  std::string error;
  if (read == tools::FileRead::kTooLarge) {
    error = "larger than any status file";
  } else if (read == tools::FileRead::kNotRegular) {
    error = "not a regular file, not read";
  } else if (read == tools::FileRead::kFailed) {
    error = "cannot be read";
  } else if (tools::SummariseStatus(bytes, &summary, &error, tools::SummaryOptions{running, items})) {
    // Nothing of the file reaches the terminal unescaped.
    std::fputs(asJson ? tools::StatusJsonForTerminal(bytes).c_str() : summary.c_str(), stdout);
    return tools::StatusExitCode(running, tools::StatusFileState::kShown);
  }
  std::fprintf(stderr, "railmind-ctl: the status file %s is not valid: %s\n", shown.c_str(), error.c_str());
  return tools::StatusExitCode(running, tools::StatusFileState::kNotValid);
}

int WriteReport(const char* file) {
  const std::string report = railmind::tools::MakeReport();
  if (file == nullptr) {
    // The report quotes files and events as they are; on a terminal nothing
    // of them may act (a FILE keeps their bytes for whoever reads it).
    std::fputs(railmind::tools::TerminalSafe(report).c_str(), stdout);
    return 0;
  }
  // The name as given on the command line (the C runtime's code page).
  std::FILE* out = std::fopen(file, "wb");
  if (out == nullptr || std::fwrite(report.data(), 1, report.size(), out) != report.size()) {
    if (out != nullptr) std::fclose(out);
    std::fprintf(stderr, "railmind-ctl: cannot write %s\n", file);
    return 1;
  }
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "railmind-ctl: cannot write %s\n", file);
    return 1;
  }
  return 0;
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
    // Only the resume events, as written in the usage: another number would
    // announce something else (4 is a suspend) under the name of a resume.
    if (remaining == 1) {
      const std::string event = argv[arg];
      if (event != "6" && event != "7" && event != "18") {
        std::fprintf(stderr, "railmind-ctl: resume takes the event 6, 7 or 18\n");
        return 1;
      }
      wParam = std::strtoull(event.c_str(), nullptr, 10);
    }
  } else if (command == "display" && remaining == 1 && (std::strcmp(argv[arg], "off") == 0 ||
                                                          std::strcmp(argv[arg], "on") == 0 ||
                                                          std::strcmp(argv[arg], "dimmed") == 0)) {
    // The system's own display notification, as the program's window receives it.
    message = platform::kWmDisplayState;
    wParam = std::strcmp(argv[arg], "off") == 0  ? platform::kDisplayOff
             : std::strcmp(argv[arg], "on") == 0 ? platform::kDisplayOn
                                                 : platform::kDisplayDimmed;
  } else if (command == "close" && remaining == 0) {
    message = platform::kWmUser;
    wParam = 'U';
  } else if (command == "send" && remaining == 2) {
    if (!ParseNumber(argv[arg], &message) || message > 0xFFFFFFFFull || !ParseNumber(argv[arg + 1], &wParam)) {
      Usage();
      return 1;
    }
  } else if (command == "status" && remaining == 0) {
    return ShowStatus(false, false, static_cast<uint32_t>(waitMs));
  } else if (command == "status" && remaining == 1 &&
             (std::strcmp(argv[arg], "--json") == 0 || std::strcmp(argv[arg], "--items") == 0)) {
    const bool asJson = std::strcmp(argv[arg], "--json") == 0;
    return ShowStatus(asJson, !asJson, static_cast<uint32_t>(waitMs));
  } else if (command == "report" && remaining <= 1) {
    return WriteReport(remaining == 1 ? argv[arg] : nullptr);
  } else {
    Usage();
    return 1;
  }

  const platform::Status status = platform::Service<platform::WindowSystem>::Get().SendToWindow(
      L"TMainForm", L"Railmind", static_cast<uint32_t>(message), static_cast<uintptr_t>(wParam), 0,
      static_cast<uint32_t>(waitMs));
  if (status == platform::kSuccess) return 0;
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
