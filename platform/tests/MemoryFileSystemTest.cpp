// The in-memory file system double keeps the old file on every kind of failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/MemoryFileSystem.h"

namespace railmind::testing {
namespace {

using platform::Status;

const std::wstring kFolder = L"C:\\ProgramData\\ORVEL Voltwise Profiles\\Default";
const std::wstring kFile = kFolder + L"\\Default.oc";
// Three bytes, so the old content differs in both length and value from the eight bytes the cases
// try to write.
const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

// Each case arms one fault on a fresh file system and runs begin, write and commit until a step
// fails; status ends up holding that step's error.
TEST(MemoryFileSystemTest, FailuresKeepThePreviousFile) {
  struct Case {
    const char* row;
    std::function<void(MemoryFileSystem&)> fault;
    Status expected;
  };
  const Case cases[] = {
      {"begin fails", [](MemoryFileSystem& fs) { fs.beginReplaceFailure = platform::kErrorAccessDenied; },
       platform::kErrorAccessDenied},
      {"write fails at byte 4", [](MemoryFileSystem& fs) { fs.failWriteAtByte = 4; }, platform::kErrorWriteFault},
      {"disk full after 6 bytes", [](MemoryFileSystem& fs) { fs.diskSpace = 6; }, platform::kErrorDiskFull},
      {"commit fails", [](MemoryFileSystem& fs) { fs.commitFailure = platform::kErrorAccessDenied; },
       platform::kErrorAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    MemoryFileSystem fs;
    fs.AddFolder(kFolder);
    fs.SetFile(kFile, kOld);
    // Armed only after the folder and old file are in place, so the fault meets the replacement
    // and not the setup.
    c.fault(fs);
    auto begun = fs.BeginReplace(kFile.c_str(), platform::FileAccess::kShared);
    Status status = begun.status();
    std::unique_ptr<platform::ReplacementFile> file = begun.ok() ? begun.take() : nullptr;
    if (file) {
      // Eight bytes run past both limits, byte 4 and 6 bytes of space, so those two rows fail
      // here; the commit row gets through to Commit.
      status = file->Write("12345678", 8);
      if (status == platform::kSuccess) status = file->Commit();
      // A first Commit after a failed write, a second one after a failed commit; both must repeat
      // the original error.
      EXPECT_EQ(c.expected, file->Commit()) << "a failed file never commits later";
    }
    EXPECT_EQ(c.expected, status);
    // Let go before the checks, since OpenReplacements must be back to 0 once the writer is gone.
    file.reset();
    EXPECT_EQ(kOld, fs.File(kFile));
    EXPECT_EQ(0, fs.OpenReplacements());
  }
}

TEST(MemoryFileSystemTest, FoldersAndReplacement) {
  MemoryFileSystem fs;
  EXPECT_EQ(platform::kErrorPathNotFound, fs.CreateDirectoryW((kFolder).c_str()));
  fs.AddFolder(L"C:\\ProgramData");
  // Parents come first: kFolder can be created only once this folder exists.
  EXPECT_EQ(platform::kSuccess, fs.CreateDirectoryA("C:\\ProgramData\\ORVEL Voltwise Profiles\\"));
  EXPECT_EQ(platform::kSuccess, fs.CreateDirectoryW((kFolder + L"\\").c_str()));
  // The same folder without its trailing backslash counts as a duplicate.
  EXPECT_EQ(platform::kErrorAlreadyExists, fs.CreateDirectoryW(kFolder.c_str()));

  auto missing = fs.BeginReplace(L"C:\\Missing\\Default.oc", platform::FileAccess::kShared);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(platform::kErrorPathNotFound, missing.status());
  auto begun = fs.BeginReplace(kFile.c_str(), platform::FileAccess::kShared);
  ASSERT_TRUE(begun.ok());
  auto file = begun.take();
  ASSERT_EQ(platform::kSuccess, file->Write("new", 3));
  EXPECT_FALSE(fs.HasFile(kFile)) << "invisible until committed";
  ASSERT_EQ(platform::kSuccess, file->Commit());
  EXPECT_EQ((std::vector<uint8_t>{'n', 'e', 'w'}), fs.File(kFile));
  EXPECT_EQ(1, fs.commits);
}

}  // namespace
}  // namespace railmind::testing
