#include "settings/CarrySetting.h"

#include <string>

#include "platform/DebugOutput.h"
#include "settings/SettingReader.h"

namespace railmind {

bool ReadCarryUnannouncedSleep() {
  const SettingDefinition* setting = FindSetting(kCarryUnannouncedSleepValue);
  if (setting == nullptr) return false;
  const SettingValue read = ReadSetting(*setting);
  if (read.Value == 0) return false;
  platform::Service<platform::DebugOutput>::Get().WriteW(
      (std::wstring(L"Sleep: the settings are carried across unannounced sleeps from the display-off snapshot") +
       (read.Source == SettingSource::kPolicy ? L" (set by policy)" : L""))
          .c_str());
  return true;
}

}  // namespace railmind
