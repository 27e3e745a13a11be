// The notice's one setting: Notify (settings/SettingsTable.h), read once at
// start, a policy first. Absent or 0: off. 1: on. Anything else: off, with
// one trace saying why.
#pragma once

namespace railmind {

inline constexpr const wchar_t* kNotifyValue = L"Notify";

// Whether a sleep that did not go well is told in a notice.
bool ReadNotifySetting();

}  // namespace railmind
