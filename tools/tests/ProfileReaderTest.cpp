/*
 * Checks ParseProfile and FormatProfile on profiles built in memory. The Profile helper takes the
 * announced count and the number of records separately, so a file can contradict itself. One test
 * expects malformed files to be refused with a fitting reason, the other pins the printed text
 * exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ProfileReader.h"

namespace railmind::tools {
namespace {

// Writes a 12-byte header (four signature bytes, then version and count, low byte first) and 8
// bytes per record. Record 1 has id 0x00060021 and value 101. `signature` must point to at least
// four characters.
std::vector<uint8_t> Profile(uint32_t version, uint32_t count, size_t records, const char* signature = "OVOC") {
  std::vector<uint8_t> bytes(signature, signature + 4);
  for (uint32_t word : {version, count}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  for (size_t r = 0; r < records; ++r) {
    for (uint32_t word : {0x00060020u + static_cast<uint32_t>(r), 100u + static_cast<uint32_t>(r)}) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
  }
  return bytes;
}

TEST(ProfileReaderTest, RefusesMalformedFiles) {
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // 12 header bytes, one record of 8 and the extra byte make the 21 named in the expected reason.
  std::vector<uint8_t> trailing = Profile(1, 1, 1);
  trailing.push_back(0);
  std::vector<uint8_t> shortHeader = Profile(1, 0, 0);
  // One byte less than a complete header.
  shortHeader.resize(11);
  const Row rows[] = {
      {"empty", {}, "too short"},
      {"eleven bytes", shortHeader, "too short"},
      {"signature", Profile(1, 0, 0, "OVOX"), "signature"},
      {"version", Profile(2, 0, 0), "version 2"},
      {"count larger than the file", Profile(1, 3, 2), "announces 3"},
      {"trailing byte", trailing, "has 21 bytes"},
      {"huge count", Profile(1, 0xFFFFFFFFu, 0), "announces 4294967295"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProfileContents contents;
    std::string error;
    EXPECT_FALSE(ParseProfile(row.bytes, &contents, &error));
    // Looks for a fragment only, so the rest of the message may be reworded.
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
  }
}

TEST(ProfileReaderTest, PrintsHeaderAndRecords) {
  ProfileContents contents;
  std::string error;
  ASSERT_TRUE(ParseProfile(Profile(1, 2, 2), &contents, &error)) << error;
  EXPECT_EQ(FormatProfile(contents),
            "signature  OVOC\nversion    1\ncount      2\n"
            "id          item  value\n"
            "0x00060020    32  100\n"
            "0x00060021    33  101\n");
  // Reuses `contents`, so the two records parsed before must not show up in this output.
  ASSERT_TRUE(ParseProfile(Profile(1, 0, 0), &contents, &error)) << error;
  EXPECT_EQ(FormatProfile(contents), "signature  OVOC\nversion    1\ncount      0\n");
}

}  // namespace
}  // namespace railmind::tools
