// The settle check as the main form drives it: the setting, the window's
// timer, the check as one sequence under the lock, and what cancels it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/StatusHook.h"
#include "host/tests/MainFormFixture.h"
#include "platform/WindowSystem.h"
#include "settings/SettleCheck.h"
#include "status/StatusModel.h"
#include "tools/JsonReader.h"
#include "tests/support/HostPlatform.h"

namespace railmind {
namespace {

// The main form with its (recorded) window, for the settle timer.
class MainFormSettleTest : public MainFormWindowTest {
 protected:
  void SetSettleSeconds(std::vector<uint8_t> bytes) {
    host_.registry.SetValue(L"Software\\Railmind", L"SettleSeconds", bytes);
  }

  // The timer's one message, as the loop hands it on (the fake's timer is
  // one-shot too).
  void FireTimer() {
    windows_.windows[L"TMainForm"]->timers.erase(kSettleTimerId);
    Send(platform::kWmTimer, kSettleTimerId);
  }
  bool TimerRunning() { return windows_.windows[L"TMainForm"]->timers.count(kSettleTimerId) != 0; }
};

TEST_F(MainFormSettleTest, OffByDefaultOrWhenInvalidTheCycleMakesTodaysCallsAndStartsNoTimer) {
  // The calls and traces of a cycle with the setting absent.
  StartWithWindow();
  host_.traces.Clear();
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeAutomatic);
  const std::vector<std::string> baseline = Calls();
  const std::vector<std::wstring> baselineTraces = host_.traces.Lines();
  EXPECT_TRUE(windows_.calls.empty());
  EXPECT_EQ(run_->form->GetSettle()->Seconds(), 0u);

  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    const wchar_t* trace;  // null: none
  };
  const Row rows[] = {
      {"zero", {0, 0, 0, 0}, nullptr},
      {"above 300", {0x2D, 1, 0, 0}, L"Settle: SettleSeconds 301 is outside 1 to 300, the settle check is off"},
      {"all bits",
       {0xFF, 0xFF, 0xFF, 0xFF},
       L"Settle: SettleSeconds 4294967295 is outside 1 to 300, the settle check is off"},
      {"eight bytes", {10, 0, 0, 0, 0, 0, 0, 0}, L"Settle: SettleSeconds is not a REG_DWORD, the settle check is off"},
      {"two bytes", {10, 0}, L"Settle: SettleSeconds is not a REG_DWORD, the settle check is off"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    host_.traces.Clear();
    SetSettleSeconds(row.bytes);
    StartWithWindow();
    const std::vector<std::wstring> startTraces = host_.traces.Lines();
    EXPECT_EQ(std::count(startTraces.begin(), startTraces.end(), row.trace ? row.trace : L"-"), row.trace ? 1 : 0);
    host_.traces.Clear();
    Power(kPbtApmSuspend);
    Power(kPbtApmResumeAutomatic);
    EXPECT_EQ(Calls(), baseline);
    EXPECT_EQ(host_.traces.Lines(), baselineTraces);
    EXPECT_TRUE(windows_.calls.empty());
    EXPECT_EQ(run_->form->GetSettle()->Seconds(), 0u);
  }
}

TEST_F(MainFormSettleTest, TheCheckRunsFromTheTimerAsOneSequenceUnderTheLock) {
  struct Row {
    const char* name;
    bool drop;  // the board drops the early item after the restore
    size_t checks;
    uint32_t event;
  };
  const Row rows[] = {
      {"nothing drifted", false, 1, 12},
      {"one item dropped once", true, 2, 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    SetSettleSeconds({10, 0, 0, 0});
    StartWithWindow();
    ASSERT_EQ(run_->form->GetSettle()->Seconds(), 10u);
    Power(kPbtApmSuspend);
    Power(kPbtApmResumeAutomatic);
    EXPECT_EQ(windows_.calls, std::vector<std::wstring>{L"TMainForm timer 1 10000"});
    if (row.drop) run_->acpi->SetValue(0x00060020, 99);

    run_->acpi->ClearJournal();
    marks_.clear();
    size_t checks = 0;
    while (TimerRunning() && checks < 5) {
      FireTimer();
      ++checks;
    }
    EXPECT_EQ(checks, row.checks);
    EXPECT_EQ(Holds(), row.checks) << "each check is one sequence";
    EXPECT_TRUE(CallsOutsideTheLock().empty());
    EXPECT_FALSE(host_.locks.held);
    for (const auto& call : run_->acpi->CallsTo("AcpiSetItem")) EXPECT_EQ(call.words[0], 0x00060020u);
    EXPECT_EQ(run_->acpi->CallsTo("AcpiSetItem").size(), row.drop ? 1u : 0u);
    EXPECT_EQ(run_->acpi->Value(0x00060020), 10u) << "as saved at suspend";
    EXPECT_EQ(host_.events.Ids().back(), row.event);
    // The status file has the check's outcome as soon as it ends, before any
    // later suspend.
    const std::string json = StatusForTesting().ToJson();
    EXPECT_NE(json.find(row.drop ? "\"settle\": \"after 10 s: 3 held, 1 re-applied, 0 still differ\""
                                 : "\"settle\": \"after 10 s: 4 held, 0 re-applied, 0 still differ\""),
              std::string::npos)
        << json;
    // The cycle's table has what the check found of each item it read back,
    // with the board's text: VCore's 850 is its index 10.
    tools::JsonValue status;
    std::string error;
    ASSERT_TRUE(tools::ParseJson(json, &status, &error)) << error;
    const tools::JsonValue& vcore = status.Find("lastCycle")->Find("items")->items.at(0);
    EXPECT_EQ(vcore.Find("settle")->text, row.drop ? "re-applied, held" : "held");
    EXPECT_EQ(vcore.Find("settleFound")->integer, 10);
    EXPECT_EQ(vcore.Find("settleFoundText")->text, "850");
  }
}

// An alternative of the mode entry that drifted while its mode entry cannot
// be read is left as found: the status file's last cycle says so, as the
// event does.
TEST_F(MainFormSettleTest, AnAlternativeLeftAloneIsNotReappliedInTheStatusFileToo) {
  SetSettleSeconds({3, 0, 0, 0});
  StartWithWindow();
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeAutomatic);  // the mode entry reads 0: the first alternative is written
  run_->acpi->SetValue(0x00060023, 5);
  run_->acpi->FailGetItemOf(0x00060022);
  run_->acpi->ClearJournal();
  FireTimer();

  EXPECT_FALSE(TimerRunning());
  tools::JsonValue status;
  std::string error;
  ASSERT_TRUE(tools::ParseJson(StatusForTesting().ToJson(), &status, &error)) << error;
  const tools::JsonValue* alternative = nullptr;
  for (const tools::JsonValue& item : status.Find("lastCycle")->Find("items")->items)
    if (item.Find("id")->integer == 0x00060023) alternative = &item;
  ASSERT_NE(alternative, nullptr);
  ASSERT_NE(alternative->Find("settle"), nullptr);
  EXPECT_EQ(alternative->Find("settle")->text, "not re-applied");
  EXPECT_TRUE(run_->acpi->CallsTo("AcpiSetItem").empty()) << "nothing is re-applied";
}

TEST_F(MainFormSettleTest, TheDocumentedMaximumIsOn) {
  SetSettleSeconds({0x2C, 1, 0, 0});  // 300
  StartWithWindow();
  EXPECT_EQ(run_->form->GetSettle()->Seconds(), 300u);
  Power(kPbtApmSuspend);
  Power(kPbtApmResumeAutomatic);
  EXPECT_EQ(windows_.calls, std::vector<std::wstring>{L"TMainForm timer 1 300000"});
}

TEST_F(MainFormSettleTest, ASuspendOrACloseCancelsAPendingCheckAndOnlyAResumeAfterASuspendStartsOne) {
  struct Row {
    const char* name;
    std::vector<uintptr_t> events;  // power events; 0: the close request
    std::vector<std::wstring> windowCalls;
    bool running;
  };
  const Row rows[] = {
      {"suspend cancels", {4, 18, 4}, {L"TMainForm timer 1 10000", L"TMainForm stop timer 1"}, false},
      {"close cancels", {4, 18, 0},
       {L"TMainForm timer 1 10000", L"TMainForm stop timer 1", L"TMainForm unregister", L"TMainForm close"}, false},
      {"a second resume starts none", {4, 18, 7}, {L"TMainForm timer 1 10000"}, true},
      {"the next cycle starts its own", {4, 18, 4, 6},
       {L"TMainForm timer 1 10000", L"TMainForm stop timer 1", L"TMainForm timer 1 10000"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    SetSettleSeconds({10, 0, 0, 0});
    StartWithWindow();
    for (uintptr_t event : row.events) {
      if (event == 0) {
        Send(platform::kWmUser, 'U');
      } else {
        Power(event);
      }
    }
    EXPECT_EQ(windows_.calls, row.windowCalls);
    EXPECT_EQ(TimerRunning(), row.running);
    if (row.running) continue;
    // A timer message queued before the cancel finds nothing to do.
    run_->acpi->ClearJournal();
    Send(platform::kWmTimer, kSettleTimerId);
    EXPECT_TRUE(run_->acpi->Journal().empty());
  }
}

// The notice is told from the outcomes of events 11 and 13, at most once per
// cycle, and changes nothing of what the firmware sees.
TEST_F(MainFormSettleTest, TheNoticeComesFromEvents11And13OncePerCycle) {
  constexpr uint32_t kVCore = 0x00060020;
  struct Row {
    const char* name;
    bool on;
    bool settle;  // the settle check is on
    bool keep;    // the board keeps another value at the resume's write (event 11; with the check, 13 too)
    bool drop;    // the board drops the value after the resume (event 13)
    std::vector<std::wstring> titles;  // one cycle, then a second like it
  };
  const std::wstring notRestored = L"Railmind: not every setting came back after sleep";
  const std::wstring changedAgain = L"Railmind: a setting changed again after sleep";
  const Row rows[] = {
      {"off: none", false, true, true, false, {}},
      {"a clean cycle: none", true, true, false, false, {}},
      {"event 11", true, false, true, false, {notRestored, notRestored}},
      {"event 13", true, true, false, true, {changedAgain, changedAgain}},
      {"events 11 and 13: one per cycle", true, true, true, false, {notRestored, notRestored}},
  };
  std::vector<std::string> callsOn, callsOff;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NextRow();
    host_.notices.shown.clear();
    if (row.settle) SetSettleSeconds({10, 0, 0, 0});
    if (row.on) host_.registry.SetValue(L"Software\\Railmind", L"Notify", {1, 0, 0, 0});
    StartWithWindow();
    for (int cycle = 0; cycle < 2; ++cycle) {
      run_->acpi->SetValue(kVCore, 10);  // as the profile holds it, whatever the last cycle kept
      if (row.keep) run_->acpi->KeepOnWrite(kVCore, 77);
      Power(kPbtApmSuspend);
      Power(kPbtApmResumeAutomatic);
      if (row.drop) run_->acpi->SetValue(kVCore, 99);
      for (size_t checks = 0; TimerRunning() && checks < 5; ++checks) FireTimer();
    }
    std::vector<std::wstring> titles;
    for (const auto& notice : host_.notices.shown) {
      titles.push_back(notice.Title);
      EXPECT_EQ(notice.Text, L"VCore. railmind-ctl status shows the rest.");
    }
    EXPECT_EQ(titles, row.titles);
    if (row.settle && row.keep) (row.on ? callsOn : callsOff) = Calls();
  }
  EXPECT_FALSE(callsOn.empty());
  EXPECT_EQ(callsOn, callsOff) << "the notice makes no firmware call";
}

}  // namespace
}  // namespace railmind
