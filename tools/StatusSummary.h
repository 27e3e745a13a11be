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

}  // namespace railmind::tools
