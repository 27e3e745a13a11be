// ResetProcessState against each process-wide state it knows: set, then put
// back to what a fresh process has.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/Events.h"
#include "firmware/AcpiLibrary.h"
#include "firmware/FirmwareLock.h"
#include "firmware/GroupInfoTraverser.h"
#include "firmware/InstallDir.h"
#include "firmware/PowerEvent.h"
#include "host/Application.h"
#include "host/Main.h"
#include "platform/MachineLock.h"
#include "platform/TestLimits.h"
#include "settings/CPURatioManager.h"
#include "status/SessionStatus.h"
#include "status/StatusModel.h"
#include "sysctrl/SysCtrlPipeClient.h"
#include "sysctrl/SysCtrlPipeClientThread.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/HostPlatform.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/ProcessState.h"

namespace railmind {
namespace {

using testing::NumberRecord;

constexpr uint32_t kHiddenGroup = 99;  // claims entries, hands out no first one
constexpr uint32_t kSelectorPositions = 3;

bool NoThread(std::function<void()>) { return false; }

class ProcessStateTest : public testing::FreshProcessTest {
 protected:
  // What a row keeps alive across the reset, let go in this order: the
  // guard, the power event, the sequence name, the form, the application,
  // the binding.
  struct Held {
    std::optional<testing::ScopedFakeAcpiBinding> bound;
    std::unique_ptr<TApplication> application;
    std::unique_ptr<TMainForm> form;
    std::optional<events::SequenceName> name;
    std::optional<PowerEvent> event;
    std::optional<FirmwareSequence> sequence;
  };
  struct Row {
    const char* name;
    std::function<void()> set;
    std::function<bool()> fresh;  // whether the state is a fresh process's
    bool withOthers = true;       // false: no other row's setting can stand beside it
  };

  ProcessStateTest() {
    acpi_.AddGroup(kRatioGroup, {NumberRecord(kRatioSelectorId, "Selector", 0, 0, 0, 1, kSelectorPositions)});
    acpi_.AddGroup(kHiddenGroup, {NumberRecord(0x00630001, "Hidden", 0, 0, 0, 1, 2)});
    acpi_.HideFirstEntry(kHiddenGroup);
  }

  size_t TracesStartingWith(const std::wstring& prefix) const {
    size_t count = 0;
    for (const std::wstring& line : host_.traces.Lines()) count += line.rfind(prefix, 0) == 0;
    return count;
  }
  bool QueryService() {
    host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
    uint32_t state = 0;
    uint32_t extra = 0;
    return SysCtrlPipeClient::Instance()->QueryState(state, extra) && state == 1;
  }

  // In the order they are set: a later row's setting must not undo an
  // earlier one's (a suspend begins a new period of events).
  std::vector<Row> Rows() {
    return {
        {"open power event",
         [this] {
           held_->event.emplace(PowerEvent::Kind::kSuspend);
           PowerEvent::Waited(300);
         },
         [this] {
           const uint32_t kept = held_->event ? held_->event->Locks().Total : 0;
           PowerEvent::NoteLock(L"noted after the reset");
           const bool dropped = !held_->event || held_->event->Locks().Total == kept;
           return !PowerEvent::InSuspend() && PowerEvent::SuspendWaitedMs() == 0 && dropped;
         }},
        {"events reported in the period", [] { events::Report(events::EventId::kServiceNoAnswer, {L"x"}); },
         [this] {
           const size_t before = host_.events.events.size();
           events::Report(events::EventId::kServiceNoAnswer, {L"x"});
           return host_.events.events.size() == before + 1;
         }},
        {"sequence named", [this] { held_->name.emplace(L"suspend, power items"); },
         [] { return std::wstring(events::CurrentSequence()) == L"firmware access"; }},
        {"install folder", [] { SetInstallDir(L"/opt/orvel"); }, [] { return InstallDir()[0] == L'\0'; }},
        {"lock's short state after a wait ran out",
         [this] {
           host_.locks.outcome = platform::MachineLockWait::kTimedOut;
           { FirmwareSequence sequence(L"timed out"); }
           host_.locks.outcome = platform::MachineLockWait::kAcquired;
         },
         [this] {
           host_.locks.timeouts.clear();
           { FirmwareSequence sequence(L"check"); }
           return host_.locks.timeouts == std::vector<uint32_t>{kFirmwareLockWaitMs};
         }},
        // A lock had ends the short state, and a guard alive nests every later
        // one: this row stands alone.
        {"lock held by a guard", [this] { held_->sequence.emplace(L"held"); },
         [this] {
           if (host_.locks.held) return false;
           const size_t asked = host_.locks.names.size();
           { FirmwareSequence sequence(L"check"); }
           return host_.locks.names.size() == asked + 1 && !host_.locks.held;
         },
         false},
        {"group traced without entries",
         [this] {
           testing::ScopedFakeAcpiBinding bound(acpi_);
           GroupInfoTraverser().Open(kHiddenGroup);
         },
         [this] {
           host_.traces.Clear();
           testing::ScopedFakeAcpiBinding bound(acpi_);
           GroupInfoTraverser().Open(kHiddenGroup);
           return TracesStartingWith(L"Firmware group 99") == 1;
         }},
        // Probed with no library: one position, kept for the process.
        {"board facts", [] { GetRatioPositionCount(); },
         [this] {
           testing::ScopedFakeAcpiBinding bound(acpi_);
           return GetRatioPositionCount() == kSelectorPositions;
         }},
        {"service client's wait", [] { SysCtrlPipeClient::SetWaitMsForTesting(50); },
         [] {
           const uint32_t wait = SysCtrlPipeClient::SetWaitMsForTesting(0);
           SysCtrlPipeClient::SetWaitMsForTesting(wait);
           return wait == platform::LimitMs(L"service", kSysCtrlWaitMs);
         }},
        {"service client's last results", [this] { EXPECT_TRUE(QueryService()); },
         [] {
           const SysCtrlPipeClient* client = SysCtrlPipeClient::Instance();
           return !client->GetCallCompleted() && client->GetBytesReceived() == 0;
         }},
        {"service client's worker threads", [] { SysCtrlPipeClientThread::SetThreadLauncherForTesting(&NoThread); },
         [this] { return QueryService(); }},
        {"session status model", [] { status::SessionModel().SetStarting(L"9.9.9", 1); },
         [] { return status::SessionModel().ToJson() == status::StatusModel().ToJson(); }},
        // No user folder here: every write fails, and only the first is traced.
        {"session status writer's traced failure", [] { status::SessionWriter().Write("{}").IgnoreError(); },
         [this] {
           host_.traces.Clear();
           status::SessionWriter().Write("{}").IgnoreError();
           return TracesStartingWith(L"Status file ") == 1;
         }},
        {"main form",
         [this] {
           held_->form = std::make_unique<TMainForm>(nullptr);
           MainForm = held_->form.get();
         },
         [] { return MainForm == nullptr; }},
        {"application", [this] { held_->application = std::make_unique<TApplication>(); },
         [] { return Application == nullptr; }},
        {"ACPI library bound", [this] { held_->bound.emplace(acpi_); }, [] { return !IsAcpiBound(); }},
    };
  }

  // Lets go of what the last row kept, then a fresh process.
  void Fresh() {
    held_ = std::make_unique<Held>();
    testing::ResetProcessState();
    host_.locks = testing::FakeMachineLocks();
    host_.traces.Clear();
  }

  testing::FakeAcpi acpi_;
  testing::MemoryFileSystem files_;
  testing::HostPlatform host_{files_};
  std::unique_ptr<Held> held_ = std::make_unique<Held>();
};

TEST_F(ProcessStateTest, EachStateSetIsBackToAFreshProcesssAfterTheReset) {
  // Each on its own: fresh, set (which its check sees, so no check passes by
  // itself), reset, fresh again.
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    Fresh();
    ASSERT_TRUE(row.fresh()) << "fresh before it is set";
    Fresh();
    row.set();
    EXPECT_FALSE(row.fresh()) << "the setting does not show";
    Fresh();
    row.set();
    testing::ResetProcessState();
    EXPECT_TRUE(row.fresh()) << "not put back";
  }

  // All that can stand together at once, one reset, and each is a fresh
  // process's again.
  Fresh();
  std::vector<Row> together;
  for (const Row& row : Rows())
    if (row.withOthers) together.push_back(row);
  for (const Row& row : together) row.set();
  testing::ResetProcessState();
  for (const Row& row : together) EXPECT_TRUE(row.fresh()) << row.name;
}

}  // namespace
}  // namespace railmind
