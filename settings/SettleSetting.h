// The settle check's one setting: SettleSeconds, a REG_DWORD under
// HKLM\Software\Railmind, read once at start. Absent or 0: off. 1 to 300: the
// delay of the check in seconds. Anything else: off, with one trace saying
// why.
#pragma once

#include <cstdint>

#include "settings/RailmindSetting.h"

namespace railmind {

inline constexpr const wchar_t* kSettleSecondsValue = L"SettleSeconds";

// The delay in seconds, or 0 when the check is off.
uint32_t ReadSettleSeconds();

}  // namespace railmind
