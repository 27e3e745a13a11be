// `railmind-ctl report`: one plain-text file for a bug report. It reads
// the registry, files and the status file only: it never loads the board
// maker's library and never calls the firmware. The user's name is replaced
// in every path.
#pragma once

#include <string>

namespace railmind::tools {

std::string MakeReport();

// `text` with every path component equal to `userName` (case-insensitive
// for ASCII letters) replaced by "<user>".
std::string HideUserName(const std::string& text, const std::string& userName);

}  // namespace railmind::tools
