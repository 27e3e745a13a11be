// Carrying the settings across sleeps that the system does not announce
// (settings/SleepWatch.h): CarryUnannouncedSleep, a row of the settings table
// (settings/SettingsTable.h), read once at start, a policy first. 1: on.
// Absent or 0: off. Anything else: off, with the reader's trace saying why.
#pragma once

namespace railmind {

inline constexpr const wchar_t* kCarryUnannouncedSleepValue = L"CarryUnannouncedSleep";

bool ReadCarryUnannouncedSleep();

}  // namespace railmind
