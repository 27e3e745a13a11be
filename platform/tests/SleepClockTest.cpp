// The pair of clocks: the steady reading over a clock source that stalls
// between reads, the test-only way to put the sleeping one ahead, and the
// paths that way refuses at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/SleepClock.h"
#include "platform/tests/TestFolder.h"

#ifdef _WIN32
#include "platform/win32/WindowsSupport.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace railmind::platform {
namespace {

TEST(SleepClockTest, TheTestFileTextIsMillisecondsOrNothing) {
  struct Case {
    const char* text;
    uint64_t expected;
  };
  const Case cases[] = {
      {"", 0},         {"0", 0},        {"2500", 2500},  {"2500\n", 2500}, {"2500\r\n", 2500},
      {"999999999999", 999999999999},  {"1000000000000", 0},              // longer than 12 digits
      {"-5", 0},       {"5 s", 0},      {" 5", 0},       {"0x10", 0},      {"\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TestSleepAdvanceFromText(c.text), c.expected) << '"' << c.text << '"';
  }
}

// A machine in a script: every read of either clock first lets the thread
// stall (awake time passes) or the machine sleep (only the sleeping clock
// goes on) as the script says for that read, then reads. Read n is the
// n-th of the whole reading, across its tries: 0 awake, 1 sleeping, 2 awake,
// 3 awake (second try), ...
class ScriptedMachine {
 public:
  struct Step {
    int read;
    uint64_t stallMs;
    uint64_t sleepMs;
  };

  explicit ScriptedMachine(std::vector<Step> steps) : steps_(std::move(steps)) { active_ = this; }
  ~ScriptedMachine() { active_ = nullptr; }

  static Status ReadWithSleep(uint64_t* ms) { return active_->Read(ms, true); }
  static Status ReadAwake(uint64_t* ms) { return active_->Read(ms, false); }
  static constexpr uint64_t kStartOffsetMs = 700000;  // asleep before the test began

  int Reads() const { return reads_; }
  Status fail = kSuccess;      // what every read returns from the read `failFrom` on
  int failFrom = 1 << 30;
  int64_t backAtRead = -1;     // the awake clock steps back 10 ms before this read

 private:
  void Pass() {
    for (const Step& step : steps_) {
      if (step.read != reads_) continue;
      awakeMs_ += step.stallMs;
      sleptMs_ += step.sleepMs;
    }
    if (reads_ == backAtRead) awakeMs_ -= 10;
    ++reads_;
  }
  Status Read(uint64_t* ms, bool withSleep) {
    if (reads_ >= failFrom) return fail;
    Pass();
    *ms = withSleep ? awakeMs_ + sleptMs_ : awakeMs_;
    return kSuccess;
  }

  static inline ScriptedMachine* active_ = nullptr;
  std::vector<Step> steps_;
  int reads_ = 0;
  uint64_t awakeMs_ = 1000000;
  uint64_t sleptMs_ = kStartOffsetMs;
};

constexpr ClockSources kScripted{&ScriptedMachine::ReadWithSleep, &ScriptedMachine::ReadAwake};

// What a reading shows as slept since the start of the test: the stall of
// any reading it takes must not show, a sleep must.
TEST(SleepClockTest, AStallBetweenTheReadsIsNeverTakenAsASleep) {
  struct Row {
    const char* what;
    std::vector<ScriptedMachine::Step> steps;
    Status expected;
    int reads;           // of both clocks, all tries together
    uint64_t sleptMs;    // the reading's sleeping clock less its awake one, less the start's offset
  };
  const uint64_t edge = kSteadyReadMs;
  const Row rows[] = {
      {"nothing in between", {}, kSuccess, 3, 0},
      {"a 2.5 s stall before the sleeping clock", {{1, 2500, 0}}, kSuccess, 6, 0},
      {"a 2.5 s stall after the sleeping clock", {{2, 2500, 0}}, kSuccess, 6, 0},
      {"a stall of the bound, before", {{1, edge, 0}}, kSuccess, 3, 0},
      {"a stall of the bound, after", {{2, edge, 0}}, kSuccess, 3, 0},  // off by the bound at most
      {"one ms over the bound", {{1, edge + 1, 0}}, kSuccess, 6, 0},
      {"stalls in all tries but the last",
       {{1, 2500, 0}, {4, 2500, 0}, {7, 2500, 0}},
       kSuccess,
       3 * kSteadyReadTries,
       0},
      {"a stall in every try",
       {{1, 2500, 0}, {4, 2500, 0}, {7, 2500, 0}, {10, 2500, 0}},
       kErrorRetry,
       3 * kSteadyReadTries,
       0},
      {"a sleep before the sleeping clock is read counts", {{1, 0, 60000}}, kSuccess, 3, 60000},
      {"a sleep after it is left to the next reading", {{2, 0, 60000}}, kSuccess, 3, 0},
      {"a sleep and then a stall", {{1, 0, 60000}, {2, 2500, 0}, {4, 0, 0}}, kSuccess, 6, 60000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedMachine machine(row.steps);
    ClockPair now{1, 2};
    const Status read = ReadSteadyClocks(kScripted, &now);
    EXPECT_EQ(read, row.expected) << read.code();
    EXPECT_EQ(machine.Reads(), row.reads);
    if (!read.ok()) {
      EXPECT_EQ(now.WithSleepMs, 1u);  // left as it was
      EXPECT_EQ(now.AwakeMs, 2u);
      continue;
    }
    const int64_t slept = static_cast<int64_t>(now.WithSleepMs - now.AwakeMs) -
                          static_cast<int64_t>(ScriptedMachine::kStartOffsetMs);
    EXPECT_LE(slept, static_cast<int64_t>(row.sleptMs));
    EXPECT_GE(slept, static_cast<int64_t>(row.sleptMs) - static_cast<int64_t>(kSteadyReadMs));
  }
}

TEST(SleepClockTest, AClockThatStepsBackOrFailsGivesNoReading) {
  {
    SCOPED_TRACE("the awake clock steps back between its two reads");
    ScriptedMachine machine({});
    machine.backAtRead = 2;
    ClockPair now;
    EXPECT_TRUE(ReadSteadyClocks(kScripted, &now).ok());
    EXPECT_EQ(machine.Reads(), 6);  // the first try was not taken
  }
  for (int failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE("read " + std::to_string(failing) + " fails");
    ScriptedMachine machine({});
    machine.fail = kErrorNotSupported;
    machine.failFrom = failing;
    ClockPair now{1, 2};
    EXPECT_EQ(ReadSteadyClocks(kScripted, &now), kErrorNotSupported);
    EXPECT_EQ(now.WithSleepMs, 1u);
    EXPECT_EQ(machine.Reads(), failing);  // no try after a failure
  }
}

// Awake, both clocks move together: the difference stays (far) under the
// rule's two seconds, and neither goes back.
TEST(SleepClockTest, AwakeTheClocksMoveTogether) {
  SleepClock& clock = SystemService<SleepClock>();
  ClockPair first;
  ASSERT_TRUE(clock.Read(&first).ok());
  ClockPair last = first;
  for (int i = 0; i < 1000; ++i) {
    ClockPair now;
    ASSERT_TRUE(clock.Read(&now).ok());
    ASSERT_GE(now.WithSleepMs, last.WithSleepMs);
    ASSERT_GE(now.AwakeMs, last.AwakeMs);
    last = now;
  }
  const int64_t grown = static_cast<int64_t>(last.WithSleepMs - first.WithSleepMs) -
                        static_cast<int64_t>(last.AwakeMs - first.AwakeMs);
  EXPECT_LT(grown < 0 ? -grown : grown, 100);
}

// The test file read on a thread: whatever the path names, the read is
// over at once. Should it wait after all, `unblock` lets it go on, so the
// test fails instead of hanging.
Status ReadAtOnce(const std::wstring& path, std::string* text, const std::function<void()>& unblock) {
  std::promise<Status> done;
  std::future<Status> result = done.get_future();
  char buffer[16];
  uint32_t size = 0;
  std::thread reader([&] { done.set_value(ReadTestSleepFile(path, buffer, sizeof buffer, &size)); });
  const bool atOnce = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!atOnce && unblock) unblock();
  reader.join();
  EXPECT_TRUE(atOnce) << "the read waited";
  const Status read = result.get();
  if (read.ok()) text->assign(buffer, size);
  return read;
}

std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

// Only a regular file at an absolute local path is read; everything else
// fails at once and adds nothing, here and through the product's clock.
class TestSleepFileTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TestFolder::WriteFile(folder_ / "clock", "2500\n"); }

  // The advance the product's clock adds with RAILMIND_TEST_SLEEP_CLOCK = path.
  uint64_t AdvanceThroughTheClock(const std::wstring& path) {
    ScriptedMachine machine({});
    SourcedSleepClock clock(kScripted, path);
    ClockPair now;
    EXPECT_TRUE(clock.Read(&now).ok());
    return now.WithSleepMs - now.AwakeMs - ScriptedMachine::kStartOffsetMs;
  }

  testing::TestFolder folder_;
};

TEST_F(TestSleepFileTest, ARegularFileIsRead) {
  std::string text;
  ASSERT_TRUE(ReadAtOnce(Wide(folder_ / "clock"), &text, nullptr).ok());
  EXPECT_EQ(text, "2500\n");
  EXPECT_EQ(AdvanceThroughTheClock(Wide(folder_ / "clock")), 2500u);
  EXPECT_EQ(AdvanceThroughTheClock(L""), 0u);  // the product: no file
}

#ifndef _WIN32
TEST_F(TestSleepFileTest, WhatIsNoRegularFileAtAnAbsolutePathFailsAtOnce) {
  const std::string fifo = (folder_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string fifoWithWriter = (folder_ / "fifo-with-writer").string();
  ASSERT_EQ(::mkfifo(fifoWithWriter.c_str(), 0600), 0);
  // A writer that holds the FIFO open and never writes: a blocking read waits.
  const int writer = ::open(fifoWithWriter.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::filesystem::create_symlink(folder_ / "clock", folder_ / "link");
  std::filesystem::create_directory(folder_ / "folder");
  const auto unblockFifo = [](const std::string& path) {
    return [path] {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);  // the open has a writer now
      if (fd >= 0) ::close(fd);
    };
  };
  const std::function<void()> writeToWriter = [writer] { (void)!::write(writer, "1\n", 2); };

  struct Row {
    const char* what;
    std::wstring path;
    Status expected;
    std::function<void()> unblock;
  };
  const Row rows[] = {
      {"a FIFO nobody writes", Wide(fifo), kErrorAccessDenied, unblockFifo(fifo)},
      {"a FIFO whose writer writes nothing", Wide(fifoWithWriter), kErrorAccessDenied, writeToWriter},
      {"a link to the regular file", Wide(folder_ / "link"), kErrorAccessDenied, nullptr},
      {"a folder", Wide(folder_ / "folder"), kErrorAccessDenied, nullptr},
      {"a character device", L"/dev/zero", kErrorAccessDenied, nullptr},
      {"a relative path", L"clock", kErrorBadPathName, nullptr},
      {"missing", Wide(folder_ / "missing"), kErrorFileNotFound, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text;
    const Status read = ReadAtOnce(row.path, &text, row.unblock);
    EXPECT_EQ(read, row.expected) << read.code();
    if (row.unblock == nullptr) {
      EXPECT_EQ(AdvanceThroughTheClock(row.path), 0u);
    }
  }
  // Through the product's clock too, FIFOs included, once the reads above
  // have shown that they do not wait.
  if (HasFailure()) {
    ::close(writer);
    return;
  }
  EXPECT_EQ(AdvanceThroughTheClock(Wide(fifo)), 0u);
  EXPECT_EQ(AdvanceThroughTheClock(Wide(fifoWithWriter)), 0u);
  ::close(writer);
}
#endif

#ifdef _WIN32
TEST_F(TestSleepFileTest, WhatIsNoRegularFileOnALocalDriveFailsAtOnce) {
  // A pipe with a listening instance: a client's open would succeed and its
  // read wait for a write that never comes.
  const std::wstring pipe = L"\\\\.\\pipe\\railmind-sleep-clock-test-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE server = ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0,
                                     nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const std::function<void()> closeServer = [&server] {
    ::CloseHandle(server);  // the read ends, broken
    server = INVALID_HANDLE_VALUE;
  };
  std::filesystem::create_directory(folder_ / "folder");
  const std::wstring file = Wide(folder_ / "clock");  // "C:\...\clock"

  struct Row {
    const char* what;
    std::wstring path;
    Status expected;  // kSuccess: any failure (the code differs between versions of Windows)
    std::function<void()> unblock;
  };
  const Row rows[] = {
      {"a named pipe", pipe, kErrorBadPathName, closeServer},
      {"a UNC path", L"\\\\server\\share\\clock", kErrorBadPathName, nullptr},
      {"a UNC path with forward slashes", L"//server/share/clock", kErrorBadPathName, nullptr},
      {"the file through \\\\?\\", L"\\\\?\\" + file, kErrorBadPathName, nullptr},
      {"the file through \\\\.\\", L"\\\\.\\" + file, kErrorBadPathName, nullptr},
      {"a reserved device name in a folder", Wide(folder_ / "folder" / "CON"), kSuccess, nullptr},
      {"a path relative to a drive's current folder", L"C:clock", kErrorBadPathName, nullptr},
      {"a relative path", L"clock", kErrorBadPathName, nullptr},
      {"a folder", Wide(folder_ / "folder"), kErrorAccessDenied, nullptr},
      {"missing", Wide(folder_ / "missing"), kErrorFileNotFound, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text;
    const Status read = ReadAtOnce(row.path, &text, row.unblock);
    if (row.expected == kSuccess) {
      EXPECT_FALSE(read.ok());
    } else {
      EXPECT_EQ(read, row.expected) << read.code();
    }
    if (!HasFailure()) {
      EXPECT_EQ(AdvanceThroughTheClock(row.path), 0u);
    }
  }
  if (server != INVALID_HANDLE_VALUE) ::CloseHandle(server);
}

// Run by sleep_clock_fifo.sh, which holds a FIFO of the Linux side open and
// names it by a drive path: Wine opens it as a pipe (no Windows drive holds
// one), whose read would wait for the write that never comes.
TEST_F(TestSleepFileTest, AFifoOnADrivePathFailsAtOnce) {
  const char* held = std::getenv("RAILMIND_TEST_HELD_FIFO");
  if (held == nullptr) GTEST_SKIP() << "needs a FIFO held open by sleep_clock_fifo.sh";
  const std::wstring fifo(held, held + std::strlen(held));
  const std::function<void()> write = [&fifo] {
    HANDLE writer = ::CreateFileW(fifo.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    DWORD wrote = 0;
    if (writer != INVALID_HANDLE_VALUE) {
      ::WriteFile(writer, "1\n", 2, &wrote, nullptr);
      ::CloseHandle(writer);
    }
  };
  std::string text;
  const Status read = ReadAtOnce(fifo, &text, write);
  EXPECT_EQ(read, kErrorAccessDenied) << read.code();
  if (!HasFailure()) {
    EXPECT_EQ(AdvanceThroughTheClock(fifo), 0u);
  }
}
#endif

}  // namespace
}  // namespace railmind::platform
