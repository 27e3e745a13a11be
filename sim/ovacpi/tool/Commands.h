// The commands of ovacpi-sim, the operator's handle on a simulator folder.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace railmind::ovacpi {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command could not be carried out
inline constexpr int kExitUsage = 2;   // the command line is wrong

// Runs one command line (without the program name). `defaultFolder` is used
// when no --dir is given.
int RunTool(const std::vector<std::string>& args, const std::string& defaultFolder, std::ostream& out,
            std::ostream& err);

}  // namespace railmind::ovacpi
