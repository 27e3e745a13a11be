// Group walks: the cursor over a group list, record fetching, item making and
// the calls made to the library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "firmware/BiosItemTraverser.h"
#include "firmware/GroupInfoTraverser.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

using testing::BooleanRecord;
using testing::FakeAcpi;
using testing::FakeElement;
using testing::FakeRecord;
using testing::NumberRecord;
using testing::ScopedFakeAcpiBinding;
using testing::StringRecord;

using Names = std::vector<std::string>;

class TraverserTest : public ::testing::Test {
 protected:
  // Group 14 has one record for each item class and group 3 has none. Several tests below rely on
  // these ids, names and their order.
  void SetUp() override {
    acpi_.AddGroup(14,
                   {NumberRecord(0x00060101, "Vcore", 0, 3, 1200, 25, 10), BooleanRecord(0x00070102, "Spread", 0, 1),
                    StringRecord(0x00080103, "Mode", 0, 0, {"Low", "High"})});
    acpi_.AddGroup(3, {});
  }

  // Ids seen walking `group` through CurrentId.
  template <class CharT>
  std::vector<uint32_t> Walk(BasicBiosItemTraverser<CharT>& walk, uint32_t group) {
    // A group that cannot be opened gives an empty list, the same as a group without entries, so
    // tests that care about the difference call Open themselves. The traverser may have been used
    // before, as Open starts a new walk.
    std::vector<uint32_t> ids;
    if (!walk.Open(group)) return ids;
    for (; !walk.IsEnd(); walk.Next()) ids.push_back(walk.CurrentId());
    return ids;
  }

  FakeAcpi acpi_;
  ScopedFakeAcpiBinding bound_{acpi_};
};

TEST_F(TraverserTest, WalksEveryEntryWithOneFetchEach) {
  BiosItemTraverserW walk;
  EXPECT_EQ(Walk(walk, 14), (std::vector<uint32_t>{0x00060101, 0x00070102, 0x00080103}));
  // One call for the group list, then one fetch for each of the three entries. CurrentId reads the
  // record already fetched, and the step past the last entry fetches nothing.
  EXPECT_EQ(acpi_.FunctionNames(), (Names{"AcpiGGrp", "AcpiCallMethod", "AcpiCallMethod", "AcpiCallMethod"}));
  EXPECT_EQ(acpi_.CallsTo("AcpiGGrp")[0].words, std::vector<uint32_t>{14});
  EXPECT_EQ(acpi_.StepsPastEnd(), 0u);
}

// An empty group is not an error: Open succeeds, unlike for a group the library rejects, and the
// walk is at its end at once. Next is then harmless.
TEST_F(TraverserTest, EmptyGroupOpensAtItsEndWithoutFetching) {
  BiosItemTraverserA walk;
  ASSERT_TRUE(walk.Open(3));
  EXPECT_TRUE(walk.IsEnd());
  EXPECT_EQ(acpi_.FunctionNames(), Names{"AcpiGGrp"});
  walk.Next();
  EXPECT_TRUE(walk.IsEnd());
  EXPECT_EQ(acpi_.StepsPastEnd(), 0u);
}

TEST_F(TraverserTest, RejectedGroupFailsAndMayBeOpenedAgain) {
  BiosItemTraverserW walk;
  // Group 99 was not added to the fake, so the library rejects it. The same traverser must still
  // open a good group afterwards.
  EXPECT_FALSE(walk.Open(99));
  EXPECT_TRUE(walk.IsEnd());
  ASSERT_TRUE(walk.Open(14));
  EXPECT_EQ(walk.CurrentId(), 0x00060101u);

  acpi_.FailGroup(14);
  // The walk stood on the first entry of group 14. The failed Open drops that position, so the
  // caller finds the walk at its end and not on the old entry.
  EXPECT_FALSE(walk.Open(14));
  EXPECT_TRUE(walk.IsEnd());
}

TEST_F(TraverserTest, PastTheLastEntryNothingChanges) {
  BiosItemTraverserW walk;
  ASSERT_TRUE(walk.Open(14));
  walk.Next();
  walk.Next();
  walk.Next();
  ASSERT_TRUE(walk.IsEnd());
  // Cleared once the end is reached, so the journal shows just the steps taken after it.
  acpi_.ClearJournal();
  walk.Next();
  walk.Next();
  EXPECT_TRUE(walk.IsEnd());
  EXPECT_TRUE(acpi_.Journal().empty());
  // The buffer still holds the last entry's record.
  EXPECT_EQ(walk.CurrentId(), 0x00080103u);
  auto item = walk.CreateItem();
  EXPECT_EQ(item->GetName(), L"Mode");
  EXPECT_EQ(acpi_.StepsPastEnd(), 0u);
}

TEST_F(TraverserTest, CreateItemMakesTheClassOfTheTypeCode) {
  struct Row {
    uint32_t typeCode;
    const char* kind;
  } rows[] = {{8, "string"}, {7, "boolean"}, {0, "number"}, {6, "number"}, {15, "number"}, {2, "number"}};
  std::vector<FakeRecord> records;
  // The records all have the layout of a boolean and differ in their id alone, such as 0x00080020
  // for type code 8. The class is therefore chosen by the type code and not by the shape of the
  // record, and codes other than 7 and 8 in this table give a number item.
  for (const Row& row : rows) records.push_back(BooleanRecord((row.typeCode << 16) | 0x20, "x", 0, 0));
  acpi_.AddGroup(20, records);

  BiosItemTraverserW walk;
  ASSERT_TRUE(walk.Open(20));
  for (const Row& row : rows) {
    SCOPED_TRACE("type code " + std::to_string(row.typeCode));
    ASSERT_FALSE(walk.IsEnd());
    auto item = walk.CreateItem();
    ASSERT_NE(item, nullptr);
    const std::string kind = dynamic_cast<BiosStringItemW*>(item.get())    ? "string"
                             : dynamic_cast<BiosBooleanItemW*>(item.get()) ? "boolean"
                             : dynamic_cast<BiosNumberItemW*>(item.get())  ? "number"
                                                                           : "other";
    EXPECT_EQ(kind, row.kind);
    // Holds for the string and number items too, because a boolean record has the three elements
    // that GetId needs.
    EXPECT_EQ(item->GetId(), (row.typeCode << 16) | 0x20);
    walk.Next();
  }
  EXPECT_TRUE(walk.IsEnd());
}

TEST_F(TraverserTest, ItemsOutliveTheTraverserAndOwnTheirRecords) {
  // The walk refills its record buffer at each step and is gone after the inner block. The first
  // item still answers "Vcore" below just because it took its own copy when it was made.
  std::vector<std::unique_ptr<BiosItemW>> items;
  {
    BiosItemTraverserW walk;
    ASSERT_TRUE(walk.Open(14));
    for (; !walk.IsEnd(); walk.Next()) items.push_back(walk.CreateItem());
  }  // destroyed without Close
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->GetName(), L"Vcore");
  EXPECT_EQ(items[0]->GetIndexCount(), 10u);
  EXPECT_EQ(items[1]->GetName(), L"Spread");
  EXPECT_EQ(items[2]->IndexToString(1), L"High");
}

TEST_F(TraverserTest, FailedFetchKeepsTheIdAndStillGivesAnItem) {
  // Entries count from 0, so the second one fails.
  acpi_.FailRecordFetch(14, 1);
  BiosItemTraverserA walk;
  // The failed fetch leaves the first record in the buffer, so its id is seen twice. The walk is
  // not cut short: the third entry is fetched as usual.
  EXPECT_EQ(Walk(walk, 14), (std::vector<uint32_t>{0x00060101, 0x00060101, 0x00080103}));
  ASSERT_TRUE(walk.Open(14));
  walk.Next();
  auto item = walk.CreateItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetName(), "Vcore") << "the buffer holds what the library left in it";
}

// Here no earlier record is in the buffer to fall back on. The id has to read as 0, and the item
// has to answer like one made from an empty record.
TEST_F(TraverserTest, FailedFirstFetchHandsNoStaleMemoryToTheItem) {
  acpi_.FailRecordFetch(14, 0);
  BiosItemTraverserW walk;
  ASSERT_TRUE(walk.Open(14));
  EXPECT_EQ(walk.CurrentId(), 0u);
  auto item = walk.CreateItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetName(), L"");
  EXPECT_EQ(item->GetAttributes(), kAttributeLeaveAlone);
  EXPECT_EQ(acpi_.StepsPastEnd(), 0u);
}

// A library that fails every fetch and reports the room the record would
// have needed, twice the buffer.
uint32_t RAILMIND_CDECL FetchNeedingMoreRoom(const void*, void*, uint32_t* size) {
  *size = 2 * kAcpiBufferSize;
  // 0 reports the failure, while the size now says 8192. A caller that took this size for the
  // length of the record would copy 4096 bytes too many.
  return 0;
}

TEST_F(TraverserTest, FailedFetchReportingMoreRoomCopiesNoMoreThanTheBuffer) {
  // Starts from the fake's full table and replaces the fetch alone, so that the group still opens
  // and the table still counts as bound.
  AcpiApi api = acpi_.Api();
  api.AcpiCallMethod = &FetchNeedingMoreRoom;
  ScopedAcpiApi failing(api);
  for (uint32_t entries : {1u, 2u}) {
    BiosItemTraverserA walk;
    ASSERT_TRUE(walk.Open(14)) << entries << " entries";
    // The second turn makes its item after a step, so the reported size is tested on the fetch in
    // Next as well as on the one in Open.
    if (entries == 2) walk.Next();
    // The item copies the record buffer: within its 4096 bytes (AddressSanitizer
    // reports a copy past them).
    auto item = walk.CreateItem();
    ASSERT_NE(item, nullptr) << entries << " entries";
    EXPECT_EQ(item->GetName(), "") << entries << " entries";
  }
}

// The record without elements still counts as an entry: the walk gives two ids, the second one 0,
// and does not end early.
TEST_F(TraverserTest, RecordWithoutElementsHasIdZero) {
  acpi_.AddGroup(21, {BooleanRecord(0x00070120, "x", 0, 0), FakeRecord{}});
  BiosItemTraverserW walk;
  EXPECT_EQ(Walk(walk, 21), (std::vector<uint32_t>{0x00070120, 0}));
  EXPECT_EQ(acpi_.StepsPastEnd(), 0u);
}

TEST_F(TraverserTest, WalkEndsAtANullHandleOrTheCapWhereverTheHandlesPoint) {
  // Handles in the list buffer, or in a table of the library's own: a walk
  // sees every entry either way. A broken library claims 0xFFFFFFFF entries;
  // a null next handle ends the walk at the last entry, and a library that
  // hands out the same element again is stopped by the cap on the count (no
  // list in the 4096-byte buffer holds more entries than it has bytes).
  struct Row {
    const char* name;
    bool ownTable;
    bool broken;
    // Used in the rows with broken set; the others end by their true count.
    FakeAcpi::ListEnd end;
    size_t entries;
  };
  const Row rows[] = {
      {"handles in the list", false, false, FakeAcpi::ListEnd::kNull, 3},
      {"handles in the library's table", true, false, FakeAcpi::ListEnd::kNull, 3},
      {"runaway count, null next handle", false, true, FakeAcpi::ListEnd::kNull, 3},
      {"runaway count, null next handle, own table", true, true, FakeAcpi::ListEnd::kNull, 3},
      {"runaway count, same element again", false, true, FakeAcpi::ListEnd::kSame, kAcpiBufferSize},
      {"runaway count, same element again, own table", true, true, FakeAcpi::ListEnd::kSame, kAcpiBufferSize},
  };
  const std::vector<uint32_t> ids = {0x00060101, 0x00070102, 0x00080103};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new fake for each row, because the calls below change how its group list behaves.
    FakeAcpi acpi;
    acpi.AddGroup(14, {NumberRecord(ids[0], "Vcore", 0, 3, 1200, 25, 10), BooleanRecord(ids[1], "Spread", 0, 1),
                       StringRecord(ids[2], "Mode", 0, 0, {"Low", "High"})});
    if (row.ownTable) acpi.KeepHandlesInOwnTable(14);
    if (row.broken) acpi.BreakGroupList(14, row.end);
    ScopedFakeAcpiBinding bound(acpi);

    BiosItemTraverserW walk;
    ASSERT_TRUE(walk.Open(14));
    std::vector<uint32_t> seen;
    // Allows one entry more than the cap of 4096, so a walk that is not stopped fails the checks
    // below instead of running through 0xFFFFFFFF entries.
    for (; !walk.IsEnd() && seen.size() <= kAcpiBufferSize; walk.Next()) {
      seen.push_back(walk.CurrentId());
      if (seen.size() <= ids.size()) {
        EXPECT_NE(walk.CreateItem(), nullptr);
      }
    }
    EXPECT_TRUE(walk.IsEnd());
    // Has to stop the row on a wrong count, as the loop below would otherwise repeat the failure
    // for thousands of entries.
    ASSERT_EQ(seen.size(), row.entries);
    for (size_t i = 0; i < seen.size(); ++i) {
      // The first three entries match ids one to one. From entry 3 on the library hands out the
      // last element again, so the id expected is ids[2], 0x00080103.
      ASSERT_EQ(seen[i], ids[i < ids.size() ? i : ids.size() - 1]) << "entry " << i;
    }
    EXPECT_EQ(acpi.CallsTo("AcpiCallMethod").size(), row.entries) << "one fetch per entry";
    // Further steps change nothing.
    walk.Next();
    EXPECT_TRUE(walk.IsEnd());
    EXPECT_EQ(acpi.CallsTo("AcpiCallMethod").size(), row.entries);
  }
}

TEST_F(TraverserTest, ACountWithoutAFirstEntryIsTracedOncePerGroup) {
  testing::RecordingDebugOutput traces;
  platform::ScopedOverride<platform::DebugOutput> tracesOverride(traces);
  FakeAcpi acpi;
  acpi.AddGroup(41, {BooleanRecord(0x00070102, "Spread", 0, 1), BooleanRecord(0x00070103, "Other", 0, 1)});
  // The list still gives its count of 2, but no first entry can be had from it. Open succeeds all
  // the same and the walk is at its end.
  acpi.HideFirstEntry(41);
  acpi.AddGroup(42, {});
  ScopedFakeAcpiBinding bound(acpi);

  // Each turn uses new traversers, so what limits the trace to one per group has to outlive a
  // single traverser. Group 42 has a count of 0, where a missing first entry is normal, and leaves
  // no trace.
  for (int walk = 0; walk < 2; ++walk) {
    BiosItemTraverserW groupWithEntries;
    ASSERT_TRUE(groupWithEntries.Open(41));
    EXPECT_TRUE(groupWithEntries.IsEnd());
    BiosItemTraverserW emptyGroup;
    ASSERT_TRUE(emptyGroup.Open(42));
    EXPECT_TRUE(emptyGroup.IsEnd());
  }
  EXPECT_EQ(traces.Lines(), std::vector<std::wstring>{L"Firmware group 41: the library gives a count of 2 but no entry"});
  EXPECT_TRUE(acpi.CallsTo("AcpiCallMethod").empty());
}

TEST_F(TraverserTest, IdInTheBuffersLastBytesIsNotReadPastItsEnd) {
  FakeAcpi acpi;
  acpi.AddGroup(14, {NumberRecord(0x00060101, "Vcore", 0, 3, 1200, 25, 10), BooleanRecord(0x00070102, "Spread", 0, 1)});
  // Affects entry 0 alone; entry 1 keeps its usual record, which shows below that the walk
  // recovers.
  acpi.PutIdAtBufferEnd(14, 0);
  ScopedFakeAcpiBinding bound(acpi);

  BiosItemTraverserW walk;
  ASSERT_TRUE(walk.Open(14));
  // Two bytes are left for a four-byte id: the entry has none, as a record
  // without element 0 (the item accessors refuse the same word).
  EXPECT_EQ(walk.CurrentId(), 0u);
  EXPECT_NE(walk.CreateItem(), nullptr);
  walk.Next();
  EXPECT_EQ(walk.CurrentId(), 0x00070102u) << "the next record reads as usual";
}

TEST_F(TraverserTest, CloseReleasesAndAllowsReopening) {
  BiosItemTraverserW walk;
  ASSERT_TRUE(walk.Open(14));
  walk.Close();
  EXPECT_TRUE(walk.IsEnd());
  auto item = walk.CreateItem();  // nothing to make it from, but never null
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetName(), L"");
  // The closed traverser walks the whole group again, so Close leaves nothing behind that would
  // block a later Open.
  EXPECT_EQ(Walk(walk, 14).size(), 3u);
}

TEST_F(TraverserTest, GroupCursorReportsEntryData) {
  // The group cursor on its own, without a traverser that fetches the records.
  GroupInfoTraverser groups;
  ASSERT_TRUE(groups.Open(14));
  int entries = 0;
  for (; !groups.IsEnd(); groups.Next()) {
    EXPECT_NE(groups.Current(), nullptr);
    ++entries;
  }
  EXPECT_EQ(entries, 3);
  groups.Close();
  EXPECT_TRUE(groups.IsEnd());
  // After Close there is no entry to point to, so Current gives null instead of the last handle.
  EXPECT_EQ(groups.Current(), nullptr);
  EXPECT_EQ(acpi_.StepsPastEnd(), 0u);
}

TEST(TraverserUnboundTest, OpenFailsAndCallsNothing) {
  UnbindAcpiLibraryForTesting();
  FakeAcpi acpi;
  // The group exists in the fake, but the fake is not bound, so the failed Open comes from the
  // missing binding and not from an unknown group.
  acpi.AddGroup(14, {BooleanRecord(0x00070102, "Spread", 0, 1)});
  BiosItemTraverserW walk;
  EXPECT_FALSE(walk.Open(14));
  EXPECT_TRUE(walk.IsEnd());
  GroupInfoTraverser groups;
  EXPECT_FALSE(groups.Open(14));
  EXPECT_TRUE(acpi.Journal().empty());
}

}  // namespace
}  // namespace railmind
