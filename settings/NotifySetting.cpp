#include "settings/NotifySetting.h"

#include <string>

#include "platform/DebugOutput.h"
#include "settings/SettingReader.h"

namespace railmind {

bool ReadNotifySetting() {
  const SettingDefinition* setting = FindSetting(kNotifyValue);
  if (setting == nullptr) return false;
  const SettingValue read = ReadSetting(*setting);
  if (read.Value == 0) return false;
  platform::Service<platform::DebugOutput>::Get().WriteW(
      (std::wstring(L"Notice: a sleep that did not go well is told in a notice") +
       (read.Source == SettingSource::kPolicy ? L" (set by policy)" : L""))
          .c_str());
  return true;
}

}  // namespace railmind
