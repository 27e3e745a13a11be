// The rule that tells an unannounced sleep, over a fake pair of clocks: where
// it is seen, what is not reported, and what happens to the display-off
// snapshot when carrying is on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/SleepWatch.h"

namespace railmind {
namespace {

class FakeClocks : public platform::SleepClock {
 public:
  platform::Status Read(platform::ClockPair* now) override {
    if (broken) return platform::kErrorNotSupported;
    *now = pair;
    return platform::kSuccess;
  }
  void Awake(uint64_t ms) {
    pair.WithSleepMs += ms;
    pair.AwakeMs += ms;
  }
  void Asleep(uint64_t ms) { pair.WithSleepMs += ms; }

  platform::ClockPair pair{1000000, 900000};
  bool broken = false;
};

// One moment of a scenario: the time before it (awake, then asleep), the
// moment, and what the watch must say. SnapshotEnded() follows a TakeSnapshot
// (at once: no time passes while it is read).
struct Moment {
  uint64_t awakeMs;
  uint64_t asleepMs;
  SleepMoment moment;
  bool suspended;
  SleepStep expected;
};

constexpr SleepStep kNothing{};
constexpr SleepStep Seen(uint64_t ms) { return {true, ms, false, false, false}; }
constexpr SleepStep SeenRestore(uint64_t ms) { return {true, ms, true, false, false}; }
constexpr SleepStep kSnapshot{false, 0, false, true, false};
constexpr SleepStep kDrop{false, 0, false, false, true};
constexpr SleepStep SeenKeep(uint64_t ms) { return {true, ms, false, false, false, true, false}; }

struct Scenario {
  const char* name;
  bool carry;
  std::vector<Moment> moments;
};

std::string Describe(const SleepStep& step) {
  return "seen=" + std::to_string(step.Seen) + " ms=" + std::to_string(step.SleptMs) +
         " restore=" + std::to_string(step.Restore) + " snapshot=" + std::to_string(step.TakeSnapshot) +
         " drop=" + std::to_string(step.DropSnapshot) + " keep=" + std::to_string(step.KeepSnapshot) +
         " began=" + std::to_string(step.BeganInSnapshot);
}

using M = SleepMoment;

TEST(SleepWatchTest, Scenarios) {
  const Scenario scenarios[] = {
      {"seen at display on", false,
       {{5000, 0, M::kDisplayOff, false, kNothing}, {100, 30000, M::kDisplayOn, false, Seen(30000)}}},
      {"seen at a resume without a suspend", false, {{60000, 4000, M::kResumeNotSuspended, false, Seen(4000)}}},
      {"seen at a suspend", false,
       {{1000, 9000, M::kSuspend, false, Seen(9000)}, {0, 60000, M::kResume, true, kNothing}}},
      {"seen at any other broadcast", false, {{10, 2500, M::kPowerBroadcast, false, Seen(2500)}}},
      {"an announced cycle is not reported", false,
       {{1000, 0, M::kSuspend, false, kNothing},
        {0, 50000, M::kDisplayOn, true, kNothing},
        {0, 50000, M::kResume, true, kNothing},
        {100, 0, M::kResumeNotSuspended, false, kNothing},
        {100, 0, M::kDisplayOn, false, kNothing}}},
      {"under 2 s is not reported, 2 s is", false,
       {{1000, 1999, M::kDisplayOn, false, kNothing}, {1000, 2000, M::kDisplayOn, false, Seen(2000)}}},
      // Each comparison starts the count afresh: short naps do not add up.
      {"gaps are not summed across comparisons", false,
       {{10, 1500, M::kPowerBroadcast, false, kNothing}, {10, 1500, M::kDisplayOn, false, kNothing}}},
      {"one report per sleep", false,
       {{0, 8000, M::kDisplayOn, false, Seen(8000)},
        {0, 0, M::kResumeNotSuspended, false, kNothing},
        {5, 0, M::kDisplayDimmed, false, kNothing}}},
      {"off: no snapshot, no restore", false,
       {{0, 0, M::kDisplayOff, false, kNothing}, {0, 7000, M::kDisplayOn, false, Seen(7000)}}},
      {"carry: the snapshot is used at display on", true,
       {{0, 0, M::kDisplayOff, false, kSnapshot}, {0, 7000, M::kDisplayOn, false, SeenRestore(7000)},
        // used: the next sleep without a display-off has nothing to restore
        {0, 0, M::kDisplayOn, false, kNothing}, {0, 3000, M::kResumeNotSuspended, false, Seen(3000)}}},
      {"carry: the snapshot is used at a resume without a suspend", true,
       {{0, 0, M::kDisplayOff, false, kSnapshot}, {0, 3000, M::kResumeNotSuspended, false, SeenRestore(3000)},
        {0, 0, M::kDisplayOn, false, kNothing}}},
      {"carry: a display back on without a sleep drops it", true,
       {{0, 0, M::kDisplayOff, false, kSnapshot}, {60000, 0, M::kDisplayOn, false, kDrop},
        {0, 5000, M::kPowerBroadcast, false, Seen(5000)}}},
      {"carry: a second display-off replaces it", true,
       {{0, 0, M::kDisplayOff, false, kSnapshot}, {0, 0, M::kDisplayOff, false, kSnapshot},
        {0, 4000, M::kDisplayOn, false, SeenRestore(4000)}}},
      {"carry: an announced suspend replaces it with its own", true,
       {{0, 0, M::kDisplayOff, false, kSnapshot}, {0, 0, M::kSuspend, false, kNothing},
        {0, 9000, M::kResume, true, kNothing}, {0, 3000, M::kDisplayOn, false, Seen(3000)}}},
      // The suspend read the board after the sleep; the snapshot from before
      // it is what the cycle's resume writes.
      {"carry: seen at a suspend, the display-off snapshot is kept for the resume", true,
       {{0, 0, M::kDisplayOff, false, kSnapshot}, {0, 6000, M::kSuspend, false, SeenKeep(6000)},
        {0, 6000, M::kResume, true, kNothing}, {0, 0, M::kDisplayOn, false, kNothing}}},
      {"carry: seen at a suspend without a snapshot, nothing to keep", true,
       {{0, 6000, M::kSuspend, false, Seen(6000)}}},
      {"carry: seen before a settle check, the snapshot is used", true,
       {{0, 0, M::kDisplayOff, false, kSnapshot}, {0, 4000, M::kSettleCheck, false, SeenRestore(4000)}}},
      {"a sleep's length to the millisecond", false, {{0, 2600, M::kDisplayOn, false, Seen(2600)}}},
      {"carry: no snapshot while suspended", true,
       {{0, 0, M::kSuspend, false, kNothing}, {0, 0, M::kDisplayOff, true, kNothing}}},
      {"carry: no snapshot right after an unannounced sleep", true,
       {{0, 3000, M::kDisplayOff, false, Seen(3000)}, {0, 0, M::kDisplayOn, false, kNothing}}},
  };
  for (const Scenario& scenario : scenarios) {
    FakeClocks clocks;
    SleepWatch watch(clocks, scenario.carry);
    watch.Start();
    for (size_t i = 0; i < scenario.moments.size(); ++i) {
      const Moment& row = scenario.moments[i];
      clocks.Awake(row.awakeMs);
      clocks.Asleep(row.asleepMs);
      const SleepStep step = watch.At(row.moment, row.suspended);
      EXPECT_EQ(Describe(step), Describe(row.expected)) << scenario.name << ", moment " << i;
      if (step.TakeSnapshot) {
        EXPECT_EQ(Describe(watch.SnapshotEnded()), Describe(kNothing)) << scenario.name << ", moment " << i;
      }
    }
  }
}

TEST(SleepWatchTest, WithoutTheClocksNothingIsSeen) {
  FakeClocks clocks;
  clocks.broken = true;
  SleepWatch watch(clocks, true);
  watch.Start();
  clocks.Asleep(60000);
  EXPECT_FALSE(watch.At(SleepMoment::kDisplayOn, false).Seen);
  // Clocks that come back count from their first reading.
  clocks.broken = false;
  EXPECT_FALSE(watch.At(SleepMoment::kDisplayOn, false).Seen);
  clocks.Asleep(3000);
  EXPECT_EQ(watch.At(SleepMoment::kDisplayOn, false).SleptMs, 3000u);
}

// A clock that goes back says nothing of the time between two readings:
// that reading is a new base, whichever clock it was.
TEST(SleepWatchTest, AClockThatGoesBackIsANewBaseNotASleep) {
  struct Row {
    const char* name;
    int64_t withSleep;  // change of each clock since the last reading
    int64_t awake;
  };
  const Row rows[] = {
      {"the awake clock ahead of the other", 0, 10000},
      {"the sleeping clock back", -5000, 0},
      {"the awake clock 1 ms back over 5 s", 5000, -1},
      {"both back", -3000, -9000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeClocks clocks;
    SleepWatch watch(clocks, false);
    watch.Start();
    clocks.pair.WithSleepMs = static_cast<uint64_t>(static_cast<int64_t>(clocks.pair.WithSleepMs) + row.withSleep);
    clocks.pair.AwakeMs = static_cast<uint64_t>(static_cast<int64_t>(clocks.pair.AwakeMs) + row.awake);
    EXPECT_FALSE(watch.At(SleepMoment::kDisplayOn, false).Seen);
    // Counted from the new reading on.
    clocks.Asleep(3000);
    EXPECT_EQ(watch.At(SleepMoment::kDisplayOn, false).SleptMs, 3000u);
  }
}

// The clocks are compared again when the display-off snapshot has been read:
// a sleep that began while it was read leaves it half before and half after,
// so it is not held, and the sleep is reported once, from there.
TEST(SleepWatchTest, ASleepWhileTheDisplayOffSnapshotIsReadDropsIt) {
  FakeClocks clocks;
  SleepWatch watch(clocks, true);
  watch.Start();
  clocks.Awake(1000);
  ASSERT_TRUE(watch.At(SleepMoment::kDisplayOff, false).TakeSnapshot);
  clocks.Asleep(9000);  // while the snapshot is read
  const SleepStep ended = watch.SnapshotEnded();
  EXPECT_TRUE(ended.Seen);
  EXPECT_EQ(ended.SleptMs, 9000u);
  EXPECT_TRUE(ended.BeganInSnapshot);
  EXPECT_FALSE(ended.Restore);
  EXPECT_FALSE(watch.HoldsSnapshot());
  const SleepStep on = watch.At(SleepMoment::kDisplayOn, false);
  EXPECT_FALSE(on.Seen) << "the same sleep is not seen twice";
  EXPECT_FALSE(on.DropSnapshot);

  // Under two seconds while it is read: held.
  ASSERT_TRUE(watch.At(SleepMoment::kDisplayOff, false).TakeSnapshot);
  clocks.Asleep(1999);
  EXPECT_FALSE(watch.SnapshotEnded().Seen);
  EXPECT_TRUE(watch.HoldsSnapshot());
}

}  // namespace
}  // namespace railmind
