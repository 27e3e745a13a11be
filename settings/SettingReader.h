// The one way a setting is read (settings/SettingsTable.h): a policy wins.
// The value is read first under HKLM\Software\Policies\Railmind, each value
// on its own; only where the policy key does not hold it, under
// HKLM\Software\Railmind; where neither does, it is the table's default. A
// value that is present decides, valid or not: an invalid one (another type,
// out of range, unreadable) turns the setting off, with one trace that says
// which key's value it was. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "settings/SettingsTable.h"

namespace railmind {

enum class SettingSource : uint8_t { kPolicy, kSetting, kDefault };

struct SettingValue {
  const SettingDefinition* Definition = nullptr;
  uint32_t Value = 0;  // 0 when off
  SettingSource Source = SettingSource::kDefault;
};

// Reads the setting and notes what it came to for SettingsAsRead.
SettingValue ReadSetting(const SettingDefinition& setting);
// An on/off setting of the table by its name: whether it is on, with the
// trace `onText` (and " (set by policy)" when a policy set it) when it is.
bool ReadOnOffSetting(const wchar_t* name, const wchar_t* onText);
// The table's row of that name, or nullptr.
const SettingDefinition* FindSetting(const wchar_t* name);

// "policy", "setting", "default".
const wchar_t* SourceName(SettingSource source);

// What this process's reads came to, one entry per setting read, in the
// table's order (for the status file).
std::vector<SettingValue> SettingsAsRead();
void ForgetSettingsForTesting();

}  // namespace railmind
