// The fixed limits and the test-only way to shorten them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/Environment.h"
#include "platform/ErrorCodes.h"
#include "platform/TestLimits.h"

namespace railmind::platform {
namespace {

TEST(TestLimitsTest, OnlyAValidEntryForTheLimitShortensIt) {
  struct Case {
    const wchar_t* text;
    uint32_t expected;  // for "firmware-lock", 5000 ms in the product
  };
  const Case cases[] = {
      {L"", 5000},
      {L"firmware-lock=800", 800},
      {L"service=300,firmware-lock=800", 800},
      {L"service=300, firmware-lock=800", 800},
      {L"firmware-lock=0", 0},
      {L"firmware-lock=9000", 5000},            // never longer than the product's
      {L"firmware-lock=999999999", 5000},
      {L"firmware-lock=1234567890", 5000},      // too long to be a number of ms here
      {L"service=300", 5000},                   // another limit
      {L"firmware-lock-suspend=300", 5000},     // a longer name is another limit
      {L"FIRMWARE-LOCK=300", 5000},             // names are exact
      {L"firmware-lock=", 5000},
      {L"firmware-lock=-1", 5000},
      {L"firmware-lock=8OO", 5000},
      {L"firmware-lock=8O0", 5000},  // every character a digit, not only the last
      {L"firmware-lock 800", 5000},
      {L"firmware-lock=8OO,firmware-lock=700", 700},  // the first valid entry
      {L",,firmware-lock=600,", 600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, LimitMsFromText(c.text, L"firmware-lock", 5000)) << "RAILMIND_TEST_LIMITS=" << c.text;
  }
}

// Read from the process's environment through the back end.
TEST(TestLimitsTest, TheProgramReadsTheVariableFromItsEnvironment) {
#ifdef _WIN32
  const auto set = [](const wchar_t* text) { ASSERT_EQ(0, _wputenv_s(kTestLimitsVariable, text)); };
  const auto unset = [] { ASSERT_EQ(0, _wputenv_s(kTestLimitsVariable, L"")); };
#else
  const auto set = [](const wchar_t* text) {
    ASSERT_EQ(0, ::setenv("RAILMIND_TEST_LIMITS", std::string(text, text + std::wcslen(text)).c_str(), 1));
  };
  const auto unset = [] { ASSERT_EQ(0, ::unsetenv("RAILMIND_TEST_LIMITS")); };
#endif
  unset();
  EXPECT_EQ(kErrorEnvVarNotFound, GetEnvironmentText(kTestLimitsVariable).status());
  EXPECT_EQ(10000u, LimitMs(L"service", 10000)) << "unset: the product's length";
  set(L"service=250");
  ErrorOr<std::wstring> text = GetEnvironmentText(kTestLimitsVariable);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(L"service=250", *text);
  EXPECT_EQ(250u, LimitMs(L"service", 10000));
  EXPECT_EQ(5000u, LimitMs(L"firmware-lock", 5000));
  unset();
}

}  // namespace
}  // namespace railmind::platform
