/*
 * Runs CPURatioManager against a fake board and compares the exact selector and ratio calls it
 * makes. The usual path is to describe group 3, give the ratio item a value per position,
 * construct the manager, which reads the positions at once, then clear the journal, restore and
 * compare. The group and any read fault meant for construction must therefore be in place before
 * the manager exists. The position count is kept for the whole process, so tests that loop over
 * several boards reset it before each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/FirmwareVocabulary.h"
#include "settings/CPURatioManager.h"
#include "settings/tests/ManagerTest.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

using testing::BooleanRecord;
using testing::FakeRecord;
using testing::NumberRecord;

constexpr uint32_t kRatioId = 0x00060013u;  // item number 19

// The ratio item has 50 values from 8 upwards in steps of 1. Tests pass `attributes` to make it
// unusable and `id` to place a second item of the same number in the group.
FakeRecord Ratio(uint32_t attributes = 0, uint32_t id = kRatioId) {
  return NumberRecord(id, "CPU Ratio", attributes, 0, 8, 1, 50);
}
// The last argument is how many indexes the selector has, and the manager takes that as its
// position count: Selector(4) gives positions 0 to 3.
FakeRecord Selector(uint32_t positions) { return NumberRecord(kRatioSelectorId, "Ratio Core", 0, 0, 0, 1, positions); }
// The number fills the low bits of the id beside type code 6, so Other(19) would be the ratio item
// itself.
FakeRecord Other(uint32_t number) { return NumberRecord(0x00060000u | number, "Other", 0, 0, 0, 1, 4); }

// "set 240=i mode 1", "get 19" for each position.
std::vector<std::string> ReadsOf(std::initializer_list<uint32_t> positions) {
  // A ratio read goes to whatever position is selected, so the selector write has to come first.
  // Position i takes entries 2 * i and 2 * i + 1.
  std::vector<std::string> ops;
  for (uint32_t i : positions) {
    ops.push_back("set 240=" + std::to_string(i) + " mode 1");
    ops.push_back("get 19");
  }
  return ops;
}

class CPURatioManagerTest : public testing::ManagerTest {};

// A manager and the positions its construction read.
struct Built {
  // Must stay declared before `manager`: members are initialized in this order, and the manager's
  // constructor fills the vector through the pointer it is given.
  std::vector<PositionRead> first;
  CPURatioManager manager{&first};
};

// A position that was not read becomes 0xFFFFFFFF, which keeps it apart from one that was read as
// 0.
std::vector<uint32_t> Values(const std::vector<PositionRead>& positions) {
  std::vector<uint32_t> values;
  for (const PositionRead& position : positions) values.push_back(position.Read ? position.Value : 0xFFFFFFFFu);
  return values;
}

// A board without a selector record counts as one position, yet the selector is still written
// around the ratio. The final step is made too: selector 255, then the last position's value once
// more, which gives 2 * 1 + 2 = 4 calls.
TEST_F(CPURatioManagerTest, WithoutSelectorThereIsOnePosition) {
  board.AddGroup(3, {Other(5), Ratio()});
  board.SetRatioItem(kRatioId, {42});

  Built built;
  CPURatioManager& manager = built.manager;
  ASSERT_EQ(manager.GetCount(), 1u);
  EXPECT_EQ(manager.GetRatioItemId(), kRatioId);
  EXPECT_EQ(board.ValueCalls(), ReadsOf({0}));
  board.ClearJournal();

  manager.Restore(built.first);

  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"set 240=0 mode 1", "set 19=42 mode 2", "set 240=255 mode 1",
                                                 "set 19=42 mode 2"}));
  EXPECT_EQ(traces.Lines(), (std::vector<std::wstring>{L"CPU ratio restore: 1 positions written"}));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(CPURatioManagerTest, FourPositionsAreReadAndWrittenInTurn) {
  board.AddGroup(3, {Ratio(), Other(7), Selector(4)});
  board.SetRatioItem(kRatioId, {30, 31, 32, 33});

  Built built;
  ASSERT_EQ(built.manager.GetCount(), 4u);
  EXPECT_EQ(board.ValueCalls(), ReadsOf({0, 1, 2, 3}));
  // A reading leaves the selector on the last position it read; only the final step of a restore
  // moves it to 255.
  EXPECT_EQ(board.Selector(), 3u);

  // Values unlike the snapshot's, so the board can end at 30 to 33 only if the restore wrote what
  // it was handed.
  board.SetRatioItem(kRatioId, {1, 2, 3, 4});  // lost in sleep
  board.ClearJournal();
  built.manager.Restore(built.first);

  EXPECT_EQ(board.ValueCalls(),
            (std::vector<std::string>{"set 240=0 mode 1", "set 19=30 mode 2", "set 240=1 mode 1", "set 19=31 mode 2",
                                      "set 240=2 mode 1", "set 19=32 mode 2", "set 240=3 mode 1", "set 19=33 mode 2",
                                      "set 240=255 mode 1", "set 19=33 mode 2"}));
  EXPECT_EQ(board.RatioValues(), (std::vector<uint32_t>{30, 31, 32, 33}));
  EXPECT_EQ(board.Selector(), 255u);
  EXPECT_EQ(traces.Lines(), (std::vector<std::wstring>{L"CPU ratio restore: 4 positions written"}));
}

// A failed read is a hole in the snapshot, never an earlier reading's value;
// the positions after it are still read.
TEST_F(CPURatioManagerTest, ASnapshotHoldsOnlyWhatItReadAndGoesOnAfterAFailedRead) {
  board.AddGroup(3, {Ratio(), Selector(4)});
  board.SetRatioItem(kRatioId, {30, 31, 32, 33});
  Built built;

  board.SetRatioItem(kRatioId, {40, 41, 42, 43});
  // The count starts at this call and is 1-based. Construction has already done its four reads, so
  // the third read from here is the one of position 2.
  board.FailGetItemOf(kRatioId, 3);  // position 2 of the next snapshot
  board.ClearJournal();
  const std::vector<PositionRead> positions = built.manager.Snapshot();

  std::vector<std::string> expected = ReadsOf({0, 1, 2, 3});
  // Entry 2 * 2 + 1 = 5 is the read of position 2. The selector write before it still succeeds,
  // and position 3 follows as usual.
  expected[5] = "get 19 fail";
  EXPECT_EQ(board.ValueCalls(), expected);
  EXPECT_EQ(Values(positions), (std::vector<uint32_t>{40, 41, 0xFFFFFFFFu, 43}));
  EXPECT_EQ(Values(built.first), (std::vector<uint32_t>{30, 31, 32, 33})) << "the earlier snapshot is unchanged";

  // Its restore writes only what it read: position 2 keeps what the board holds.
  board.SetRatioItem(kRatioId, {1, 2, 3, 4});
  board.ClearJournal();
  EXPECT_EQ(built.manager.Restore(positions), 3u);
  EXPECT_EQ(board.RatioValues(), (std::vector<uint32_t>{40, 41, 3, 43}));
}

// A position not read is passed over with both its calls, the selector write included. The final
// step repeats the last position's value, so it depends on that one read: without position 0 it is
// still made, with 32, while without position 2 it is dropped and the selector stays at 1.
TEST_F(CPURatioManagerTest, PositionNeverReadIsNotWrittenBack) {
  struct Case {
    const char* name;
    uint32_t failedRead;  // which read of construction fails (1-based)
    std::vector<std::string> restore;
  };
  const Case cases[] = {
      {"first position",
       1,
       {"set 240=1 mode 1", "set 19=31 mode 2", "set 240=2 mode 1", "set 19=32 mode 2", "set 240=255 mode 1",
        "set 19=32 mode 2"}},
      {"last position: no final step either",
       3,
       {"set 240=0 mode 1", "set 19=30 mode 2", "set 240=1 mode 1", "set 19=31 mode 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBoardFactsForTesting();
    testing::FakeAcpi caseBoard;
    // Takes the place of the fixture's binding for this case, so the manager talks to `caseBoard`.
    // It has to stand before the manager is built, since construction already reads.
    testing::ScopedFakeAcpiBinding caseBinding(caseBoard);
    caseBoard.AddGroup(3, {Ratio(), Selector(3)});
    caseBoard.SetRatioItem(kRatioId, {30, 31, 32});
    caseBoard.FailGetItemOf(kRatioId, c.failedRead);

    Built built;
    // The failed read is counted from 1 and positions from 0, hence the subtraction.
    EXPECT_FALSE(built.first.at(c.failedRead - 1).Read);
    caseBoard.ClearJournal();
    built.manager.Restore(built.first);

    EXPECT_EQ(caseBoard.ValueCalls(), c.restore);
  }
}

// A reading with fewer positions than the manager (or none, a snapshot in
// which CPU ratio took no part) writes only the positions it holds.
TEST_F(CPURatioManagerTest, ARestoreWritesOnlyThePositionsItsReadingHolds) {
  board.AddGroup(3, {Ratio(), Selector(2)});
  board.SetRatioItem(kRatioId, {30, 31});
  // The manager has two positions, while the readings handed to it below hold none and one. Its
  // own construction read plays no part in what is written.
  CPURatioManager manager;
  board.ClearJournal();

  EXPECT_EQ(manager.Restore({}), 0u);
  EXPECT_TRUE(board.ValueCalls().empty());
  EXPECT_EQ(manager.Restore({{true, 9}}), 1u);
  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"set 240=0 mode 1", "set 19=9 mode 2"}))
      << "without the last position, no final step";
}

// In all these cases the manager ends with no positions, and both a snapshot and a restore then
// make no value call. The ratio item's id is kept apart from that: it is reported when the item
// was found, even if the item or its selector cannot be used. Selector(256) is refused because its
// last position would be 255, the value that ends a restore.
TEST_F(CPURatioManagerTest, InactiveBoardsAreNotTouchedBeyondTheSearch) {
  struct Case {
    const char* name;
    std::vector<FakeRecord> group;
    bool failGroup;
    bool ratioFound;
  };
  const std::vector<Case> cases = {
      {"ratio item unusable", {Ratio(0x40000000u), Selector(4)}, false, true},
      {"no ratio item", {Other(5), Selector(4)}, false, false},
      {"group cannot be opened", {Ratio(), Selector(4)}, true, false},
      {"selector without indexes", {Ratio(), BooleanRecord(kRatioSelectorId, "Ratio Core", 0, 0)}, false, true},
      {"selector with more positions than it can select", {Ratio(), Selector(256)}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBoardFactsForTesting();
    testing::FakeAcpi caseBoard;
    testing::ScopedFakeAcpiBinding caseBinding(caseBoard);
    caseBoard.AddGroup(3, c.group);
    if (c.failGroup) caseBoard.FailGroup(3);
    caseBoard.SetRatioItem(kRatioId, {30, 31, 32, 33});

    CPURatioManager manager;
    manager.Restore(manager.Snapshot());

    EXPECT_EQ(manager.GetCount(), 0u);
    EXPECT_EQ(manager.GetRatioItemId(), c.ratioFound ? kRatioId : 0u);
    EXPECT_TRUE(caseBoard.ValueCalls().empty());
    EXPECT_TRUE(caseBoard.CallsTo("AcpiSetItem").empty());
    EXPECT_TRUE(boxes.shown.empty());
  }
}

// The one trace line of a ratio restore: positions whose write the library
// took (the repeat under the final selector is no position of its own).
TEST_F(CPURatioManagerTest, RestoreTracesThePositionsWritten) {
  struct Case {
    const char* name;
    std::vector<FakeRecord> group;
    uint32_t failedRead;  // read of construction that fails (1-based), 0 none
    bool refuseRatioWrites;
    std::wstring trace;
  };
  const std::vector<Case> cases = {
      {"every position", {Ratio(), Selector(4)}, 0, false, L"CPU ratio restore: 4 positions written"},
      {"a position never read", {Ratio(), Selector(4)}, 2, false, L"CPU ratio restore: 3 positions written"},
      {"ratio writes refused", {Ratio(), Selector(4)}, 0, true, L"CPU ratio restore: 0 positions written"},
      {"inactive manager", {Other(5), Selector(4)}, 0, false, L"CPU ratio restore: 0 positions written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBoardFactsForTesting();
    testing::FakeAcpi caseBoard;
    testing::ScopedFakeAcpiBinding caseBinding(caseBoard);
    testing::RecordingDebugOutput caseTraces;
    // A recorder per case keeps the lines of earlier cases out of the comparison, which expects
    // exactly one line.
    platform::ScopedOverride<platform::DebugOutput> tracesOverride(caseTraces);
    caseBoard.AddGroup(3, c.group);
    caseBoard.SetRatioItem(kRatioId, {30, 31, 32, 33});
    if (c.failedRead != 0) caseBoard.FailGetItemOf(kRatioId, c.failedRead);
    Built built;
    if (c.refuseRatioWrites) caseBoard.FailSetItemOf(kRatioId);
    // Drops the reads of construction, which would otherwise fail the check below that no call
    // starts with "get".
    caseBoard.ClearJournal();

    built.manager.Restore(built.first);

    EXPECT_EQ(caseTraces.Lines(), (std::vector<std::wstring>{c.trace}));
    // Nothing is read back.
    for (const std::string& op : caseBoard.ValueCalls()) EXPECT_EQ(op.rfind("get", 0), std::string::npos) << op;
  }
}

// 255 is the selector value that ends a restore, so position 255 cannot be
// selected as a position: 255 positions (0 to 254) are the most that work.
TEST_F(CPURatioManagerTest, TheLastSelectablePositionIsBelowTheFinalSelectorValue) {
  std::vector<uint32_t> values(255);
  // The values run from 8 to 47 and start again, so neighbouring positions differ and a write
  // shifted by one shows. Position 254 gets 8 + 254 % 40 = 22, position 253 gets 21.
  for (uint32_t i = 0; i < values.size(); ++i) values[i] = 8 + i % 40;
  board.AddGroup(3, {Ratio(), Selector(255)});
  board.SetRatioItem(kRatioId, values);

  Built built;
  ASSERT_EQ(built.manager.GetCount(), 255u);
  board.ClearJournal();
  built.manager.Restore(built.first);
  const std::vector<std::string> calls = board.ValueCalls();
  // Two calls for each of the positions 0 to 254 and two for the final step make 512. The pair of
  // position i starts at index 2 * i.
  ASSERT_EQ(calls.size(), 2u * 255 + 2);
  EXPECT_EQ(calls[2 * 254], "set 240=254 mode 1");
  EXPECT_EQ(calls[2 * 254 + 1], "set 19=" + std::to_string(values[254]) + " mode 2");
  EXPECT_EQ(calls[2 * 255], "set 240=255 mode 1") << "255 only as the final selector value";
  EXPECT_EQ(calls[2 * 255 + 1], "set 19=" + std::to_string(values[254]) + " mode 2");
}

TEST_F(CPURatioManagerTest, OnlyTheFirstRatioItemIsUsed) {
  // Both ids carry item number 19 and differ only in their high bits. The search keeps the first
  // in group order, and without a selector that item has a single position.
  board.AddGroup(3, {Ratio(0, 0x01060013u), Ratio(0, kRatioId)});
  board.SetRatioItem(0x01060013u, {5});

  Built built;

  EXPECT_EQ(built.manager.GetRatioItemId(), 0x01060013u);
  ASSERT_EQ(built.manager.GetCount(), 1u);
  EXPECT_EQ(Values(built.first), (std::vector<uint32_t>{5}));
}

// ReadRatio selects the position and then reads it. Its 0 after a failure looks the same as a
// value of 0, so a caller who must tell them apart needs TryReadRatio, which returns false and
// leaves the output as it was.
TEST_F(CPURatioManagerTest, ReadRatioGivesZeroWhenTheReadFails) {
  board.AddGroup(3, {Ratio(), Selector(3)});
  board.SetRatioItem(kRatioId, {30, 31, 32});
  CPURatioManager manager;

  EXPECT_EQ(manager.ReadRatio(1), 31u);
  EXPECT_EQ(board.Selector(), 1u);
  // Without a count the fault lasts, so both reads below fail.
  board.FailGetItemOf(kRatioId);
  EXPECT_EQ(manager.ReadRatio(2), 0u);
  uint32_t value = 77;
  EXPECT_FALSE(manager.TryReadRatio(0, value));
  EXPECT_EQ(value, 77u);
}

// The first answer holds until the reset: with the group replaced by one of two positions the
// count is still 4, and the empty journal shows that the library was not asked again.
TEST_F(CPURatioManagerTest, PositionCountIsProbedOncePerProcess) {
  board.AddGroup(3, {Other(1), Selector(4), Ratio()});
  EXPECT_EQ(GetRatioPositionCount(), 4u);
  board.ClearJournal();

  board.AddGroup(3, {Selector(2), Ratio()});
  EXPECT_EQ(GetRatioPositionCount(), 4u);
  EXPECT_TRUE(board.Journal().empty());

  ResetBoardFactsForTesting();
  EXPECT_EQ(GetRatioPositionCount(), 2u);
}

// Extra strings are indexes too, so 3 values and 2 extras give 5. A selector that is absent, or
// whose group is, means one position; one that is present without indexes means 0, which leaves
// the manager inactive.
TEST_F(CPURatioManagerTest, PositionCountIsTheSelectorsIndexCount) {
  struct Case {
    const char* name;
    std::vector<FakeRecord> group;
    bool failGroup;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"selector with extras counts them",
       {NumberRecord(kRatioSelectorId, "Sel", 0, 0, 0, 1, 3, {"Auto", "All"})},
       false,
       5},
      {"no selector", {Other(2), Ratio()}, false, 1},
      {"group missing", {}, true, 1},
      {"boolean selector", {BooleanRecord(kRatioSelectorId, "Sel", 0, 0)}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBoardFactsForTesting();
    testing::FakeAcpi caseBoard;
    testing::ScopedFakeAcpiBinding caseBinding(caseBoard);
    caseBoard.AddGroup(3, c.group);
    if (c.failGroup) caseBoard.FailGroup(3);
    EXPECT_EQ(GetRatioPositionCount(), c.expected);
  }
}

}  // namespace
}  // namespace railmind
