#include "settings/CarrySetting.h"

#include "settings/SettingReader.h"

namespace railmind {

bool ReadCarryUnannouncedSleep() {
  return ReadOnOffSetting(kCarryUnannouncedSleepValue,
                          L"Sleep: the settings are carried across unannounced sleeps from the display-off snapshot");
}

}  // namespace railmind
