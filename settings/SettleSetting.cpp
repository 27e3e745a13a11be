#include "settings/SettleSetting.h"

#include <optional>
#include <string>

#include "settings/RailmindSetting.h"
#include "settings/SettleCheck.h"

namespace railmind {

uint32_t ReadSettleSeconds() {
  const std::optional<uint32_t> value = ReadRailmindDword(kSettleSecondsValue, L"Settle", L"the settle check is off");
  if (!value || *value == 0) return 0;
  const uint32_t seconds = *value;
  if (seconds > kSettleSecondsMax) {
    TraceSetting(L"Settle: SettleSeconds " + std::to_wstring(seconds) + L" is outside 1 to " +
                 std::to_wstring(kSettleSecondsMax) + L", the settle check is off");
    return 0;
  }
  TraceSetting(L"Settle: the settle check runs " + std::to_wstring(seconds) + L" s after each resume");
  return seconds;
}

}  // namespace railmind
