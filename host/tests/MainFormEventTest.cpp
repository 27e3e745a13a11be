// Railmind's own events over the main form's start, power events and close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "events/Events.h"
#include "host/tests/MainFormFixture.h"
#include "platform/EventLog.h"
#include "platform/LibraryLoader.h"
#include "platform/MachineLock.h"
#include "platform/Path.h"
#include "sysctrl/RequestGate.h"
#include "sysctrl/SysCtrlPipeClient.h"
#include "tests/support/FakePipeTransport.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

using testing::FakeAcpi;

// Checks the events reported against the message table's texts.
class MainFormEventTest : public MainFormTest {
 protected:
  using Type = platform::EventType;
  // Inserts are compared whole and in order, so a changed wording, a swapped pair or one insert
  // too many fails the test as surely as a wrong id.
  struct Expected {
    uint32_t id;
    Type type;
    std::vector<std::wstring> inserts;
  };
  // Compares the complete list in order, so a row also fails on an event it did not name. The
  // count is asserted first because the loop indexes both lists with the same i. An ASSERT here
  // ends only this helper; the calling test goes on with its next statement, NextRow included.
  void ExpectEvents(const std::vector<Expected>& expected) {
    ASSERT_EQ(host_.events.Ids().size(), expected.size()) << Describe();
    for (size_t i = 0; i < expected.size(); ++i) {
      const testing::RecordingEventLog::Event& event = host_.events.events[i];
      EXPECT_EQ(event.id, expected[i].id) << "event " << i;
      EXPECT_EQ(event.type, expected[i].type) << "event " << event.id;
      EXPECT_EQ(event.inserts, expected[i].inserts) << "event " << event.id;
      // The text is built again from the message table with the inserts the event itself carried.
      // That ties the logged text to the table entry of this id, apart from whether the inserts
      // are the expected ones.
      const events::EventDefinition* definition = events::FindEvent(static_cast<events::EventId>(event.id));
      ASSERT_NE(definition, nullptr);
      EXPECT_EQ(event.text, events::FormatEventText(definition->Message, event.inserts));
    }
  }
  // Streamed into the assertions, which evaluate it only when they fail.
  std::string Describe() const {
    std::string ids = "events:";
    for (uint32_t id : host_.events.Ids()) ids += " " + std::to_string(id);
    return ids;
  }
};

// The 2 is the row's default selectorPositions, so a change of that default in the fixture has to
// be followed here.
constexpr const wchar_t* kRatioTakesPart =
    L"2 positions, taking part unless the system-control service looks after CPU ratio (it is asked at each suspend "
    L"and resume)";

// The first insert of event 1 is the number of power items: 5 on a board with group 14, 0 without
// that group or without the library. The second is the reason for CPU ratio, and each row breaks
// one condition at a time.
TEST_F(MainFormEventTest, TheStartReportsItemsAndWhyCpuRatioTakesPartOrNot) {
  // The board's three flags are given by position: item 258 usable, item 257 present, group 14
  // present. {false, true, true} therefore is a board where 257 alone can let CPU ratio take part.
  struct Row {
    const char* name;
    BoardOptions board;
    bool library;
    bool group3;
    uint32_t selectorPositions;
    std::vector<Expected> events;
  };
  const Row rows[] = {
      {"everything", {}, true, true, 2, {{1, Type::kInformation, {L"5", kRatioTakesPart}}}},
      {"258 unusable, 257 usable",
       {false, true, true},
       true,
       true,
       2,
       {{1, Type::kInformation, {L"5", kRatioTakesPart}}}},
      {"neither 257 nor 258 usable",
       {false, false, true},
       true,
       true,
       2,
       {{1, Type::kInformation, {L"5", L"not taking part, neither item 257 nor item 258 of group 14 is usable"}}}},
      {"no group 3",
       {},
       true,
       false,
       2,
       {{1, Type::kInformation, {L"5", L"not taking part, the board has no group 3"}}}},
      {"a selector with more positions than it can address",
       {},
       true,
       true,
       300,
       {{1,
         Type::kInformation,
         {L"5", L"not taking part, the ratio selector has more positions (300) than Railmind can address"}}}},
      {"no group 14: its warning before the start",
       {true, false, false},
       true,
       true,
       2,
       {{3, Type::kWarning, {}},
        {1, Type::kInformation, {L"0", L"not taking part, neither item 257 nor item 258 of group 14 is usable"}}}},
      {"no library: one error however many boxes, no board warning",
       {},
       false,
       true,
       2,
       {{2, Type::kError, {L"no install folder is recorded in the registry"}},
        {1, Type::kInformation, {L"0", L"not taking part, the firmware access library is not loaded"}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both values must be set before BuildBoard, which reads them when it adds group 3. They
    // belong to the row's FormRun, so NextRow brings them back to true and 2.
    run_->group3 = row.group3;
    run_->selectorPositions = row.selectorPositions;
    BuildBoard(row.board);
    // With `library` false the board is still built but never bound, so the form finds no firmware
    // at all rather than an empty one.
    StartForm(row.library);
    ExpectEvents(row.events);
    // Also empties the recorded events, which lets the next row compare its list from the first
    // event on.
    NextRow();
  }
}

TEST_F(MainFormEventTest, TheLibraryEventNamesWhereItLooked) {
  struct Row {
    const char* name;
    const wchar_t* folder;  // AppSetup
    std::wstring why;
  };
  // The second row has to get past the check for an absolute path to reach the loading itself, and
  // what counts as absolute depends on the platform the test runs on. The string is declared ahead
  // of the rows because one of them keeps a pointer into it.
  const std::wstring absolute = platform::kPathSeparatorW == L'\\' ? L"C:\\Orvel" : L"/opt/orvel";
  const Row rows[] = {
      {"relative folder", L"Orvel", L"the recorded install folder \"Orvel\" is not an absolute path"},
      {"nothing loadable there", absolute.c_str(),
       absolute + platform::kPathSeparatorW + platform::PlatformLibraryFileName(L"ovacpi") + L" could not be loaded"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::FakeLibraryLoader loader;  // holds no library
    platform::ScopedOverride<platform::LibraryLoader> loaderOverride(loader);
    // Written before the start, which is when the folder is looked up. The registry double is
    // shared by the rows, and each row writes its own folder over the last one.
    host_.registry.SetString(L"Software\\Orvel\\Kestrel\\VOLTARA Power Control", L"AppSetup", row.folder);
    StartForm(false);
    ASSERT_NE(host_.events.Find(2), nullptr) << Describe();
    EXPECT_EQ(host_.events.Find(2)->inserts, std::vector<std::wstring>{row.why});
    NextRow();
  }
}

// The faults are put in between suspend and resume, so the values saved before the sleep are good
// and only the restore meets the fault. The exception is beforeStart, for an item that must never
// have been read.
TEST_F(MainFormEventTest, EachCycleReportsWhatItsResumeCameTo) {
  constexpr uint32_t kCore = 0x00060020;
  constexpr uint32_t kLate = 0x0006002E;
  struct Row {
    const char* name;
    std::function<void(FakeAcpi&, testing::FakePipeTransport&)> prepare;  // after the suspend
    std::vector<Expected> events;
    // Empty in most rows and therefore tested before it is called: calling an empty std::function
    // throws.
    std::function<void(FakeAcpi&)> beforeStart = {};
  };
  // The texts give ids in decimal: 0x00060020 appears as 393248 and 0x0006002E as 393262.
  const std::wstring coreHead = L"VCore(" + std::to_wstring(kCore) + L")";
  const std::wstring lateHead = L"Late(" + std::to_wstring(kLate) + L")";
  // The first four inserts count items written, read back different, failed and skipped. A
  // complete restore of this board writes 4. An item that keeps another value is still among the
  // written ones (4 and 1), while failed and skipped items are not (2 + 2, 3 + 1). The value in
  // brackets is worked out from the record: VCore has base 800 and step 5, so 10 gives 850 and 7
  // gives 835.
  const Row rows[] = {
      {"clean",
       [](FakeAcpi&, testing::FakePipeTransport&) {},
       {{10, Type::kInformation, {L"4", L"0", L"0", L"0", L"2 positions written"}}}},
      {"an item keeps another value",
       [](FakeAcpi& acpi, testing::FakePipeTransport&) { acpi.KeepOnWrite(kCore, 7); },
       {{11,
         Type::kWarning,
         {L"4", L"1", L"0", L"0", L"2 positions written", coreHead + L": expected 10 (850), read back 7 (835)"}}}},
      {"refused writes",
       [](FakeAcpi& acpi, testing::FakePipeTransport&) {
         // Two refused items give two lines in the last insert, joined by a line feed in the order
         // of the board.
         acpi.FailSetItemOf(kCore);
         acpi.FailSetItemOf(kLate);
       },
       {{11,
         Type::kWarning,
         {L"2", L"0", L"2", L"0", L"2 positions written",
          coreHead + L": expected 10 (850), failed\n" + lateHead + L": expected 7 (7), failed"}}}},
      {"ratio positions refused",
       [](FakeAcpi& acpi, testing::FakePipeTransport&) { acpi.FailSetItemOf(kRatioId); },
       {{11,
         Type::kWarning,
         {L"4", L"0", L"0", L"0", L"0 of 2 positions written", L"Every power item came back as written."}}}},
      // A write-back is taken on any nonzero result, not only on bit 0.
      {"rule: write-backs answered with 2 count as written",
       [](FakeAcpi& acpi, testing::FakePipeTransport&) {
         acpi.SetItemResultOf(kCore, 2);
         acpi.SetItemResultOf(kRatioId, 2);
       },
       {{10, Type::kInformation, {L"4", L"0", L"0", L"0", L"2 positions written"}}}},
      // Everything else came back and the ratio is whole: the one item not
      // carried across the sleep still makes the cycle incomplete.
      {"rule: one item never read, all else restored, ratio whole: event 11 naming it",
       [](FakeAcpi&, testing::FakePipeTransport&) {},
       {{11,
         Type::kWarning,
         {L"3", L"0", L"0", L"1", L"2 positions written", lateHead + L": not read before the sleep, not written"}}},
       [](FakeAcpi& acpi) { acpi.FailGetItemOf(kLate); }},
      {"the service looks after CPU ratio at resume",
       [](FakeAcpi&, testing::FakePipeTransport& service) {
         // The reply is set only now, so the suspend found no service, as RowStarts arranges, and
         // the answer at resume alone decides that the ratio is left as it is.
         service.ReplyWith(testing::LittleEndianWords({1, 3, 0}));
       },
       {{10,
         Type::kInformation,
         {L"4", L"0", L"0", L"0", L"not restored, the system-control service looks after it"}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BuildBoard({});
    // Comes before Start so that not even the start-up reads obtain a value for the item.
    if (row.beforeStart) row.beforeStart(*run_->acpi);
    Start();
    // Drops the event of the start, so that the lists in the rows hold the cycle's events alone.
    host_.events.events.clear();
    Power(kPbtApmSuspend);
    EXPECT_TRUE(host_.events.events.empty()) << "a suspend alone reports nothing; " << Describe();
    row.prepare(*run_->acpi, host_.service);
    Power(kPbtApmResumeAutomatic);
    ExpectEvents(row.events);
    NextRow();
  }
}

TEST_F(MainFormEventTest, AnItemNeverReadIsReportedAsSuch) {
  BuildBoard({});
  // Every read fails from the start on: nothing is ever read.
  run_->acpi->FailGetItemAlways();
  Start();
  host_.events.events.clear();
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeSuspend);
  const testing::RecordingEventLog::Event* event = host_.events.Find(11);
  ASSERT_NE(event, nullptr) << Describe();
  // Asserted before inserts 3 and 5 are indexed below. The sixth insert is there because event 11
  // carries the details that event 10 leaves out.
  ASSERT_EQ(event->inserts.size(), 6u);
  // The mode entry cannot be read, so neither of its alternatives can be
  // told to be the one in use: both are left out.
  EXPECT_EQ(event->inserts[3], L"5") << "skipped";
  // Looks only at the first line of the details. Had they no line feed, find would give npos and
  // substr the whole text.
  EXPECT_EQ(event->inserts[5].substr(0, event->inserts[5].find(L'\n')),
            L"VCore(" + std::to_wstring(0x00060020) + L"): not read before the sleep, not written");
}

// Code 4 is the suspend; 18, 7 and 6 are resumes. In "two cycles" the 7 comes after the 18 that
// already ended the first cycle and adds nothing, then 4 and 6 make the second, hence two events
// 10. Two suspends before one resume are still one cycle.
TEST_F(MainFormEventTest, OneEventOfEachKindPerCycleAndNothingWhileIdle) {
  struct Row {
    const char* name;
    platform::MachineLockWait lock;
    std::vector<uintptr_t> events;
    std::vector<uint32_t> ids;  // after the start's
  };
  const Row rows[] = {
      {"idle: resumes without a suspend, unknown events", platform::MachineLockWait::kAcquired, {18, 7, 5, 10}, {}},
      {"two cycles", platform::MachineLockWait::kAcquired, {4, 18, 7, 4, 6}, {10, 10}},
      {"two suspends, one resume", platform::MachineLockWait::kAcquired, {4, 4, 18}, {10}},
      {"lock held elsewhere at all four sequences", platform::MachineLockWait::kTimedOut, {4, 18}, {20, 10}},
      {"lock not available at all four", platform::MachineLockWait::kFailed, {4, 18, 4, 18}, {20, 10, 20, 10}},
      {"lock taken over at all four", platform::MachineLockWait::kAbandoned, {4, 18}, {21, 10}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set before Start, so the start-up misses the lock too and reports it once on its own
    // account. That event is counted in atStart, and the cycle that follows reports the lock
    // afresh.
    host_.locks.outcome = row.lock;
    host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
    BuildBoard({});
    Start();
    const size_t atStart = host_.events.events.size();
    EXPECT_EQ(host_.events.Ids().back(), 1u);
    // One event for the start, and a lock event ahead of it unless the lock was simply acquired.
    // Event 1 is the last of the start either way.
    EXPECT_EQ(atStart, row.lock == platform::MachineLockWait::kAcquired ? 1u : 2u) << Describe();
    for (uintptr_t event : row.events) Power(event);
    const std::vector<uint32_t> all = host_.events.Ids();
    // Only the events after the start are compared, by skipping the first atStart ids.
    EXPECT_EQ(std::vector<uint32_t>(all.begin() + static_cast<ptrdiff_t>(atStart), all.end()), row.ids) << Describe();
    // RowStarts does not touch the lock double, so the outcome would otherwise carry over into the
    // next row.
    host_.locks = testing::FakeMachineLocks();
    NextRow();
  }
}

TEST_F(MainFormEventTest, TheLockEventNamesTheFirstSequenceThatMissedIt) {
  host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
  BuildBoard({});
  Start();
  host_.events.events.clear();
  // Set after the start, so the first sequence to miss the lock is the suspend's one over the
  // power items. The ratio sequence of the same suspend misses it as well but is not named.
  host_.locks.outcome = platform::MachineLockWait::kTimedOut;
  Power(kPbtApmSuspend);
  ExpectEvents({{20,
                 Type::kWarning,
                 {L"still held elsewhere after 1000 ms, as long as a suspend can wait, so the snapshot was taken "
                  L"without it",
                  L"suspend, power items"}}});
  host_.events.events.clear();
  Power(kPbtApmResumeAutomatic);  // the same cycle: no second lock event
  // The outcome is still kTimedOut here, so the resume's sequences miss the lock too; the cycle
  // has already reported that.
  EXPECT_EQ(host_.events.Ids(), std::vector<uint32_t>{10});

  NextRow();
  host_.locks.outcome = platform::MachineLockWait::kAbandoned;
  BuildBoard({});
  Start();
  // A lock taken over is information, not a warning, since the start-up did get the lock. The list
  // can be compared whole because NextRow emptied it.
  ExpectEvents({{21, Type::kInformation, {L"start-up"}}, {1, Type::kInformation, {L"5", kRatioTakesPart}}});
  host_.locks = testing::FakeMachineLocks();
}

TEST_F(MainFormEventTest, AServiceThatDoesNotAnswerIsReportedOncePerCycle) {
  // Keeps the test short, and is where the 50 ms in the expected text comes from. The old wait is
  // put back below because the setting is static and would reach later tests.
  const uint32_t previousWait = SysCtrlPipeClient::SetWaitMsForTesting(50);
  BuildBoard({});
  Start();
  host_.events.events.clear();
  host_.service.HoldTransactions();
  // The suspend's question times out; the resume's finds it still open.
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeAutomatic);
  // The held request has to be released before the wait for the gate; its worker could not end
  // otherwise and the wait would run its full time.
  host_.service.ReleaseHeld();
  WaitForIdleGate();
  SysCtrlPipeClient::SetWaitMsForTesting(previousWait);
  // Two questions went unanswered but event 30 comes once. No answer does not count as the service
  // looking after the ratio: both positions are still written.
  ExpectEvents({{30, Type::kWarning, {L"did not answer within 50 ms"}},
                {10, Type::kInformation, {L"4", L"0", L"0", L"0", L"2 positions written"}}});
  // WaitForIdleGate returns in silence when its time is up, so the gate is checked here to tell
  // the two ends apart.
  ASSERT_EQ(RequestGate.load(), kGateIdle);
}

TEST_F(MainFormEventTest, TheCloseRequestIsReportedAsItIsCarriedOut) {
  BuildBoard({});
  Start();
  host_.events.events.clear();
  Send(platform::kWmUser, 'U');
  ExpectEvents({{4, Type::kInformation, {}}});
}

// The same run with the log taking every event and refusing every event:
// the same firmware calls, traces and boxes.
TEST_F(MainFormEventTest, AnUnavailableLogChangesNothing) {
  struct Run {
    std::vector<std::string> calls;
    std::vector<std::wstring> traces;
    size_t boxes;
  };
  // Every run begins with NextRow and clears traces and boxes, so both start from the same state
  // and differ only in `available`. The missing group, the lock that times out and the ratio
  // faults are there to make many events, a box and traces.
  auto run = [this](bool available) {
    NextRow();
    host_.traces.Clear();
    host_.boxes.shown.clear();
    host_.events.available = available;
    host_.locks.outcome = platform::MachineLockWait::kTimedOut;
    BuildBoard({true, false, false});  // no group 14: a box at start
    StartForm();
    Power(kPbtApmSuspend);
    run_->acpi->KeepOnWrite(kRatioId, 1);
    run_->acpi->FailSetItemOf(kRatioSelectorId);
    Power(kPbtApmResumeAutomatic);
    Send(platform::kWmUser, 'U');
    Run result;
    result.calls = JournalLines();
    result.traces = host_.traces.Lines();
    result.boxes = host_.boxes.shown.size();
    host_.locks = testing::FakeMachineLocks();
    return result;
  };
  const Run logged = run(true);
  // Taken before the second run, whose NextRow empties the list of events.
  const size_t reported = host_.events.events.size();
  const Run refused = run(false);
  // Guards the comparison itself: two runs that reported nothing would agree as well. The last
  // check does the same for the firmware calls.
  EXPECT_GE(reported, 4u) << "the run reports events at all";
  EXPECT_EQ(host_.events.events.size(), reported) << "the same events were offered";
  EXPECT_EQ(logged.calls, refused.calls);
  EXPECT_EQ(logged.traces, refused.traces);
  EXPECT_EQ(logged.boxes, refused.boxes);
  EXPECT_FALSE(logged.calls.empty());
}

}  // namespace
}  // namespace railmind
