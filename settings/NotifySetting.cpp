#include "settings/NotifySetting.h"

#include "settings/SettingReader.h"

namespace railmind {

bool ReadNotifySetting() {
  return ReadOnOffSetting(kNotifyValue, L"Notice: a sleep that did not go well is told in a notice");
}

}  // namespace railmind
