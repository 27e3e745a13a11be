// ovacpi-sim's commands on a folder: exit codes for bad command lines, and
// what reset, scramble, set and the journal commands do to the folder.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/ovacpi/lib/Simulator.h"
#include "sim/ovacpi/tests/SimTestFolder.h"
#include "sim/ovacpi/tests/TestBoards.h"
#include "sim/ovacpi/tool/Commands.h"

namespace railmind::ovacpi {
namespace {

using namespace railmind::ovacpi::testing;

// Runs the tool against a folder that holds only a board. No simulator is started first, so the
// commands have to manage without an existing state file or journal.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.WriteBoard(kSmallBoard); }

  int Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", folder_.PathText()});
    std::ostringstream out, err;
    const int rc = RunTool(args, "", out, err);
    out_ = out.str();
    err_ = err.str();
    return rc;
  }

  // Every value the library would read, ratio positions included.
  std::vector<uint32_t> AllValues() {
    Simulator sim(folder_.Path());
    std::vector<uint32_t> values;
    // The order is fixed and the tests rely on it: five item values with the selector at index 4,
    // then ratio positions 0, 1 and 2, then the active ratio. The fresh board gives 1, 1, 0, 2, 2,
    // 30, 31, 32, 33.
    for (uint32_t id : {kCoreVoltage, kPhaseControl, kMode, kStandby, kSelector}) {
      uint32_t v = 0;
      EXPECT_EQ(sim.GetItem(id, &v), 1u);
      values.push_back(v);
    }
    // The ratio item shows one position at a time, so the selector is moved through each of them,
    // with 255 for the active ratio.
    for (uint32_t position : {0u, 1u, 2u, 255u}) {
      uint32_t v = 0;
      sim.SetItem(kSelector, position, 1);
      EXPECT_EQ(sim.GetItem(kRatio, &v), 1u);
      values.push_back(v);
    }
    // Puts the selector back to the value read at the start, so that calling this helper does not
    // change what a test sees next.
    sim.SetItem(kSelector, values[4], 1);
    return values;
  }

  SimTestFolder folder_;
  std::string out_, err_;
};

TEST_F(ToolTest, BadCommandLinesFailWithAMessage) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // kExitUsage marks a command line that is wrong in itself. kExitFailed marks one that is well
  // formed but asks for something the folder or board cannot give, such as an id that is not
  // there. The missing-folder row works because a later --dir replaces the one the fixture puts
  // first.
  const Row rows[] = {
      {"no command", {}, kExitUsage, "no command"},
      {"unknown command", {"sleep"}, kExitUsage, "unknown command"},
      {"show with arguments", {"show", "x"}, kExitUsage, "takes no arguments"},
      {"set without value", {"set", "32"}, kExitUsage, "ITEM VALUE"},
      {"set a bad value", {"set", "32", "seven"}, kExitUsage, "not a value"},
      {"set an unknown item", {"set", "0x0E0000FF", "1"}, kExitFailed, "no item 0x0E0000FF"},
      {"set an unknown number", {"set", "77", "1"}, kExitFailed, "no item numbered 77"},
      {"set out of range", {"set", "32", "4"}, kExitFailed, "out of range"},
      {"position on a plain item", {"set", "32", "1", "0"}, kExitUsage, "only the ratio item"},
      {"position that does not exist", {"set", "19", "1", "3"}, kExitFailed, "position 3"},
      {"fault of an unknown kind", {"fault", "melt", "32"}, kExitUsage, "unknown fault kind"},
      {"absent item", {"fault", "absent", "32"}, kExitUsage, "only a group"},
      {"read from 0", {"fault", "read", "32", "0"}, kExitUsage, "FROM"},
      {"odd result", {"fault", "write", "32", "--result", "3"}, kExitUsage, "bit 0 clear"},
      {"keep without a value", {"fault", "keep", "32"}, kExitUsage, "ITEM VALUE"},
      {"keep on a group", {"fault", "keep", "group=14", "1"}, kExitUsage, "only an item"},
      {"keep out of range", {"fault", "keep", "32", "4"}, kExitFailed, "out of range"},
      {"keep with a result", {"fault", "keep", "32", "1", "--result", "2"}, kExitUsage, "no --result"},
      {"missing folder", {"--dir", "/nonexistent/ovacpi", "show"}, kExitFailed, "no such folder"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Tool(row.args), row.exitCode);
    EXPECT_NE(err_.find(row.message), std::string::npos) << err_;
  }
  // None of them changed a value.
  EXPECT_EQ(AllValues(), (std::vector<uint32_t>{1, 1, 0, 2, 2, 30, 31, 32, 33}));
}

TEST_F(ToolTest, AmbiguousItemNumberAsksForTheFullId) {
  // Both ids end in 0x20, so 32 fits either item and only the full id can tell them apart.
  folder_.WriteBoard(R"({"groups": [{"number": 1, "items": [{"id": "0x01000020", "name": "a", "count": 3},
                                                             {"id": "0x02000020", "name": "b", "count": 3}]}]})");
  EXPECT_EQ(Tool({"set", "32", "1"}), kExitFailed);
  EXPECT_NE(err_.find("ambiguous: 0x01000020 0x02000020"), std::string::npos) << err_;
  EXPECT_EQ(Tool({"set", "0x02000020", "1"}), kExitOk) << err_;
}

TEST_F(ToolTest, ScrambleMovesEveryValueAndResetBringsTheDefaultsBack) {
  const std::vector<uint32_t> defaults = {1, 1, 0, 2, 2, 30, 31, 32, 33};
  ASSERT_EQ(AllValues(), defaults);
  ASSERT_EQ(Tool({"scramble"}), kExitOk) << err_;
  const auto scrambled = AllValues();
  // Compares entry by entry, so the selector, each ratio position and the active ratio must all
  // have moved as well.
  for (size_t i = 0; i < defaults.size(); ++i) EXPECT_NE(scrambled[i], defaults[i]) << "value " << i;
  // Deterministic: the same scramble from the same values gives the same values.
  ASSERT_EQ(Tool({"reset"}), kExitOk);
  ASSERT_EQ(Tool({"scramble"}), kExitOk);
  // The reset in between matters: a scramble starts from the current values, so a second one
  // directly after the first would start elsewhere.
  EXPECT_EQ(AllValues(), scrambled);

  ASSERT_EQ(Tool({"fault", "read", "group=3"}), kExitOk);
  ASSERT_EQ(Tool({"reset"}), kExitOk);
  EXPECT_NE(folder_.Read(kStateFileName).find("\"read\""), std::string::npos) << "a reset keeps the faults";
  // Needed before AllValues, whose reads of the selector and the ratio item would fail under the
  // fault on group 3.
  ASSERT_EQ(Tool({"clear-faults"}), kExitOk);
  EXPECT_EQ(AllValues(), defaults);
}

TEST_F(ToolTest, SetWritesAPositionOrTheActiveRatio) {
  ASSERT_EQ(Tool({"set", "19", "5", "0"}), kExitOk) << err_;
  ASSERT_EQ(Tool({"set", "19", "6", "255"}), kExitOk) << err_;
  ASSERT_EQ(Tool({"set", "19", "7"}), kExitOk) << err_;  // the selected position, 2
  // 240 is 0xF0, the item number of the selector.
  ASSERT_EQ(Tool({"set", "240", "1"}), kExitOk) << err_;
  // The 7 went to position 2, because the selector still stood at its default when no position was
  // given. The selector now reads 1, position 0 is 5, position 1 keeps 31 and the active ratio is
  // 6.
  EXPECT_EQ(AllValues(), (std::vector<uint32_t>{1, 1, 0, 2, 1, 5, 31, 7, 6}));
  ASSERT_EQ(Tool({"show"}), kExitOk);
  EXPECT_NE(out_.find("selector at 1; positions 0=5 1=31 2=7; active (255)=6"), std::string::npos) << out_;
  EXPECT_NE(out_.find("0x0E00002D"), std::string::npos);
  EXPECT_NE(out_.find("Standby [unusable]"), std::string::npos) << out_;
}

TEST_F(ToolTest, JournalCommandsPrintAndEmptyTheJournal) {
  // Writes the lines that the tool then prints. The tool's own runs add none, as the empty output
  // after clear-journal shows.
  Simulator sim(folder_.Path());
  ASSERT_EQ(sim.Init(), 1);
  ASSERT_EQ(Tool({"journal"}), kExitOk);
  EXPECT_EQ(out_, "AcpiInit result=1\n");
  ASSERT_EQ(Tool({"clear-journal"}), kExitOk);
  ASSERT_EQ(Tool({"journal"}), kExitOk);
  EXPECT_EQ(out_, "");
  ASSERT_EQ(sim.SetItem(kMode, 1, 2), 1u);
  // The simulator was open while the journal was emptied and still appends to it. The earlier
  // AcpiInit line is gone for good.
  EXPECT_EQ(folder_.JournalLines(), (std::vector<std::string>{"AcpiSetItem id=0x0E080022 value=1 mode=2 result=1"}));
}

}  // namespace
}  // namespace railmind::ovacpi
