/*
 * Checks that trace lines are cut at 4093 characters, trimmed at the end and closed by one CR LF,
 * in the narrow and the wide form. SplitDebugOutput stands in for the debugger output during each
 * test and collects what DebugTraceA and DebugTraceW send. One table of cases drives both forms,
 * with the wide test widening text and expectation alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mura/DebugTrace.h"
#include "platform/DebugOutput.h"

namespace railmind::mura {
namespace {

// Keeps the narrow and wide lines apart so a test sees which call was made.
class SplitDebugOutput : public platform::DebugOutput {
 public:
  void WriteA(const char* text) override { narrow.push_back(text); }
  void WriteW(const wchar_t* text) override { wide.push_back(text); }
  std::vector<std::string> narrow;
  std::vector<std::wstring> wide;
};

class DebugTraceTest : public ::testing::Test {
 protected:
  SplitDebugOutput output_;
  // Declared after output_ so that the override is removed before the object it refers to is
  // destroyed.
  platform::ScopedOverride<platform::DebugOutput> override_{output_};
};

// Copies each char to one wchar_t without decoding, which is enough for the ASCII texts used here.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

struct TraceCase {
  const char* name;
  std::string text;      // formatted through "%s" / "%ls"
  std::string expected;  // the line that reaches the debugger
};

std::vector<TraceCase> TraceCases() {
  // The limit is written as a number rather than taken from kTraceTextChars, so changing the
  // constant makes these rows fail.
  const std::string x4093(4093, 'x');
  return {
      {"plain text gets CR LF", "hello", "hello\r\n"},
      {"a trailing LF becomes one CR LF", "hello\n", "hello\r\n"},
      {"trailing CR LF is not doubled", "hello\r\n", "hello\r\n"},
      {"trailing spaces and line ends fold", "hello \t\r\n\v\f \n", "hello\r\n"},
      {"leading and inner white space stay", "  a  b", "  a  b\r\n"},
      {"only white space gives just CR LF", " \t\n \r\n", "\r\n"},
      {"empty text gives just CR LF", "", "\r\n"},
      {"5000 characters are cut to 4093", std::string(5000, 'y'), std::string(4093, 'y') + "\r\n"},
      {"exactly 4093 characters fit", x4093, x4093 + "\r\n"},
      {"4094 characters lose the last", x4093 + "z", x4093 + "\r\n"},
      // The cut leaves a space at the end of what was kept: it is trimmed
      // from the text actually in the buffer.
      {"white space at the cut is trimmed", std::string(4090, 'q') + "   " + std::string(20, 'r'),
       std::string(4090, 'q') + "\r\n"},
  };
}

TEST_F(DebugTraceTest, NarrowLinesAreCutTrimmedAndEndedOnce) {
  for (const TraceCase& row : TraceCases()) {
    SCOPED_TRACE(row.name);
    output_.narrow.clear();
    DebugTraceA("%s", row.text.c_str());
    ASSERT_EQ(output_.narrow.size(), 1u);
    EXPECT_EQ(output_.narrow[0], row.expected);
    EXPECT_TRUE(output_.wide.empty());
  }
}

TEST_F(DebugTraceTest, WideLinesAreCutTrimmedAndEndedOnce) {
  for (const TraceCase& row : TraceCases()) {
    SCOPED_TRACE(row.name);
    output_.wide.clear();
    const std::wstring text = Wide(row.text);
    DebugTraceW(L"%ls", text.c_str());
    ASSERT_EQ(output_.wide.size(), 1u);
    EXPECT_EQ(output_.wide[0], Wide(row.expected));
    EXPECT_TRUE(output_.narrow.empty());
  }
}

TEST_F(DebugTraceTest, FormatsArgumentsLikePrintf) {
  DebugTraceA("[%s] failed, code %d, 0x%08X\n", "Call", -5, 0x80000001u);
  // In a wide format %ls takes a wide string and %hs a narrow one on both platforms; a plain %s
  // would not do, as Microsoft's runtime reads it as wide and the C standard as narrow.
  DebugTraceW(L"%ls(%d) %hs", L"Item", 42, "Apply");
  ASSERT_EQ(output_.narrow.size(), 1u);
  ASSERT_EQ(output_.wide.size(), 1u);
  EXPECT_EQ(output_.narrow[0], "[Call] failed, code -5, 0x80000001\r\n");
  EXPECT_EQ(output_.wide[0], L"Item(42) Apply\r\n");
}

TEST_F(DebugTraceTest, TextCutInsideAFormatKeepsWhatFits) {
  // The overlong part comes from the format itself, not an argument.
  const std::wstring format = std::wstring(4090, L'f') + L"%d";
  // The 4090 letters leave room for three more characters, so 123456 is cut to 123. The formatter
  // reports this as a failure, and the line is built from what it left in the buffer.
  DebugTraceW(format.c_str(), 123456);
  ASSERT_EQ(output_.wide.size(), 1u);
  EXPECT_EQ(output_.wide[0], std::wstring(4090, L'f') + L"123\r\n");
}

}  // namespace
}  // namespace railmind::mura
