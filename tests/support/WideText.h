#pragma once
// UTF-8 command-line text as the UTF-16 the wide Windows calls take, for the
// Windows harness programs of the scenarios (header only: they link nothing
// of the test support library).

#include <cstddef>
#include <string>

#include "platform/win32/WindowsSupport.h"

namespace railmind::testing {

// Empty for text that is not UTF-8.
inline std::wstring Wide(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], size);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

}  // namespace railmind::testing
