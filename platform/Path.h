// Path spelling of the platform. Core code builds every path with these, so
// the same logic yields "C:\...\Default\Default.oc" and ".../Default/Default.oc".
#pragma once

namespace railmind::platform {

#ifdef _WIN32
inline constexpr char kPathSeparatorA = '\\';
inline constexpr wchar_t kPathSeparatorW = L'\\';
#else
inline constexpr char kPathSeparatorA = '/';
inline constexpr wchar_t kPathSeparatorW = L'/';
#endif

}  // namespace railmind::platform
