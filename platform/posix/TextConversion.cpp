/*
 * Converts UTF-8 into a caller's buffer, cutting to fit and always leaving room for the
 * terminator: "abcdef" with outChars 4 stores "abc" and returns 3. Null text gives an empty
 * string.
 */
#include "platform/TextConversion.h"

#include <cstring>
#include <string>

#include "platform/posix/Utf8.h"

namespace railmind::platform {

size_t AnsiToWide(const char* text, wchar_t* out, size_t outChars) {
  if (out == nullptr || outChars == 0) return 0;
  const std::wstring wide = text != nullptr ? posix::Utf8ToWide(text, std::strlen(text)) : std::wstring();
  const size_t count = wide.size() < outChars - 1 ? wide.size() : outChars - 1;
  wide.copy(out, count);
  out[count] = L'\0';
  return count;
}

}  // namespace railmind::platform
