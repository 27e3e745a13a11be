#include "platform/TextConversion.h"

#include <vector>

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {

size_t AnsiToWide(const char* text, wchar_t* out, size_t outChars) {
  if (out == nullptr || outChars == 0) return 0;
  out[0] = L'\0';
  if (text == nullptr) return 0;
  // Length with the terminator; converting into a buffer of the full size
  // first keeps a text that does not fit from failing as a whole.
  const int needed = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (needed <= 0) return 0;
  std::vector<wchar_t> whole(static_cast<size_t>(needed));
  if (::MultiByteToWideChar(CP_ACP, 0, text, -1, whole.data(), needed) <= 0) return 0;
  size_t count = static_cast<size_t>(needed) - 1;
  if (count > outChars - 1) {
    count = outChars - 1;
    // Never keep half of a surrogate pair.
    if (count > 0 && whole[count - 1] >= 0xD800 && whole[count - 1] <= 0xDBFF) --count;
  }
  for (size_t i = 0; i < count; ++i) out[i] = whole[i];
  out[count] = L'\0';
  return count;
}

}  // namespace railmind::platform
