/*
 * Turns JSON integers and number texts into range-checked integers, and ids into fixed-width hex
 * text. ReadU32 narrows what ReadInteger accepts, and ReadInteger hands texts to ParseIntegerText.
 * On failure the caller's output is left untouched.
 */
#include "sim/ovacpi/lib/JsonFields.h"

#include <cstdio>

namespace railmind::ovacpi {

bool ParseIntegerText(const std::string& text, int64_t* out) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int base = 10;
  // Needs a digit after the prefix: a bare "0x" stays decimal and fails at the 'x'.
  if (text.size() - pos > 2 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  if (pos >= text.size()) return false;
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // The value is at most 40 bits before each step, so times 16 plus 15 cannot overflow 64 bits.
    if (value > 0xFFFFFFFFFFull) return false;  // far beyond any field; stops overflow
  }
  *out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

bool ReadInteger(const nlohmann::json& value, int64_t min, int64_t max, int64_t* out) {
  int64_t result = 0;
  // Tested first because is_number_integer is also true for unsigned numbers, and get<int64_t>
  // would turn 18446744073709551615 into -1.
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return false;
    result = static_cast<int64_t>(u);
  } else if (value.is_number_integer()) {
    result = value.get<int64_t>();
  } else if (value.is_string()) {
    if (!ParseIntegerText(value.get<std::string>(), &result)) return false;
  } else {
    return false;
  }
  if (result < min || result > max) return false;
  *out = result;
  return true;
}

bool ReadU32(const nlohmann::json& value, uint32_t* out) {
  int64_t result = 0;
  if (!ReadInteger(value, 0, 0xFFFFFFFFll, &result)) return false;
  *out = static_cast<uint32_t>(result);
  return true;
}

// Ten characters and the NUL fit in the buffer; ParseIntegerText reads the result back.
std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

}  // namespace railmind::ovacpi
