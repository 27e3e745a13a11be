// One printf-style trace line to the debugger output.
//
// The text is cut at 4093 characters, trailing white space is dropped and
// exactly one CR LF ends the line. Only a stack buffer is used, so both are
// safe on any thread and in low-memory paths.
#pragma once

#include <cstddef>

namespace railmind::mura {

// Characters of formatted text a trace line keeps (the buffer holds 4096,
// leaving room for CR, LF and the terminator).
inline constexpr size_t kTraceBufferChars = 4096;
inline constexpr size_t kTraceTextChars = kTraceBufferChars - 3;

void DebugTraceA(const char* format, ...)
#if defined(__GNUC__) && !defined(_WIN32)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

void DebugTraceW(const wchar_t* format, ...);

}  // namespace railmind::mura
