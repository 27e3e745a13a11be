// The machine-wide firmware lock as the main form's sequences take it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/FirmwareLock.h"
#include "host/tests/MainFormFixture.h"
#include "platform/MachineLock.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

TEST_F(MainFormFirmwareLockTest, EachFirmwareSequenceRunsWholeUnderTheLockAndTheServiceIsAskedOutsideIt) {
  struct Row {
    const char* name;
    bool serviceOwnsRatio;
    std::vector<uintptr_t> events;
    size_t holdsAfterStart;  // one per power sequence, one per ratio sequence
  };
  // An announced suspend and its resume each take the lock twice, for the power items and for the
  // ratio: 2 + 2 = 4. When the service owns the ratio the second hold of each drops out, leaving
  // 2. Three events that all work, as in {4, 4, 6}, make 6.
  const Row rows[] = {
      {"start-up only", false, {}, 0},
      {"suspend and resume", false, {4, 18}, 4},
      {"resume without suspend touches nothing", false, {7}, 0},
      {"service owns ratio: power sequences only", true, {4, 18}, 2},
      {"two suspends, one resume", false, {4, 4, 6}, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.serviceOwnsRatio) host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
    if (row.serviceOwnsRatio) host_.service.ReplyWith(testing::LittleEndianWords({1, 3, 0}));
    BuildBoard({});
    // StartForm and not Start, because Start clears the journal. The marks made during the
    // start-up would then point past the calls they belong to.
    StartForm();
    EXPECT_EQ(Holds(), 1u) << "the start-up reads and the profiles' reads are one sequence";
    for (uintptr_t event : row.events) Power(event);

    EXPECT_EQ(Holds(), 1u + row.holdsAfterStart);
    EXPECT_EQ(host_.locks.doubleTakes, 0) << "nested guards take the lock once";
    // front() is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(CallsOutsideTheLock().empty()) << "first call outside: " << CallsOutsideTheLock().front();
    EXPECT_FALSE(host_.locks.held) << "released after every sequence";
    // Marks come in pairs, taken at an even index and let go at the next. Equal request counts on
    // both sides mean that no question to the service was sent during the hold, so a slow service
    // cannot keep other holders of the lock waiting.
    for (size_t i = 0; i + 1 < marks_.size(); i += 2) {
      EXPECT_EQ(marks_[i].requests, marks_[i + 1].requests) << "service asked while holding, hold " << i / 2;
    }
    for (const std::wstring& name : host_.locks.names) EXPECT_EQ(name, L"Global\\Railmind-Firmware-Sequence");
    for (uint32_t timeout : host_.locks.timeouts) {
      EXPECT_TRUE(timeout == kFirmwareLockWaitMs || timeout == kSuspendLockWaitMs) << timeout;
    }
    marks_.clear();
    // The new double has no onChange hook. NextRow has to follow, since its RowStarts puts the
    // hook back; the marks are cleared by hand because RowStarts leaves them alone.
    host_.locks = testing::FakeMachineLocks();
    NextRow();
  }
}

TEST_F(MainFormFirmwareLockTest, AStartUpBoxLetsTheLockGoUntilItIsDismissed) {
  struct Row {
    const char* name;
    bool library;
    bool group14;
    const wchar_t* firstBox;
  };
  const Row rows[] = {
      {"no library", false, true, L"Can not load ovacpi.dll"},
      {"no group 14", true, false, L"This model does not supports Voltara Power Control"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Records with each box's text whether the lock was held while it was shown.
    testing::LockWatchingBoxes boxes(host_.locks);
    platform::ScopedOverride<platform::MessageBoxes> boxesOverride(boxes);
    BuildBoard({true, false, row.group14});
    StartForm(row.library);

    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.front().first, row.firstBox);
    for (const auto& box : boxes.shown) EXPECT_FALSE(box.second) << "held while showing: " << box.first.c_str();
    // Each box splits the start-up's single hold once more: one box gives 2 holds, two boxes give
    // 3.
    EXPECT_EQ(Holds(), 1u + boxes.shown.size()) << "taken again after each box";
    EXPECT_TRUE(CallsOutsideTheLock().empty());
    EXPECT_FALSE(host_.locks.held);
    if (row.library) {
      EXPECT_FALSE(run_->acpi->CallsTo("AcpiGetItem").empty()) << "group 3 is still read, under the lock";
    }
    marks_.clear();
    host_.locks = testing::FakeMachineLocks();
    NextRow();
  }
}

TEST_F(MainFormFirmwareLockTest, AWaitThatRunsOutOrFailsIsTracedAndTheSequencesRunAnyway) {
  const std::wstring kTimedOut = L"Firmware lock: still held elsewhere after 5000 ms, going on without it";
  const std::wstring kStillHeld = L"Firmware lock: still held elsewhere, going on without it";
  const std::wstring kTakenOver = L"Firmware lock: taken over from a holder that ended without releasing it";
  const std::wstring kFailed = L"Firmware lock: not available (error 5), going on without it";
  struct Row {
    platform::MachineLockWait outcome;
    std::vector<std::wstring> traces;  // start-up, suspend, resume
    std::vector<uint32_t> timeouts;    // start-up, two at suspend, two at resume
  };
  // Names the short wait and not the suspend's own bound: the start-up has already timed out in
  // this row, so the suspend waits only the short one.
  const std::wstring kAtSuspend = L"Firmware lock: still held elsewhere after " + std::to_wstring(kOnlyTryLockWaitMs) +
                                  L" ms at suspend, the snapshot is taken without it";
  const uint32_t kBound = kFirmwareLockWaitMs;
  const uint32_t kSuspend = kSuspendLockWaitMs;
  const uint32_t kShort = kOnlyTryLockWaitMs;
  // Only a timeout shortens the waits that follow. A lock taken over or not available leaves every
  // later bound whole and is traced by all five sequences, whereas timeouts are traced once per
  // event, which makes three.
  const Row rows[] = {
      {platform::MachineLockWait::kAcquired, {}, {kBound, kSuspend, kSuspend, kBound, kBound}},
      {platform::MachineLockWait::kAbandoned,
       {kTakenOver, kTakenOver, kTakenOver, kTakenOver, kTakenOver},
       {kBound, kSuspend, kSuspend, kBound, kBound}},
      // One whole bound, at the start; every later sequence waits the short
      // bound only, and each event says once that the lock is still held
      // elsewhere (the suspend, that its snapshot went without it).
      {platform::MachineLockWait::kTimedOut,
       {kTimedOut, kAtSuspend, kStillHeld},
       {kBound, kShort, kShort, kShort, kShort}},
      {platform::MachineLockWait::kFailed, {kFailed, kFailed, kFailed, kFailed, kFailed},
       {kBound, kSuspend, kSuspend, kBound, kBound}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.outcome));
    host_.traces.Clear();
    host_.locks.outcome = row.outcome;
    host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
    BuildBoard({});
    // Clears the journal, so the write-backs counted below are those of the resume. The lock's
    // timeouts are kept and still include the one of the start.
    Start();
    Power(4);
    run_->acpi->SetValue(0x00060020, 11);
    Power(18);

    // Four writes for the power items and three for the ratio, the same number whatever the lock's
    // outcome was.
    EXPECT_EQ(WriteBacks().size(), 4u + 3u) << "the power and ratio restores ran";
    EXPECT_EQ(TracesStartingWith(L"Firmware lock"), row.traces);
    EXPECT_EQ(host_.locks.timeouts, row.timeouts);
    EXPECT_FALSE(host_.locks.held);
    host_.locks = testing::FakeMachineLocks();
    NextRow();
  }
}

// Follows one form through changing outcomes: whether the next wait is whole or short depends on
// how the last one ended, also across events.
TEST_F(MainFormFirmwareLockTest, AHungPeerCostsOneBoundAndTheBoundReturnsOnceTheLockIsHad) {
  const std::wstring kTimedOut = L"Firmware lock: still held elsewhere after 5000 ms, going on without it";
  const std::wstring kStillHeld = L"Firmware lock: still held elsewhere, going on without it";
  const std::wstring kAtSuspend =
      L"Firmware lock: still held elsewhere after 1000 ms at suspend, the snapshot is taken without it";
  const uint32_t kBound = kFirmwareLockWaitMs;
  const uint32_t kSuspend = kSuspendLockWaitMs;
  const uint32_t kShort = kOnlyTryLockWaitMs;
  host_.service.ReplyWith(testing::LittleEndianWords({1, 1, 0}));
  BuildBoard({});
  Start();
  EXPECT_EQ(host_.locks.timeouts, (std::vector<uint32_t>{kBound}));

  // The peer hangs: the suspend waits its own bound once, then the short one
  // (the waits of a suspend together stay within its bound).
  const auto event = [this](uintptr_t code, platform::MachineLockWait outcome) {
    host_.traces.Clear();
    host_.locks.timeouts.clear();
    host_.locks.outcome = outcome;
    Power(code);
    return TracesStartingWith(L"Firmware lock");
  };
  // The start got the lock, so the suspend's first wait is its whole bound. That wait times out,
  // and the ratio sequence after it tries only briefly.
  EXPECT_EQ(event(4, platform::MachineLockWait::kTimedOut), std::vector<std::wstring>{kAtSuspend});
  EXPECT_EQ(host_.locks.timeouts, (std::vector<uint32_t>{kSuspend, kShort}));
  EXPECT_EQ(event(18, platform::MachineLockWait::kTimedOut), std::vector<std::wstring>{kStillHeld});
  EXPECT_EQ(host_.locks.timeouts, (std::vector<uint32_t>{kShort, kShort}));
  EXPECT_EQ(WriteBacks().size(), 4u + 3u) << "the restores ran after the short waits";

  // The peer lets go: the first short wait gets the lock, and the bound is back.
  EXPECT_TRUE(event(4, platform::MachineLockWait::kAcquired).empty());
  // The first wait is still short because the resume before it timed out. It gets the lock, so the
  // second sequence of the same suspend already has the suspend's whole bound again.
  EXPECT_EQ(host_.locks.timeouts, (std::vector<uint32_t>{kShort, kSuspend}));
  // A peer that hangs again costs the bound once more.
  EXPECT_EQ(event(18, platform::MachineLockWait::kTimedOut), std::vector<std::wstring>{kTimedOut});
  // The last wait before this resume succeeded, so the first one here is whole and the trace names
  // 5000 ms again; its timeout makes the second short.
  EXPECT_EQ(host_.locks.timeouts, (std::vector<uint32_t>{kBound, kShort}));
}

}  // namespace
}  // namespace railmind
