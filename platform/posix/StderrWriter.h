// Writes a whole text to stderr in as few write(2) calls as the system
// allows, so lines written by different threads do not interleave.
#pragma once

#include <string>

namespace railmind::platform::posix {

void WriteToStderr(const std::string& text);

}  // namespace railmind::platform::posix
