// A strict reader of the JSON the status file holds: objects, arrays, text,
// integers, booleans and null. Nesting deeper than kMaxJsonDepth, fractions
// and exponents, text that is not well-formed UTF-8, a \u0000 and a key that
// an object holds twice are refused, so a damaged or hostile file is only
// "not valid", and every reader of a valid one sees the same values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace railmind::tools {

inline constexpr int kMaxJsonDepth = 32;

struct JsonValue {
  enum class Kind { kNull, kBool, kInteger, kText, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t integer = 0;
  std::string text;  // UTF-8
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member `key` of an object; null when absent or not an object.
  const JsonValue* Find(const char* key) const;
};

// False with the reason and its byte offset in *error when `input` is not
// one JSON value (with white space around it).
bool ParseJson(const std::string& input, JsonValue* value, std::string* error);

}  // namespace railmind::tools
