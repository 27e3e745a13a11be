#include "mura/DebugTrace.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "platform/DebugOutput.h"

namespace railmind::mura {

namespace {

// Drops trailing white space from text[0, length) and ends the line with
// CR LF and the terminator. `text` has room for length + 3 characters.
template <class CharT, class IsSpace>
void EndLine(CharT* text, size_t length, IsSpace isSpace) {
  while (length > 0 && isSpace(text[length - 1])) --length;
  text[length] = CharT('\r');
  text[length + 1] = CharT('\n');
  text[length + 2] = CharT('\0');
}

}  // namespace

void DebugTraceA(const char* format, ...) {
  // Zero-filled so that the text is terminated whatever the formatter leaves
  // behind on an overlong or failed output.
  char buffer[kTraceBufferChars] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, kTraceTextChars + 1, format, args);
  va_end(args);
  // The length of what is in the buffer, never what the full output needed.
  size_t length = 0;
  while (length < kTraceTextChars && buffer[length] != '\0') ++length;
  EndLine(buffer, length, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  platform::Service<platform::DebugOutput>::Get().WriteA(buffer);
}

void DebugTraceW(const wchar_t* format, ...) {
  wchar_t buffer[kTraceBufferChars] = {};
  va_list args;
  va_start(args, format);
  // vswprintf reports an overlong output as a failure; the text it managed to
  // write before the limit stays in the buffer and is used.
  std::vswprintf(buffer, kTraceTextChars + 1, format, args);
  va_end(args);
  size_t length = 0;
  while (length < kTraceTextChars && buffer[length] != L'\0') ++length;
  EndLine(buffer, length, [](wchar_t c) { return std::iswspace(static_cast<std::wint_t>(c)) != 0; });
  platform::Service<platform::DebugOutput>::Get().WriteW(buffer);
}

}  // namespace railmind::mura
