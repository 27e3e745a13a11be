/*
 * Checks how NamedPipeW builds pipe names, owns its handle and reports failures, without opening a
 * real pipe. The name test needs no services; the others run on a fixture that replaces the pipe
 * transport and the debugger output with recording doubles. A test sets the fake's reply or error,
 * acts on the pipe, then compares the recorded handles, transactions and trace lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mura/NamedPipe.h"
#include "tests/support/FakePipeTransport.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind::mura {
namespace {

using testing::FakePipeTransport;

TEST(MakeFullPipeNameTest, ConcatenatesWithoutChangingAnything) {
  struct Row {
    const wchar_t* server;
    const wchar_t* pipeName;
    const wchar_t* expected;
  };
  const Row rows[] = {
      {L".", L"ORVEL SYSTEM CONTROL PIPE", L"\\\\.\\PIPE\\ORVEL SYSTEM CONTROL PIPE"},
      {L"", L"x", L"\\\\\\PIPE\\x"},                                // three backslashes before PIPE
      {L".", L"\\PIPE\\inner", L"\\\\.\\PIPE\\\\PIPE\\inner"},      // a prefix in the name is kept
      {L"\\\\host\\", L"pipe\\", L"\\\\\\\\host\\\\PIPE\\pipe\\"},  // separators are not trimmed
      {L"Host", L"lower case", L"\\\\Host\\PIPE\\lower case"},
      {L".", L"", L"\\\\.\\PIPE\\"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(NamedPipeW::MakeFullPipeName(row.server, row.pipeName), row.expected);
  }
}

class NamedPipeTest : public ::testing::Test {
 protected:
  FakePipeTransport transport_;
  testing::RecordingDebugOutput output_;
  // The overrides come after the doubles they refer to, so they are removed first when the fixture
  // is destroyed.
  platform::ScopedOverride<platform::PipeTransport> transportOverride_{transport_};
  platform::ScopedOverride<platform::DebugOutput> outputOverride_{output_};
};

// A new object holds kInvalidPipeHandle, and Close returns true for it before it asks for the
// transport.
TEST_F(NamedPipeTest, CloseOfANewObjectMakesNoSystemCall) {
  NamedPipeW pipe;
  EXPECT_FALSE(pipe.IsOpen());
  EXPECT_TRUE(pipe.Close());
  EXPECT_TRUE(pipe.Close());
  EXPECT_TRUE(transport_.Closed().empty());
  EXPECT_TRUE(output_.Lines().empty());
}

TEST_F(NamedPipeTest, ClosesAnOwnedHandleOnceAcrossCloseAndDestructor) {
  {
    NamedPipeW pipe(7);
    EXPECT_TRUE(pipe.Close());
    EXPECT_TRUE(pipe.Close());
  }
  { NamedPipeW destroyedOpen(8); }
  // 7 appears once although Close ran twice and the destructor once more; 8 was closed by the
  // destructor alone.
  EXPECT_EQ(transport_.Closed(), (std::vector<platform::PipeHandle>{7, 8}));
  EXPECT_TRUE(output_.Lines().empty());
}

TEST_F(NamedPipeTest, MovingHandsOverTheHandle) {
  NamedPipeW first(5);
  NamedPipeW second(std::move(first));
  // Looking at a moved-from pipe is well defined here, because the move constructor resets its
  // handle to the invalid value.
  EXPECT_FALSE(first.IsOpen());
  NamedPipeW third(6);
  third = std::move(second);  // closes 6, now owns 5
  EXPECT_EQ(transport_.Closed(), (std::vector<platform::PipeHandle>{6}));
  EXPECT_TRUE(third.Close());
  EXPECT_EQ(transport_.Closed(), (std::vector<platform::PipeHandle>{6, 5}));
}

TEST_F(NamedPipeTest, FailedCloseTracesAndForgetsTheHandle) {
  transport_.FailCloseWith(platform::kErrorInvalidHandle);
  NamedPipeW pipe(9);
  EXPECT_FALSE(pipe.Close());
  EXPECT_FALSE(pipe.IsOpen());
  EXPECT_TRUE(pipe.Close());
  // The fake records the failed attempt too, so a count of one shows that the second Close did not
  // reach the transport.
  EXPECT_EQ(transport_.Closed().size(), 1u);
  EXPECT_EQ(output_.Lines(), std::vector<std::wstring>{L"[BasicNamedPipe::Close] failed! GetLastError returned 6\r\n"});
}

TEST_F(NamedPipeTest, CallPassesTheFullNameRequestAndTimeout) {
  transport_.ReplyWith({1, 2, 3});
  const uint8_t request[] = {0xAA, 0xBB};
  uint8_t reply[8] = {};
  // Starts at a value the reply cannot produce, so the 3 below must have come from the transport.
  uint32_t bytesRead = 99;
  EXPECT_TRUE(NamedPipeW::Call(L".", L"P", request, sizeof request, reply, sizeof reply, &bytesRead, 1234));
  EXPECT_EQ(bytesRead, 3u);
  EXPECT_EQ(reply[2], 3);
  const auto calls = transport_.Transactions();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fullName, L"\\\\.\\PIPE\\P");
  EXPECT_EQ(calls[0].request, (std::vector<uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(calls[0].outSize, 8u);
  EXPECT_EQ(calls[0].timeoutMs, 1234u);
  EXPECT_TRUE(output_.Lines().empty());
}

TEST_F(NamedPipeTest, FailedCallTracesTheSystemErrorOnce) {
  struct Row {
    const char* name;
    platform::Status error;
    const wchar_t* trace;
  };
  const Row rows[] = {
      {"no such pipe", platform::kErrorFileNotFound,
       L"[BasicNamedPipe<char_t>::Call] failed, GetLastError returned 2\r\n"},
      {"busy", platform::kErrorSemTimeout, L"[BasicNamedPipe<char_t>::Call] failed, GetLastError returned 121\r\n"},
      // Codes are traced as signed decimals.
      {"large code", platform::Status(0xC0000005u),
       L"[BasicNamedPipe<char_t>::Call] failed, GetLastError returned -1073741819\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one recorder, so without this the lines of earlier rows would be compared as
    // well.
    output_.Clear();
    transport_.FailWith(row.error);
    uint8_t reply[4];
    uint32_t bytesRead = 0;
    EXPECT_FALSE(NamedPipeW::Call(L".", L"P", "r", 1, reply, sizeof reply, &bytesRead, platform::kPipeWaitForever));
    EXPECT_EQ(output_.Lines(), std::vector<std::wstring>{row.trace});
  }
}

// Six bytes meet a buffer of four: the first four arrive, bytesRead is 4, and Call still returns
// false with error 234 (kErrorMoreData) in the trace. A caller that can use a partial reply has to
// look at bytesRead despite the false result.
TEST_F(NamedPipeTest, OverlongReplyFailsButLeavesTheFirstBytesAndCount) {
  transport_.ReplyWith({10, 11, 12, 13, 14, 15});
  uint8_t reply[4] = {};
  uint32_t bytesRead = 0;
  EXPECT_FALSE(NamedPipeW::Call(L".", L"P", "r", 1, reply, sizeof reply, &bytesRead, 0));
  EXPECT_EQ(bytesRead, 4u);
  EXPECT_EQ(std::vector<uint8_t>(reply, reply + 4), (std::vector<uint8_t>{10, 11, 12, 13}));
  EXPECT_EQ(output_.Lines(),
            std::vector<std::wstring>{L"[BasicNamedPipe<char_t>::Call] failed, GetLastError returned 234\r\n"});
}

}  // namespace
}  // namespace railmind::mura
