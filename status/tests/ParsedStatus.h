// The status tests' reading of a file they made: the JSON parsed, or a
// failure that shows the text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tools/JsonReader.h"

namespace railmind::status {

inline tools::JsonValue Parse(const std::string& json) {
  tools::JsonValue value;
  std::string error;
  EXPECT_TRUE(tools::ParseJson(json, &value, &error)) << error << "\n" << json;
  return value;
}

}  // namespace railmind::status
