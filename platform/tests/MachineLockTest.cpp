// The real machine-wide lock, within one process (holders on other threads).
// Separate processes, killed holders included: machine_lock_processes.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/MachineLock.h"
#include "platform/tests/TestFolder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace railmind::platform {
namespace {

using testing::TestFolder;

// Tests the lock service by taking locks and checking three things: the outcome, the status and
// the hold object, whose lifetime is the time the lock is kept. A holder on a second thread lets
// the test thread run into a lock that is taken. What follows depends on the platform: Windows
// covers a lock abandoned by a thread that ended, POSIX the lock file, its modes and what is
// refused in its place. The POSIX lock folder lies below the current TestFolder, so that object
// has to exist before a lock is taken.
std::wstring UniqueName(const char* base) {
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string name = std::string("Global\\") + base + "-" + std::to_string(stamp);
  // Widens one char at a time, which is right for ASCII only, so the base name has to be ASCII.
  return std::wstring(name.begin(), name.end());
}

// Splits the service's result into its parts. A hold that is already in *hold is replaced only
// after the new wait has ended, so it is still kept during that wait.
MachineLockWait Acquire(const std::wstring& name, uint32_t timeoutMs, std::unique_ptr<MachineLockHold>* hold,
                        Status* error = nullptr) {
  MachineLockResult result = Service<MachineLocks>::Get().Acquire(name.c_str(), timeoutMs);
  *hold = std::move(result.hold);
  if (error != nullptr) *error = result.status;
  return result.outcome;
}

// A holder on its own thread (on Windows a mutex belongs to a thread), which
// lets go when told to.
class ThreadHolder {
 public:
  // The thread captures this, so the object has to stay where it is until the thread is joined.
  // The name is copied and need not outlive the call.
  explicit ThreadHolder(const std::wstring& name) {
    thread_ = std::thread([this, name] {
      std::unique_ptr<MachineLockHold> hold;
      acquired_.set_value(Acquire(name, 5000, &hold));
      // Keeps the lock until Release. The hold is then destroyed on the thread that took it, as a
      // Windows mutex requires.
      release_.get_future().wait();
    });
  }
  ~ThreadHolder() {
    // Has to come before the join, which would otherwise wait for a thread that is itself waiting
    // for the release.
    Release();
    thread_.join();
  }
  // Blocks until the thread's attempt is over. It can be called once per holder, since a promise
  // hands out its future a single time and throws after that.
  MachineLockWait Outcome() { return acquired_.get_future().get(); }
  void Release() {
    // Setting a promise twice throws; the flag lets the destructor call this again after a test
    // has released early.
    if (!released_) release_.set_value();
    released_ = true;
  }

 private:
  std::promise<MachineLockWait> acquired_;
  std::promise<void> release_;
  bool released_ = false;
  std::thread thread_;
};

TEST(MachineLockTest, AWaitOnAHeldLockRunsOutAfterItsBoundAndSucceedsOnceItIsLetGo) {
  TestFolder folder;
  const std::wstring name = UniqueName("Railmind-Test");
  ThreadHolder holder(name);
  // Waiting for the outcome makes sure the other thread owns the lock before this one tries for
  // it.
  ASSERT_EQ(MachineLockWait::kAcquired, holder.Outcome());

  std::unique_ptr<MachineLockHold> hold;
  Status error = kSuccess;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(MachineLockWait::kTimedOut, Acquire(name, 200, &hold, &error));
  // Allows 10 ms less than the 200 ms asked for, as timers and clocks may round differently.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(190));
  EXPECT_EQ(kErrorTimeout, error);
  EXPECT_EQ(hold, nullptr);

  holder.Release();
  // Release only signals the other thread, which lets go a little later, so this attempt needs
  // time to wait.
  EXPECT_EQ(MachineLockWait::kAcquired, Acquire(name, 5000, &hold, &error));
  EXPECT_NE(hold, nullptr);
  EXPECT_EQ(kSuccess, error);
  hold.reset();
  // Here a zero timeout is enough, because the reset on this same thread has let go before the
  // call.
  EXPECT_EQ(MachineLockWait::kAcquired, Acquire(name, 0, &hold)) << "free again once the hold is gone";
}

TEST(MachineLockTest, BadArgumentsFailWithoutWaiting) {
  TestFolder folder;
  // The cast gives both entries the same type; a bare nullptr would keep the list's element type
  // from being deduced.
  for (const wchar_t* name : {L"", static_cast<const wchar_t*>(nullptr)}) {
    const MachineLockResult result = Service<MachineLocks>::Get().Acquire(name, 1000);
    EXPECT_EQ(MachineLockWait::kFailed, result.outcome);
    EXPECT_EQ(kErrorInvalidParameter, result.status);
    EXPECT_EQ(nullptr, result.hold);
  }
}

#ifdef _WIN32

// A thread that ends while it owns the mutex abandons it; the next wait owns
// it and says so.
TEST(MachineLockTest, AHolderThatEndsWithoutReleasingHandsTheLockOnAsAbandoned) {
  const std::wstring name = UniqueName("Railmind-Test");
  std::unique_ptr<MachineLockHold> stale;
  // The join ends the owning thread while "stale", declared outside it, still exists, so nothing
  // has released the mutex.
  std::thread([&] { ASSERT_EQ(MachineLockWait::kAcquired, Acquire(name, 5000, &stale)); }).join();
  std::unique_ptr<MachineLockHold> hold;
  // Abandoned still means owned: the caller gets a hold and has to let it go as usual.
  EXPECT_EQ(MachineLockWait::kAbandoned, Acquire(name, 1000, &hold));
  EXPECT_NE(hold, nullptr);
  hold.reset();
  stale.release();  // NOLINT: its thread is gone; releasing it from here would be wrong
}

#else

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  // A function that returns a value cannot use ASSERT. If lstat fails, the zeroed struct makes the
  // result 0.
  EXPECT_EQ(0, ::lstat(path.c_str(), &info)) << path;
  return info.st_mode & 07777;
}

// The machine's lock folder and the lock file, open to every account whatever
// the creator's umask.
TEST(MachineLockTest, TheLockFileLiesInTheMachinesLockFolderOpenToEveryAccount) {
  TestFolder folder;
  const mode_t previous = ::umask(077);
  std::unique_ptr<MachineLockHold> hold;
  EXPECT_EQ(MachineLockWait::kAcquired, Acquire(L"Global\\Railmind-Firmware-Sequence", 0, &hold));
  ::umask(previous);
  // Everyone may create files here, but the sticky bit keeps ordinary accounts from deleting or
  // renaming each other's. Umask 077 alone would have left 0700.
  EXPECT_EQ(01777u, ModeOf(folder / "run/lock"));
  EXPECT_EQ(0644u, ModeOf(folder / "run/lock/Railmind-Firmware-Sequence.lock"));
  // A name without the prefix is the same file.
  std::unique_ptr<MachineLockHold> second;
  // A second attempt is shut out even within the same thread, so the lock cannot be taken
  // recursively.
  EXPECT_EQ(MachineLockWait::kTimedOut, Acquire(L"Railmind-Firmware-Sequence", 0, &second));
}

TEST(MachineLockTest, ALinkAFifoOrAnOpenFolderIsRefusedAtOnce) {
  struct Row {
    const char* name;
    void (*prepare)(const std::filesystem::path& lockFolder, const std::filesystem::path& lockFile);
  };
  const Row rows[] = {
      {"link to a file",
       [](const std::filesystem::path& dir, const std::filesystem::path& file) {
         TestFolder::WriteFile(dir / "target", "x");
         std::filesystem::create_symlink(dir / "target", file);
       }},
      {"dangling link",
       [](const std::filesystem::path& dir, const std::filesystem::path& file) {
         // Opening this link with permission to create would make a file at "missing", outside the
         // expected name.
         std::filesystem::create_symlink(dir / "missing", file);
       }},
      {"fifo", [](const std::filesystem::path&,
                  const std::filesystem::path& file) { ASSERT_EQ(0, ::mkfifo(file.c_str(), 0666)); }},
      {"folder", [](const std::filesystem::path&,
                    const std::filesystem::path& file) { std::filesystem::create_directory(file); }},
      {"world-writable folder without the sticky bit",
       [](const std::filesystem::path& dir, const std::filesystem::path&) {
         // Without the sticky bit any account could swap the lock file, and two holders could then
         // lock different files under one name.
         ASSERT_EQ(0, ::chmod(dir.c_str(), 0777));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    const std::filesystem::path dir = folder / "run/lock";
    std::filesystem::create_directories(dir);
    // Set explicitly because create_directories is subject to the umask. The folder starts out
    // acceptable, so each row adds a single reason for refusal.
    ASSERT_EQ(0, ::chmod(dir.c_str(), 01777));
    row.prepare(dir, dir / "X.lock");
    std::unique_ptr<MachineLockHold> hold;
    Status error = kSuccess;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(MachineLockWait::kFailed, Acquire(L"Global\\X", 5000, &hold, &error));
    // The call may wait 5 seconds, so ending in under 4 shows it was refused and did not time out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "no wait on a refusal";
    EXPECT_EQ(kErrorAccessDenied, error);
    EXPECT_EQ(hold, nullptr);
  }
}

#endif

}  // namespace
}  // namespace railmind::platform
