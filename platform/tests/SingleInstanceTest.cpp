// The real single-instance claim.
#include <gtest/gtest.h>

#include <string>

#include "platform/SingleInstance.h"
#include "platform/tests/TestFolder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/Root.h"
#endif

namespace railmind::platform {
namespace {

using testing::TestFolder;

// Unique per run so that parallel test runs under one Wine prefix do not meet.
std::wstring UniqueName(const char* base) {
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string name = std::string(base) + "-" + std::to_string(stamp);
  return std::wstring(name.begin(), name.end());
}

TEST(SingleInstanceTest, SecondClaimOfTheSameNameFails) {
  TestFolder folder;
  SingleInstance& instance = Service<SingleInstance>::Get();
  const std::wstring name = UniqueName("5B1E0D47-8C3A-4F92-A6D1-3E7C20B9F148");
  InstanceClaimResult result = instance.Claim(name.c_str());
  EXPECT_EQ(InstanceClaim::kFirst, result.claim);
  EXPECT_EQ(kSuccess, result.status);
  result = instance.Claim(name.c_str());
  EXPECT_EQ(InstanceClaim::kAlreadyRunning, result.claim);
  EXPECT_EQ(kErrorAlreadyExists, result.status);
  EXPECT_EQ(InstanceClaim::kFirst, instance.Claim(UniqueName("other").c_str()).claim);
}

#ifndef _WIN32

// A child process holds the claim until told to exit.
TEST(SingleInstanceTest, ClaimHeldByAnotherProcessUntilItExits) {
  TestFolder folder;
  const std::wstring name = L"5B1E0D47-8C3A-4F92-A6D1-3E7C20B9F148";
  int ready[2];
  int release[2];
  ASSERT_EQ(0, ::pipe(ready));
  ASSERT_EQ(0, ::pipe(release));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(release[1]);  // so that the parent's close is seen as the end of the pipe
    const char claimed = Service<SingleInstance>::Get().Claim(name.c_str()).claim == InstanceClaim::kFirst;
    if (::write(ready[1], &claimed, 1) != 1) ::_exit(2);
    char go;
    if (::read(release[0], &go, 1) < 0) ::_exit(3);  // returns at end of pipe
    ::_exit(0);
  }
  char claimed = 0;
  ASSERT_EQ(1, ::read(ready[0], &claimed, 1));
  EXPECT_EQ(1, claimed);
  EXPECT_EQ(InstanceClaim::kAlreadyRunning, Service<SingleInstance>::Get().Claim(name.c_str()).claim);
  ::close(release[1]);
  int result = 0;
  ASSERT_EQ(child, ::waitpid(child, &result, 0));
  EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0);
  EXPECT_EQ(InstanceClaim::kFirst, Service<SingleInstance>::Get().Claim(name.c_str()).claim);
  for (int fd : {ready[0], ready[1], release[0]}) ::close(fd);
}

TEST(SingleInstanceTest, LockLivesInPrivateRuntimeFolder) {
  TestFolder folder;
  Service<SingleInstance>::Get().Claim(L"a/../../escape").status.IgnoreError();  // only where it lies counts
  const std::string runtime = *posix::RuntimeDir();
  ASSERT_FALSE(runtime.empty());
  EXPECT_EQ((folder / ("run/user/" + std::to_string(::geteuid()) + "/")).string(), runtime);
  struct stat info {};
  ASSERT_EQ(0, ::stat(runtime.c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 07777u);
  EXPECT_TRUE(std::filesystem::exists(runtime + "a%2F..%2F..%2Fescape.lock"));
  EXPECT_FALSE(std::filesystem::exists(folder / "run/escape.lock"));
}

TEST(SingleInstanceTest, RuntimeFolderOwnedByNobodyElseIsRefusedButProgramRuns) {
  TestFolder folder;
  // A file where the runtime folder should be: the claim cannot be made,
  // which lets the program run as the first instance and says why.
  TestFolder::WriteFile(folder / ("run/user/" + std::to_string(::geteuid())), "not a folder");
  const InstanceClaimResult result = Service<SingleInstance>::Get().Claim(L"x");
  EXPECT_EQ(InstanceClaim::kFirst, result.claim);
  EXPECT_NE(kSuccess, result.status);
}

// RAILMIND_SESSION stands for the logon session: one claim per session, each
// in a private folder of its own under the user's runtime folder, while the
// user's pipes stay shared.
TEST(SingleInstanceTest, EachNamedSessionHasItsOwnClaimInItsOwnPrivateFolder) {
  TestFolder folder;
  const std::wstring name = L"5B1E0D47-8C3A-4F92-A6D1-3E7C20B9F148";
  struct Step {
    const char* session;  // null: unset
    InstanceClaim claim;
  };
  const Step steps[] = {
      {"a", InstanceClaim::kFirst},     {"b", InstanceClaim::kFirst},         {"a", InstanceClaim::kAlreadyRunning},
      {nullptr, InstanceClaim::kFirst}, {"", InstanceClaim::kAlreadyRunning}, {"b", InstanceClaim::kAlreadyRunning},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.session != nullptr ? step.session : "(unset)");
    if (step.session != nullptr) {
      ::setenv("RAILMIND_SESSION", step.session, 1);
    } else {
      ::unsetenv("RAILMIND_SESSION");
    }
    EXPECT_EQ(step.claim, Service<SingleInstance>::Get().Claim(name.c_str()).claim);
  }
  ::setenv("RAILMIND_SESSION", "../b", 1);
  const std::string user = (folder / ("run/user/" + std::to_string(::geteuid()) + "/")).string();
  EXPECT_EQ(user + "sessions/%2E.%2Fb/", *posix::RuntimeDir());
  EXPECT_EQ(user + "pipes/", *posix::PipeDir());
  ::unsetenv("RAILMIND_SESSION");
  for (const std::string& dir : {user + "sessions", user + "sessions/a"}) {
    struct stat info {};
    ASSERT_EQ(0, ::stat(dir.c_str(), &info)) << dir;
    EXPECT_EQ(0700u, info.st_mode & 07777u) << dir;
  }
}

#endif  // !_WIN32

}  // namespace
}  // namespace railmind::platform
