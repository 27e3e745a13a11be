// The firmware lock's guard over the platform's machine-wide lock: one hold
// for nested guards, let go while a message box is open, taken again by a
// sequence that runs from the box's message loop.
#include <gtest/gtest.h>

#include <functional>

#include "firmware/FirmwareLock.h"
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
    const FirmwareLock outer;
    EXPECT_TRUE(locks_.held);
    {
      const FirmwareLock inner;
      EXPECT_TRUE(locks_.held);
    }
    EXPECT_TRUE(locks_.held) << "the inner guard does not let go";
  }
  EXPECT_FALSE(locks_.held);
  EXPECT_EQ(locks_.names.size(), 1u);
  EXPECT_EQ(locks_.doubleTakes, 0);
  platform::Service<platform::MessageBoxes>::Get().ShowW(L"after", L"");
  EXPECT_EQ(locks_.names.size(), 1u) << "no guard, no routing of boxes";
}

TEST_F(FirmwareLockGuardTest, ABoxLetsTheLockGoAndASequenceFromItsLoopTakesItAgain) {
  std::vector<bool> heldInNestedSequence;
  boxes_.inside = [&] {
    const FirmwareLock fromTheBoxLoop;
    heldInNestedSequence.push_back(locks_.held);
  };
  {
    const FirmwareLock startUp;
    const FirmwareLock nested;
    platform::Service<platform::MessageBoxes>::Get().ShowW(L"This model does not supports Voltara Power Control",
                                                           L"Voltara Power Control");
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
    const FirmwareLock startUp;
    platform::Service<platform::MessageBoxes>::Get().ShowA("Can not load ovacpi.dll", "");
  }
  EXPECT_EQ(locks_.names.size(), 1u) << "the wait ran out once; the box does not wait again";
  EXPECT_EQ(traces_.Lines().size(), 1u);
}

}  // namespace
}  // namespace railmind
