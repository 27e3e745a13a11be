/*
 * Checks how command-line options turn into replies, without starting a service. Rows of arguments
 * go through Parse into ServiceOptions, and ReplyTo then builds the answer to a request, which is
 * compared byte by byte. Other tests feed default options with requests that differ from the
 * query, or expect parsing to fail with an error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sysctrl_service/ServiceOptions.h"

namespace railmind::sim {
namespace {

// Takes the arguments by value, because the parser wants writable char pointers and the strings
// must live until it returns.
bool Parse(std::vector<std::string> args, ServiceOptions* options, std::string* error) {
  // The program name goes in before any pointer is taken: inserting later would move the strings
  // and leave argv pointing at old storage.
  args.insert(args.begin(), "sysctrl-service");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return ParseServiceOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// The one request the tests expect to get the configured reply; the requests further down vary its
// length or a byte.
const std::vector<uint8_t> kQuery = {0x01, 0x00, 0x00, 0x80};

TEST(ServiceOptionsTest, RepliesToTheStateQueryAsConfigured) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::vector<uint8_t> reply;
  };
  // A reply is three 32-bit little-endian words: status, state, extra. So 4294967295 fills the
  // last four bytes with 0xFF, and a size of 8 drops the extra word. Raw replies take two hex
  // digits per byte in either case, and an empty raw value means an empty reply.
  const std::vector<Row> rows = {
      {"defaults", {}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"words",
       {"--status", "0x2", "--state", "2", "--extra", "4294967295"},
       {2, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"cut to 8", {"--state", "3", "--reply-size", "8"}, {1, 0, 0, 0, 3, 0, 0, 0}},
      {"cut to 0", {"--reply-size", "0"}, {}},
      {"raw bytes", {"--raw", "0102aB"}, {1, 2, 0xAB}},
      {"raw nothing", {"--raw", ""}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ServiceOptions options;
    std::string error;
    ASSERT_TRUE(Parse(row.args, &options, &error)) << error;
    EXPECT_EQ(ReplyTo(options, kQuery.data(), kQuery.size()), row.reply);
  }
}

TEST(ServiceOptionsTest, PadsLongRepliesWithZeros) {
  ServiceOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--state", "2", "--reply-size", "5000"}, &options, &error)) << error;
  const std::vector<uint8_t> reply = ReplyTo(options, kQuery.data(), kQuery.size());
  // Stops here on a wrong size, since the last index read below is 4999.
  ASSERT_EQ(reply.size(), 5000u);
  EXPECT_EQ(reply[4], 2);
  EXPECT_EQ(reply[4999], 0);
}

TEST(ServiceOptionsTest, OtherRequestsNeverGetStatusOne) {
  ServiceOptions options;
  // Empty, a byte short, a different first byte, a byte too long: only an exact match counts as
  // the query.
  const std::vector<std::vector<uint8_t>> requests = {
      {}, {0x01, 0x00, 0x00}, {0x02, 0x00, 0x00, 0x80}, {0x01, 0x00, 0x00, 0x80, 0x00}};
  for (const auto& request : requests) {
    SCOPED_TRACE(DescribeRequest(request.data(), request.size()));
    const std::vector<uint8_t> reply = ReplyTo(options, request.data(), request.size());
    // The comparison below copies the first four bytes, so a shorter reply must end the test.
    ASSERT_GE(reply.size(), 4u);
    EXPECT_NE(std::vector<uint8_t>(reply.begin(), reply.begin() + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
  }
}

TEST(ServiceOptionsTest, RejectsBadCommandLines) {
  // Covers a missing value, a non-number, 2^32 (one past the largest 32-bit value), a negative
  // number, odd and non-hex raw digits, a size over the limit, an empty pipe name and an unknown
  // option.
  const std::vector<std::vector<std::string>> rows = {
      {"--status"},     {"--status", "x"}, {"--state", "4294967296"}, {"--extra", "-1"},
      {"--raw", "123"}, {"--raw", "zz"},   {"--reply-size", "65537"}, {"--pipe", ""},
      {"--frobnicate"}, {"--log"},
  };
  for (const auto& args : rows) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    ServiceOptions options;
    std::string error;
    EXPECT_FALSE(Parse(args, &options, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace railmind::sim
