// The settle check's one setting: SettleSeconds (settings/SettingsTable.h),
// read once at start, a policy first. Absent or 0: off. 1 to 300: the delay
// of the check in seconds. Anything else: off, with one trace saying why.
#pragma once

#include <cstdint>

namespace railmind {

inline constexpr const wchar_t* kSettleSecondsValue = L"SettleSeconds";

// The delay in seconds, or 0 when the check is off.
uint32_t ReadSettleSeconds();

}  // namespace railmind
