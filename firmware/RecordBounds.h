// Where an element's data lies against the record it came from. The element
// functions hand out pointers; the program reads a word or a text there only
// when the bytes it needs are inside the record (data the library keeps in
// its own memory, outside the record, is read as handed out).
#pragma once

#include <cstdint>
#include <functional>

namespace railmind {

// Bytes of [begin, begin + size] left from `data` on; -1 when `data` lies
// outside that range. The end of the record counts as inside it, with
// nothing left: an element whose data would start there has no bytes.
inline long long RecordBytesLeft(const uint8_t* begin, uint32_t size, const void* data) {
  const auto* at = static_cast<const uint8_t*>(data);
  std::less_equal<const uint8_t*> lessEqual;
  if (begin == nullptr || !lessEqual(begin, at) || !lessEqual(at, begin + size)) return -1;
  return static_cast<long long>(begin + size - at);
}

}  // namespace railmind
