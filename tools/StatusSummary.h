// The status file as railmind-ctl shows it: a few lines a person reads at a
// glance (the last start, the items carried, the last resume and each item
// that did not come back).
#pragma once

#include <string>

namespace railmind::tools {

// Exit codes of `railmind-ctl status` beyond running (0) and not running (3).
inline constexpr int kExitNoStatusFile = 5;
inline constexpr int kExitStatusNotValid = 6;

// How the file is to be shown.
struct SummaryOptions {
  // Whether a Railmind answers now; if not, the file is the last one written
  // by a Railmind that is no longer there.
  bool running = true;
  // The last resume's whole table per item (`railmind-ctl status --items`).
  bool items = false;
};

// False with the reason in *error when `json` is not a status file of a
// format this tool knows.
bool SummariseStatus(const std::string& json, std::string* summary, std::string* error,
                     const SummaryOptions& options = SummaryOptions());

// What `status` found of the file.
enum class StatusFileState { kShown, kMissing, kNotValid };

// The exit code of `status`: whether Railmind runs decides first (3 when it
// does not, whatever the file), then the file.
int StatusExitCode(bool running, StatusFileState file);

// A status file that SummariseStatus took, as `status --json` prints it.
std::string StatusJsonForTerminal(const std::string& json);

}  // namespace railmind::tools
