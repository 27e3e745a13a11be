/*
 * Runs PowerItemManager against a fake group 14 and checks which items it picks, what it reads and
 * what a restore writes, traces and counts. Construction sorts the usable items into early, mode
 * and late lists and can hand out its first snapshot; a test then changes the board, restores a
 * snapshot and compares the journal of value calls. The moment a fault is set matters: before
 * construction it hits the snapshot's read, after it the restore. Loops bind a new fake board per
 * case so that faults and values do not carry over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/FirmwareVocabulary.h"
#include "settings/Poweritemmanager_common.h"
#include "settings/tests/ManagerTest.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

using testing::BooleanRecord;
using testing::FakeRecord;
using testing::IdOf;
using testing::NumberId;
using testing::NumberRecord;
using testing::StringRecord;

// The values start at 0 in steps of 1, so an index and its value are the same number, and 256 of
// them leave room for the 100 that tests put on the board. The type code in the id is 6: Item(32)
// has id 0x00060020, which the traces print as 393248.
FakeRecord Item(uint32_t number, uint32_t value = 0, uint32_t attributes = 0) {
  return NumberRecord(NumberId(number), "Item" + std::to_string(number), attributes, value, 0, 1, 256);
}

// Keeps only the item number of an id, so two entries whose ids differ in the high bits show up as
// the same number twice.
std::vector<uint32_t> Numbers(const OcItemList& list) {
  std::vector<uint32_t> numbers;
  for (const auto& entry : list) numbers.push_back(ItemNumber(entry->GetId()));
  return numbers;
}

class PowerItemManagerTest : public testing::ManagerTest {};

// A manager and the snapshot its construction read.
struct Built {
  // Has to come before `manager`, whose constructor writes into `first.Items`; the other way round
  // it would write into a snapshot not yet constructed.
  Snapshot first;
  PowerItemManager manager{nullptr, &first.Items};
};

// The manager's Snapshot() gives only the power entries, while Restore takes a whole snapshot. The
// ratio part keeps its defaults here.
Snapshot Of(std::vector<ItemRead> items) {
  Snapshot snapshot;
  snapshot.Items = std::move(items);
  return snapshot;
}

// The group offers all numbers from 0 to 100 and two above 256, so a number wrongly taken into a
// list shows as well as one left out.
TEST_F(PowerItemManagerTest, SelectsTableItemsIntoTheirListsInGroupOrder) {
  std::vector<FakeRecord> group;
  for (uint32_t number = 0; number <= 100; ++number) group.push_back(Item(number));
  group.push_back(Item(257));
  group.push_back(Item(258));
  board.AddGroup(14, group);

  PowerItemManager manager;

  EXPECT_EQ(Numbers(manager.GetEarlyItems()),
            (std::vector<uint32_t>{32, 33, 36, 38, 39, 40, 41, 42, 43, 44, 45, 64, 66, 80, 81, 83, 96}));
  EXPECT_EQ(Numbers(manager.GetModeItems()), (std::vector<uint32_t>{34, 35, 37}));
  EXPECT_EQ(Numbers(manager.GetLateItems()), (std::vector<uint32_t>{46, 47, 48, 49, 50, 51, 52, 53, 82}));
  // This follows item 35, which is present and usable here. Items 34 and 37 without it are not
  // enough, as the next test shows.
  EXPECT_TRUE(manager.GetHasAlternatives());
  EXPECT_TRUE(boxes.shown.empty());

  // Frequencies are FreqItem entries, everything else plain OcItem.
  for (const OcItemList* list : {&manager.GetEarlyItems(), &manager.GetModeItems(), &manager.GetLateItems()}) {
    for (const auto& entry : *list) {
      const uint32_t number = ItemNumber(entry->GetId());
      const bool isFreq = number == 37 || number == 48 || number == 49 || number == 66;
      EXPECT_EQ(dynamic_cast<FreqItem*>(entry.get()) != nullptr, isFreq) << "item " << number;
    }
  }
}

TEST_F(PowerItemManagerTest, UnusableItemsAreLeftOutAndRepeatedNumbersGiveTwoEntries) {
  // Item 35 carries a second attribute bit beside the leave-alone one, so the attribute must be
  // tested as a bit and not compared as a whole. Id 0x01060020 also has number 32 and gets an
  // entry of its own after the first. Items 54 and 65 are in no list.
  board.AddGroup(14,
                      {Item(32), Item(33, 0, kAttributeLeaveAlone), Item(35, 0, kAttributeLeaveAlone | 1u), Item(34),
                       NumberRecord(0x01060020u, "Second32", 0, 0, 0, 1, 10), Item(37), Item(54), Item(65)});

  PowerItemManager manager;

  EXPECT_EQ(Numbers(manager.GetEarlyItems()), (std::vector<uint32_t>{32, 32}));
  EXPECT_EQ(manager.GetEarlyItems()[1]->GetId(), 0x01060020u);
  EXPECT_EQ(Numbers(manager.GetModeItems()), (std::vector<uint32_t>{34, 37}));
  EXPECT_TRUE(manager.GetLateItems().empty());
  // Items 34 and 37 are both there, but item 35 was left out as unusable.
  EXPECT_FALSE(manager.GetHasAlternatives());
}

TEST_F(PowerItemManagerTest, GroupThatCannotBeOpenedShowsTheMessageAndLeavesTheManagerEmpty) {
  board.AddGroup(14, {Item(32)});
  board.FailGroup(14);

  PowerItemManager manager;
  manager.Restore(Of(manager.Snapshot()));

  // One box for construction, snapshot and restore together: the message comes from construction,
  // and the empty manager stays quiet afterwards.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, L"This model does not supports Voltara Power Control");
  EXPECT_EQ(boxes.shown[0].caption, L"Voltara Power Control");
  EXPECT_TRUE(boxes.shown[0].wide);
  EXPECT_TRUE(manager.GetEarlyItems().empty());
  EXPECT_TRUE(board.ValueCalls().empty());
}

TEST_F(PowerItemManagerTest, UnboundLibraryShowsTheMessageAndCallsNothing) {
  UnbindAcpiLibraryForTesting();  // no install folder is known: the library cannot be loaded

  PowerItemManager manager;

  ASSERT_FALSE(boxes.shown.empty());
  // Only the last box is compared, so a box shown earlier, while the library is being loaded, does
  // not matter here.
  EXPECT_EQ(boxes.shown.back().text, L"This model does not supports Voltara Power Control");
  EXPECT_TRUE(board.ValueCalls().empty());
}

// A group that opens but holds nothing of use is not an error: no box is shown, unlike for a group
// that cannot be opened, and a restore simply has nothing to write.
TEST_F(PowerItemManagerTest, GroupWithoutTableItemsGivesEmptyListsAndARestoreThatWritesNothing) {
  board.AddGroup(14, {Item(31), Item(54), Item(257)});

  PowerItemManager manager;
  manager.Restore(Of(manager.Snapshot()));

  EXPECT_TRUE(manager.GetEarlyItems().empty());
  EXPECT_TRUE(manager.GetModeItems().empty());
  EXPECT_TRUE(manager.GetLateItems().empty());
  EXPECT_FALSE(manager.GetHasAlternatives());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(board.ValueCalls().empty());
}

TEST_F(PowerItemManagerTest, SnapshotReadsEarlyThenModeThenLateEntries) {
  // The group order is mixed on purpose of the check: the lists decide first, so 46 moves to the
  // end, and within a list the group order stays, as with 34 before 37.
  board.AddGroup(14, {Item(46, 4), Item(34, 1), Item(32, 7), Item(37, 9), Item(33, 8)});

  Built built;

  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"get 32", "get 33", "get 34", "get 37", "get 46"}));
  std::vector<uint32_t> ids;
  std::vector<uint32_t> values;
  for (const ItemRead& read : built.first.Items) {
    EXPECT_TRUE(read.Read);
    ids.push_back(ItemNumber(read.Id));
    values.push_back(read.Value);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{32, 33, 34, 37, 46}));
  EXPECT_EQ(values, (std::vector<uint32_t>{7, 8, 1, 9, 4}));
}

// A snapshot is a value of its own: a failed read is a hole in it, never the
// value of an earlier reading, and a later reading leaves it as it was.
TEST_F(PowerItemManagerTest, ASnapshotHoldsOnlyWhatItReadItself) {
  board.AddGroup(14, {Item(32, 7), Item(33, 8)});
  Built built;

  board.SetValue(NumberId(32), 9);
  // Only the next read of item 32 fails. The third snapshot reads it again and finds the 9 set
  // above.
  board.FailGetItemOf(NumberId(32), 1);
  const std::vector<ItemRead> second = built.manager.Snapshot();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_FALSE(second[0].Read) << "a failed read holds no value";
  EXPECT_EQ(second[0].Value, 0u);
  EXPECT_EQ(second[0].Id, NumberId(32)) << "its place is kept";
  EXPECT_TRUE(second[1].Read);

  const std::vector<ItemRead> third = built.manager.Snapshot();
  EXPECT_EQ(third[0].Value, 9u);
  EXPECT_EQ(built.first.Items[0].Value, 7u) << "an earlier snapshot is not changed by a later one";
}

// The restore order, as the exact sequence of value calls. The firmware
// holds different values at resume than were saved, so every write is seen.
struct RestoreCase {
  const char* name;
  std::vector<FakeRecord> group;
  std::vector<std::string> expected;
};

// A written entry takes three calls: a read, the write and the read back. In the mode list the
// first entry goes back first, and what it then reads back picks between the other two: 1 writes
// the entry at position 2, another value the one at position 1. The one not picked is only read,
// and that read comes before the write.
TEST_F(PowerItemManagerTest, RestoreWritesEarlyThenModeByPositionThenLate) {
  // In the case about positions, item 37 stands first and reads back 1, so item 35 at position 1
  // is only read and item 34 at position 2 is written. Without item 35 in the list there are no
  // alternatives, and item 37 is not even read.
  const std::vector<RestoreCase> cases = {
      {"mode 1 writes the frequency and re-reads the alternative",
       {Item(46, 5), Item(32, 1), Item(34, 1), Item(35, 2), Item(37, 3), Item(33, 4)},
       {"get 32", "set 32=1 mode 2", "get 32", "get 33", "set 33=4 mode 2", "get 33",            // early
        "get 34", "set 34=1 mode 2", "get 34", "get 35", "get 37", "set 37=3 mode 2", "get 37",  // mode
        "get 46", "set 46=5 mode 2", "get 46"}},                                                 // late
      {"other mode value writes the alternative and re-reads the frequency",
       {Item(34, 2), Item(35, 6), Item(37, 3)},
       {"get 34", "set 34=2 mode 2", "get 34", "get 37", "get 35", "set 35=6 mode 2", "get 35"}},
      {"without item 35 only the first mode entry is written",
       {Item(34, 1), Item(37, 3)},
       {"get 34", "set 34=1 mode 2", "get 34"}},
      {"positions count, not item numbers",
       {Item(37, 1), Item(35, 2), Item(34, 3)},
       {"get 37", "set 37=1 mode 2", "get 37", "get 35", "get 34", "set 34=3 mode 2", "get 34"}},
      {"a missing position is skipped", {Item(34, 1), Item(35, 2)}, {"get 34", "set 34=1 mode 2", "get 34", "get 35"}},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeAcpi caseBoard;
    testing::ScopedFakeAcpiBinding caseBinding(caseBoard);
    caseBoard.AddGroup(14, c.group);
    Built built;
    for (const FakeRecord& record : c.group) caseBoard.SetValue(IdOf(record), 100);  // lost in sleep
    // Leaves only the restore's own calls in the journal; construction has read the same entries.
    caseBoard.ClearJournal();

    built.manager.Restore(built.first);

    EXPECT_EQ(caseBoard.ValueCalls(), c.expected);
  }
}

TEST_F(PowerItemManagerTest, ApplyWritesReadsBackAndTraces) {
  // The high bit makes the id negative when it is printed as a signed number: 0x80060020 is
  // 2147876896, less 4294967296 gives -2147090400. The item number is still 32, so the entry is an
  // early one.
  board.AddGroup(14, {NumberRecord(0x80060020u, "CPU Vcore", 0, 11, 0, 1, 100)});
  PowerItemManager manager;
  const OcItem& entry = *manager.GetEarlyItems()[0];
  // Moves the board away from the 11 it had at construction, so the 11 found afterwards must come
  // from Apply.
  board.SetValue(0x80060020u, 40);
  board.ClearJournal();

  uint32_t readBack = 0;
  EXPECT_EQ(entry.Apply(11, &readBack), ApplyOutcome::kWritten);

  EXPECT_EQ(readBack, 11u);
  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"get 32", "set 32=11 mode 2", "get 32"}));
  EXPECT_EQ(board.Value(0x80060020u), 11u);
  EXPECT_EQ(traces.Lines(), (std::vector<std::wstring>{L"CPU Vcore(-2147090400) Apply"}));
}

// Every way a write-back can end: the value calls made, the trace lines
// written (in order) and the outcome. Item 32 was read as 7; the firmware
// holds 100 when the restore begins.
TEST_F(PowerItemManagerTest, ApplyTracesWhatTheWriteCameTo) {
  // The first fault after kNone acts on the snapshot, the others on the write-back. With kKeeps9
  // the write is accepted but the board then holds 9; with kFailSet it is refused.
  enum Fault { kNone, kNeverRead, kFailFirstRead, kFailSet, kFailReadBack, kKeeps9, kSetAnswers2 };
  struct Case {
    const char* name;
    Fault fault;
    std::vector<std::string> ops;
    // The plain Apply line appears once the write is taken, so a difference or a refused read back
    // adds a second line after it. When the first read or the write itself is refused, the failed
    // line stands alone.
    std::vector<std::wstring> traces;
    ApplyOutcome outcome;
  };
  const Case cases[] = {
      {"clean write",
       kNone,
       {"get 32", "set 32=7 mode 2", "get 32"},
       {L"Item32(393248) Apply"},
       ApplyOutcome::kWritten},
      // A write-back is taken on any nonzero result, not only on bit 0.
      {"rule: a write-back answered with 2 counts as written",
       kSetAnswers2,
       {"get 32", "set 32=7 mode 2", "get 32"},
       {L"Item32(393248) Apply"},
       ApplyOutcome::kWritten},
      {"firmware keeps another value",
       kKeeps9,
       {"get 32", "set 32=7 mode 2", "get 32"},
       {L"Item32(393248) Apply", L"Item32(393248) Apply: read back 9, expected 7"},
       ApplyOutcome::kDiffers},
      {"read before the write refused",
       kFailFirstRead,
       {"get 32 fail"},
       {L"Item32(393248) Apply failed"},
       ApplyOutcome::kFailed},
      {"write refused",
       kFailSet,
       {"get 32", "set 32=7 mode 2 fail"},
       {L"Item32(393248) Apply failed"},
       ApplyOutcome::kFailed},
      {"read back refused",
       kFailReadBack,
       {"get 32", "set 32=7 mode 2", "get 32 fail"},
       {L"Item32(393248) Apply", L"Item32(393248) Apply failed"},
       ApplyOutcome::kFailed},
      {"not read at the snapshot",
       kNeverRead,
       {},
       {L"Item32(393248) Apply skipped: not read at the snapshot", L"Restore: 0 written, 0 differ, 0 failed, 1 skipped"},
       ApplyOutcome::kSkipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeAcpi caseBoard;
    testing::ScopedFakeAcpiBinding caseBinding(caseBoard);
    testing::RecordingDebugOutput caseTraces;
    platform::ScopedOverride<platform::DebugOutput> tracesOverride(caseTraces);
    caseBoard.AddGroup(14, {Item(32, 7)});
    // Set before the manager is built so that it hits the snapshot's read. The count of 1 uses it
    // up there.
    if (c.fault == kNeverRead) caseBoard.FailGetItemOf(NumberId(32), 1);
    Built built;
    const OcItem& entry = *built.manager.GetEarlyItems()[0];
    caseBoard.SetValue(NumberId(32), 100);
    caseBoard.ClearJournal();
    // Counted from here, after the snapshot: read 1 is the one before the write, read 2 the read
    // back.
    if (c.fault == kFailFirstRead) caseBoard.FailGetItemOf(NumberId(32), 1);
    if (c.fault == kFailReadBack) caseBoard.FailGetItemOf(NumberId(32), 2);
    if (c.fault == kFailSet) caseBoard.FailSetItemOf(NumberId(32));
    if (c.fault == kKeeps9) caseBoard.KeepOnWrite(NumberId(32), 9);
    if (c.fault == kSetAnswers2) caseBoard.SetItemResultOf(NumberId(32), 2);

    // The skipped entry goes through the restore, which decides it; every
    // other case through the entry's own write-back.
    std::vector<ItemRestore> items;
    if (c.fault == kNeverRead) {
      built.manager.Restore(built.first, &items);
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0].Outcome, c.outcome);
    } else {
      uint32_t readBack = 0;
      EXPECT_EQ(entry.Apply(built.first.Items[0].Value, &readBack), c.outcome);
      if (c.fault == kKeeps9) {
        EXPECT_EQ(readBack, 9u) << "what the firmware reports";
      }
    }
    EXPECT_EQ(caseBoard.ValueCalls(), c.ops);
    EXPECT_EQ(caseTraces.Lines(), c.traces);
  }
}

// The summary after a restore, with the fault each case puts on the board.
TEST_F(PowerItemManagerTest, RestoreEndsWithASummaryOfItsWrites) {
  struct Fault {
    // The item number, not the id; NumberId turns it into the id the board knows.
    uint32_t number;
    enum { kNeverRead, kFailSet, kFailReadBack, kKeeps } kind;
  };
  struct Case {
    const char* name;
    std::vector<FakeRecord> group;
    std::vector<Fault> faults;
    // In the order written, differ, failed, skipped. A differing entry also counts as written,
    // while a refused read back counts only as failed. In the case with one of each, 32 and 46 are
    // written, 33 and 36 failed and 38 is skipped: 2 + 2 + 1 = 5 entries, with 32 counted again
    // under differ.
    RestoreCounts counts;
    std::wstring summary;
    // Lines that must occur somewhere before the summary. In the last case item 34 was saved as 2
    // but the board keeps 1, so item 37 is written; the saved 2 would have picked item 35.
    std::vector<std::wstring> alsoTraced = {};
  };
  const std::vector<Case> cases = {
      {"clean cycle",
       {Item(32, 1), Item(33, 2), Item(46, 3)},
       {},
       {3, 0, 0, 0},
       L"Restore: 3 written, 0 differ, 0 failed, 0 skipped"},
      {"empty group", {Item(54)}, {}, {0, 0, 0, 0}, L"Restore: 0 written, 0 differ, 0 failed, 0 skipped"},
      {"the re-read alternative counts nowhere",
       {Item(34, 1), Item(35, 2), Item(37, 3)},
       {},
       {2, 0, 0, 0},
       L"Restore: 2 written, 0 differ, 0 failed, 0 skipped"},
      {"one of each",
       {Item(32, 5), Item(33, 2), Item(36, 3), Item(38, 4), Item(46, 5)},
       {{32, Fault::kKeeps}, {33, Fault::kFailSet}, {36, Fault::kFailReadBack}, {38, Fault::kNeverRead}},
       {2, 1, 2, 1},
       L"Restore: 2 written, 1 differ, 2 failed, 1 skipped"},
      {"a differing mode entry still picks the alternative by what it reads back",
       {Item(34, 2), Item(35, 6), Item(37, 3)},
       {{34, Fault::kKeeps}},
       {2, 1, 0, 0},
       L"Restore: 2 written, 1 differ, 0 failed, 0 skipped",
       {L"Item34(393250) Apply: read back 1, expected 2", L"Item37(393253) Apply"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeAcpi caseBoard;
    testing::ScopedFakeAcpiBinding caseBinding(caseBoard);
    testing::RecordingDebugOutput caseTraces;
    platform::ScopedOverride<platform::DebugOutput> tracesOverride(caseTraces);
    caseBoard.AddGroup(14, c.group);
    // Snapshot faults go on before construction and the others after it, because a fault set too
    // early would be spent on the wrong read.
    for (const Fault& f : c.faults) {
      if (f.kind == Fault::kNeverRead) caseBoard.FailGetItemOf(NumberId(f.number), 1);
    }
    Built built;
    for (const FakeRecord& record : c.group) caseBoard.SetValue(IdOf(record), 100);
    for (const Fault& f : c.faults) {
      if (f.kind == Fault::kFailSet) caseBoard.FailSetItemOf(NumberId(f.number));
      if (f.kind == Fault::kFailReadBack) caseBoard.FailGetItemOf(NumberId(f.number), 2);
      // The kept 1 differs from the saved 5 of item 32 and the saved 2 of item 34, the two entries
      // that use this fault.
      if (f.kind == Fault::kKeeps) caseBoard.KeepOnWrite(NumberId(f.number), 1);
    }
    caseTraces.Clear();

    const RestoreCounts counts = built.manager.Restore(built.first);

    EXPECT_EQ(counts.Written, c.counts.Written);
    EXPECT_EQ(counts.Differ, c.counts.Differ);
    EXPECT_EQ(counts.Failed, c.counts.Failed);
    EXPECT_EQ(counts.Skipped, c.counts.Skipped);
    const std::vector<std::wstring> lines = caseTraces.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.summary);
    for (const std::wstring& line : c.alsoTraced) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "missing trace line";
    }
  }
}

TEST_F(PowerItemManagerTest, RestoreTracesEachItemInWriteOrderThenTheSummary) {
  // Item 46 stands first in the group but is a late entry, so its lines come last. It keeps 6
  // instead of 5 and is counted both as written and as differing, which with item 32 makes 2
  // written.
  board.AddGroup(14, {Item(46, 5), Item(32, 1), Item(33, 4)});
  board.FailGetItemOf(NumberId(33), 1);
  Built built;
  board.KeepOnWrite(NumberId(46), 6);

  built.manager.Restore(built.first);

  EXPECT_EQ(traces.Lines(), (std::vector<std::wstring>{
                                L"Item32(393248) Apply",
                                L"Item33(393249) Apply skipped: not read at the snapshot",
                                L"Item46(393262) Apply",
                                L"Item46(393262) Apply: read back 6, expected 5",
                                L"Restore: 2 written, 1 differ, 0 failed, 1 skipped",
                            }));
}

// The restore writes exactly what its snapshot read: an entry this snapshot
// could not read is not written, though an earlier reading had read it (the
// firmware is only ever written a value read for this cycle).
TEST_F(PowerItemManagerTest, AnEntryTheSnapshotDidNotReadIsNotWrittenWhateverAnEarlierOneRead) {
  board.AddGroup(14, {Item(32, 7), Item(33, 8)});
  Built built;  // reads 7 and 8
  board.SetValue(NumberId(32), 45);
  board.FailGetItemOf(NumberId(32), 1);
  const Snapshot atSuspend = Of(built.manager.Snapshot());  // misses item 32
  board.SetValue(NumberId(32), 50);                          // the board's default after the sleep
  board.ClearJournal();

  // Gets a record for a skipped entry too, so its size matches the number of entries here and
  // index 0 is item 32.
  std::vector<ItemRestore> items;
  const RestoreCounts counts = built.manager.Restore(atSuspend, &items);

  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"get 33", "set 33=8 mode 2", "get 33"}));
  EXPECT_EQ(board.Value(NumberId(32)), 50u);
  EXPECT_EQ(counts.Skipped, 1u);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Outcome, ApplyOutcome::kSkipped);

  // The next snapshot that reads it writes what it read.
  board.ClearJournal();
  // The snapshot is taken in full before the restore starts, hence two reads ahead of the first
  // write. Item 32 goes back as 50, which the board holds by now, and not as the 7 read at
  // construction.
  built.manager.Restore(Of(built.manager.Snapshot()));
  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"get 32", "get 33", "get 32", "set 32=50 mode 2", "get 32",
                                                          "get 33", "set 33=8 mode 2", "get 33"}));
}

// A snapshot of another board's list (fewer entries, other ids) writes only
// the entries it read in their own place.
TEST_F(PowerItemManagerTest, ASnapshotIsMatchedToTheEntriesByPlaceAndId) {
  board.AddGroup(14, {Item(32, 7), Item(33, 8), Item(46, 9)});
  PowerItemManager manager;
  board.ClearJournal();
  // Entry 0 matches by place and id and is written as 1. At place 1 the id is 99 where the manager
  // has 33, and place 2 lies past the end of this snapshot, so both of those entries are skipped.
  const Snapshot other = Of({{NumberId(32), true, 1, L""}, {NumberId(99), true, 2, L""}});

  const RestoreCounts counts = manager.Restore(other);

  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"get 32", "set 32=1 mode 2", "get 32"}));
  EXPECT_EQ(counts.Written, 1u);
  EXPECT_EQ(counts.Skipped, 2u);
}

// The mode entry decides which alternative goes back by what the firmware
// holds: its read back, else a read of it now; when neither can be had, no
// alternative is written.
TEST_F(PowerItemManagerTest, TheModeEntryNotReadAtTheSnapshotIsReadToPickTheAlternative) {
  struct Case {
    const char* name;
    bool modeReadable;  // at the restore
    std::vector<std::string> calls;
    // When the mode can be read, only item 34 is skipped: 35 is written, and 37, merely read
    // again, is not counted. When it cannot, both alternatives are skipped with it, which gives 3.
    uint32_t skipped;
  };
  const Case cases[] = {
      {"mode readable at the restore: it picks",
       true,
       {"get 34", "get 37", "get 35", "set 35=6 mode 2", "get 35"},
       1},
      {"mode unreadable: neither alternative", false, {"get 34 fail"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeAcpi caseBoard;
    testing::ScopedFakeAcpiBinding caseBinding(caseBoard);
    caseBoard.AddGroup(14, {Item(34, 2), Item(35, 6), Item(37, 3)});
    caseBoard.FailGetItemOf(NumberId(34), 1);  // the snapshot misses the mode entry
    Built built;
    caseBoard.ClearJournal();
    // The fault set before construction was used up by the snapshot's read. This one has no count
    // and so still holds when the restore asks for the mode.
    if (!c.modeReadable) caseBoard.FailGetItemOf(NumberId(34));

    const RestoreCounts counts = built.manager.Restore(built.first);

    EXPECT_EQ(caseBoard.ValueCalls(), c.calls);
    EXPECT_EQ(counts.Skipped, c.skipped);
  }
}

TEST(ApplyTraceTest, FollowUpLinesAreCutLikeTheApplyLine) {
  const std::wstring longName(120, L'a');
  // The limit is 127 characters for the whole line: 120 of the name and 4 of "(32)" leave room for
  // 3 of the text, " Ap".
  EXPECT_EQ(FormatItemTrace(longName, 0x20u, L" Apply failed"), longName + L"(32) Ap");
  // Only the id is printed as a signed number; the text after it is added as given, so its
  // 4294967295 stays unsigned.
  EXPECT_EQ(FormatItemTrace(L"X", 0xFFFFFFFFu, L" Apply: read back 4294967295, expected 0"),
            L"X(-1) Apply: read back 4294967295, expected 0");
}

TEST(ApplyTraceTest, FormatsNameAndSignedIdCutTo127Characters) {
  struct Case {
    const char* name;
    std::wstring itemName;
    uint32_t id;
    std::wstring expected;
  };
  // Longer than the limit by itself, so the line ends inside the name and has neither id nor
  // suffix.
  const std::wstring longName(200, L'V');
  const Case cases[] = {
      {"plain", L"DRAM Voltage", 0x00060021u, L"DRAM Voltage(393249) Apply"},
      {"negative id", L"X", 0xFFFFFFFFu, L"X(-1) Apply"},
      {"empty name", L"", 0x20u, L"(32) Apply"},
      {"long name cut", longName, 0x20u, longName.substr(0, 127)},
      {"cut inside the suffix", std::wstring(120, L'a'), 0x20u, std::wstring(120, L'a') + L"(32) Ap"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatApplyTrace(c.itemName, c.id), c.expected) << c.name;
  }
}

TEST_F(PowerItemManagerTest, ValueTextOfEachEntryKind) {
  // Type code 0, exponent -1, first value 5, step 1: index 0 is 0.5.
  board.AddGroup(14, {NumberRecord(0x00000025u, "Freq", 0, 0, 0xFF000005u, 1, 10),
                           StringRecord(0x00080030u, "FreqMode", 0, 0, {"Auto", "Fixed"}),
                           NumberRecord(0x00000020u, "Volt", 0, 0, 0xFF000005u, 1, 10)});
  PowerItemManager manager;

  // A frequency entry shows kHz: index 0 is 0.5 and gives 500, index 5 is (5 + 5) * 0.1 = 1.0 and
  // gives 1000. Number 48 is a frequency number too, but its record here holds strings, so the
  // option's own text comes back. The plain entry with the same scaling as the first shows the
  // bare decimal.
  EXPECT_EQ(manager.GetModeItems()[0]->ValueText(0), L"500Khz");
  EXPECT_EQ(manager.GetModeItems()[0]->ValueText(5), L"1000Khz");
  EXPECT_EQ(manager.GetLateItems()[0]->ValueText(1), L"Fixed");
  EXPECT_EQ(manager.GetEarlyItems()[0]->ValueText(0), L"0.5");
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace railmind
