// The firmware lock's guard over the platform's machine-wide lock: one hold
// for nested guards, let go while a message box is open, taken again by a
// sequence that runs from the box's message loop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "firmware/FirmwareLock.h"
#include "firmware/PowerEvent.h"
#include "firmware/UnlockedBox.h"
#include "platform/MessageBoxes.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

namespace railmind {
namespace {

// Runs `inside` while the box is "open" and notes whether the lock was held.
class ModalBoxes : public platform::MessageBoxes {
 public:
  explicit ModalBoxes(const testing::FakeMachineLocks& locks) : locks_(locks) {}
  void ShowA(const char*, const char*) override { Open(); }
  void ShowW(const wchar_t*, const wchar_t*) override { Open(); }
  std::function<void()> inside;
  std::vector<bool> heldWhileOpen;

 private:
  void Open() {
    heldWhileOpen.push_back(locks_.held);
    if (inside) inside();
  }
  const testing::FakeMachineLocks& locks_;
};

class FirmwareLockGuardTest : public testing::FreshProcessTest {
 protected:
  testing::FakeMachineLocks locks_;
  ModalBoxes boxes_{locks_};
  testing::RecordingDebugOutput traces_;
  platform::ScopedOverride<platform::MachineLocks> locksOverride_{locks_};
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride_{boxes_};
  platform::ScopedOverride<platform::DebugOutput> tracesOverride_{traces_};
};

TEST_F(FirmwareLockGuardTest, NestedGuardsHoldTheLockOnceUntilTheOutermostEnds) {
  {
    const FirmwareSequence outer(L"outer");
    EXPECT_TRUE(locks_.held);
    {
      const FirmwareSequence inner(L"inner");
      EXPECT_TRUE(locks_.held);
    }
    EXPECT_TRUE(locks_.held) << "the inner guard does not let go";
  }
  EXPECT_FALSE(locks_.held);
  EXPECT_EQ(locks_.names.size(), 1u);
  EXPECT_EQ(locks_.doubleTakes, 0);
  ShowUnlockedBoxW(L"after", L"");
  EXPECT_EQ(locks_.names.size(), 1u) << "no guard, nothing to let go of or take back";
}

TEST_F(FirmwareLockGuardTest, ABoxLetsTheLockGoAndASequenceFromItsLoopTakesItAgain) {
  std::vector<bool> heldInNestedSequence;
  boxes_.inside = [&] {
    const FirmwareSequence fromTheBoxLoop(L"fromTheBoxLoop");
    heldInNestedSequence.push_back(locks_.held);
  };
  {
    const FirmwareSequence startUp(L"startUp");
    const FirmwareSequence nested(L"nested");
    ShowUnlockedBoxW(L"This model does not supports Voltara Power Control", L"Voltara Power Control");
    EXPECT_TRUE(locks_.held) << "taken again once the box is dismissed";
  }
  EXPECT_EQ(boxes_.heldWhileOpen, std::vector<bool>{false});
  EXPECT_EQ(heldInNestedSequence, std::vector<bool>{true});
  EXPECT_FALSE(locks_.held);
  EXPECT_EQ(locks_.doubleTakes, 0);
  EXPECT_EQ(locks_.names.size(), 3u) << "start-up, the sequence in the box's loop, after the box";
  EXPECT_EQ(locks_.releases, 3);
}

TEST_F(FirmwareLockGuardTest, ABoxShownWithoutTheLockHeldDoesNotTakeIt) {
  locks_.outcome = platform::MachineLockWait::kTimedOut;
  {
    const FirmwareSequence startUp(L"startUp");
    ShowUnlockedBoxA("Can not load ovacpi.dll", "");
  }
  EXPECT_EQ(locks_.names.size(), 1u) << "the wait ran out once; the box does not wait again";
  EXPECT_EQ(traces_.Lines().size(), 1u);
}

// Every box lets go at most once and takes back only what it let go of,
// however the guards and the boxes' message loops nest.
TEST_F(FirmwareLockGuardTest, ReleaseAndRetakeStayBalancedThroughNestedGuardsAndBoxes) {
  const auto box = [] { ShowUnlockedBoxW(L"box", L""); };
  struct Row {
    const char* name;
    std::function<void()> run;
    std::function<void()> insideFirstBox;  // what the first box's message loop does
    std::vector<bool> heldWhileOpen;
    size_t takes;  // waits and tries
    int releases;
    platform::MachineLockWait outcome = platform::MachineLockWait::kAcquired;
  };
  const Row rows[] = {
      {"a box under the inner of two guards",
       [&] {
         const FirmwareSequence outer(L"outer");
         {
           const FirmwareSequence inner(L"inner");
           box();
           EXPECT_TRUE(locks_.held) << "taken back for the inner guard's rest";
         }
         EXPECT_TRUE(locks_.held) << "the inner guard did not take it, so it does not let it go";
       },
       nullptr,
       {false},
       2,
       2},
      {"a box in a sequence run from a box's loop",
       [&] {
         const FirmwareSequence startUp(L"startUp");
         box();
         EXPECT_TRUE(locks_.held);
       },
       [&] {
         const FirmwareSequence fromTheBoxLoop(L"fromTheBoxLoop");
         box();
         EXPECT_TRUE(locks_.held) << "the loop's sequence has it back after its own box";
       },
       {false, false},
       4,
       4},
      {"a sequence from the loop of a box shown outside every guard",
       box,
       [&] {
         const FirmwareSequence fromTheBoxLoop(L"fromTheBoxLoop");
         EXPECT_TRUE(locks_.held);
       },
       {false},
       1,
       1},
      // The peer holds it: the box had nothing to let go of and takes
      // nothing back, but every guard under it tries again while the lock is
      // not had.
      {"a sequence from a box's loop after the wait ran out",
       [&] {
         const FirmwareSequence startUp(L"startUp");
         box();
       },
       [&] {
         const FirmwareSequence fromTheBoxLoop(L"fromTheBoxLoop");
         const FirmwareSequence inner(L"inner");
       },
       {false},
       3,
       0,
       platform::MachineLockWait::kTimedOut},
      {"a box outside every guard lets nothing go for a sequence from its loop",
       box,
       [&] {
         const FirmwareSequence fromTheBoxLoop(L"fromTheBoxLoop");
         const FirmwareSequence inner(L"inner");
       },
       {false},
       1,
       0,
       platform::MachineLockWait::kTimedOut},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetFirmwareLockForTesting();
    locks_ = testing::FakeMachineLocks();
    locks_.outcome = row.outcome;
    boxes_.heldWhileOpen.clear();
    bool first = true;
    boxes_.inside = [&] {
      if (!first || !row.insideFirstBox) return;
      first = false;
      row.insideFirstBox();
    };
    row.run();
    EXPECT_EQ(boxes_.heldWhileOpen, row.heldWhileOpen);
    EXPECT_EQ(locks_.names.size(), row.takes);
    EXPECT_EQ(locks_.releases, row.releases);
    EXPECT_EQ(locks_.doubleTakes, 0);
    EXPECT_FALSE(locks_.held);
  }
}

// A test double installed while a guard is alive and removed after it ends
// sees every box with the lock let go, and its removal puts back the one
// before it: showing a box installs no override of its own.
TEST_F(FirmwareLockGuardTest, ADoubleThatOutlivesTheGuardKeepsSeeingEveryBox) {
  auto startUp = std::make_unique<FirmwareSequence>(L"startUp");
  ModalBoxes later(locks_);
  {
    const platform::ScopedOverride<platform::MessageBoxes> laterOverride(later);
    ShowUnlockedBoxW(L"under the guard", L"");
    EXPECT_TRUE(locks_.held) << "taken back after the box";
    startUp.reset();
    ShowUnlockedBoxW(L"after the guard", L"");
  }
  EXPECT_EQ(later.heldWhileOpen, (std::vector<bool>{false, false}));
  EXPECT_TRUE(boxes_.heldWhileOpen.empty());
  EXPECT_EQ(&platform::Service<platform::MessageBoxes>::Get(), &boxes_);
  EXPECT_EQ(locks_.names.size(), 2u);
  EXPECT_FALSE(locks_.held);
}

// The lock's outcomes go to the innermost open power event with the name of
// the sequence that met them; a plain wait is no outcome.
TEST_F(FirmwareLockGuardTest, EachPowerEventKeepsItsSequencesLockOutcomes) {
  struct Row {
    const char* name;
    platform::MachineLockWait wait;
    std::vector<std::wstring> outcomes;  // of the inner event's sequence
  };
  const Row rows[] = {
      {"acquired", platform::MachineLockWait::kAcquired, {}},
      {"taken over", platform::MachineLockWait::kAbandoned,
       {L"taken over from a holder that ended without releasing it"}},
      {"timed out", platform::MachineLockWait::kTimedOut, {L"still held elsewhere after 5000 ms"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ResetProcessState();
    locks_.outcome = row.wait;
    const PowerEvent outer(PowerEvent::Kind::kResume);
    {
      const PowerEvent inner(PowerEvent::Kind::kResume);  // a broadcast from a box's loop
      { const FirmwareSequence sequence(L"resume, power items"); }
      std::vector<std::wstring> outcomes;
      for (const LockNote& note : inner.Locks().Kept) {
        outcomes.push_back(note.Outcome);
        EXPECT_EQ(note.Sequence, L"resume, power items");
      }
      EXPECT_EQ(outcomes, row.outcomes);
      EXPECT_EQ(inner.Locks().Total, row.outcomes.size());
    }
    EXPECT_EQ(outer.Locks().Total, 0u);
  }
}

TEST(LockNotes, KeepTheFirstFewAndCountEveryOne) {
  LockNotes suspend;
  for (int i = 0; i < 3; ++i) suspend.Add({L"s" + std::to_wstring(i), L"suspend, power items"});
  LockNotes resume;
  for (int i = 0; i < 6; ++i) resume.Add({L"r" + std::to_wstring(i), L"resume, power items"});
  EXPECT_EQ(resume.Kept.size(), kMaxLockNotes);
  EXPECT_EQ(resume.Total, 6u);

  suspend.Append(resume);
  std::vector<std::wstring> kept;
  for (const LockNote& note : suspend.Kept) kept.push_back(note.Outcome);
  EXPECT_EQ(kept, (std::vector<std::wstring>{L"s0", L"s1", L"s2", L"r0"}));
  EXPECT_EQ(suspend.Total, 9u) << "the later event's dropped outcomes still count";

  LockNotes full;
  full.Total = UINT32_MAX - 1;
  full.Append(resume);
  EXPECT_EQ(full.Total, UINT32_MAX);
}

}  // namespace
}  // namespace railmind
