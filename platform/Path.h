// Path spelling of the platform. Core code builds every path with these, so
// the same logic yields "C:\...\Default\Default.oc" and ".../Default/Default.oc".
#pragma once

#include <string>

namespace railmind::platform {

#ifdef _WIN32
inline constexpr char kPathSeparatorA = '\\';
inline constexpr wchar_t kPathSeparatorW = L'\\';
#else
inline constexpr char kPathSeparatorA = '/';
inline constexpr wchar_t kPathSeparatorW = L'/';
#endif

// True for a path that names the same place whatever the current folder and
// drive: Windows "X:\..." (either separator) or "\\server\share..." (also
// "\\?\..."); POSIX "/...". "C:name", "\name" and "name" depend on them.
inline bool IsAbsolutePath(const std::wstring& path) {
#ifdef _WIN32
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const auto letter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
  if (path.size() >= 3 && letter(path[0]) && path[1] == L':' && separator(path[2])) return true;
  return path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
#else
  return !path.empty() && path[0] == L'/';
#endif
}

}  // namespace railmind::platform
