// Carrying the settings across sleeps that the system does not announce
// (settings/SleepWatch.h): CarryUnannouncedSleep, a REG_DWORD under
// HKLM\Software\Railmind, read once at start. 1: on. Absent or 0: off.
// Anything else: off, with one trace saying why.
#pragma once

namespace railmind {

inline constexpr const wchar_t* kCarryUnannouncedSleepValue = L"CarryUnannouncedSleep";

bool ReadCarryUnannouncedSleep();

}  // namespace railmind
