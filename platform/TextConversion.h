// Narrow (ANSI code page) to wide text.
//
// Windows: MultiByteToWideChar(CP_ACP, 0, text, -1, ...). POSIX: the narrow
// text is UTF-8 (malformed bytes become U+FFFD).
#pragma once

#include <cstddef>

namespace railmind::platform {

// Converts the terminated `text` into `out`, which holds `outChars` wide
// characters (outChars >= 1). A text that does not fit is cut, never
// overflowed; the result is always terminated. Returns the characters written
// before the terminator.
size_t AnsiToWide(const char* text, wchar_t* out, size_t outChars);

}  // namespace railmind::platform
