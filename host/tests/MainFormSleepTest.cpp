// Sleeps the system does not announce, as the main form sees them: two clocks
// that a test moves, the display's changes, and CarryUnannouncedSleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "host/Main.h"
#include "host/StatusHook.h"
#include "host/tests/MainFormFixture.h"
#include "host/tests/MainFormSleepFixture.h"
#include "platform/Service.h"
#include "platform/SleepClock.h"
#include "platform/WindowSystem.h"
#include "status/StatusModel.h"
#include "tests/support/HostPlatform.h"
#include "tools/JsonReader.h"

namespace railmind {
namespace {

inline constexpr uintptr_t kPbtApmPowerStatusChange = 10;

TEST_F(MainFormSleepTest, TheWindowAsksForTheDisplayStateAndUndoesItWhenClosed) {
  StartWithWindow();
  EXPECT_TRUE(windows_.windows[L"TMainForm"]->displayRegistered);
  Send(platform::kWmUser, kCloseRequestCode);
  EXPECT_FALSE(windows_.windows[L"TMainForm"]->displayRegistered);
  MainForm = nullptr;
}

// Off: wherever the sleep is seen, it is traced, reported once with event 14
// and kept in the status file, and the firmware sees what it sees today.
TEST_F(MainFormSleepTest, OffEachSleepIsReportedOnceWhereverItIsSeenAndNoFirmwareCallIsAdded) {
  // Today's calls of a suspend.
  StartWithWindow();
  Power(kPbtApmSuspend);
  const std::vector<std::string> suspendCalls = Calls();

  struct Row {
    const char* name;
    uintptr_t message;  // kWmDisplayState or kWmPowerBroadcast
    uintptr_t wParam;
    const wchar_t* seenAt;
    bool suspendCalls;  // the moment is an announced suspend, with its own calls
  };
  const Row rows[] = {
      {"display on", platform::kWmDisplayState, platform::kDisplayOn, L"display on", false},
      {"display dimmed", platform::kWmDisplayState, platform::kDisplayDimmed, L"display dimmed", false},
      {"resume without a suspend", platform::kWmPowerBroadcast, kPbtApmResumeAutomatic,
       L"a resume without a suspend", false},
      {"another broadcast", platform::kWmPowerBroadcast, kPbtApmPowerStatusChange, L"a power broadcast", false},
      {"suspend", platform::kWmPowerBroadcast, kPbtApmSuspend, L"a suspend", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    StartWithWindow();
    host_.traces.Clear();
    Display(platform::kDisplayOff);
    Nap(42400);
    Send(static_cast<uint32_t>(row.message), row.wParam);
    EXPECT_EQ(Calls(), row.suspendCalls ? suspendCalls : std::vector<std::string>{});
    const auto events = Events14();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->type, platform::EventType::kWarning);
    EXPECT_EQ(events[0]->text,
              L"The computer slept for about 42 s without announcing it; the settings were not carried across this "
              L"sleep.");
    const std::wstring trace = std::wstring(L"Sleep: the computer slept for about 42 s without announcing it (seen at ") +
                               row.seenAt + L"); the settings were not carried across this sleep";
    const std::vector<std::wstring> traces = host_.traces.Lines();
    EXPECT_EQ(std::count(traces.begin(), traces.end(), trace), 1);
    const tools::JsonValue sleeps = StatusSleeps();
    ASSERT_NE(sleeps.Find("count"), nullptr);
    EXPECT_EQ(sleeps.Find("count")->integer, 1);
    const tools::JsonValue* last = sleeps.Find("last");
    ASSERT_NE(last, nullptr);
    ASSERT_NE(last->Find("seconds"), nullptr);
    EXPECT_EQ(last->Find("seconds")->integer, 42);
    EXPECT_EQ(last->Find("seenAt")->text, std::string(row.seenAt, row.seenAt + std::wcslen(row.seenAt)));

    // The same sleep is not seen twice; the next one is an event of its own.
    Power(kPbtApmResumeAutomatic);
    EXPECT_EQ(Events14().size(), 1u);
    Nap(3000);
    Display(platform::kDisplayOn);
    EXPECT_EQ(Events14().size(), 2u);
  }
}

// The length is rounded to the nearest second.
TEST_F(MainFormSleepTest, ASleepsLengthIsRoundedToTheNearestSecond) {
  const std::pair<uint64_t, const wchar_t*> rows[] = {{2499, L"2"}, {2500, L"3"}, {2600, L"3"}, {42400, L"42"}};
  for (const auto& [ms, seconds] : rows) {
    SCOPED_TRACE(ms);
    NextRow();
    StartWithWindow();
    Nap(ms);
    Display(platform::kDisplayOn);
    ASSERT_EQ(Events14().size(), 1u);
    EXPECT_EQ(Events14()[0]->inserts.at(0), seconds);
  }
}

TEST_F(MainFormSleepTest, AnAnnouncedCycleAndAGapUnderTwoSecondsAreNotReported) {
  StartWithWindow();
  Display(platform::kDisplayOff);
  Power(kPbtApmSuspend);
  Nap(60000);
  Power(kPbtApmResumeAutomatic);
  Display(platform::kDisplayOn);
  Nap(1999);
  Display(platform::kDisplayOff);
  Power(kPbtApmResumeAutomatic);
  EXPECT_TRUE(Events14().empty());
  EXPECT_EQ(StatusSleeps().Find("count")->integer, 0);
}

TEST_F(MainFormSleepTest, OnTheDisplayOffSnapshotReadsAsASuspendAndTheRestoreWritesAsAResume) {
  CarryOn();
  // What an announced cycle calls: the suspend's reads, the resume's writes.
  StartWithWindow();
  Power(kPbtApmSuspend);
  const std::vector<std::string> suspendCalls = Calls();
  run_->acpi->ClearJournal();
  Power(kPbtApmResumeAutomatic);
  const std::vector<std::string> resumeCalls = Calls();
  ASSERT_FALSE(WriteBacks().empty());
  const size_t resumes = StatusForTesting().ResumeCount();
  host_.events.events.clear();

  run_->acpi->ClearJournal();
  Display(platform::kDisplayOff);
  EXPECT_EQ(Calls(), suspendCalls);
  EXPECT_TRUE(CallsOutsideTheLock().empty());
  EXPECT_FALSE(run_->form->IsSuspended()) << "a display-off snapshot is not a suspend";
  run_->acpi->ClearJournal();
  Nap(5000);
  Display(platform::kDisplayOn);
  EXPECT_EQ(Calls(), resumeCalls);
  EXPECT_TRUE(CallsOutsideTheLock().empty());
  EXPECT_EQ(host_.events.Ids(), (std::vector<uint32_t>{14, 10}));
  EXPECT_EQ(Events14()[0]->text,
            L"The computer slept for about 5 s without announcing it; the settings were restored from the snapshot "
            L"taken when the display turned off.");
  EXPECT_EQ(StatusForTesting().ResumeCount(), resumes + 1) << "the restore is a resume in the status file";
  EXPECT_EQ(StatusSleeps().Find("last")->Find("outcome")->text,
            "the settings were restored from the snapshot taken when the display turned off");

  // Used up: the next sleep has no snapshot to restore from, and says so.
  run_->acpi->ClearJournal();
  Nap(5000);
  Power(kPbtApmResumeAutomatic);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Events14().back()->inserts.at(1),
            L"the settings were not carried across this sleep: no snapshot was taken when the display turned off");
}

// What happens to a display-off snapshot that no unannounced sleep uses.
TEST_F(MainFormSleepTest, OnTheSnapshotIsDroppedByTheDisplayAndReplacedByASuspend) {
  CarryOn();
  struct Row {
    const char* name;
    std::vector<std::pair<uint32_t, uintptr_t>> between;  // after the display-off snapshot, before the sleep
    bool restored;
    const wchar_t* carried;  // event 14's second insert
  };
  const Row rows[] = {
      {"display back on",
       {{platform::kWmDisplayState, platform::kDisplayOn}},
       false,
       L"the settings were not carried across this sleep: no snapshot was taken when the display turned off"},
      {"announced cycle",
       {{platform::kWmPowerBroadcast, kPbtApmSuspend}, {platform::kWmPowerBroadcast, kPbtApmResumeAutomatic}},
       false,
       L"the settings were not carried across this sleep: no snapshot was taken when the display turned off"},
      {"dimmed only",
       {{platform::kWmDisplayState, platform::kDisplayDimmed}},
       true,
       L"the settings were restored from the snapshot taken when the display turned off"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    StartWithWindow();
    Display(platform::kDisplayOff);
    for (const auto& [message, wParam] : row.between) Send(message, wParam);
    run_->acpi->ClearJournal();
    Nap(8000);
    Power(kPbtApmResumeAutomatic);
    ASSERT_EQ(Events14().size(), 1u);
    EXPECT_EQ(Events14()[0]->inserts.at(1), row.carried);
    EXPECT_EQ(!WriteBacks().empty(), row.restored);
  }

  // A sleep first seen at the next suspend is reported there, never
  // restored in its time: the suspend reads at once, and nothing comes
  // before its reads (the display-off snapshot it finds goes to its resume).
  NextRow();
  StartWithWindow();
  Power(kPbtApmSuspend);
  const std::vector<std::string> suspendCalls = Calls();
  Power(kPbtApmResumeAutomatic);
  run_->acpi->ClearJournal();
  Nap(8000);
  Power(kPbtApmSuspend);
  EXPECT_EQ(Calls(), suspendCalls);
  ASSERT_EQ(Events14().size(), 1u);
  EXPECT_EQ(Events14()[0]->inserts.at(1),
            L"the settings were not carried across this sleep: it was seen only at the next suspend");
}

// The setting read policy first: a policy value decides, valid or not.
TEST_F(MainFormSleepTest, APolicyValueDecidesOverTheMachinesSetting) {
  struct Row {
    const char* name;
    std::vector<uint8_t> policy;  // empty: absent
    std::vector<uint8_t> setting;
    bool on;
    const wchar_t* trace;  // the setting's trace at start; null: none
  };
  const Row rows[] = {
      {"policy on", {1, 0, 0, 0}, {}, true, L"Sleep: the settings are carried across unannounced sleeps from the "
                                      L"display-off snapshot (set by policy)"},
      {"policy off over setting on", {0, 0, 0, 0}, {1, 0, 0, 0}, false, nullptr},
      {"invalid policy over setting on", {2, 0, 0, 0}, {1, 0, 0, 0}, false,
       L"Sleep: the policy CarryUnannouncedSleep 2 is neither 0 nor 1, carrying across unannounced sleeps is off"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    host_.registry = testing::FakeRegistry();
    host_.traces.Clear();
    if (!row.policy.empty()) host_.registry.SetValue(L"Software\\Policies\\Railmind", L"CarryUnannouncedSleep", row.policy);
    if (!row.setting.empty()) host_.registry.SetValue(L"Software\\Railmind", L"CarryUnannouncedSleep", row.setting);
    StartWithWindow();
    EXPECT_EQ(TracesStartingWith(L"Sleep:"),
              row.trace != nullptr ? std::vector<std::wstring>{row.trace} : std::vector<std::wstring>{});
    Display(platform::kDisplayOff);
    EXPECT_EQ(!Calls().empty(), row.on) << "the snapshot's reads only when on";
  }
}

// With the notice on, event 14 tells it: a sleep that was not carried gives
// its own notice, a carried one tells as its restore does; each unannounced
// sleep is a cycle of its own.
TEST_F(MainFormSleepTest, TheNoticeIsToldOfEachSleepThatWasNotCarried) {
  struct Row {
    const char* name;
    bool carry;
    bool notify;
    size_t notices;  // after two sleeps
  };
  const Row rows[] = {
      {"off, notice on", false, true, 2},
      {"off, notice off", false, false, 0},
      {"carried whole, notice on", true, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    host_.registry = testing::FakeRegistry();
    host_.notices.shown.clear();
    if (row.carry) CarryOn();
    if (row.notify) host_.registry.SetValue(L"Software\\Railmind", L"Notify", {1, 0, 0, 0});
    StartWithWindow();
    for (int sleep = 0; sleep < 2; ++sleep) {
      Display(platform::kDisplayOff);
      Nap(5000);
      Display(platform::kDisplayOn);
      Power(kPbtApmResumeAutomatic);  // the same sleep: no second notice
    }
    ASSERT_EQ(host_.notices.shown.size(), row.notices);
    for (const auto& notice : host_.notices.shown) {
      EXPECT_EQ(notice.Title, L"Railmind: a sleep was not announced");
      EXPECT_EQ(notice.Text, L"railmind-ctl status shows the rest.");
    }
  }
}

TEST_F(MainFormSleepTest, OnTheCarriedRestoreStartsTheSettleCheckAsAResumeDoes) {
  CarryOn();
  host_.registry.SetValue(L"Software\\Railmind", L"SettleSeconds", {3, 0, 0, 0});
  StartWithWindow();
  Display(platform::kDisplayOff);
  Nap(5000);
  Display(platform::kDisplayOn);
  ASSERT_FALSE(WriteBacks().empty());
  EXPECT_EQ(windows_.windows[L"TMainForm"]->timers.count(kSettleTimerId), 1u);
  EXPECT_EQ(windows_.windows[L"TMainForm"]->timers[kSettleTimerId], 3000u);
}

}  // namespace
}  // namespace railmind
