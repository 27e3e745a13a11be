// The program's fixed time limits, shorter where a test asks for it.
//
// The end-to-end tests wait out these limits (a firmware lock held by a hung
// peer, a service that never answers) again and again; one test per limit
// waits its real length, the others set RAILMIND_TEST_LIMITS in the
// program's environment, a list of NAME=MS, e.g. "firmware-lock=800,
// service=500". Unset, or without a valid entry for a limit, the program
// keeps the real length; an entry only ever shortens it.
#pragma once

#include <cstdint>
#include <string_view>

namespace railmind::platform {

inline constexpr const wchar_t* kTestLimitsVariable = L"RAILMIND_TEST_LIMITS";

// The limit `name` in milliseconds: `productMs`, or the shorter value that
// RAILMIND_TEST_LIMITS gives it.
uint32_t LimitMs(std::wstring_view name, uint32_t productMs);

// The same from the variable's text (empty: unset).
uint32_t LimitMsFromText(std::wstring_view text, std::wstring_view name, uint32_t productMs);

}  // namespace railmind::platform
