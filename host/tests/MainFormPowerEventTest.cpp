// The power-event rules: which suspends and resumes restore what, and when
// CPU ratio takes part.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/tests/MainFormFixture.h"
#include "tests/support/FakePipeTransport.h"

namespace railmind {
namespace {

TEST_F(MainFormTest, PowerEventSequencesWriteBackOnlyOnTheFirstResumeAfterASuspend) {
  struct Row {
    const char* name;
    std::vector<uintptr_t> events;
    size_t restores;  // rounds of write-backs of the five power entries
  };
  const Row rows[] = {
      {"resume without suspend", {18}, 0},
      {"resume 7 without suspend", {7}, 0},
      {"suspend then 18 then 7", {4, 18, 7}, 1},
      {"suspend then 6", {4, 6}, 1},
      {"two cycles", {4, 7, 4, 18}, 2},
      {"unknown events ignored", {4, 5, 10, 18}, 1},
      {"suspend only", {4}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BuildBoard({});
    Start();
    for (uintptr_t event : row.events) Power(event);
    // Each round writes the early entry, the mode entry, one alternative, the
    // late entry, and the two ratio positions with the closing repeat.
    size_t powerWrites = 0;
    size_t ratioWrites = 0;
    for (const auto& write : WriteBacks()) (write.first == kRatioId ? ratioWrites : powerWrites) += 1;
    EXPECT_EQ(powerWrites, 4 * row.restores);
    EXPECT_EQ(ratioWrites, 3 * row.restores);
    NextRow();
  }
}

TEST_F(MainFormTest, TwoSuspendsKeepTheSecondSnapshot) {
  BuildBoard({});
  Start();
  run_->acpi->SetValue(0x00060020, 11);
  Power(4);
  run_->acpi->SetValue(0x00060020, 12);
  Power(4);
  run_->acpi->SetValue(0x00060020, 99);  // lost in sleep
  Power(18);
  ASSERT_FALSE(WriteBacks().empty());
  EXPECT_EQ(WriteBacks().front(), std::make_pair(0x00060020u, 12u));
  EXPECT_EQ(run_->acpi->Value(0x00060020), 12u);
}

TEST_F(MainFormTest, RatioTakesPartUnderTheItemAndServiceConditions) {
  struct Row {
    const char* name;
    BoardOptions board;
    std::vector<uint8_t> reply;  // empty: no service
    bool ratio;
  };
  const Row rows[] = {
      {"258 usable, no service", {true, false, true}, {}, true},
      {"258 usable, service state 1", {true, false, true}, testing::LittleEndianWords({1, 1, 0}), true},
      {"258 usable, service state 2", {true, false, true}, testing::LittleEndianWords({1, 2, 0}), true},
      {"258 usable, service owns ratio", {true, false, true}, testing::LittleEndianWords({1, 3, 0}), false},
      {"258 usable, service fails", {true, false, true}, testing::LittleEndianWords({0, 3, 0}), true},
      {"258 usable, short reply", {true, false, true}, testing::LittleEndianWords({1, 3}), true},
      {"258 unusable, 257 usable", {false, true, true}, {}, true},
      {"neither usable", {false, false, true}, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.reply.empty()) host_.service.ReplyWith(row.reply);
    BuildBoard(row.board);
    Start();
    Power(4);
    const size_t readsAtSuspend = RatioReads();
    Power(18);
    bool ratioWritten = false;
    for (const auto& write : WriteBacks()) ratioWritten |= write.first == kRatioId;
    EXPECT_EQ(readsAtSuspend > 0, row.ratio);
    EXPECT_EQ(ratioWritten, row.ratio);
    NextRow();
  }
}

}  // namespace
}  // namespace railmind
