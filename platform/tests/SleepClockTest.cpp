// The pair of clocks and the test-only way to put the sleeping one ahead.
#include <gtest/gtest.h>

#include <string>

#include "platform/SleepClock.h"

namespace railmind::platform {
namespace {

TEST(SleepClockTest, TheTestFileTextIsMillisecondsOrNothing) {
  struct Case {
    const char* text;
    uint64_t expected;
  };
  const Case cases[] = {
      {"", 0},         {"0", 0},        {"2500", 2500},  {"2500\n", 2500}, {"2500\r\n", 2500},
      {"999999999999", 999999999999},  {"1000000000000", 0},              // longer than 12 digits
      {"-5", 0},       {"5 s", 0},      {" 5", 0},       {"0x10", 0},      {"\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TestSleepAdvanceFromText(c.text), c.expected) << '"' << c.text << '"';
  }
}

// Awake, both clocks move together: the difference stays (far) under the
// rule's two seconds, and neither goes back.
TEST(SleepClockTest, AwakeTheClocksMoveTogether) {
  SleepClock& clock = SystemService<SleepClock>();
  ClockPair first;
  ASSERT_TRUE(clock.Read(&first).ok());
  ClockPair last = first;
  for (int i = 0; i < 1000; ++i) {
    ClockPair now;
    ASSERT_TRUE(clock.Read(&now).ok());
    ASSERT_GE(now.WithSleepMs, last.WithSleepMs);
    ASSERT_GE(now.AwakeMs, last.AwakeMs);
    last = now;
  }
  const int64_t grown = static_cast<int64_t>(last.WithSleepMs - first.WithSleepMs) -
                        static_cast<int64_t>(last.AwakeMs - first.AwakeMs);
  EXPECT_LT(grown < 0 ? -grown : grown, 100);
}

}  // namespace
}  // namespace railmind::platform
