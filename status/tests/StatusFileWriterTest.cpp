// The status file's writer: a file private to its user, and a trace each
// time its writes start failing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Path.h"
#include "platform/tests/TestFolder.h"
#include "status/StatusFile.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/PlatformDoubles.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace railmind::status {
namespace {

// The user's local application data as `base`, the status file's path in it.
class StatusFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { folders_.folders[platform::kCsidlLocalAppData] = base_; }

  std::wstring Path() const {
    return base_ + platform::kPathSeparatorW + kStatusFolderName + platform::kPathSeparatorW + kStatusFileName;
  }

  std::wstring base_ = std::wstring(1, platform::kPathSeparatorW) + L"state";
  testing::FakeSpecialFolders folders_;
  testing::RecordingDebugOutput traces_;
  platform::ScopedOverride<platform::SpecialFolders> foldersOverride_{folders_};
  platform::ScopedOverride<platform::DebugOutput> tracesOverride_{traces_};
};

TEST_F(StatusFileWriterTest, IsWrittenPrivateToItsUser) {
  testing::MemoryFileSystem files;
  platform::ScopedOverride<platform::FileSystem> filesOverride(files);
  files.AddFolder(base_);
  StatusFileWriter writer;
  ASSERT_EQ(writer.Write("{}\n"), platform::kSuccess);
  ASSERT_EQ(files.beginReplaceCalls, std::vector<std::wstring>{Path()});
  EXPECT_EQ(files.beginReplaceAccess, std::vector<platform::FileAccess>{platform::FileAccess::kPrivate});
}

// Another program may hold the file for a while (a reader that does not
// share deletion, a virus scanner): each run of failures is traced once,
// the first write after it that fails again is traced again.
TEST_F(StatusFileWriterTest, AFailureIsTracedEachTimeTheWritesStartFailing) {
  testing::MemoryFileSystem files;
  platform::ScopedOverride<platform::FileSystem> filesOverride(files);
  files.AddFolder(base_);
  const std::wstring held = L"Status file " + Path() + L": not written (error 32)";
  const std::wstring full = L"Status file " + Path() + L": not written (error 112)";
  struct Step {
    platform::Status commitFailure;
    std::vector<std::wstring> tracesAfter;
  };
  const std::vector<Step> steps = {
      {platform::kSuccess, {}},
      {platform::Status(32), {held}},  // ERROR_SHARING_VIOLATION
      {platform::Status(32), {held}},
      {platform::kSuccess, {held}},
      {platform::Status(32), {held, held}},
      {platform::kErrorDiskFull, {held, held}},  // the same run of failures
      {platform::kSuccess, {held, held}},
      {platform::kErrorDiskFull, {held, held, full}},
  };
  StatusFileWriter writer;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("write " + std::to_string(i));
    files.commitFailure = steps[i].commitFailure;
    EXPECT_EQ(writer.Write("{\"n\": " + std::to_string(i) + "}\n"), steps[i].commitFailure);
    EXPECT_EQ(traces_.Lines(), steps[i].tracesAfter);
  }
  const auto kept = files.File(Path());
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(std::string(kept->begin(), kept->end()), "{\"n\": 6}\n") << "the last good write stays";
}

#ifndef _WIN32

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 01000000;
}

// The real file system: the file is 0600 whatever the umask, whatever the
// folder it lands in lets others do, and whatever mode an earlier file had.
TEST_F(StatusFileWriterTest, TheFileIsTheUsersAloneWhateverItsFolder) {
  struct Row {
    const char* name;
    int folderMode;   // -1: no folder yet
    int earlierFile;  // mode of a file there before, -1: none
    mode_t folderAfter;
  };
  const Row rows[] = {
      {"a new folder", -1, -1, 0700},
      {"a folder open to all that exists already", 0755, -1, 0755},
      {"an earlier file open to all", 0755, 0666, 0755},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::testing::TestFolder root;
    folders_.folders[platform::kCsidlLocalAppData] = root.Path().wstring();
    const std::filesystem::path folder = root.Path() / std::filesystem::path(kStatusFolderName);
    const std::filesystem::path file = folder / std::filesystem::path(kStatusFileName);
    if (row.folderMode >= 0) {
      std::filesystem::create_directory(folder);
      ::chmod(folder.c_str(), static_cast<mode_t>(row.folderMode));
    }
    if (row.earlierFile >= 0) {
      platform::testing::TestFolder::WriteFile(file, "{}\n");
      ::chmod(file.c_str(), static_cast<mode_t>(row.earlierFile));
    }
    const mode_t previous = ::umask(0);
    StatusFileWriter writer;
    const platform::Status written = writer.Write("{\"state\": \"running\"}\n");
    ::umask(previous);
    ASSERT_EQ(written, platform::kSuccess);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(folder), row.folderAfter) << "a folder that exists is left as it is";
    EXPECT_EQ(platform::testing::TestFolder::ReadFile(file), "{\"state\": \"running\"}\n");
  }
}

// A reader that holds the file open keeps reading the file it opened; the
// replacement goes ahead and every later open finds the new one.
TEST_F(StatusFileWriterTest, AReaderHoldingTheFileDoesNotStopAWrite) {
  platform::testing::TestFolder root;
  folders_.folders[platform::kCsidlLocalAppData] = root.Path().wstring();
  StatusFileWriter writer;
  ASSERT_EQ(writer.Write("old\n"), platform::kSuccess);
  const std::filesystem::path file =
      root.Path() / std::filesystem::path(kStatusFolderName) / std::filesystem::path(kStatusFileName);
  const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(writer.Write("new\n"), platform::kSuccess);
  char held[8] = {};
  EXPECT_EQ(::read(reader, held, sizeof held), 4);
  EXPECT_EQ(std::string(held), "old\n");
  ::close(reader);
  EXPECT_EQ(platform::testing::TestFolder::ReadFile(file), "new\n");
  EXPECT_TRUE(traces_.Lines().empty());
}

#endif  // !_WIN32

}  // namespace
}  // namespace railmind::status
