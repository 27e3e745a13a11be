// The real file-system back end in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// Runs the whole sequence of begin, write and commit, and hands back the first failure. When Write
// fails, the file object goes out of scope without a Commit, which is what discards the new file
// and leaves the target as it was.
Status Replace(const std::filesystem::path& path, const std::string& content, FileAccess access = FileAccess::kShared) {
  auto begun = Files().BeginReplace(path.wstring().c_str(), access);
  if (!begun.ok()) return begun.status();
  auto file = begun.take();
  Status status = kSuccess;
  if ((status = file->Write(content.data(), static_cast<uint32_t>(content.size()))) != kSuccess) return status;
  return file->Commit();
}

// gtest builds a new fixture object for each test, so each test has a TestFolder of its own. The
// checks that list the exact names in the folder rely on nothing else being put there.
class FileSystemTest : public ::testing::Test {
 protected:
  TestFolder folder_;
};

TEST_F(FileSystemTest, ReplaceWritesWholeContentAndLeavesNoTemporaryFile) {
  const auto target = folder_ / "Default.oc";
  // The explicit length of 7 keeps the zero byte and the x after it; built from the literal alone,
  // the string would end at "first". This shows that content is written by its size and not as a C
  // string.
  ASSERT_EQ(kSuccess, Replace(target, std::string("first\0x", 7)));
  EXPECT_EQ(std::string("first\0x", 7), TestFolder::ReadFile(target));
  ASSERT_EQ(kSuccess, Replace(target, "second, longer content"));
  EXPECT_EQ("second, longer content", TestFolder::ReadFile(target));
  // Going from 22 bytes to none shows that a shorter replacement keeps no tail of the old content,
  // and that an empty one still leaves a file in place.
  ASSERT_EQ(kSuccess, Replace(target, ""));
  EXPECT_EQ("", TestFolder::ReadFile(target));
  EXPECT_THAT(TestFolder::Names(folder_.Path()), ElementsAre("Default.oc"));
}

TEST_F(FileSystemTest, UncommittedReplacementKeepsOldContentAndIsRemoved) {
  const auto target = folder_ / "Default.oc";
  TestFolder::WriteFile(target, "old");
  {
    // The inner block ends the life of the file object before Commit was called. Its destructor
    // has to remove the new file, so the checks after the block find the old content and a single
    // name.
    auto begun = Files().BeginReplace(target.wstring().c_str(), FileAccess::kShared);
    ASSERT_EQ(kSuccess, begun.status());
    ASSERT_TRUE(begun.ok());
    auto file = begun.take();
    ASSERT_EQ(kSuccess, file->Write("new content", 11));
    EXPECT_EQ("old", TestFolder::ReadFile(target)) << "nothing is visible before Commit";
  }
  EXPECT_EQ("old", TestFolder::ReadFile(target));
  EXPECT_THAT(TestFolder::Names(folder_.Path()), ElementsAre("Default.oc"));
}

TEST_F(FileSystemTest, CommittedFileRefusesFurtherUse) {
  auto begun = Files().BeginReplace((folder_ / "a").wstring().c_str(), FileAccess::kShared);
  ASSERT_TRUE(begun.ok());
  auto file = begun.take();
  // Commit without any Write is valid and gives an empty file. It also ends the object's use: a
  // later Write or Commit gets kErrorInvalidHandle and the committed file stays as it is.
  ASSERT_EQ(kSuccess, file->Commit());
  EXPECT_EQ(kErrorInvalidHandle, file->Write("x", 1));
  EXPECT_EQ(kErrorInvalidHandle, file->Commit());
  EXPECT_EQ("", TestFolder::ReadFile(folder_ / "a"));
}

TEST_F(FileSystemTest, MissingFolderFailsAndCreatesNothing) {
  // The missing folder is already reported by BeginReplace, before there is a file object to write
  // to. The parent folder is not created on the way.
  auto begun = Files().BeginReplace((folder_ / "Missing" / "Default.oc").wstring().c_str(), FileAccess::kShared);
  EXPECT_FALSE(begun.ok());
  EXPECT_EQ(kErrorPathNotFound, begun.status());
  EXPECT_TRUE(TestFolder::Names(folder_.Path()).empty());
}

TEST_F(FileSystemTest, CreateDirectoryReportsLikeWindows) {
  const auto profiles = folder_ / "Profiles";
  EXPECT_EQ(kSuccess, Files().CreateDirectoryA(profiles.string().c_str()));
  EXPECT_EQ(kErrorAlreadyExists, Files().CreateDirectoryA(profiles.string().c_str()));
  EXPECT_EQ(kSuccess, Files().CreateDirectoryW((profiles / "Default").wstring().c_str()));
  EXPECT_EQ(kErrorAlreadyExists, Files().CreateDirectoryW((profiles / "Default").wstring().c_str()));
  // Only the last part of a path is created. Here "No" does not exist, so "Such" fails with a
  // missing path instead of both being made.
  EXPECT_EQ(kErrorPathNotFound, Files().CreateDirectoryW((folder_ / "No" / "Such").wstring().c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(profiles / "Default"));
}

// The name BeginReplace gives the new file of a replacement of `name`.
std::string ReplacementName(const std::string& name, const std::string& pidAndCount) {
#ifdef _WIN32
  // For "Default.oc" and "4242-0" this gives "Default.oc.4242-0.tmp" here and
  // ".Default.oc.4242-0.tmp" on other systems. The tests below build their leftovers with it, so
  // it has to stay in step with the names the back end uses.
  return name + "." + pidAndCount + ".tmp";
#else
  return "." + name + "." + pidAndCount + ".tmp";
#endif
}

TEST_F(FileSystemTest, AbandonedNewFilesOfThatProfileAreRemovedNothingElse) {
  struct Row {
    std::string name;
    bool removed;
  };
  // A leftover counts only if the whole name fits: the exact target name, digits, a dash, digits
  // and the ending. "4242-x" has no number after the dash, "-1" has none before it, and ".bak"
  // adds to the ending. "RatioDefault.oc" and "Default.o" guard against matching just a part of
  // the target's name.
  const std::vector<Row> rows = {
      {ReplacementName("Default.oc", "4242-0"), true},
      {ReplacementName("Default.oc", "1-17"), true},
      {ReplacementName("RatioDefault.oc", "4242-1"), false},  // another profile's
      {ReplacementName("Default.oc", "4242-x"), false},
      {ReplacementName("Default.oc", "-1"), false},
      {ReplacementName("Default.oc", "4242-1") + ".bak", false},
      {ReplacementName("Default.o", "4242-2"), false},
      {"Default.oc.tmp", false},
      {"Default.oc", false},
      {"notes.txt", false},
  };
  for (const Row& row : rows) TestFolder::WriteFile(folder_ / row.name, "leftover");
  // A folder of such a name is not a leftover file.
  std::filesystem::create_directory(folder_ / ReplacementName("Default.oc", "4242-9"));

  // The count covers just the two rows marked as removed. The folder named like a leftover is
  // neither counted nor deleted.
  EXPECT_EQ(2u, Files().RemoveAbandonedReplacements((folder_ / "Default.oc").wstring().c_str()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(!row.removed, std::filesystem::exists(folder_ / row.name));
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / ReplacementName("Default.oc", "4242-9")));
  // A folder that does not exist is no error for the clean-up; it has simply removed nothing.
  EXPECT_EQ(0u, Files().RemoveAbandonedReplacements((folder_ / "Missing" / "Default.oc").wstring().c_str()));
}

TEST_F(FileSystemTest, NewFileOfAWriterAtWorkIsLeftAlone) {
  const auto target = folder_ / "Default.oc";
  TestFolder::WriteFile(target, "old");
  auto begun = Files().BeginReplace(target.wstring().c_str(), FileAccess::kShared);
  ASSERT_TRUE(begun.ok());
  auto file = begun.take();
  ASSERT_EQ(kSuccess, file->Write("new", 3));
  // The two names are the target and the new file beside it, so the clean-up below does have a
  // candidate that it must pass over.
  ASSERT_EQ(2u, TestFolder::Names(folder_.Path()).size());

  // The writer here is in the same process and still has its file open. The Commit that follows
  // would have nothing to move into place if the clean-up had taken the file.
  EXPECT_EQ(0u, Files().RemoveAbandonedReplacements(target.wstring().c_str()));
  ASSERT_EQ(kSuccess, file->Commit());
  EXPECT_EQ("new", TestFolder::ReadFile(target));
  EXPECT_THAT(TestFolder::Names(folder_.Path()), ElementsAre("Default.oc"));
}

TEST_F(FileSystemTest, ReadWholeFileReadsAtMostItsBound) {
  TestFolder::WriteFile(folder_ / "four", "abcd");
  TestFolder::WriteFile(folder_ / "empty", "");
  const std::string big(20000, 'b');  // more than one read
  TestFolder::WriteFile(folder_ / "big", big);
  std::filesystem::create_directory(folder_ / "folder");
#ifndef _WIN32
  // Opened without O_NONBLOCK, a FIFO nobody writes to holds its reader.
  ASSERT_EQ(0, ::mkfifo((folder_ / "fifo").c_str(), 0666));
#endif
  struct Row {
    const char* name;
    uint64_t maxBytes;
    Status status;
    std::string bytes;
  };
  // The bound is inclusive: four bytes pass with a limit of 4, while a limit of 3 gives
  // kErrorFileTooLarge and not the first three bytes. The pair 20000 and 19999 checks the same
  // edge on a file that takes several reads, and an empty file passes even with a limit of 0.
  const Row rows[] = {
      {"four", 4, kSuccess, "abcd"},
      {"four", 3, kErrorFileTooLarge, ""},
      {"empty", 0, kSuccess, ""},
      {"big", 20000, kSuccess, big},
      {"big", 19999, kErrorFileTooLarge, ""},
      {"missing", 10, kErrorFileNotFound, ""},
#ifdef _WIN32
      {"folder", 10, kErrorAccessDenied, ""},  // CreateFileW opens none without backup semantics
#else
      {"folder", 10, kErrorBadFileType, ""},
      {"fifo", 10, kErrorBadFileType, ""},
#endif
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ", at most " + std::to_string(row.maxBytes));
    ErrorOr<std::string> read = Files().ReadWholeFile((folder_ / row.name).wstring().c_str(), row.maxBytes);
    EXPECT_EQ(row.status, read.status());
    // The bytes of a row are compared only after a successful read; in the failing rows the empty
    // string is just a filler.
    if (read.ok()) {
      EXPECT_EQ(row.bytes, *read);
    }
  }
}

#ifndef _WIN32

// The lock, not the process, decides: a file held by a writer in another
// process stays; once that process is gone the file goes.
TEST_F(FileSystemTest, NewFileHeldByAnotherProcessStaysUntilItEnds) {
  const auto target = folder_ / "Default.oc";
  // The two pipes put the processes in order. A byte on `ready` tells the parent that the new file
  // exists and is held; a byte on `release` lets the child end once the parent has checked that
  // the file stays.
  int ready[2];
  int release[2];
  ASSERT_EQ(0, ::pipe(ready));
  ASSERT_EQ(0, ::pipe(release));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto begun = Files().BeginReplace(target.wstring().c_str(), FileAccess::kShared);
    // The child reports through its exit code, since a gtest failure recorded in it would not
    // reach the parent. It writes through `begun` and leaves by _exit, so no destructor runs and
    // the file stays behind as after a crash.
    if (!begun.ok() || (*begun)->Write("partial", 7) != kSuccess) ::_exit(10);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(11);
    if (::read(release[0], &byte, 1) < 0) ::_exit(12);
    ::_exit(0);  // dies holding it: no clean-up runs
  }
  char byte = 0;
  ASSERT_EQ(1, ::read(ready[0], &byte, 1));
  // The target was never written, so the one name in the folder is the child's new file.
  ASSERT_EQ(1u, TestFolder::Names(folder_.Path()).size());
  EXPECT_EQ(0u, Files().RemoveAbandonedReplacements(target.wstring().c_str()));
  EXPECT_EQ(1u, TestFolder::Names(folder_.Path()).size());

  ASSERT_EQ(1, ::write(release[1], &byte, 1));
  int result = 0;
  // The clean-up below must come after this wait: only when the child has ended are its
  // descriptors closed and its lock gone. The same call that removed nothing before then removes
  // one file.
  ASSERT_EQ(child, ::waitpid(child, &result, 0));
  ASSERT_TRUE(WIFEXITED(result));
  ASSERT_EQ(0, WEXITSTATUS(result));
  EXPECT_EQ(1u, TestFolder::Names(folder_.Path()).size()) << "the dead writer left its file";
  EXPECT_EQ(1u, Files().RemoveAbandonedReplacements(target.wstring().c_str()));
  EXPECT_TRUE(TestFolder::Names(folder_.Path()).empty());
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(FileSystemTest, NewFolderIsOpenToAllWhateverTheUmask) {
  // With this umask a plain mkdir with mode 0777 would give 0700. The umask belongs to the whole
  // process, so it is put back before the assertions, which may leave the test early.
  const mode_t previous = ::umask(077);
  const Status first = Files().CreateDirectoryW((folder_ / "Profiles").wstring().c_str());
  const Status second = Files().CreateDirectoryA((folder_ / "Profiles" / "Default").string().c_str());
  ::umask(previous);
  ASSERT_EQ(kSuccess, first);
  ASSERT_EQ(kSuccess, second);
  for (const auto& folder : {folder_ / "Profiles", folder_ / "Profiles" / "Default"}) {
    struct stat info {};
    ASSERT_EQ(0, ::stat(folder.c_str(), &info));
    // The mask drops the file type from st_mode and keeps the permission bits together with
    // set-user-ID, set-group-ID and sticky, so none of those may be set either.
    EXPECT_EQ(0777u, info.st_mode & 07777u) << folder;
  }
  // A folder that exists already keeps its mode.
  std::filesystem::create_directory(folder_ / "Kept");
  ::chmod((folder_ / "Kept").c_str(), 0750);
  EXPECT_EQ(kErrorAlreadyExists, Files().CreateDirectoryW((folder_ / "Kept").wstring().c_str()));
  struct stat kept {};
  ASSERT_EQ(0, ::stat((folder_ / "Kept").c_str(), &kept));
  EXPECT_EQ(0750u, kept.st_mode & 07777u);
}

TEST_F(FileSystemTest, NewFileHasTheModeOfItsAccessWhateverTheUmask) {
  struct Row {
    FileAccess access;
    mode_t umask;
    mode_t mode;
  };
  // Left to the umask, the first row would end up as 0600 and the last as 0400, since 0277 takes
  // away the owner's write bit. All rows replace the same file, so the second also shows that a
  // private file does not take over the 0666 of the one it replaces.
  const Row rows[] = {
      {FileAccess::kShared, 077, 0666},
      {FileAccess::kPrivate, 0, 0600},
      {FileAccess::kPrivate, 0277, 0600},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("access " + std::to_string(static_cast<int>(row.access)) + ", umask " + std::to_string(row.umask));
    const mode_t previous = ::umask(row.umask);
    const Status status = Replace(folder_ / "Default.oc", "x", row.access);
    ::umask(previous);
    ASSERT_EQ(kSuccess, status);
    struct stat info {};
    ASSERT_EQ(0, ::stat((folder_ / "Default.oc").c_str(), &info));
    EXPECT_EQ(row.mode, info.st_mode & 07777u);
  }
}

TEST_F(FileSystemTest, LinkAtTargetIsReplacedNotFollowed) {
  const auto victim = folder_ / "victim";
  const auto target = folder_ / "Default.oc";
  TestFolder::WriteFile(victim, "precious");
  std::filesystem::create_symlink(victim, target);
  // The replacement takes the place of the link itself. Had the target been opened for writing,
  // the link would have been followed and "precious" overwritten.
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
    // The limit is 1000 bytes, so the write of 4000 cannot complete. SIGXFSZ is ignored above
    // because it would otherwise end the process before the write could return an error. The limit
    // stays with the child and does not touch the other tests.
    struct rlimit limit {
      1000, 1000
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto begun = Files().BeginReplace(target.wstring().c_str(), FileAccess::kShared);
    if (!begun.ok()) ::_exit(10);
    auto file = begun.take();
    const std::string big(4000, 'z');
    if (file->Write(big.data(), static_cast<uint32_t>(big.size())) != kErrorDiskFull) ::_exit(11);
    // The failure sticks: after the first short write even a single byte is refused, and so is
    // Commit, so a truncated file can never take the target's place.
    if (file->Write("x", 1) != kErrorDiskFull) ::_exit(12);
    if (file->Commit() != kErrorDiskFull) ::_exit(13);
    // _exit runs no destructors, so the object is destroyed by hand. That removes the partial
    // file, which the parent's check of the folder's names depends on.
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

// Name, mode and content of everything in `folder`, and the folder's mode.
std::vector<std::string> FolderState(const std::filesystem::path& folder) {
  std::vector<std::string> state;
  struct stat info {};
  // lstat reports on a link itself and not on what it points to. Modes appear in decimal, so a
  // folder with mode 0700 gives ". 448".
  if (::lstat(folder.c_str(), &info) == 0) state.push_back(". " + std::to_string(info.st_mode & 07777u));
  for (const std::string& name : TestFolder::Names(folder)) {
    const auto path = folder / name;
    if (::lstat(path.c_str(), &info) != 0) continue;
    state.push_back(name + " " + std::to_string(info.st_mode & 07777u) + " " + TestFolder::ReadFile(path));
  }
  return state;
}

// Another account replaced the shared "Default" folder by a link to a folder
// of other files (its autostart folder, say). Nothing reaches that folder
// through the link: no profile, no clean-up of "temporary" files, no mode.
TEST_F(FileSystemTest, AFolderReplacedByALinkIsNeverWrittenThrough) {
  const auto elsewhere = folder_ / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  TestFolder::WriteFile(elsewhere / "Default.oc", "not a profile");
  TestFolder::WriteFile(elsewhere / ReplacementName("Default.oc", "1-0"), "looks abandoned");
  TestFolder::WriteFile(elsewhere / "start.sh", "#!/bin/sh");
  ::chmod((elsewhere / "start.sh").c_str(), 0700);
  ::chmod(elsewhere.c_str(), 0700);
  const auto linked = folder_ / "Default";
  std::filesystem::create_directory_symlink(elsewhere, linked);
  // Taken after the chmod calls, so the snapshot holds the 0700 modes. A call that opened the
  // folder to all through the link would change its first entry.
  const std::vector<std::string> before = FolderState(elsewhere);

  struct Row {
    const char* name;
    std::function<bool()> refused;
  };
  // Each entry returns true when the call was refused; for the clean-up that means a count of 0,
  // although a fitting name lies behind the link. The separators matter because a path ending in a
  // slash makes the system follow a link in its last part.
  const std::vector<Row> rows = {
      {"create the folder, trailing separator",
       [&] { return Files().CreateDirectoryA((linked.string() + "/").c_str()) != kSuccess; }},
      {"create the folder",
       [&] { return Files().CreateDirectoryW(linked.wstring().c_str()) != kSuccess; }},
      {"remove abandoned new files",
       [&] { return Files().RemoveAbandonedReplacements((linked / "Default.oc").wstring().c_str()) == 0; }},
      {"write a profile", [&] { return Replace(linked / "Default.oc", "profile") != kSuccess; }},
      {"write a profile, doubled separator",
       [&] { return Replace(linked.string() + "//Default.oc", "profile") != kSuccess; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(row.refused());
    // Compared after each row, so that the trace names the call that changed something.
    EXPECT_EQ(before, FolderState(elsewhere));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(linked));
}

// The folder swapped for a link while a profile is written: the new file goes
// into the folder it was begun in, or nowhere.
TEST_F(FileSystemTest, AFolderSwappedForALinkDuringAWriteIsNotFollowed) {
  const auto elsewhere = folder_ / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  TestFolder::WriteFile(elsewhere / "Default.oc", "not a profile");
  const std::vector<std::string> before = FolderState(elsewhere);
  const auto shared = folder_ / "Default";
  std::filesystem::create_directory(shared);

  auto begun = Files().BeginReplace((shared / "Default.oc").wstring().c_str(), FileAccess::kShared);
  ASSERT_TRUE(begun.ok());
  auto file = begun.take();
  ASSERT_EQ(kSuccess, file->Write("profile", 7));
  // The new file moves along with its folder, and the old path then leads to `elsewhere`. A Commit
  // that looked the path up again would go through the link; it has to work on the folder that
  // BeginReplace found, so the profile turns up in "moved".
  std::filesystem::rename(shared, folder_ / "moved");
  std::filesystem::create_directory_symlink(elsewhere, shared);
  EXPECT_EQ(kSuccess, file->Commit());
  EXPECT_EQ(before, FolderState(elsewhere));
  EXPECT_EQ("profile", TestFolder::ReadFile(folder_ / "moved" / "Default.oc"));
}

#endif  // !_WIN32

}  // namespace
}  // namespace railmind::platform
