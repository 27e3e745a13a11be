// What the readers' fuzz targets check with: a wrong answer stops the run
// (libFuzzer keeps the input as a crash), and text as the tools read it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/Utf8Text.h"

namespace railmind::fuzzing {

inline void Require(bool condition, const char* target, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "%s: wrong answer: %s\n", target, what);
  std::abort();
}

// Well-formed UTF-8 throughout; with `withoutNul` also without a NUL.
inline bool WellFormedUtf8(const std::string& text, bool withoutNul) {
  size_t at = 0;
  char32_t c = 0;
  while (at < text.size())
    if (!tools::DecodeUtf8(text, &at, &c) || (withoutNul && c == 0)) return false;
  return true;
}

}  // namespace railmind::fuzzing
