// Arithmetic behind the values of number items: field decoding and the
// decimal text of a value.
#pragma once

#include <cstdint>
#include <string>

namespace railmind {

// Bits 0-23 of `word` as a 24-bit two's-complement number.
int32_t SignExtend24(uint32_t word);

// How many times |value| divides by ten (0 for zero).
uint32_t DecimalTrailingZeros(int32_t value);

// Extra scaling by type code (bits 16-19 of an item id): 1 gives 2, 2 gives 3,
// 3 gives 4, 12 gives 3, any other 0.
uint32_t TypeAdjustment(uint32_t typeCode);

// `value` rounded to `places` decimals, as its digits without point or sign,
// the position of the decimal point relative to the first digit, and the sign.
// Same results as the POSIX fcvt, which is not used because it is not
// thread-safe and not on every platform: leading zeros are dropped for
// nonzero values; zero gives places + 1 zeros with the point after the first.
struct FixedDigits {
  std::string digits;
  int decimalPoint = 0;
  bool negative = false;
};
FixedDigits ToFixedDigits(double value, int places);

// The decimal text of `value` with `places` decimals: "0" in front when the
// value is below one, a "." unless there are no decimals, "-" for negatives.
std::string DecimalText(double value, int places);

}  // namespace railmind
