/*
 * Looks up a time limit by name in a comma-separated list from the environment, falling back to
 * the caller's value when the list cannot be read or has no valid entry.
 */
#include "platform/TestLimits.h"

#include <string>

#include "platform/Environment.h"

namespace railmind::platform {

uint32_t LimitMsFromText(std::wstring_view text, std::wstring_view name, uint32_t productMs) {
  while (!text.empty()) {
    const size_t comma = text.find(L',');
    std::wstring_view entry = text.substr(0, comma);
    // Without the npos case, npos + 1 would wrap to 0 and the last entry would be scanned forever.
    text = comma == std::wstring_view::npos ? std::wstring_view() : text.substr(comma + 1);
    while (!entry.empty() && entry.front() == L' ') entry.remove_prefix(1);
    const size_t equals = entry.find(L'=');
    if (equals == std::wstring_view::npos || entry.substr(0, equals) != name) continue;
    const std::wstring_view digits = entry.substr(equals + 1);
    // Nine digits also keep ms within 32 bits.
    if (digits.empty() || digits.size() > 9) continue;  // at most 999,999,999 ms
    uint32_t ms = 0;
    bool valid = true;
    for (wchar_t c : digits) {
      valid = valid && c >= L'0' && c <= L'9';
      ms = ms * 10 + static_cast<uint32_t>(c - L'0');
    }
    // The first valid entry for the name decides: with productMs 5000, 800 gives 800 and 9000
    // gives 5000.
    if (valid) return ms < productMs ? ms : productMs;
  }
  return productMs;
}

uint32_t LimitMs(std::wstring_view name, uint32_t productMs) {
  ErrorOr<std::wstring> text = GetEnvironmentText(kTestLimitsVariable);
  if (!text.ok()) return productMs;  // the product: unset
  return LimitMsFromText(*text, name, productMs);
}

}  // namespace railmind::platform
