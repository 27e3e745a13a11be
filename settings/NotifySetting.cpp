#include "settings/NotifySetting.h"

#include <cstdint>
#include <optional>
#include <string>

#include "settings/RailmindSetting.h"

namespace railmind {

bool ReadNotifySetting() {
  const std::optional<uint32_t> value = ReadRailmindDword(kNotifyValue, L"Notice", L"the notice is off");
  if (!value || *value == 0) return false;
  if (*value != 1) {
    TraceSetting(L"Notice: Notify " + std::to_wstring(*value) + L" is neither 0 nor 1, the notice is off");
    return false;
  }
  TraceSetting(L"Notice: a sleep that did not go well is told in a notice");
  return true;
}

}  // namespace railmind
