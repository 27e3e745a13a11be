#include "platform/SleepClock.h"

namespace railmind::platform {

uint64_t TestSleepAdvanceFromText(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty() || text.size() > 12) return 0;
  uint64_t ms = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    ms = ms * 10 + static_cast<uint64_t>(c - '0');
  }
  return ms;
}

}  // namespace railmind::platform
