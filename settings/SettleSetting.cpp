#include "settings/SettleSetting.h"

#include <string>

#include "platform/DebugOutput.h"
#include "settings/SettingReader.h"

namespace railmind {

uint32_t ReadSettleSeconds() {
  const SettingDefinition* setting = FindSetting(kSettleSecondsValue);
  if (setting == nullptr) return 0;
  const SettingValue read = ReadSetting(*setting);
  if (read.Value == 0) return 0;
  platform::Service<platform::DebugOutput>::Get().WriteW(
      (L"Settle: the settle check runs " + std::to_wstring(read.Value) + L" s after each resume" +
       (read.Source == SettingSource::kPolicy ? L" (set by policy)" : L""))
          .c_str());
  return read.Value;
}

}  // namespace railmind
