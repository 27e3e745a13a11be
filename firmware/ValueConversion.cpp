/*
 * Decodes number fields and turns doubles into decimal text. DecimalText settles NaN and infinity
 * itself, then has ToFixedDigits round the magnitude and split it into digits, point position and
 * sign, and puts zeros, point and sign back around those digits. The functions share no state.
 */
#include "firmware/ValueConversion.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace railmind {

int32_t SignExtend24(uint32_t word) {
  const int32_t low = static_cast<int32_t>(word & 0x00FFFFFFu);
  // Bit 23 is the sign: 0xFFFFFF is 16777215, and less 16777216 that gives -1.
  return (low & 0x00800000) != 0 ? low - 0x01000000 : low;
}

uint32_t DecimalTrailingZeros(int32_t value) {
  // Magnitude taken unsigned so that INT32_MIN has one too.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  uint32_t count = 0;
  // Zero would divide by ten forever, so it skips the loop; 1200 gives 2.
  while (magnitude > 0 && magnitude % 10 == 0) {
    magnitude /= 10;
    ++count;
  }
  return count;
}

uint32_t TypeAdjustment(uint32_t typeCode) {
  switch (typeCode) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    case 12:
      return 3;
    default:
      return 0;
  }
}

FixedDigits ToFixedDigits(double value, int places) {
  FixedDigits result;
  if (places < 0) places = 0;
  result.negative = std::signbit(value);
  const double magnitude = std::fabs(value);

  // "%.*f" is a correctly rounded decimal conversion, the rounding fcvt makes.
  const int length = std::snprintf(nullptr, 0, "%.*f", places, magnitude);
  if (length <= 0) return result;
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), "%.*f", places, magnitude);

  // Stopping at the first non-digit rather than at '.' also accepts another one-byte separator set
  // by the locale.
  size_t point = 0;
  while (point < static_cast<size_t>(length) && text[point] >= '0' && text[point] <= '9') ++point;
  const std::string whole(text.data(), point);
  const std::string fraction = point < static_cast<size_t>(length) ? std::string(text.data() + point + 1) : "";

  if (!fraction.empty() && whole == "0" && magnitude != 0.0) {
    // Below one: no leading zeros; the point moves left for each one dropped.
    size_t zeros = 0;
    while (zeros < fraction.size() && fraction[zeros] == '0') ++zeros;
    // With 2 places, 0.05 becomes "5" with the point at -1, and 0.001 becomes no digits with the
    // point at -2.
    result.digits = fraction.substr(zeros);
    result.decimalPoint = -static_cast<int>(zeros);
  } else {
    result.digits = whole + fraction;
    result.decimalPoint = static_cast<int>(whole.size());
  }
  return result;
}

std::string DecimalText(double value, int places) {
  // Only a zero denominator gives these (exponents far outside the range).
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  const FixedDigits fixed = ToFixedDigits(value, places);
  std::string text = fixed.digits;
  // A point at or before the first digit needs its zeros back: "5" at -1 becomes "005", then
  // "0.05".
  if (fixed.decimalPoint <= 0) {
    text.insert(0, static_cast<size_t>(1 - fixed.decimalPoint), '0');
    text.insert(1, 1, '.');
  } else if (static_cast<size_t>(fixed.decimalPoint) < text.size()) {
    text.insert(static_cast<size_t>(fixed.decimalPoint), 1, '.');
  }
  // The sign outlasts rounding to zero: -0.001 with 2 places gives "-0.00".
  if (fixed.negative) text.insert(0, 1, '-');
  return text;
}

}  // namespace railmind
