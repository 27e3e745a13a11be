// Prints the settings table as the administrative templates' test reads it:
// one line per setting, tab-separated:
//   NAME  KIND (number|onoff)  MIN  MAX  DEFAULT  POLICY_KEY  SETTINGS_KEY
#include <cstdio>
#include <cwchar>

#include "settings/SettingsTable.h"

int main() {
  using railmind::SettingKind;
  for (const railmind::SettingDefinition& row : railmind::kSettings) {
    std::printf("%ls\t%s\t%u\t%u\t%u\t%ls\t%ls\n", row.Name, row.Kind == SettingKind::kNumber ? "number" : "onoff",
                static_cast<unsigned>(row.Min), static_cast<unsigned>(row.Max), static_cast<unsigned>(row.Default),
                railmind::kPolicyKey, railmind::kSettingsKey);
  }
  return 0;
}
