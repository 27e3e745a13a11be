/*
 * Walks UTF-8 text one code point at a time and rewrites what a terminal would act on.
 * TerminalSafe drives DecodeUtf8 over the text with a shared index. The index moves past a good
 * sequence but stays on a bad byte, which the caller must then step over itself.
 */
#include "tools/Utf8Text.h"

#include <cstdint>

namespace railmind::tools {

bool DecodeUtf8(const std::string& text, size_t* at, char32_t* c) {
  const size_t i = *at;
  if (i >= text.size()) return false;
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) {
    *c = lead;
    *at = i + 1;
    return true;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;  // the smallest value of this length: below it is overlong
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return false;  // a continuation byte, C0/C1 (always overlong) or F5..FF
  }
  // i is below the size here, so the subtraction cannot wrap.
  if (text.size() - i < length) return false;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // E0 80 80 gives 0, below 0x800, and is refused.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *c = value;
  *at = i + length;
  return true;
}

std::string TerminalSafe(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    char32_t c = 0;
    if (!DecodeUtf8(text, &i, &c)) {
      // Steps over one byte only, so a good character right after it is still decoded.
      const uint8_t b = static_cast<uint8_t>(text[i++]);
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
      continue;
    }
    if ((c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c <= 0x9F)) {
      out += "\\u00";
      out.push_back(kHex[(c >> 4) & 0xF]);
      out.push_back(kHex[c & 0xF]);
      continue;
    }
    out.append(text, start, i - start);
  }
  return out;
}

}  // namespace railmind::tools
