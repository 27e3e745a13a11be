#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/FirmwareVocabulary.h"
#include "platform/Path.h"
#include "platform/SpecialFolders.h"
#include "profiles/Profilemanager.h"
#include "settings/CPURatioManager.h"
#include "settings/Poweritemmanager_common.h"
#include "tests/support/FakeAcpi.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/PlatformDoubles.h"
#include "tests/support/ProcessState.h"

namespace railmind {
namespace {

using testing::FakeRecord;
using testing::NumberId;
using testing::NumberRecord;

constexpr wchar_t kSep = platform::kPathSeparatorW;
constexpr uint32_t kRatioId = 0x00060013u;

// A separator goes only between parts, since the first part finds `path` empty. Joining "Default"
// and "Default.oc" gives one separator in the middle and none at the end.
std::wstring Join(std::initializer_list<std::wstring> parts) {
  std::wstring path;
  for (const std::wstring& part : parts) path += (path.empty() ? L"" : std::wstring(1, kSep)) + part;
  return path;
}

// These four constants build on one another and are initialised in the order they are declared, so
// the order must stay.
const std::wstring kCommonData = Join({L"machine", L"ProgramData"});
const std::wstring kProfileFolder = Join({kCommonData, L"ORVEL Voltwise Profiles"}) + kSep;
const std::wstring kDefaultFile = kProfileFolder + Join({L"Default", L"Default.oc"});
const std::wstring kRatioFile = kProfileFolder + Join({L"Default", L"RatioDefault.oc"});

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The expected bytes of a profile, written out independently of the writer.
std::vector<uint8_t> Bytes(const std::vector<std::pair<uint32_t, uint32_t>>& records) {
  // The signature and version 1 are spelled out as eight literal bytes; the count that follows
  // completes the 12-byte header.
  std::vector<uint8_t> out = {'O', 'V', 'O', 'C', 1, 0, 0, 0};
  Put32(out, static_cast<uint32_t>(records.size()));
  for (const auto& record : records) {
    Put32(out, record.first);
    Put32(out, record.second);
  }
  return out;
}

// `value` is what a manager reads for the item until a test changes it with SetValue.
FakeRecord Item(uint32_t id, uint32_t value) { return NumberRecord(id, "Item", 0, value, 0, 1, 1000); }

class ProfileManagerTest : public testing::FreshProcessTest {
 protected:
  ProfileManagerTest() {
    folders.folders[platform::kCsidlCommonAppData] = kCommonData;
    // Saving creates the profile folder but not "Default" inside it, so the fixture has to supply
    // it for saves to succeed.
    files.AddFolder(kProfileFolder + L"Default");
  }

  bool SavePower(const PowerItemManager& manager) {
    return ProfileManager::Instance()->SaveProfile(DefaultProfileName().c_str(), manager.Snapshot());
  }
  bool SaveRatio(const CPURatioManager& manager) {
    return ProfileManager::Instance()->SaveRatioProfile(DefaultRatioProfileName().c_str(), &manager);
  }

  testing::FakeAcpi board;
  testing::MemoryFileSystem files;
  testing::FakeSpecialFolders folders;
  testing::RecordingMessageBoxes boxes;
  testing::RecordingDebugOutput traces;
  // The overrides and the binding come after the doubles they refer to. Members are destroyed in
  // reverse order, so each override ends while its double still exists.
  platform::ScopedOverride<platform::FileSystem> filesOverride{files};
  platform::ScopedOverride<platform::SpecialFolders> foldersOverride{folders};
  platform::ScopedOverride<platform::MessageBoxes> boxesOverride{boxes};
  platform::ScopedOverride<platform::DebugOutput> tracesOverride{traces};
  testing::ScopedFakeAcpiBinding binding{board};
};

TEST_F(ProfileManagerTest, EmptyManagersGiveTwelveByteFilesWithTheSameHeader) {
  board.FailGroup(14);
  board.FailGroup(3);
  PowerItemManager power;
  CPURatioManager ratio;

  ASSERT_TRUE(SavePower(power));
  ASSERT_TRUE(SaveRatio(ratio));

  const std::vector<uint8_t> header = {'O', 'V', 'O', 'C', 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(files.File(kDefaultFile), header);
  EXPECT_EQ(files.File(kRatioFile), header);
  // Shared by every account on purpose, unlike the status file.
  EXPECT_EQ(files.beginReplaceAccess, std::vector<platform::FileAccess>(2, platform::FileAccess::kShared));
}

TEST_F(ProfileManagerTest, PowerProfileHoldsEarlyModeLateEntriesWithTheirCurrentValues) {
  // Lists of 3, 0 and 2 entries; group order differs from list order.
  board.AddGroup(14, {Item(NumberId(46), 0x11223344u), Item(0x81060020u, 7), Item(NumberId(54), 9),
                           Item(NumberId(33), 8), Item(NumberId(82), 5), Item(NumberId(96), 0xFFFFFFFFu)});
  PowerItemManager manager;
  board.SetValue(NumberId(33), 12);

  ASSERT_TRUE(SavePower(manager));  // what its reading read

  const std::vector<uint8_t> expected = Bytes({{0x81060020u, 7},
                                               {NumberId(33), 12},
                                               {NumberId(96), 0xFFFFFFFFu},
                                               {NumberId(46), 0x11223344u},
                                               {NumberId(82), 5}});
  ASSERT_EQ(expected.size(), 52u);
  EXPECT_EQ(files.File(kDefaultFile), expected);
  EXPECT_EQ(files.Files(), std::vector<std::wstring>{kDefaultFile});
}

TEST_F(ProfileManagerTest, RatioProfileHoldsLiveValuesUnderOneId) {
  board.AddGroup(
      3, {NumberRecord(kRatioId, "Ratio", 0, 0, 8, 1, 50), NumberRecord(kRatioSelectorId, "Core", 0, 0, 0, 1, 3)});
  board.SetRatioItem(kRatioId, {40, 41, 42});
  CPURatioManager manager;
  // The manager holds 40, 41 and 42 from its construction, so finding 50 to 52 in the file proves
  // a fresh read.
  board.SetRatioItem(kRatioId, {50, 51, 52});  // the writer reads the firmware, not the snapshot
  board.ClearJournal();

  ASSERT_TRUE(SaveRatio(manager));

  EXPECT_EQ(files.File(kRatioFile), Bytes({{kRatioId, 50}, {kRatioId, 51}, {kRatioId, 52}}));
  // Each position takes a selector write followed by a read of the ratio item, whose id ends in
  // 0x13, or 19. Reading before selecting would return the value of the wrong position.
  EXPECT_EQ(board.ValueCalls(), (std::vector<std::string>{"set 240=0 mode 1", "get 19", "set 240=1 mode 1", "get 19",
                                                 "set 240=2 mode 1", "get 19"}));
}

TEST_F(ProfileManagerTest, RatioReadThatFailsIsRecordedAsZero) {
  board.AddGroup(
      3, {NumberRecord(kRatioId, "Ratio", 0, 0, 8, 1, 50), NumberRecord(kRatioSelectorId, "Core", 0, 0, 0, 1, 2)});
  board.SetRatioItem(kRatioId, {40, 41});
  CPURatioManager manager;
  // Set after construction, so both positions were read well once and the failure hits position 1
  // during the save. The saved 41 is not used in its place.
  board.FailGetItemOf(kRatioId, 2);

  ASSERT_TRUE(SaveRatio(manager));

  EXPECT_EQ(files.File(kRatioFile), Bytes({{kRatioId, 40}, {kRatioId, 0}}));
}

TEST_F(ProfileManagerTest, LongerOldFileLeavesNoTrailingBytes) {
  // The new file is 12 + 8 = 20 bytes. Overwriting the old 500 in place would leave 480 of them
  // behind, which the whole-file comparison would catch.
  files.SetFile(kDefaultFile, std::vector<uint8_t>(500, 0xAB));
  board.AddGroup(14, {Item(NumberId(32), 3)});
  PowerItemManager manager;

  ASSERT_TRUE(SavePower(manager));

  EXPECT_EQ(files.File(kDefaultFile), Bytes({{NumberId(32), 3}}));
}

TEST_F(ProfileManagerTest, MissingDefaultFolderGivesFalseAndNoFile) {
  testing::MemoryFileSystem bare;  // only the profile folder's parent exists
  bare.AddFolder(kCommonData);
  platform::ScopedOverride<platform::FileSystem> bareOverride(bare);
  board.AddGroup(14, {Item(NumberId(32), 3)});
  board.AddGroup(3, {NumberRecord(kRatioId, "Ratio", 0, 0, 8, 1, 50)});
  board.SetRatioItem(kRatioId, {40});
  PowerItemManager power;
  CPURatioManager ratio;
  const std::vector<ItemRead> reads = power.Snapshot();
  board.ClearJournal();

  EXPECT_FALSE(ProfileManager::Instance()->SaveProfile(DefaultProfileName().c_str(), reads));
  EXPECT_FALSE(SaveRatio(ratio));

  EXPECT_TRUE(bare.Files().empty());
  EXPECT_FALSE(bare.HasFolder(kProfileFolder + L"Default"));  // the writer does not make it
  EXPECT_TRUE(board.ValueCalls().empty());                             // nor reads the firmware for nothing
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ProfileManagerTest, FailedWriteLeavesThePreviousFileIntact) {
  struct Case {
    const char* name;
    void (*inject)(testing::MemoryFileSystem&);
  };
  // The full file would be 12 + 8 * 3 = 36 bytes. Byte 2 lies in the signature, byte 20 is the
  // first byte of the second record, and 30 bytes of space are too few. The last two cases fail at
  // Commit and at BeginReplace instead.
  const Case cases[] = {
      {"header write fails", [](testing::MemoryFileSystem& fs) { fs.failWriteAtByte = 2; }},
      {"record write fails", [](testing::MemoryFileSystem& fs) { fs.failWriteAtByte = 20; }},
      {"disk full", [](testing::MemoryFileSystem& fs) { fs.diskSpace = 30; }},
      {"replace fails", [](testing::MemoryFileSystem& fs) { fs.commitFailure = platform::kErrorAccessDenied; }},
      {"file cannot be made",
       [](testing::MemoryFileSystem& fs) { fs.beginReplaceFailure = platform::kErrorAccessDenied; }},
  };
  board.AddGroup(14, {Item(NumberId(32), 3), Item(NumberId(33), 4), Item(NumberId(46), 5)});
  PowerItemManager manager;
  const std::vector<uint8_t> previous = Bytes({{NumberId(32), 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file system, so an injected fault cannot carry over to the next one.
    // The fault is injected after the old profile is in place and so cannot disturb the setup.
    testing::MemoryFileSystem fs;
    fs.AddFolder(kProfileFolder + L"Default");
    fs.SetFile(kDefaultFile, previous);
    c.inject(fs);
    platform::ScopedOverride<platform::FileSystem> fsOverride(fs);

    EXPECT_FALSE(SavePower(manager));

    EXPECT_EQ(fs.File(kDefaultFile), previous);
    EXPECT_EQ(fs.Files(), std::vector<std::wstring>{kDefaultFile});
    // No replacement may stay open after a failure, whether it was refused, half written or not
    // committed.
    EXPECT_EQ(fs.OpenReplacements(), 0);
  }
}

TEST_F(ProfileManagerTest, ProfileFolderComesFromTheCommonDataFolderAndIsCreated) {
  EXPECT_EQ(CreateProfileFolder(), kProfileFolder);
  EXPECT_EQ(files.createDirectoryCalls.back(), kProfileFolder);

  EXPECT_EQ(GetSpecialFolderW(platform::kCsidlCommonAppData), kCommonData + kSep);
  // Copying wide characters one by one into a narrow string works here because the path is plain
  // ASCII.
  EXPECT_EQ(GetSpecialFolderA(platform::kCsidlCommonAppData),
            std::string(kCommonData.begin(), kCommonData.end()) + platform::kPathSeparatorA);
  // The fake knows only the common data folder, so 26 takes the failure path, which adds no
  // separator.
  EXPECT_EQ(GetSpecialFolderW(26), L"");
  EXPECT_EQ(GetSpecialFolderA(26), "");

  // A failed look-up leaves a path relative to the current folder.
  folders.folders.clear();
  EXPECT_EQ(CreateProfileFolder(), std::wstring(L"ORVEL Voltwise Profiles") + kSep);
}

TEST_F(ProfileManagerTest, DefaultNamesAndTheSingleInstance) {
  EXPECT_EQ(DefaultProfileName(), Join({L"Default", L"Default"}));
  EXPECT_EQ(DefaultRatioProfileName(), Join({L"Default", L"RatioDefault"}));
  EXPECT_NE(ProfileManager::Instance(), nullptr);
  EXPECT_EQ(ProfileManager::Instance(), ProfileManager::Instance());
}

// Needs no fixture, since EncodeProfile works on its argument alone.
TEST(ProfileEncodingTest, RecordsAreLittleEndianPairsAfterTheHeader) {
  const std::vector<uint8_t> bytes = EncodeProfile({{0x030600F0u, 0x01020304u}, {0x80000001u, 0}});
  // Two records give 12 + 16 = 28 bytes. Ids and values with differing bytes, such as 0x030600F0
  // stored as F0 00 06 03, would expose a swapped byte order or swapped fields.
  const std::vector<uint8_t> expected = {'O',  'V',  'O',  'C',  1, 0, 0, 0, 2, 0, 0, 0,  // header
                                         0xF0, 0x00, 0x06, 0x03, 4, 3, 2, 1,              // record 0
                                         0x01, 0x00, 0x00, 0x80, 0, 0, 0, 0};             // record 1
  EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace railmind
