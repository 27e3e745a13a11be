// Reading board files: a well-formed board, and clear refusals of bad ones.
#include <gtest/gtest.h>

#include <string>

#include "sim/ovacpi/lib/Board.h"
#include "sim/ovacpi/lib/SimState.h"
#include "sim/ovacpi/tests/TestBoards.h"

namespace railmind::ovacpi {
namespace {

using namespace railmind::ovacpi::testing;

TEST(BoardTest, SmallBoardParsesWithItsDefaults) {
  Board board;
  std::string error;
  // ASSERT rather than EXPECT, because the checks below look into a board that is only filled when
  // parsing succeeds. The same goes for the null checks before each pointer is used.
  ASSERT_TRUE(ParseBoard(kSmallBoard, &board, &error)) << error;
  ASSERT_EQ(board.Groups.size(), 3u);
  const BoardItem* core = board.FindItem(kCoreVoltage);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->Kind, ItemKind::kNumber);
  EXPECT_EQ(core->BaseWord, 1200u);
  EXPECT_EQ(core->StepWord, 25u);
  EXPECT_EQ(core->ValueCount(), 4u) << "extras count as values";
  EXPECT_EQ(board.FindItem(kPhaseControl)->Kind, ItemKind::kBoolean) << "the kind follows the type code";
  EXPECT_EQ(board.FindItem(kMode)->Kind, ItemKind::kString);
  EXPECT_FALSE(board.FindItem(kStandby)->Usable());
  ASSERT_NE(board.RatioItem(), nullptr);
  EXPECT_EQ(board.RatioItem()->Id, kRatio);
  EXPECT_EQ(board.PositionCount(), 3u);

  const SimState state = DefaultState(board);
  EXPECT_EQ(state.RatioPositions, (std::vector<uint32_t>{30, 31, 32}));
  // The active ratio is kept under the ratio item's own id, apart from the position values. With
  // the selector at 2, a read of the ratio item would give 32 and not this 33, which shows only
  // under selector 255.
  EXPECT_EQ(state.Values.at(kRatio), 33u);
  EXPECT_EQ(SelectedPosition(board, state), 2u);
}

// Each row is a small board with one thing wrong. Only a part of the error is compared, so the
// wording around it can change, but the field or rule it names cannot.
TEST(BoardTest, BadBoardsAreRefusedWithAReason) {
  struct Row {
    const char* name;
    const char* text;
    const char* reason;  // part of the error
  };
  // The numbers sit just past a limit. A count of 2 allows the values 0 and 1, so 2 is refused.
  // 8388608 is one more than 8388607, the largest signed 24-bit number. Two positions do not match
  // a selector with three values. In the id 0x00070001 the 07 is the type code that makes the item
  // boolean, so the kind "number" contradicts it.
  const Row rows[] = {
      {"not JSON", "{", "not valid JSON"},
      {"no groups", R"({"name": "x"})", "\"groups\""},
      {"group twice", R"({"groups": [{"number": 1, "items": []}, {"number": 1, "items": []}]})", "twice"},
      {"id not a number", R"({"groups": [{"number": 1, "items": [{"id": "zz", "name": "a", "count": 1}]}]})", "\"id\""},
      {"kind against type code",
       R"({"groups": [{"number": 1, "items": [{"id": "0x00070001", "name": "a", "kind": "number"}]}]})", "\"boolean\""},
      {"number without count", R"({"groups": [{"number": 1, "items": [{"id": 1, "name": "a"}]}]})", "\"count\""},
      {"string without options", R"({"groups": [{"number": 1, "items": [{"id": "0x00080001", "name": "a"}]}]})",
       "\"options\""},
      {"value beyond count",
       R"({"groups": [{"number": 1, "items": [{"id": 1, "name": "a", "count": 2, "value": 2}]}]})", "value count"},
      {"first beyond 24 bits",
       R"({"groups": [{"number": 1, "items": [{"id": 1, "name": "a", "count": 2, "first": 8388608}]}]})", "24 bits"},
      {"positions against selector",
       R"({"groups": [{"number": 3, "items": [{"id": 19, "name": "r", "count": 9, "positions": [1, 2]},
                                              {"id": "0x030600F0", "name": "s", "count": 3}]}]})",
       "one per selector position"},
      {"positions on another item",
       R"({"groups": [{"number": 1, "items": [{"id": 5, "name": "a", "count": 9, "positions": [1]}]}]})",
       "only the ratio item"},
  };
  // Board and error are new for each row, so a message left by one row cannot satisfy the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Board board;
    std::string error;
    EXPECT_FALSE(ParseBoard(row.text, &board, &error));
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
  }
}

TEST(BoardTest, ShippedBoardsParse) {
  // The names are listed by hand, so a new board file is covered only once it is added here.
  for (const char* name : {"default.json", "no-power-group.json", "no-ratio-control.json", "ratio-unusable.json",
                           "no-selector.json", "no-alternatives.json"}) {
    SCOPED_TRACE(name);
    std::FILE* file = std::fopen((std::string(OVACPI_BOARDS_DIR) + "/" + name).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string text;
    char chunk[4096];
    // Appends just the n bytes that were read, so a short last chunk brings in nothing stale; a
    // read of 0 ends the loop.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    std::fclose(file);
    Board board;
    std::string error;
    EXPECT_TRUE(ParseBoard(text, &board, &error)) << error;
  }
}

}  // namespace
}  // namespace railmind::ovacpi
