// The entry points' behaviour on a folder: values kept in the state file,
// the journal, the ratio selector, faults and capacity.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/ovacpi/lib/ElementList.h"
#include "sim/ovacpi/lib/Simulator.h"
#include "sim/ovacpi/tests/SimTestFolder.h"
#include "sim/ovacpi/tests/TestBoards.h"
#include "sim/ovacpi/tool/Commands.h"

namespace railmind::ovacpi {
namespace {

using namespace railmind::ovacpi::testing;

// Gives each test a folder with the small board and a simulator that has already run Init, so
// every journal here begins with one AcpiInit line. The simulator is constructed before SetUp
// writes the board, which works because Init reads the board afterwards.
class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.WriteBoard(kSmallBoard);
    ASSERT_EQ(sim_.Init(), 1);
  }

  // Runs ovacpi-sim on the folder; returns its exit code.
  int Tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", folder_.PathText()});
    std::ostringstream out, err;
    const int rc = RunTool(args, "", out, err);
    toolOut_ = out.str();
    toolErr_ = err.str();
    return rc;
  }

  // The odd starting value exposes a call that reports success without storing anything: the
  // caller's comparison then fails.
  uint32_t Get(uint32_t id) {
    uint32_t value = 0xDEADBEEFu;
    EXPECT_EQ(sim_.GetItem(id, &value), 1u) << "read of " << id;
    return value;
  }

  // Must stay declared before sim_, whose initializer takes the path from it. Destruction runs the
  // other way round, so the simulator is gone before the folder is removed.
  SimTestFolder folder_;
  Simulator sim_{folder_.Path()};
  std::string toolOut_, toolErr_;
};

TEST_F(SimulatorTest, ValuesPersistInTheStateFileAcrossSimulators) {
  EXPECT_EQ(Get(kCoreVoltage), 1u);
  EXPECT_EQ(sim_.SetItem(kCoreVoltage, 3, 2), 1u);
  EXPECT_EQ(sim_.SetItem(kMode, 1, 1), 1u);
  // A second simulator (another process) on the same folder sees the values.
  Simulator other(folder_.Path());
  uint32_t value = 0;
  ASSERT_EQ(other.GetItem(kCoreVoltage, &value), 1u);
  EXPECT_EQ(value, 3u);
  ASSERT_EQ(other.GetItem(kMode, &value), 1u);
  EXPECT_EQ(value, 1u);
  // And a change made by the tool in between is seen at the next call.
  ASSERT_EQ(Tool({"set", "0x0E020020", "2"}), 0) << toolErr_;
  // The tool changed the file behind the back of sim_, so this passes only if a call takes its
  // values from the folder and not from a copy kept since Init.
  EXPECT_EQ(Get(kCoreVoltage), 2u);
}

TEST_F(SimulatorTest, JournalHasOneLinePerCallInCallOrder) {
  uint32_t value = 0;
  sim_.GetItem(kCoreVoltage, &value);
  sim_.SetItem(kCoreVoltage, 2, 2);
  // Core Voltage has one extra and three numbers, hence the values 0 to 3. The 9 is refused but
  // still gets its line.
  sim_.SetItem(kCoreVoltage, 9, 2);
  // No item of the board has this id. The expected line therefore ends in an error and carries no
  // value.
  sim_.GetItem(0x0E0000FFu, &value);
  std::vector<uint8_t> buffer(4096);
  uint32_t size = 4096;
  sim_.GetGroup(14, buffer.data(), &size);
  // The entry points into the list buffer, so that buffer has to stay alive and unchanged until
  // CallMethod has used it.
  const void* entry = ListElementData(ListFirstElement(buffer.data()));
  std::vector<uint8_t> record(4096);
  uint32_t recordSize = 4096;
  sim_.CallMethod(entry, record.data(), &recordSize);

  // Ids are written in hexadecimal, while values, groups and sizes are decimal. The two sizes come
  // from what the calls passed back, so the test does not fix the length of a list or record.
  const std::vector<std::string> expected = {
      "AcpiInit result=1",
      "AcpiGetItem id=0x0E020020 result=1 value=1",
      "AcpiSetItem id=0x0E020020 value=2 mode=2 result=1",
      "AcpiSetItem id=0x0E020020 value=9 mode=2 result=0 error=range",
      "AcpiGetItem id=0x0E0000FF result=0 error=unknown-id",
      "AcpiGGrp group=14 result=1 count=4 size=" + std::to_string(size),
      "AcpiCallMethod group=14 entry=0 id=0x0E020020 result=1 size=" + std::to_string(recordSize),
  };
  EXPECT_EQ(folder_.JournalLines(), expected);
}

// Each row breaks one rule, and the state file is compared as text before and after, so even a
// change to an unrelated field would be noticed.
TEST_F(SimulatorTest, RefusedWritesStoreNothing) {
  struct Row {
    const char* name;
    uint32_t id, value, mode;
    const char* error;
  };
  // The range rows use the first value past the end: Core Voltage has 1 + 3 = 4 values, so 4
  // fails, a two-valued item fails at 2, and the three-position selector fails at 3. Standby has
  // four values, so its 1 would be in range and the refusal comes from its attributes.
  const Row rows[] = {
      {"unknown id", 0x0E000099u, 0, 2, "unknown-id"},
      {"mode 0", kCoreVoltage, 2, 0, "mode"},
      {"mode 3", kCoreVoltage, 2, 3, "mode"},
      {"value past the extras and numbers", kCoreVoltage, 4, 2, "range"},
      {"boolean 2", kPhaseControl, 2, 2, "range"},
      {"option past the last", kMode, 2, 2, "range"},
      {"unusable item", kStandby, 1, 2, "unusable"},
      {"selector past its positions", kSelector, 3, 1, "range"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string before = folder_.Read(kStateFileName);
    EXPECT_EQ(sim_.SetItem(row.id, row.value, row.mode), 0u);
    EXPECT_EQ(folder_.Read(kStateFileName), before);
    const auto lines = folder_.JournalLines("AcpiSetItem");
    // Guards the call to back() below, which must not be made on an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(std::string("error=") + row.error), std::string::npos) << lines.back();
  }
}

TEST_F(SimulatorTest, RatioItemReadsAndWritesTheSelectedPosition) {
  // The selector starts at position 2.
  EXPECT_EQ(Get(kRatio), 32u);
  // The positions hold 30, 31 and 32 on the board, so position p has to read as 30 + p.
  for (uint32_t position = 0; position < 3; ++position) {
    ASSERT_EQ(sim_.SetItem(kSelector, position, 1), 1u);
    EXPECT_EQ(Get(kRatio), 30u + position);
  }
  // A write lands in the selected position only.
  ASSERT_EQ(sim_.SetItem(kSelector, 1, 1), 1u);
  // Only position 1 becomes 20. Position 0 is read next and must still be 30.
  ASSERT_EQ(sim_.SetItem(kRatio, 20, 2), 1u);
  ASSERT_EQ(sim_.SetItem(kSelector, 0, 1), 1u);
  EXPECT_EQ(Get(kRatio), 30u);
  // Selector 255: the active ratio, no position changes.
  ASSERT_EQ(sim_.SetItem(kSelector, 255, 1), 1u);
  EXPECT_EQ(Get(kRatio), 33u);
  // With 255 selected the write replaces the active 33 and leaves the list alone: position 1 still
  // reads 20 and position 2 still reads 32 afterwards.
  ASSERT_EQ(sim_.SetItem(kRatio, 21, 2), 1u);
  EXPECT_EQ(Get(kRatio), 21u);
  ASSERT_EQ(sim_.SetItem(kSelector, 1, 1), 1u);
  EXPECT_EQ(Get(kRatio), 20u);
  ASSERT_EQ(sim_.SetItem(kSelector, 2, 1), 1u);
  EXPECT_EQ(Get(kRatio), 32u);

  const auto lines = folder_.JournalLines("AcpiSetItem id=0x03000013");
  // Only the two ratio writes match the id in the prefix. Selector writes have another id, and
  // each ratio line names the position that was selected when the write was made.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "AcpiSetItem id=0x03000013 value=20 mode=2 result=1 position=1");
  EXPECT_EQ(lines[1], "AcpiSetItem id=0x03000013 value=21 mode=2 result=1 position=255");
}

// For each row, four reads show when the fault starts to bite, then a single write shows whether
// it stores. The faults are set through the tool while sim_ stays open, so they have to reach it
// through the folder.
TEST_F(SimulatorTest, FaultsSetByTheToolApplyAtTheNextCall) {
  struct Row {
    const char* name;
    std::vector<std::string> fault;
    uint32_t id;
    // Four reads are made per row, so 4 means that none of them fails.
    int okReads;           // reads that still succeed before the failures
    uint32_t readResult;   // result of a failing read
    uint32_t writeResult;  // result of a write; 1 = success
  };
  // An item is hit by a fault on itself or on its group: group=14 reaches Mode and group=3 reaches
  // the ratio item. Read faults leave writes working and write faults leave reads working.
  const Row rows[] = {
      {"read always", {"read", "0x0E020020"}, kCoreVoltage, 0, 0, 1},
      {"read from the third", {"read", "32", "3"}, kCoreVoltage, 2, 0, 1},
      {"read with result 2", {"read", "32", "--result", "2"}, kCoreVoltage, 0, 2, 1},
      {"group read", {"read", "group=14"}, kMode, 0, 0, 1},
      {"write", {"write", "0x0E070028"}, kPhaseControl, 4, 0, 0},
      {"write with result 4", {"write", "0x0E070028", "--result", "4"}, kPhaseControl, 4, 0, 4},
      {"group write", {"write", "group=3"}, kRatio, 4, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // This also drops the read counters, so each row counts its reads from 1.
    ASSERT_EQ(Tool({"clear-faults"}), 0);
    std::vector<std::string> args = {"fault"};
    args.insert(args.end(), row.fault.begin(), row.fault.end());
    ASSERT_EQ(Tool(args), 0) << toolErr_;
    for (int i = 0; i < 4; ++i) {
      uint32_t value = 0xDEADBEEFu;
      const uint32_t result = sim_.GetItem(row.id, &value);
      if (i < row.okReads) {
        EXPECT_EQ(result, 1u) << "read " << i + 1;
      } else {
        EXPECT_EQ(result, row.readResult) << "read " << i + 1;
        EXPECT_EQ(value, 0xDEADBEEFu) << "a failed read leaves the value alone";
      }
    }
    // The fault is lifted for a moment to learn the true value, since a read fault would hide it,
    // and is then set again for the write.
    ASSERT_EQ(Tool({"clear-faults"}), 0);
    uint32_t before = 0;
    ASSERT_EQ(sim_.GetItem(row.id, &before), 1u);
    ASSERT_EQ(Tool(args), 0);
    // Always differs from the stored value and is valid for the items used here: 0 becomes 1, and
    // anything else, such as the 32 of the ratio item, becomes 0.
    const uint32_t newValue = before == 0 ? 1 : 0;
    EXPECT_EQ(sim_.SetItem(row.id, newValue, 2), row.writeResult);
    ASSERT_EQ(Tool({"clear-faults"}), 0);
    // A refused write must leave the old value, so the item is read once more with no fault in the
    // way.
    EXPECT_EQ(Get(row.id), row.writeResult == 1 ? newValue : before);
  }
}

// Checks the timing of a revert through the value read after each of three writes, and its
// progress through the text that show prints.
TEST_F(SimulatorTest, RevertFaultDropsAWrittenValueAgainOnceOrAfterEveryWrite) {
  struct Row {
    const char* name;
    std::vector<std::string> fault;
    std::vector<uint32_t> readAfterEachWrite;  // each write stores 2; the fault drops it to 3
    const char* shown;
  };
  // A delay of 0 ms is due by the next read, while 600000 ms is ten minutes and does not arrive
  // during the test. In the first row the fault is used up by the first write, so the reads give
  // 3, 2, 2.
  const Row rows[] = {
      {"once",
       {"fault", "revert", "32", "3", "0"},
       {3, 2, 2},
       "revert 0x0E020020 reverts to 3 0 ms after a write (done)"},
      {"always",
       {"fault", "revert", "32", "3", "0", "always"},
       {3, 3, 3},
       "revert 0x0E020020 reverts to 3 0 ms after every write"},
      {"not due yet",
       {"fault", "revert", "32", "3", "600000"},
       {2, 2, 2},
       "revert 0x0E020020 reverts to 3 600000 ms after the next write"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Tool({"clear-faults"}), 0);
    ASSERT_EQ(Tool(row.fault), 0) << toolErr_;
    for (uint32_t expected : row.readAfterEachWrite) {
      EXPECT_EQ(sim_.SetItem(kCoreVoltage, 2, 2), 1u);
      // The line is that of an ordinary successful write, with no hint that the value will drop
      // back.
      EXPECT_EQ(folder_.JournalLines("AcpiSetItem").back(), "AcpiSetItem id=0x0E020020 value=2 mode=2 result=1");
      EXPECT_EQ(Get(kCoreVoltage), expected);
    }
    ASSERT_EQ(Tool({"show"}), 0);
    EXPECT_NE(toolOut_.find(row.shown), std::string::npos) << toolOut_;
  }
  // Its value is checked like a kept one.
  EXPECT_NE(Tool({"fault", "revert", "32", "4", "10"}), 0);
  // The value and delay are well formed, but a group cannot hold a value. The next line leaves out
  // the delay, which a revert requires.
  EXPECT_NE(Tool({"fault", "revert", "group=14", "1", "10"}), 0);
  EXPECT_NE(Tool({"fault", "revert", "32", "1"}), 0);
}

// The caller is told that the write succeeded, while the item ends up with the fault's value. Only
// the journal's kept= shows the difference.
TEST_F(SimulatorTest, KeepFaultTakesTheWriteButTheItemHoldsItsOwnValue) {
  // 32 is the item number of 0x0E020020, since 0x20 is 32. In the same way 19 below stands for the
  // ratio item 0x03000013.
  ASSERT_EQ(Tool({"fault", "keep", "32", "3"}), 0) << toolErr_;
  EXPECT_EQ(sim_.SetItem(kCoreVoltage, 2, 2), 1u);
  EXPECT_EQ(Get(kCoreVoltage), 3u);
  EXPECT_EQ(folder_.JournalLines("AcpiSetItem").back(), "AcpiSetItem id=0x0E020020 value=2 mode=2 result=1 kept=3");
  // A value out of the item's range is still refused, and nothing is kept.
  EXPECT_EQ(sim_.SetItem(kCoreVoltage, 9, 2), 0u);
  EXPECT_EQ(folder_.JournalLines("AcpiSetItem").back(),
            "AcpiSetItem id=0x0E020020 value=9 mode=2 result=0 error=range");
  // On the ratio item the selected position keeps it.
  ASSERT_EQ(Tool({"fault", "keep", "19", "12"}), 0) << toolErr_;
  // The fault names no position. The one selected at the time of the write receives the 12, as
  // position=1 in the journal confirms.
  ASSERT_EQ(sim_.SetItem(kSelector, 1, 1), 1u);
  EXPECT_EQ(sim_.SetItem(kRatio, 20, 2), 1u);
  EXPECT_EQ(Get(kRatio), 12u);
  EXPECT_EQ(folder_.JournalLines("AcpiSetItem").back(),
            "AcpiSetItem id=0x03000013 value=20 mode=2 result=1 kept=12 position=1");
  ASSERT_EQ(Tool({"show"}), 0);
  EXPECT_NE(toolOut_.find("keep 0x0E020020 keeps 3"), std::string::npos) << toolOut_;
  // Kept in the state, so a new simulator sees it; clear-faults ends it.
  Simulator other(folder_.Path());
  // The write of 0 is accepted, and the fault puts 3 in its place even though it was set before
  // this simulator existed.
  EXPECT_EQ(other.SetItem(kCoreVoltage, 0, 2), 1u);
  EXPECT_EQ(Get(kCoreVoltage), 3u);
  ASSERT_EQ(Tool({"clear-faults"}), 0);
  // Clearing the faults does not bring back an earlier value. It takes this new write to move the
  // item from 3 to 0.
  EXPECT_EQ(sim_.SetItem(kCoreVoltage, 0, 2), 1u);
  EXPECT_EQ(Get(kCoreVoltage), 0u);
}

TEST_F(SimulatorTest, GroupAndRecordFaults) {
  std::vector<uint8_t> buffer(4096);
  uint32_t size = 4096;
  ASSERT_EQ(Tool({"fault", "absent", "group=14"}), 0) << toolErr_;
  EXPECT_EQ(sim_.GetGroup(14, buffer.data(), &size), 0u);
  // The call may change the size, so the full capacity is set again before each use of the buffer.
  size = 4096;
  EXPECT_EQ(sim_.GetGroup(3, buffer.data(), &size), 1u) << "other groups stay";

  ASSERT_EQ(Tool({"clear-faults"}), 0);
  ASSERT_EQ(Tool({"fault", "record", "0x0E070028"}), 0) << toolErr_;
  size = 4096;
  ASSERT_EQ(sim_.GetGroup(14, buffer.data(), &size), 1u);
  std::vector<uint32_t> results;
  // The walk ends when an element has no data, so it needs no count.
  for (const void* e = ListFirstElement(buffer.data()); ListElementData(e) != nullptr; e = ListNextElement(e)) {
    std::vector<uint8_t> record(4096);
    uint32_t recordSize = 4096;
    results.push_back(sim_.CallMethod(ListElementData(e), record.data(), &recordSize));
  }
  // Phase Control is the second entry of the group. It is still listed, and only the fetch of its
  // record fails.
  EXPECT_EQ(results, (std::vector<uint32_t>{1, 0, 1, 1}));
}

TEST_F(SimulatorTest, GroupWalkGivesEveryItemsRecordInBoardOrder) {
  std::vector<uint8_t> list(4096);
  uint32_t size = 4096;
  ASSERT_EQ(sim_.GetGroup(14, list.data(), &size), 1u);
  // The list stores its own used size as a little-endian 32-bit number at byte 8, and the size
  // passed back has to agree with it.
  EXPECT_EQ(size, LoadLe32(list.data() + 8)) << "the used size is passed back";
  std::vector<uint32_t> ids, indexes;
  for (const void* e = ListFirstElement(list.data()); ListElementData(e) != nullptr; e = ListNextElement(e)) {
    std::vector<uint8_t> record(4096);
    uint32_t recordSize = 4096;
    ASSERT_EQ(sim_.CallMethod(ListElementData(e), record.data(), &recordSize), 1u);
    const void* element = ListFirstElement(record.data());
    uint32_t id, index;
    // memcpy reads the number without asking for any alignment of the data inside the byte buffer.
    std::memcpy(&id, ListElementData(element), 4);
    // Three steps from the first element, which is number 0, lead to element 3.
    for (int i = 0; i < 3; ++i) element = ListNextElement(element);
    std::memcpy(&index, ListElementData(element), 4);
    ids.push_back(id);
    indexes.push_back(index);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{kCoreVoltage, kPhaseControl, kMode, kStandby}));
  // Standby is listed with its value 2 although it is unusable; only writes to it are refused.
  EXPECT_EQ(indexes, (std::vector<uint32_t>{1, 1, 0, 2})) << "element 3 carries the current value";

  size = 4096;
  ASSERT_EQ(sim_.GetGroup(5, list.data(), &size), 1u) << "a group without entries is listed";
  // An empty group succeeds with a count of zero, which sets it apart from a group the board does
  // not have.
  EXPECT_EQ(ListElementCount(list.data()), 0u);
  size = 4096;
  EXPECT_EQ(sim_.GetGroup(99, list.data(), &size), 0u) << "a group the board lacks is refused";
}

TEST_F(SimulatorTest, TooSmallBuffersAreRefused) {
  std::vector<uint8_t> list(4096, 0);
  uint32_t size = 16;
  EXPECT_EQ(sim_.GetGroup(14, list.data(), &size), 0u);
  EXPECT_GT(size, 16u) << "the size needed is passed back";
  // The buffer was zeroed at the start, so a count of zero shows that no partial list was left in
  // it.
  EXPECT_EQ(ListElementCount(list.data()), 0u) << "nothing was written";
  uint32_t needed = size;
  // The size passed back by the refusal is exactly what the second attempt offers, so it has to be
  // sufficient, with nothing to spare.
  EXPECT_EQ(sim_.GetGroup(14, list.data(), &needed), 1u);

  const void* entry = ListElementData(ListFirstElement(list.data()));
  std::vector<uint8_t> record(4096, 0);
  // Too small for the record, while the entry itself is valid. The calls that follow pass null for
  // the record, the entry and the value in turn, and each must be refused.
  uint32_t recordSize = 20;
  EXPECT_EQ(sim_.CallMethod(entry, record.data(), &recordSize), 0u);
  EXPECT_EQ(sim_.CallMethod(entry, nullptr, &recordSize), 0u);
  EXPECT_EQ(sim_.CallMethod(nullptr, record.data(), &recordSize), 0u);
  EXPECT_EQ(sim_.GetItem(kCoreVoltage, nullptr), 0u);
}

TEST_F(SimulatorTest, BrokenStateFailsCallsUntilReset) {
  // Text that cannot be parsed stands for a damaged state. The board beside it stays intact, so
  // the error has to be told apart from a board error.
  folder_.Write(kStateFileName, "{ not json");
  uint32_t value = 0;
  EXPECT_EQ(sim_.GetItem(kCoreVoltage, &value), 0u);
  EXPECT_EQ(sim_.SetItem(kCoreVoltage, 2, 2), 0u);
  EXPECT_EQ(folder_.JournalLines().back(), "AcpiSetItem id=0x0E020020 value=2 mode=2 result=0 error=state");
  EXPECT_EQ(Tool({"show"}), 1);
  EXPECT_NE(toolErr_.find("ovacpi-state.json"), std::string::npos) << toolErr_;
  // Works where show fails because the tool lets a reset start over from a state that cannot be
  // used. The values are then the board's defaults, hence the 1.
  ASSERT_EQ(Tool({"reset"}), 0) << toolErr_;
  EXPECT_EQ(Get(kCoreVoltage), 1u);
}

// Two processes' worth of writers on one folder: each read-modify-write of
// the state happens under the lock, so neither loses the other's values.
TEST_F(SimulatorTest, ConcurrentWritersOnOneFolderLoseNothing) {
  constexpr int kRounds = 100;
  auto writer = [this](uint32_t id, uint32_t count) {
    // Each thread has its own Simulator, so the two share nothing but the files in the folder, as
    // two processes would.
    Simulator own(folder_.Path());
    // The remainder keeps each value in the item's range: 0 to 3 for Core Voltage and 0 to 1 for
    // Mode.
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(own.SetItem(id, static_cast<uint32_t>(i) % count, 2), 1u);
  };
  std::thread first(writer, kCoreVoltage, 4);
  std::thread second(writer, kMode, 2);
  first.join();
  second.join();
  // The last round is 99, so Core Voltage ends at 99 % 4 = 3 and Mode at 99 % 2 = 1.
  EXPECT_EQ(Get(kCoreVoltage), (kRounds - 1) % 4u);
  EXPECT_EQ(Get(kMode), (kRounds - 1) % 2u);
  // 200 lines in all: an append lost between the threads would show here even if the final values
  // were right.
  EXPECT_EQ(folder_.JournalLines("AcpiSetItem").size(), 2u * kRounds);
}

TEST(SimulatorBoardTest, MissingOrBrokenBoardFailsEveryCall) {
  SimTestFolder folder;
  // Constructing a simulator on a folder without a board is allowed; the lack of one is reported
  // by the calls.
  Simulator sim(folder.Path());
  EXPECT_EQ(sim.Init(), 0);
  uint32_t value = 0;
  EXPECT_EQ(sim.GetItem(kCoreVoltage, &value), 0u);
  // Valid JSON with the wrong shape: groups has to be a list, so this checks the board reader and
  // not just the parser.
  folder.WriteBoard("{\"groups\": 5}");
  EXPECT_EQ(sim.Init(), 0);
  // A board put right is taken up by the next AcpiInit.
  folder.WriteBoard(kSmallBoard);
  EXPECT_EQ(sim.Init(), 1);
  EXPECT_EQ(sim.GetItem(kCoreVoltage, &value), 1u);
  // The prefix filters out the lines of the GetItem calls made in between.
  const auto lines = folder.JournalLines("AcpiInit");
  EXPECT_EQ(lines, (std::vector<std::string>{"AcpiInit result=0 error=board", "AcpiInit result=0 error=board",
                                             "AcpiInit result=1"}));
}

}  // namespace
}  // namespace railmind::ovacpi
