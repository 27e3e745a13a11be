// What a snapshot read is what its restore writes: each reading (a suspend,
// the display turning off) is a value of its own, and a sleep seen while one
// is held or read decides which reading a restore may use.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "firmware/FirmwareLock.h"
#include "host/Main.h"
#include "host/tests/MainFormSleepFixture.h"
#include "platform/WindowSystem.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

constexpr uint32_t kVCore = 0x00060020;  // an early item of the board, read as 10 at start

class MainFormSnapshotTest : public MainFormSleepTest {
 protected:
  // The write-backs (mode 2) of `id` so far.
  std::vector<uint32_t> WritesOf(uint32_t id) const {
    std::vector<uint32_t> values;
    for (const auto& [item, value] : WriteBacks())
      if (item == id) values.push_back(value);
    return values;
  }
  size_t RatioWrites() const {
    size_t writes = 0;
    for (const auto& [item, value] : WriteBacks()) writes += item == kRatioId;
    return writes;
  }
  // The reading of a sleep cycle the row asks for, then the sleep and its
  // restore: an announced suspend and resume, or (carrying on) the display
  // turning off and an unannounced sleep seen at display on.
  void Cycle(bool announced, const std::function<void()>& afterReading) {
    if (announced) {
      Power(kPbtApmSuspend);
      afterReading();
      Power(kPbtApmResumeAutomatic);
    } else {
      Display(platform::kDisplayOff);
      afterReading();
      Nap(5000);
      Display(platform::kDisplayOn);
    }
  }
};

// An item the reading could not read is not written at the restore, though
// an earlier reading (the start) read it, and the restore says so.
TEST_F(MainFormSnapshotTest, AnItemTheReadingMissedIsNotWrittenWithAnOlderValue) {
  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "announced suspend" : "display-off snapshot");
    NextRow();
    CarryOn();
    StartWithWindow();  // reads VCore as 10
    run_->acpi->SetValue(kVCore, 45);           // the user's value
    run_->acpi->FailGetItemOf(kVCore, 1);       // the reading misses it
    Cycle(announced, [&] { run_->acpi->SetValue(kVCore, 50); });  // the board's default after the sleep

    EXPECT_TRUE(WritesOf(kVCore).empty()) << "written: " << WritesOf(kVCore).front();
    EXPECT_EQ(run_->acpi->Value(kVCore), 50u);
    EXPECT_FALSE(WriteBacks().empty()) << "the items it read are written";
    const testing::RecordingEventLog::Event* event = host_.events.Find(11);
    ASSERT_NE(event, nullptr) << "not every setting came back";
    EXPECT_EQ(event->inserts.at(3), L"1") << "skipped";
    EXPECT_NE(event->inserts.at(5).find(L"VCore(" + std::to_wstring(kVCore) + L"): not read before the sleep"),
              std::wstring::npos)
        << std::string(event->inserts.at(5).begin(), event->inserts.at(5).end());
    EXPECT_EQ(TracesStartingWith(L"VCore(").back(),
              L"VCore(" + std::to_wstring(kVCore) + L") Apply skipped: not read at the snapshot");
  }
}

// Whether CPU ratio takes part is decided when the reading is taken: when the
// service looked after it then (no ratio read), the restore writes no ratio,
// whatever the service says at the wake.
TEST_F(MainFormSnapshotTest, CPURatioTakesPartInARestoreOnlyWhenItsReadingReadIt) {
  struct Row {
    const char* name;
    bool announced;
    uint32_t stateAtReading;  // the service's state word (3: it looks after CPU ratio)
    uint32_t stateAtRestore;  // 0: the service is gone
    size_t ratioWrites;       // two positions and the final one
  };
  const Row rows[] = {
      {"suspend: service owned it, gone at the wake", true, 3, 0, 0},
      {"display off: service owned it, gone at the wake", false, 3, 0, 0},
      {"suspend: left to us at both", true, 1, 1, 3},
      {"display off: left to us, owned at the wake", false, 1, 3, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    CarryOn();
    host_.service.ReplyWith(testing::LittleEndianWords({1, row.stateAtReading, 0}));
    StartWithWindow();
    Cycle(row.announced, [&] {
      if (row.stateAtRestore == 0) {
        host_.service.FailWith(platform::kErrorFileNotFound);
      } else {
        host_.service.ReplyWith(testing::LittleEndianWords({1, row.stateAtRestore, 0}));
      }
    });
    EXPECT_FALSE(WriteBacks().empty()) << "the power items are restored";
    EXPECT_EQ(RatioWrites(), row.ratioWrites);
  }
}

// A suspend that finds the machine slept since the display turned off read
// the board after that sleep; the cycle's resume writes the display-off
// snapshot, read before it.
TEST_F(MainFormSnapshotTest, ASleepSeenAtASuspendKeepsTheDisplayOffSnapshotForTheResume) {
  CarryOn();
  host_.registry.SetValue(L"Software\\Railmind", L"Notify", {1, 0, 0, 0});
  StartWithWindow();
  run_->acpi->SetValue(kVCore, 41);  // the user's value
  Display(platform::kDisplayOff);
  Nap(8000);
  run_->acpi->SetValue(kVCore, 50);  // the board's default after the unannounced sleep
  run_->acpi->ClearJournal();
  Power(kPbtApmSuspend);

  EXPECT_FALSE(Calls().empty()) << "the suspend still reads at once";
  EXPECT_TRUE(WriteBacks().empty()) << "nothing is written in the suspend's time";
  ASSERT_EQ(Events14().size(), 1u);
  EXPECT_EQ(Events14()[0]->inserts.at(1),
            L"the snapshot taken when the display turned off is restored at the next resume");
  Power(kPbtApmResumeAutomatic);
  EXPECT_EQ(WritesOf(kVCore), std::vector<uint32_t>{41});
  EXPECT_EQ(run_->acpi->Value(kVCore), 41u);
  EXPECT_EQ(host_.events.Ids().back(), 10u) << "every setting came back";
  EXPECT_TRUE(host_.notices.shown.empty()) << "nothing was lost: no notice";
}

// The event and the status file of a sleep seen at a suspend come after the
// suspend's reads.
TEST_F(MainFormSnapshotTest, AtASuspendTheReadsComeBeforeTheSleepsReports) {
  StartWithWindow();
  Nap(8000);
  size_t callsAtEvent = 0;
  host_.events.onReport = [&](uint32_t id) {
    if (id == 14) callsAtEvent = run_->acpi->Journal().size();
  };
  Power(kPbtApmSuspend);
  host_.events.onReport = nullptr;
  ASSERT_EQ(Events14().size(), 1u);
  EXPECT_EQ(callsAtEvent, run_->acpi->Journal().size()) << "every read was made before event 14";
}

// A sleep that begins while the display-off snapshot is read leaves it half
// the user's values, half the board's: it is dropped, the sleep reported as
// not carried, and nothing is written from it.
TEST_F(MainFormSnapshotTest, ASleepWhileTheDisplayOffSnapshotIsReadDropsIt) {
  CarryOn();
  StartWithWindow();
  clocks_.sleepAtRead = clocks_.reads + 2;  // the reading after the snapshot's
  clocks_.sleepMs = 9000;
  Display(platform::kDisplayOff);
  ASSERT_EQ(Events14().size(), 1u);
  EXPECT_EQ(Events14()[0]->inserts.at(1),
            L"the settings were not carried across this sleep: it began while they were read when the display "
            L"turned off");
  EXPECT_TRUE(WriteBacks().empty());
  Display(platform::kDisplayOn);
  Power(kPbtApmResumeAutomatic);
  EXPECT_TRUE(WriteBacks().empty()) << "no snapshot was held";
  EXPECT_EQ(Events14().size(), 1u);
}

// The display-off snapshot keeps within a suspend's bounds: the lock's
// waits of its sequences together, and the service's answer.
TEST_F(MainFormSnapshotTest, TheDisplayOffSnapshotWaitsNoLongerThanASuspend) {
  CarryOn();
  StartWithWindow();
  host_.locks = testing::FakeMachineLocks();
  host_.locks.outcome = platform::MachineLockWait::kTimedOut;
  host_.service.HoldTransactions();
  Display(platform::kDisplayOff);
  host_.service.ReleaseHeld();
  WaitForIdleGate();

  // Each wait no longer than what a suspend has left (the fake's waits take
  // no time, so each may ask for the whole of it).
  ASSERT_FALSE(host_.locks.timeouts.empty());
  for (uint32_t timeout : host_.locks.timeouts) EXPECT_LE(timeout, kSuspendLockWaitMs);
  const testing::RecordingEventLog::Event* noAnswer = host_.events.Find(30);
  ASSERT_NE(noAnswer, nullptr);
  EXPECT_EQ(noAnswer->inserts.at(0), L"did not answer within " + std::to_wstring(kDisplayOffServiceWaitMs) + L" ms");
  EXPECT_TRUE(TracesStartingWith(L"Sleep: the display turned off").size() == 1u) << "the snapshot is held";
}

// A settle check that is due when a sleep nobody announced happens is ended
// by it: what it would re-apply was read before that sleep.
TEST_F(MainFormSnapshotTest, ASleepSeenEndsAPendingSettleCheck) {
  host_.registry.SetValue(L"Software\\Railmind", L"SettleSeconds", {3, 0, 0, 0});
  StartWithWindow();
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeAutomatic);
  ASSERT_EQ(windows_.windows[L"TMainForm"]->timers.count(kSettleTimerId), 1u);
  run_->acpi->ClearJournal();
  Nap(6000);
  Send(platform::kWmTimer, kSettleTimerId);

  EXPECT_TRUE(Calls().empty()) << "the check read or wrote after the sleep";
  ASSERT_EQ(Events14().size(), 1u);
  EXPECT_EQ(Events14()[0]->inserts.at(1), L"the settings were not carried across this sleep");
  for (uint32_t id : host_.events.Ids()) EXPECT_TRUE(id != 12 && id != 13) << "a settle event " << id;
  EXPECT_EQ(windows_.windows[L"TMainForm"]->timers.count(kSettleTimerId), 0u) << "no timer left running";

  // A sleep seen at any other moment ends it as well.
  NextRow();
  host_.registry.SetValue(L"Software\\Railmind", L"SettleSeconds", {3, 0, 0, 0});
  StartWithWindow();
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeAutomatic);
  Nap(6000);
  Display(platform::kDisplayOn);
  run_->acpi->ClearJournal();
  Send(platform::kWmTimer, kSettleTimerId);
  EXPECT_TRUE(Calls().empty());
}

// The settle check's re-apply is Railmind's own write: a display-off
// snapshot held since learns of it, so a carried restore does not put back
// the value the board had drifted to.
TEST_F(MainFormSnapshotTest, AReapplyAfterTheDisplayOffSnapshotIsWhatItsRestoreWrites) {
  CarryOn();
  host_.registry.SetValue(L"Software\\Railmind", L"SettleSeconds", {3, 0, 0, 0});
  StartWithWindow();
  run_->acpi->SetValue(kVCore, 41);
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeAutomatic);  // writes 41
  run_->acpi->SetValue(kVCore, 50);  // the board drifts back
  Display(platform::kDisplayOff);    // reads 50
  Send(platform::kWmTimer, kSettleTimerId);  // re-applies 41
  ASSERT_EQ(run_->acpi->Value(kVCore), 41u);
  run_->acpi->ClearJournal();
  Nap(5000);
  run_->acpi->SetValue(kVCore, 50);
  Display(platform::kDisplayOn);
  EXPECT_EQ(WritesOf(kVCore), std::vector<uint32_t>{41});
}

// A start-up box runs its own message loop: the display's changes that
// reach the form there take no snapshot and report no sleep.
TEST_F(MainFormSnapshotTest, TheDisplaysChangesUnderAStartUpBoxTakeNoSnapshotAndReportNoSleep) {
  CarryOn();
  testing::ModalMessageBoxes modalBoxes;
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride(modalBoxes);
  BuildBoard({true, false, /*group14=*/false});  // "This model does not supports ..." during StartUp
  Bind();
  run_->form = std::make_unique<TMainForm>(nullptr);
  MainForm = run_->form.get();
  run_->form->CreateHandle(true);
  size_t callsBeforeBox = 0;
  size_t callsAfterBox = 0;
  modalBoxes.whileOpen = [&] {
    callsBeforeBox = run_->acpi->Journal().size();
    Display(platform::kDisplayOff);
    Nap(5000);
    Display(platform::kDisplayOn);
    callsAfterBox = run_->acpi->Journal().size();
  };
  run_->form->StartUp();
  ASSERT_EQ(modalBoxes.shown.size(), 1u);
  EXPECT_TRUE(Events14().empty());
  EXPECT_EQ(callsAfterBox, callsBeforeBox) << "no display-off snapshot under the box";
  EXPECT_TRUE(TracesStartingWith(L"Sleep: the display").empty());
}

}  // namespace
}  // namespace railmind
