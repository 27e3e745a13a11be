// The error shape's own rules: a Status is made from a code only on purpose,
// and an ErrorOr without a value is never ok.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "platform/ErrorCodes.h"
#include "platform/Status.h"

namespace railmind::platform {
namespace {

static_assert(!std::is_convertible_v<uint32_t, Status>, "a bare integer is not a Status");
static_assert(std::is_constructible_v<Status, uint32_t>, "a code becomes a Status when asked to");

TEST(StatusTest, AnErrorOrHoldsAValueOrTheErrorItWasMadeFrom) {
  ErrorOr<std::string> value(std::string("text"));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.status(), kSuccess);
  EXPECT_EQ(*value, "text");

  ErrorOr<std::string> error(kErrorAccessDenied);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.status(), kErrorAccessDenied);
}

// An ErrorOr made from a success status has no value to give: a programming
// error that debug builds stop on, and that release builds still report as
// not ok.
TEST(StatusDeathTest, AnErrorOrFromASuccessStatusIsAProgrammingError) {
  auto makeFromSuccess = [] {
    ErrorOr<int> made(kSuccess);
    return made.ok() ? 1 : 0;
  };
#ifndef NDEBUG
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(makeFromSuccess(), "ErrorOr made from a success status without a value")
      << "rule: an ErrorOr from a success status must stop a debug build";
#else
  ErrorOr<int> made(kSuccess);
  EXPECT_FALSE(made.ok()) << "rule: an ErrorOr from a success status is never ok";
  EXPECT_FALSE(made.status().ok()) << "rule: an ErrorOr from a success status carries an error";
  EXPECT_EQ(makeFromSuccess(), 0);
#endif
}

}  // namespace
}  // namespace railmind::platform
