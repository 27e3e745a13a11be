// The settle check over a board whose firmware drops written values again:
// which items are read back, which are written again, when it stops, what it
// traces and reports.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "events/Events.h"
#include "firmware/FirmwareVocabulary.h"
#include "host/EventReports.h"
#include "settings/Poweritemmanager_common.h"
#include "settings/SettleCheck.h"
#include "settings/tests/ManagerTest.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

using testing::NumberId;
using testing::NumberRecord;

// The board: early 32, mode 34 with alternatives 35 and 37, late 46. The
// values the snapshot reads; a restore writes them back after "sleep" moved
// every one of them.
const std::map<uint32_t, uint32_t> kSaved = {{32, 10}, {34, 0}, {35, 3}, {37, 4}, {46, 7}};

// Firmware that puts `to` back into an item some time after a write: after
// the restore's write only (once), or after every write (always).
struct Drop {
  uint32_t item;
  uint32_t to;
  // When false, the value is dropped once per run, even if the check writes the item again.
  bool always;
};

class SettleCheckTest : public testing::ManagerTest {
 protected:
  void SetUp() override {
    // Before the two colons C++ looks only for namespaces, types and templates, so this names the
    // namespace although the fixture has a member called events.
    events::BeginPeriod();
    std::vector<testing::FakeRecord> group;
    for (const auto& [number, value] : kSaved) {
      group.push_back(NumberRecord(NumberId(number), "Item" + std::to_string(number), 0, value, 0, 1, 256));
    }
    board.AddGroup(14, group);
  }

  // Snapshot, "sleep", restore; the ops from here on are the check's.
  std::vector<WrittenEntry> Restore(PowerItemManager& manager) {
    Snapshot snapshot;
    snapshot.Items = manager.Snapshot();
    for (const auto& [number, value] : kSaved) board.SetValue(NumberId(number), value + 1);
    std::vector<WrittenEntry> written;
    manager.Restore(snapshot, nullptr, &written);
    board.ClearJournal();
    traces.Clear();
    return written;
  }

  // Runs the check to its end, dropping values between the checks as the
  // rows say. Returns the number of checks and the ops of each.
  std::vector<std::vector<std::string>> RunChecks(SettleCheck& check, const std::vector<Drop>& drops) {
    std::vector<std::vector<std::string>> perCheck;
    std::map<uint32_t, bool> dropped;
    std::vector<std::string> sinceLast = {"set (restore)"};
    bool again = true;
    // The limit ends the loop if the check keeps asking for another round; the comparison with the
    // expected ops then fails instead of the test hanging.
    while (again && perCheck.size() < 10) {
      for (const Drop& drop : drops) {
        // The equals sign closes the number, so item 3 would not match a write to item 32.
        const std::string written = "set " + std::to_string(drop.item) + "=";
        bool wasWritten = false;
        for (const std::string& op : sinceLast) wasWritten |= op.rfind(written, 0) == 0 || op == "set (restore)";
        // A value can only be lost after a write, so an item that the last check merely read is
        // left alone. A drop marked always repeats after each write, the others happen once.
        if (wasWritten && (drop.always || !dropped[drop.item])) {
          board.SetValue(NumberId(drop.item), drop.to);
          dropped[drop.item] = true;
        }
      }
      board.ClearJournal();
      // The result tells whether another check is due, which is the case after something was
      // written again.
      again = check.Check();
      perCheck.push_back(board.ValueCalls());
      sinceLast = board.ValueCalls();
    }
    return perCheck;
  }

  testing::RecordingEventLog events;
  platform::ScopedOverride<platform::EventLog> eventsOverride{events};
};

TEST_F(SettleCheckTest, ReadsBackWhatTheRestoreWroteAndReappliesOnlyWhatDrifted) {
  struct Row {
    const char* name;
    std::vector<Drop> drops;
    std::vector<uint32_t> keptByFirmware;  // item: every write after the restore keeps the dropped value
    std::vector<std::vector<std::string>> ops;
    SettleCounts counts;
    uint32_t event;
    std::vector<std::wstring> traces;
    std::wstring eventLines;
  };
  // The mode entry reads 0 after the restore, so alternative 35 is written
  // and 37 only re-read.
  const Row rows[] = {
      {"nothing drifted: only reads",
       {},
       {},
       {{"get 32", "get 34", "get 35", "get 46"}},
       {4, 0, 0},
       12,
       {L"Settle: 4 held, 0 re-applied, 0 still differ"},
       L""},
      {"one item reverts once: one re-apply, held",
       {{32, 99, false}},
       {},
       {{"get 32", "get 34", "get 35", "get 46", "get 32", "set 32=10 mode 2", "get 32"}, {"get 32"}},
       {3, 1, 0},
       13,
       {L"Settle: Item32(393248) read back 99, expected 10", L"Item32(393248) Apply",
        L"Settle: 3 held, 1 re-applied, 0 still differ"},
       L"Item32(393248): written 10 (10), found 99 (99), re-applied once, held"},
      {"an item reverts after every write: two re-applies, still differs",
       {{46, 1, true}},
       {},
       {{"get 32", "get 34", "get 35", "get 46", "get 46", "set 46=7 mode 2", "get 46"},
        {"get 46", "get 46", "set 46=7 mode 2", "get 46"},
        {"get 46"}},
       {3, 1, 1},
       13,
       {L"Settle: Item46(393262) read back 1, expected 7", L"Item46(393262) Apply",
        L"Settle: Item46(393262) read back 1, expected 7", L"Item46(393262) Apply",
        L"Settle: Item46(393262) read back 1, expected 7", L"Settle: 3 held, 1 re-applied, 1 still differ"},
       L"Item46(393262): written 7 (7), found 1 (1), re-applied twice, still differs (read back 1 (1))"},
      {"the mode entry keeps selecting the other alternative: that alternative is not written",
       {{34, 1, false}, {35, 5, false}},
       {34},
       {{"get 32", "get 34", "get 35", "get 46", "get 34", "set 34=0 mode 2", "get 34"},
        {"get 34", "get 34", "set 34=0 mode 2", "get 34"},
        {"get 34"}},
       {2, 1, 2},
       13,
       {L"Settle: Item34(393250) read back 1, expected 0", L"Settle: Item35(393251) read back 5, expected 3",
        L"Item34(393250) Apply", L"Item34(393250) Apply: read back 1, expected 0",
        L"Settle: Item34(393250) read back 1, expected 0", L"Item34(393250) Apply",
        L"Item34(393250) Apply: read back 1, expected 0", L"Settle: Item34(393250) read back 1, expected 0",
        L"Settle: 2 held, 1 re-applied, 2 still differ"},
       L"Item34(393250): written 0 (0), found 1 (1), re-applied twice, still differs (read back 1 (1))\n"
       L"Item35(393251): written 3 (3), found 5 (5), not re-applied: the mode entry selects the other alternative now"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    board.ClearItemFaults();
    events.events.clear();
    events::BeginPeriod();
    PowerItemManager manager;
    SettleCheck check(10);
    ASSERT_TRUE(check.Begin(Restore(manager)));
    for (uint32_t item : row.keptByFirmware) {
      for (const Drop& drop : row.drops) {
        if (drop.item == item) board.KeepOnWrite(NumberId(item), drop.to);
      }
    }

    EXPECT_EQ(RunChecks(check, row.drops), row.ops);
    EXPECT_FALSE(check.IsPending());
    const SettleCounts counts = check.Counts();
    EXPECT_EQ(counts.Held, row.counts.Held);
    EXPECT_EQ(counts.Reapplied, row.counts.Reapplied);
    EXPECT_EQ(counts.StillDiffer, row.counts.StillDiffer);
    EXPECT_EQ(traces.Lines(), row.traces);

    ReportSettle({check.Result(), {}});
    ASSERT_EQ(events.Ids(), std::vector<uint32_t>{row.event});
    const testing::RecordingEventLog::Event& event = events.events.front();
    EXPECT_EQ(event.inserts.front(), L"10");
    if (row.event == 13) {
      EXPECT_EQ(event.type, platform::EventType::kWarning);
      EXPECT_EQ(event.inserts.back(), row.eventLines);
    } else {
      EXPECT_EQ(event.type, platform::EventType::kInformation);
      EXPECT_EQ(event.inserts[1], L"4");
    }
  }
}

// The faults come after the snapshot and before the restore, so 32 and 46 have saved values but no
// successful write.
TEST_F(SettleCheckTest, OnlyItemsWhoseWriteTheFirmwareTookAreChecked) {
  PowerItemManager manager;
  board.FailSetItemOf(NumberId(46));
  board.FailGetItemOf(NumberId(32));  // the restore's read before the write fails: nothing written
  SettleCheck check(5);
  ASSERT_TRUE(check.Begin(Restore(manager)));
  // With the faults gone both items could be read again, so their absence below shows that they
  // were never on the list.
  board.ClearItemFaults();
  EXPECT_FALSE(check.Check());
  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"get 34", "get 35"}));
}

TEST_F(SettleCheckTest, OffOrNothingWrittenStartsNoCheckAndCancelDropsAPendingOne) {
  PowerItemManager manager;
  SettleCheck off(0);
  EXPECT_FALSE(off.Begin(Restore(manager)));
  EXPECT_FALSE(off.IsPending());
  EXPECT_FALSE(off.Check());

  SettleCheck on(3);
  EXPECT_EQ(on.DelayMs(), 3000u);
  EXPECT_FALSE(on.Begin({}));

  ASSERT_TRUE(on.Begin(Restore(manager)));
  on.Cancel();
  EXPECT_FALSE(on.IsPending());
  EXPECT_FALSE(on.Check());
  ReportSettle({on.Result(), {}});
  EXPECT_TRUE(board.ValueCalls().empty());
  EXPECT_TRUE(events.events.empty());
}

TEST_F(SettleCheckTest, AnItemThatCannotBeReadBackIsNotWrittenAndCountsAsNotHeld) {
  PowerItemManager manager;
  SettleCheck check(1);
  ASSERT_TRUE(check.Begin(Restore(manager)));
  board.FailGetItemOf(NumberId(35));
  EXPECT_FALSE(check.Check());
  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"get 32", "get 34", "get 35 fail", "get 46"}));
  EXPECT_EQ(check.Counts().StillDiffer, 1u);
  ReportSettle({check.Result(), {}});
  ASSERT_EQ(events.Ids(), std::vector<uint32_t>{13});
  EXPECT_EQ(events.events.front().inserts.back(), L"Item35(393251): written 3 (3), could not be read back");
}

// A write that the restore read back wrong at once is written all the same:
// the check reads it back and re-applies it like any other.
TEST_F(SettleCheckTest, AnItemTheRestoreReadBackWrongIsCheckedAndReappliedToo) {
  PowerItemManager manager;
  board.KeepOnWrite(NumberId(46), 1);
  SettleCheck check(1);
  ASSERT_TRUE(check.Begin(Restore(manager)));
  board.ClearItemFaults();  // the firmware takes the next write
  EXPECT_TRUE(check.Check());
  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"get 32", "get 34", "get 35", "get 46", "get 46",
                                                          "set 46=7 mode 2", "get 46"}));
  board.ClearJournal();
  EXPECT_FALSE(check.Check());
  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"get 46"}));
  EXPECT_EQ(check.Counts().Reapplied, 1u);
  EXPECT_EQ(check.Counts().StillDiffer, 0u);
}

// The mode entry held at the first check and dropped back before the second:
// its alternative is decided on what the mode entry reads now, not on what it
// read when it held.
TEST_F(SettleCheckTest, TheModeEntryIsReadAgainBeforeItsAlternativeIsReapplied) {
  struct Row {
    const char* name;
    uint32_t modeAfter;  // what the mode entry drops back to
    bool modeUnreadable;
    std::vector<std::string> secondCheck;
    std::wstring line;
  };
  const Row rows[] = {
      {"the mode entry now selects the other alternative",
       0,
       false,
       {"get 37", "get 34"},
       L"Item37(393253): written 4 (4), found 9 (9), not re-applied: the mode entry selects the other alternative now"},
      {"any value but 1 selects what 0 selects (a mode entry with three options)",
       2,
       false,
       {"get 37", "get 34"},
       L"Item37(393253): written 4 (4), found 9 (9), not re-applied: the mode entry selects the other alternative now"},
      {"the mode entry cannot be read",
       0,
       true,
       {"get 37", "get 34 fail"},
       L"Item37(393253): written 4 (4), found 9 (9), not re-applied: the mode entry could not be read"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    board.ClearItemFaults();
    events.events.clear();
    events::BeginPeriod();
    for (const auto& [number, value] : kSaved) board.SetValue(NumberId(number), value);
    board.SetValue(NumberId(34), 1);  // the snapshot reads 1: the restore writes alternative 37
    PowerItemManager manager;
    SettleCheck check(1);
    ASSERT_TRUE(check.Begin(Restore(manager)));
    board.SetValue(NumberId(37), 9);
    EXPECT_TRUE(check.Check());
    EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"get 32", "get 34", "get 37", "get 46", "get 37",
                                                            "set 37=4 mode 2", "get 37"}));
    // The mode entry drops back and 37 with it.
    board.SetValue(NumberId(34), row.modeAfter);
    board.SetValue(NumberId(37), 9);
    if (row.modeUnreadable) board.FailGetItemOf(NumberId(34));
    board.ClearJournal();
    EXPECT_FALSE(check.Check());
    EXPECT_EQ(board.ValueCalls(), row.secondCheck);
    const SettleCounts counts = check.Counts();
    EXPECT_EQ(counts.Held, 3u);
    EXPECT_EQ(counts.Reapplied, 1u);
    EXPECT_EQ(counts.StillDiffer, 1u);
    ReportSettle({check.Result(), {}});
    ASSERT_EQ(events.Ids(), std::vector<uint32_t>{13});
    EXPECT_EQ(events.events.front().inserts.back(), row.line);
  }
}

}  // namespace
}  // namespace railmind
