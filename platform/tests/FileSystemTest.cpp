// The real file-system back end in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/tests/TestFolder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace railmind::platform {
namespace {

using ::testing::ElementsAre;
using testing::TestFolder;

FileSystem& Files() { return Service<FileSystem>::Get(); }

Status Replace(const std::filesystem::path& path, const std::string& content) {
  Status status = kSuccess;
  auto file = Files().BeginReplace(path.wstring().c_str(), &status);
  if (!file) return status;
  if ((status = file->Write(content.data(), static_cast<uint32_t>(content.size()))) != kSuccess) return status;
  return file->Commit();
}

class FileSystemTest : public ::testing::Test {
 protected:
  TestFolder folder_;
};

TEST_F(FileSystemTest, ReplaceWritesWholeContentAndLeavesNoTemporaryFile) {
  const auto target = folder_ / "Default.oc";
  ASSERT_EQ(kSuccess, Replace(target, std::string("first\0x", 7)));
  EXPECT_EQ(std::string("first\0x", 7), TestFolder::ReadFile(target));
  ASSERT_EQ(kSuccess, Replace(target, "second, longer content"));
  EXPECT_EQ("second, longer content", TestFolder::ReadFile(target));
  ASSERT_EQ(kSuccess, Replace(target, ""));
  EXPECT_EQ("", TestFolder::ReadFile(target));
  EXPECT_THAT(TestFolder::Names(folder_.Path()), ElementsAre("Default.oc"));
}

TEST_F(FileSystemTest, UncommittedReplacementKeepsOldContentAndIsRemoved) {
  const auto target = folder_ / "Default.oc";
  TestFolder::WriteFile(target, "old");
  {
    Status status = kErrorGenFailure;
    auto file = Files().BeginReplace(target.wstring().c_str(), &status);
    ASSERT_TRUE(file);
    ASSERT_EQ(kSuccess, status);
    ASSERT_EQ(kSuccess, file->Write("new content", 11));
    EXPECT_EQ("old", TestFolder::ReadFile(target)) << "nothing is visible before Commit";
  }
  EXPECT_EQ("old", TestFolder::ReadFile(target));
  EXPECT_THAT(TestFolder::Names(folder_.Path()), ElementsAre("Default.oc"));
}

TEST_F(FileSystemTest, CommittedFileRefusesFurtherUse) {
  Status status = kSuccess;
  auto file = Files().BeginReplace((folder_ / "a").wstring().c_str(), &status);
  ASSERT_TRUE(file);
  ASSERT_EQ(kSuccess, file->Commit());
  EXPECT_EQ(kErrorInvalidHandle, file->Write("x", 1));
  EXPECT_EQ(kErrorInvalidHandle, file->Commit());
  EXPECT_EQ("", TestFolder::ReadFile(folder_ / "a"));
}

TEST_F(FileSystemTest, MissingFolderFailsAndCreatesNothing) {
  Status status = kSuccess;
  auto file = Files().BeginReplace((folder_ / "Missing" / "Default.oc").wstring().c_str(), &status);
  EXPECT_FALSE(file);
  EXPECT_EQ(kErrorPathNotFound, status);
  EXPECT_TRUE(TestFolder::Names(folder_.Path()).empty());
}

TEST_F(FileSystemTest, CreateDirectoryReportsLikeWindows) {
  const auto profiles = folder_ / "Profiles";
  EXPECT_EQ(kSuccess, Files().CreateDirectoryA(profiles.string().c_str()));
  EXPECT_EQ(kErrorAlreadyExists, Files().CreateDirectoryA(profiles.string().c_str()));
  EXPECT_EQ(kSuccess, Files().CreateDirectoryW((profiles / "Default").wstring().c_str()));
  EXPECT_EQ(kErrorAlreadyExists, Files().CreateDirectoryW((profiles / "Default").wstring().c_str()));
  EXPECT_EQ(kErrorPathNotFound, Files().CreateDirectoryW((folder_ / "No" / "Such").wstring().c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(profiles / "Default"));
}

#ifndef _WIN32

TEST_F(FileSystemTest, NewFileIsOpenToAllWhateverTheUmask) {
  const mode_t previous = ::umask(077);
  const Status status = Replace(folder_ / "Default.oc", "x");
  ::umask(previous);
  ASSERT_EQ(kSuccess, status);
  struct stat info {};
  ASSERT_EQ(0, ::stat((folder_ / "Default.oc").c_str(), &info));
  EXPECT_EQ(0666u, info.st_mode & 07777u);
}

TEST_F(FileSystemTest, LinkAtTargetIsReplacedNotFollowed) {
  const auto victim = folder_ / "victim";
  const auto target = folder_ / "Default.oc";
  TestFolder::WriteFile(victim, "precious");
  std::filesystem::create_symlink(victim, target);
  ASSERT_EQ(kSuccess, Replace(target, "profile"));
  EXPECT_EQ("precious", TestFolder::ReadFile(victim));
  EXPECT_FALSE(std::filesystem::is_symlink(target));
  EXPECT_EQ("profile", TestFolder::ReadFile(target));
}

// A full disk, made with a file-size limit in a child process: the write
// reports it, Commit refuses, and the previous file stays whole.
TEST_F(FileSystemTest, DiskFullKeepsPreviousFile) {
  const auto target = folder_ / "Default.oc";
  TestFolder::WriteFile(target, "previous profile");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      1000, 1000
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Status status = kSuccess;
    auto file = Files().BeginReplace(target.wstring().c_str(), &status);
    if (!file) ::_exit(10);
    const std::string big(4000, 'z');
    if (file->Write(big.data(), static_cast<uint32_t>(big.size())) != kErrorDiskFull) ::_exit(11);
    if (file->Write("x", 1) != kErrorDiskFull) ::_exit(12);
    if (file->Commit() != kErrorDiskFull) ::_exit(13);
    file.reset();
    ::_exit(0);
  }
  int result = 0;
  ASSERT_EQ(child, ::waitpid(child, &result, 0));
  ASSERT_TRUE(WIFEXITED(result));
  EXPECT_EQ(0, WEXITSTATUS(result)) << "10 begin failed, 11 first write, 12 later write, 13 commit";
  EXPECT_EQ("previous profile", TestFolder::ReadFile(target));
  EXPECT_THAT(TestFolder::Names(folder_.Path()), ElementsAre("Default.oc"));
}

#endif  // !_WIN32

}  // namespace
}  // namespace railmind::platform
