// The start sequence, the entry point, the main window and the close request.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/Application.h"
#include "host/EntryPoint.h"
#include "host/tests/MainFormFixture.h"
#include "platform/Path.h"
#include "platform/SingleInstance.h"
#include "platform/WindowSystem.h"
#include "tests/support/HostPlatform.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

// The application and its main form, as the entry point makes them.
void CreateMainForm(TApplication& application) {
  // Tests that need the form's window start here and not with Start(). Afterwards the window is
  // found in the fake window system under its class name and the global MainForm is set. StartUp()
  // is left to the caller, so a test can act between the creation and the start sequence.
  application.Initialize();
  application.CreateForm(MainForm);
}

TEST_F(MainFormTest, StartUpWritesTheDefaultProfilesAfterCreatingTheFolders) {
  BuildBoard({});
  Start();
  const std::string sep(1, platform::kPathSeparatorA);
  // The two folders first, in this order (the writer asks for the first again).
  ASSERT_GE(files_.folders.size(), 2u);
  EXPECT_EQ(files_.folders[0], "/ProgramData" + sep + "ORVEL Voltwise Profiles" + sep);
  EXPECT_EQ(files_.folders[1], "/ProgramData" + sep + "ORVEL Voltwise Profiles" + sep + "Default" + sep);
  const std::wstring wsep(1, platform::kPathSeparatorW);
  const std::wstring folder = L"/ProgramData" + wsep + L"ORVEL Voltwise Profiles" + wsep + L"Default" + wsep;
  ASSERT_EQ(files_.files.count(folder + L"Default.oc"), 1u);
  // A profile without entries is 12 bytes, as the board without group 14 shows further down, and
  // an entry adds 8. Five power entries give 12 + 40 = 52 bytes; the two ratio positions below
  // give 12 + 16 = 28.
  EXPECT_EQ(files_.files[folder + L"Default.oc"].size(), 12u + 8u * 5u);
  ASSERT_EQ(files_.files.count(folder + L"RatioDefault.oc"), 1u);
  EXPECT_EQ(files_.files[folder + L"RatioDefault.oc"].size(), 12u + 8u * 2u);
  EXPECT_TRUE(host_.service.Transactions().empty()) << "the service is not asked at start";
}

// The options are, in order, item 258 usable, item 257 present and group 14 present. The group is
// there, so it is the two items that keep the ratio profile from being written.
TEST_F(MainFormTest, WithoutUsableRatioItemsNoRatioProfileIsWritten) {
  BuildBoard({false, false, true});
  Start();
  for (const auto& file : files_.files) EXPECT_EQ(file.first.find(L"RatioDefault"), std::wstring::npos);
}

// Items 257 and 258 belong to group 14, so a board without the group loses both and the power
// profile is the one file left. The box does not end the start sequence.
TEST_F(MainFormTest, ABoardWithoutGroup14StillWritesAnEmptyPowerProfile) {
  BuildBoard({true, false, false});
  Start();
  ASSERT_EQ(host_.boxes.shown.size(), 1u);
  EXPECT_EQ(host_.boxes.shown[0].text, L"This model does not supports Voltara Power Control");
  ASSERT_EQ(files_.files.size(), 1u);
  EXPECT_EQ(files_.files.begin()->second.size(), 12u);
}

TEST_F(MainFormTest, ItemProbesAreComputedOncePerProcess) {
  BuildBoard({false, true, true});
  Start();  // the start sequence computes both probes
  Power(4);
  Power(18);
  Power(4);
  EXPECT_TRUE(run_->acpi->CallsTo("AcpiGGrp").size() == 0u) << "probes walk group 14 only once";
}

// 0x155 has the low byte 0x55, the letter U, and closes like 0x55 itself. 0x75 is the lower-case u
// and is ignored, so the comparison has to stay case-sensitive.
TEST_F(MainFormTest, CloseRequestComparesOnlyTheLowByteOfWParam) {
  struct Row {
    uintptr_t wParam;
    bool closes;
  };
  const Row rows[] = {{0x55, true}, {0x155, true}, {0x75, false}, {0x54, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.wParam);
    testing::FakeWindowSystem windows;
    platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
    BuildBoard({});
    Bind();
    TApplication application;
    CreateMainForm(application);
    MainForm->StartUp();
    windows.handlers[L"TMainForm"]->OnMessage(platform::kWmUser, row.wParam, 0);
    EXPECT_EQ(windows.windows[L"TMainForm"]->closed, row.closes);
    // The application goes out of scope with the row. Clearing the global first keeps later code
    // from reaching the form of a row that is over.
    MainForm = nullptr;
    run_->bound.reset();
  }
}

TEST_F(MainFormTest, EntryPointRunsTheStartSequenceInAHiddenToolWindow) {
  testing::FakeWindowSystem windows;
  testing::FakeSingleInstance instance;
  platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
  platform::ScopedOverride<platform::SingleInstance> instanceOverride(instance);
  BuildBoard({});
  Bind();
  // Filled before the entry point runs, because the message loop is inside it: a suspend (4) and a
  // resume (18), the shortest pair that leads to write-backs.
  windows.queued = {{platform::kWmPowerBroadcast, 4}, {platform::kWmPowerBroadcast, 18}};

  EXPECT_EQ(RunRailmind(), 0);

  ASSERT_EQ(instance.names.size(), 1u);
  EXPECT_EQ(instance.names[0], L"5B1E0D47-8C3A-4F92-A6D1-3E7C20B9F148");
  // The main form's window is the second of two, so index 1 depends on the order of creation. The
  // style is compared as a whole, and a further style bit would fail too.
  ASSERT_EQ(windows.created.size(), 2u);
  EXPECT_EQ(windows.created[1].className, L"TMainForm");
  EXPECT_EQ(windows.created[1].caption, L"Railmind");
  EXPECT_EQ(windows.created[1].exStyle, platform::kWsExToolWindow | platform::kWsExTopmost);
  EXPECT_EQ(windows.loops, 1);
  EXPECT_FALSE(WriteBacks().empty()) << "power events in the loop reach the message map";
  EXPECT_FALSE(files_.files.empty());
}

// The claim has to come before the windows, the registry, the firmware and the folders. The
// firmware is bound all the same, so that an empty journal means no call was made and not that
// none was possible.
TEST_F(MainFormTest, ASecondInstanceReturnsBeforeAnythingElse) {
  testing::FakeWindowSystem windows;
  testing::FakeSingleInstance instance;
  instance.result = platform::InstanceClaim::kAlreadyRunning;
  platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
  platform::ScopedOverride<platform::SingleInstance> instanceOverride(instance);
  BuildBoard({});
  Bind();

  EXPECT_EQ(RunRailmind(), 0);
  EXPECT_TRUE(windows.created.empty());
  EXPECT_TRUE(host_.registry.opened.empty());
  EXPECT_TRUE(run_->acpi->Journal().empty());
  EXPECT_TRUE(files_.files.empty());
  EXPECT_TRUE(files_.folders.empty());
}

// The result is 0 as after a normal run, so the box is what tells the user about the failure.
TEST_F(MainFormTest, AFailedStartIsReportedOnceAndTheLoopNeverRuns) {
  testing::FakeWindowSystem windows;
  windows.failCreation = true;
  testing::FakeSingleInstance instance;
  platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
  platform::ScopedOverride<platform::SingleInstance> instanceOverride(instance);
  BuildBoard({});
  Bind();

  EXPECT_EQ(RunRailmind(), 0);
  ASSERT_EQ(host_.boxes.shown.size(), 1u);
  EXPECT_EQ(host_.boxes.shown[0].caption, L"Railmind");
  EXPECT_NE(host_.boxes.shown[0].text.find(L"TMainForm"), std::wstring::npos);
  EXPECT_EQ(windows.loops, 0);
}

// A box dispatches messages while it is open, so the form's handler is entered again before
// StartUp has returned. Power events are then answered but dropped, while a close request is kept
// and carried out once StartUp is through.
TEST_F(MainFormTest, MessagesDuringAStartUpBoxNeitherCrashNorCutTheStartShort) {
  struct Row {
    const char* name;
    std::vector<std::pair<uint32_t, uintptr_t>> duringBox;
    bool closesAfterStartUp;
  };
  const Row rows[] = {
      {"suspend and resume", {{platform::kWmPowerBroadcast, 4}, {platform::kWmPowerBroadcast, 18}}, false},
      {"resume kinds", {{platform::kWmPowerBroadcast, 6}, {platform::kWmPowerBroadcast, 7}}, false},
      {"close request", {{platform::kWmUser, 0x55}}, true},
      {"suspend, then close request",
       {{platform::kWmPowerBroadcast, 4}, {platform::kWmUser, 0x155}, {platform::kWmPowerBroadcast, 18}},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::FakeWindowSystem windows;
    testing::ModalMessageBoxes modalBoxes;
    platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
    platform::ScopedOverride<platform::MessageBoxes> boxesOverride(modalBoxes);
    BuildBoard({true, false, /*group14=*/false});  // "This model does not supports ..." during StartUp
    Bind();
    TApplication application;
    CreateMainForm(application);
    std::vector<bool> handled;
    modalBoxes.whileOpen = [&] {
      for (const auto& m : row.duringBox)
        handled.push_back(windows.handlers[L"TMainForm"]->OnMessage(m.first, m.second, 0));
      EXPECT_FALSE(windows.windows[L"TMainForm"]->closed) << "closed while StartUp still runs";
    };

    MainForm->StartUp();

    ASSERT_EQ(modalBoxes.shown.size(), 1u);
    EXPECT_EQ(handled, std::vector<bool>(row.duringBox.size(), true)) << "every message answered as handled";
    EXPECT_FALSE(MainForm->IsSuspended()) << "a suspend under the box is ignored";
    EXPECT_TRUE(WriteBacks().empty());
    EXPECT_EQ(files_.files.size(), 1u) << "the start sequence went on to the default profile";
    EXPECT_EQ(windows.windows[L"TMainForm"]->closed, row.closesAfterStartUp);
    if (!row.closesAfterStartUp) {
      // Once started, the form runs normally.
      modalBoxes.whileOpen = nullptr;
      // The pair that had no effect under the box now switches the state on and off, so the
      // dropped events have left nothing behind.
      windows.handlers[L"TMainForm"]->OnMessage(platform::kWmPowerBroadcast, 4, 0);
      EXPECT_TRUE(MainForm->IsSuspended());
      windows.handlers[L"TMainForm"]->OnMessage(platform::kWmPowerBroadcast, 18, 0);
      EXPECT_FALSE(MainForm->IsSuspended());
      windows.handlers[L"TMainForm"]->OnMessage(platform::kWmUser, 0x55, 0);
      EXPECT_TRUE(windows.windows[L"TMainForm"]->closed);
    }
    MainForm = nullptr;
    run_->bound.reset();
    NextRow();
  }
}

// A refused registration must not switch off the power rules: both passes expect the same
// write-backs from the same events.
TEST_F(MainFormTest, TheMainWindowAsksForSuspendAndResumeAndUndoesItWhenClosed) {
  for (bool available : {true, false}) {
    SCOPED_TRACE(available ? "registration available" : "registration missing or refused");
    testing::FakeWindowSystem windows;
    windows.suspendResumeAvailable = available;
    platform::ScopedOverride<platform::WindowSystem> windowsOverride(windows);
    BuildBoard({});
    Bind();
    TApplication application;
    CreateMainForm(application);
    // The whole list is compared, so a registration for any other window would show up here.
    EXPECT_EQ(windows.calls, std::vector<std::wstring>{L"TMainForm register"}) << "only the main form's window";
    EXPECT_EQ(windows.windows[L"TMainForm"]->registered, available);
    MainForm->StartUp();
    run_->acpi->ClearJournal();

    // The events go through the same rules either way.
    windows.handlers[L"TMainForm"]->OnMessage(platform::kWmPowerBroadcast, 18, 0);
    EXPECT_TRUE(WriteBacks().empty()) << "a resume without a suspend writes nothing";
    windows.handlers[L"TMainForm"]->OnMessage(platform::kWmPowerBroadcast, 4, 0);
    windows.handlers[L"TMainForm"]->OnMessage(platform::kWmPowerBroadcast, 18, 0);
    EXPECT_FALSE(WriteBacks().empty());

    windows.handlers[L"TMainForm"]->OnMessage(platform::kWmUser, 0x55, 0);
    // The order counts: the registration is undone first, then the window is closed.
    EXPECT_EQ(windows.calls,
              (std::vector<std::wstring>{L"TMainForm register", L"TMainForm unregister", L"TMainForm close"}));
    MainForm = nullptr;
    run_->bound.reset();
    NextRow();
  }
}

}  // namespace
}  // namespace railmind
