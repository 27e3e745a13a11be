/*
 * Converts between UTF-8 and wide text one code point at a time. Neither direction reports an
 * error: what cannot be decoded turns into replacement characters, so callers always get a usable
 * string.
 */
#include "platform/posix/Utf8.h"

#include <cstdint>
#include <cstring>

#include "platform/Utf8Encoding.h"

namespace railmind::platform::posix {

std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != L'\0'; ++text) AppendUtf8(static_cast<char32_t>(*text), &out);
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) AppendUtf8(static_cast<char32_t>(c), &out);
  return out;
}

std::wstring Utf8ToWide(const char* text, size_t length) {
  std::wstring out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    size_t extra = 0;
    char32_t c = 0;
    // The smallest code point that needs this length. It rejects overlong forms: C0 80 decodes to
    // 0, below 0x80.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
      out.push_back(static_cast<wchar_t>(platform::kReplacementCharacter));
      ++i;
      continue;
    }
    // A sequence cut off by the end fails here: for E2 82 alone, 0 + 2 < 2 is false.
    bool valid = i + extra < length;  // every continuation byte is there
    for (size_t k = 1; valid && k <= extra; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) {
        valid = false;
      } else {
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        c = (c << 6) | (next & 0x3F);
      }
    }
    if (!valid || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(static_cast<wchar_t>(platform::kReplacementCharacter));
      // Skipping only the lead byte keeps what follows it: E2 41 gives one replacement character
      // and then 'A'.
      ++i;  // resynchronise on the next byte
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += extra + 1;
  }
  return out;
}

std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.data(), text.size()); }

}  // namespace railmind::platform::posix
