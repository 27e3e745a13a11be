// UTF-8 <-> wide text (UTF-32 wchar_t on POSIX). File names and console text
// are UTF-8 here.
#pragma once

#include <cstddef>
#include <string>

namespace railmind::platform::posix {

// Characters outside Unicode become U+FFFD.
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(const std::wstring& text);
// Malformed bytes become U+FFFD, one per bad byte.
std::wstring Utf8ToWide(const char* text, size_t length);
std::wstring Utf8ToWide(const std::string& text);

}  // namespace railmind::platform::posix
