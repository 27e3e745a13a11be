// The records of the item fuzz inputs, each
//   [element count u8] { [type u8][length u8][data] } * count
// A record cut short by the end of the input keeps its whole elements. With
// `zeroRuns`, a length of 0xF0 or more stands for (length - 0xEF) * 256 zero
// bytes that take no input, so that a short input can hold a record larger
// than the program's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/ElementListAcpi.h"

namespace railmind::fuzzing {

inline constexpr uint8_t kFirstZeroRunLength = 0xF0;

inline lean::Record ParseRecord(const uint8_t* data, size_t size, size_t* at, bool zeroRuns) {
  lean::Record record;
  if (*at >= size) return record;
  const uint8_t count = data[(*at)++];
  for (uint8_t i = 0; i < count && *at + 2 <= size; ++i) {
    lean::Element element;
    element.Type = data[*at];
    const uint8_t length = data[*at + 1];
    *at += 2;
    if (zeroRuns && length >= kFirstZeroRunLength) {
      element.Data.assign(size_t(length - kFirstZeroRunLength + 1) * 256, 0);
    } else {
      if (*at + length > size) break;
      element.Data.assign(data + *at, data + *at + length);
      *at += length;
    }
    record.push_back(std::move(element));
  }
  return record;
}

inline std::vector<lean::Record> ParseRecords(const uint8_t* data, size_t size, size_t* at, bool zeroRuns) {
  std::vector<lean::Record> records;
  while (*at < size) records.push_back(ParseRecord(data, size, at, zeroRuns));
  return records;
}

}  // namespace railmind::fuzzing
