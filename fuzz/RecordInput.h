// The records of the item fuzz inputs, each
//   [element count u8] { [type u8][length u8][data] } * count
// A record cut short by the end of the input keeps its whole elements.
//
// In a list input, a length of 0xF0 or more stands for (length - 0xEF) * 256
// zero bytes that take no input, so that a short input can hold a record
// larger than the program's buffer. An input gets at most kZeroRunBudget
// such bytes (four buffers' worth: more makes no new shape, only a slower
// run); later runs are empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/FakeAcpi.h"

namespace railmind::fuzzing {

inline constexpr uint8_t kFirstZeroRunLength = 0xF0;
inline constexpr size_t kZeroRunBudget = 4 * 4096;

// One record from data[*at...]. `zeroBudget`: the zero-run bytes left to the
// input, or null where lengths are plain lengths.
inline testing::FakeRecord ParseRecord(const uint8_t* data, size_t size, size_t* at, size_t* zeroBudget) {
  testing::FakeRecord record;
  if (*at >= size) return record;
  const uint8_t count = data[(*at)++];
  record.reserve(count);
  for (uint8_t i = 0; i < count && *at + 2 <= size; ++i) {
    testing::FakeElement element;
    element.type = data[*at];
    const uint8_t length = data[*at + 1];
    *at += 2;
    if (zeroBudget != nullptr && length >= kFirstZeroRunLength) {
      const size_t zeros = std::min(size_t(length - kFirstZeroRunLength + 1) * 256, *zeroBudget);
      *zeroBudget -= zeros;
      element.data.assign(zeros, 0);
    } else {
      if (*at + length > size) break;
      element.data.assign(data + *at, data + *at + length);
      *at += length;
    }
    record.push_back(std::move(element));
  }
  return record;
}

// Records until the input ends, with zero runs.
inline std::vector<testing::FakeRecord> ParseRecords(const uint8_t* data, size_t size, size_t* at) {
  std::vector<testing::FakeRecord> records;
  size_t zeroBudget = kZeroRunBudget;
  while (*at < size) records.push_back(ParseRecord(data, size, at, &zeroBudget));
  return records;
}

}  // namespace railmind::fuzzing
