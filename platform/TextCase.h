// Text compared without regard to case, as the system compares names: an
// ordinal comparison over each character's upper case, one character for one.
//
// Windows: CompareStringOrdinal with bIgnoreCase (the system's upper-case
// table, all of Unicode). POSIX: towupper_l in the C.UTF-8 locale, ASCII only
// where that locale is missing.
#pragma once

#include <string_view>

namespace railmind::platform {

bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace railmind::platform
