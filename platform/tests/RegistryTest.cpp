// The real registry back end: POSIX reads a folder tree under the test root;
// Windows (under Wine) reads keys that the test writes with reg.exe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/tests/TestFolder.h"

namespace railmind::platform {
namespace {

using testing::TestFolder;

// Exercises the Registry service against a real store: open a key under the local machine root,
// query a value's bytes, close the handle. The fixture plants one value, AppSetup, before each of
// its tests, as a file in a folder tree on POSIX and through the reg command on Windows. Sizes are
// in bytes and include the terminating null. The tests of name checks and handle misuse build only
// on POSIX, where a key is a folder and a crafted name might otherwise reach other files.
constexpr wchar_t kKey[] = L"Software\\RailmindTest\\Kestrel\\VOLTARA VRM";
const std::wstring kInstallDir = L"C:\\Program Files\\Orvel\\Kestrel";

Registry& Reg() { return Service<Registry>::Get(); }

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    const std::string command =
        "reg add \"HKLM\\Software\\RailmindTest\\Kestrel\\VOLTARA VRM\" /v AppSetup /t REG_SZ /d "
        "\"C:\\Program Files\\Orvel\\Kestrel\" /f >NUL 2>&1";
    // Skipping here also skips the test body, so an account without write access to HKLM reports a
    // skip and not a failure.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot write HKLM here";
#else
    const auto keyFolder = folder_ / "etc/registry/HKEY_LOCAL_MACHINE/Software/RailmindTest/Kestrel/VOLTARA VRM";
    std::wstring stored = kInstallDir;
    // The file holds the raw value bytes, so the terminator must be stored too. With 30 characters
    // and a 4-byte wchar_t the value is 31 * 4 = 124 bytes, the size the tests expect.
    stored.push_back(L'\0');
    TestFolder::WriteFile(keyFolder / "AppSetup",
                          std::string(reinterpret_cast<const char*>(stored.data()), stored.size() * sizeof(wchar_t)));
    // Things that a key name climbing out of the registry folder would reach.
    TestFolder::WriteFile(folder_ / "etc/registry/Outside/AppSetup", "outside");
    TestFolder::WriteFile(folder_ / "etc/Outside/AppSetup", "outside");
    // Makes Software\Linked a link to a folder outside the registry tree, for the "link out" row;
    // its name alone looks harmless.
    std::filesystem::create_directory_symlink(folder_ / "etc/Outside",
                                              folder_ / "etc/registry/HKEY_LOCAL_MACHINE/Software/Linked");
#endif
  }
  void TearDown() override {
#ifdef _WIN32
    // Removes the whole RailmindTest branch, since HKLM is shared by the machine and outlives the
    // test.
    std::system("reg delete \"HKLM\\Software\\RailmindTest\" /f >NUL 2>&1");
#endif
  }

  TestFolder folder_;
};

TEST_F(RegistryTest, ReadsValueBytesAndSize) {
  ErrorOr<RegistryKey> opened = Reg().OpenLocalMachineKey(kKey);
  ASSERT_EQ(kSuccess, opened.status());
  const RegistryKey key = *opened;
  ScopedRegistryKey owner(key);
  wchar_t buffer[260] = {};
  // In and out parameter: capacity in bytes going in, size of the value coming out.
  uint32_t size = sizeof buffer;
  ASSERT_EQ(kSuccess, Reg().QueryValue(key, L"AppSetup", buffer, &size));
  EXPECT_EQ((kInstallDir.size() + 1) * sizeof(wchar_t), size);
  EXPECT_EQ(kInstallDir, std::wstring(buffer));
}

TEST_F(RegistryTest, TooSmallBufferGivesMoreDataAndTheNeededSize) {
  ErrorOr<RegistryKey> opened = Reg().OpenLocalMachineKey(kKey);
  ASSERT_EQ(kSuccess, opened.status());
  const RegistryKey key = *opened;
  ScopedRegistryKey owner(key);
  const uint32_t needed = static_cast<uint32_t>((kInstallDir.size() + 1) * sizeof(wchar_t));
  // The 0xAB fill shows stray writes. If 124 bytes are needed, the call is told 123, so the byte
  // at index 123 must keep its fill although the vector is larger.
  std::vector<unsigned char> buffer(needed + 8, 0xAB);
  uint32_t size = needed - 1;
  EXPECT_EQ(kErrorMoreData, Reg().QueryValue(key, L"AppSetup", buffer.data(), &size));
  EXPECT_EQ(needed, size);
  EXPECT_EQ(0xAB, buffer[needed - 1]) << "nothing written past the stated capacity";
}

TEST_F(RegistryTest, MissingKeyOrValueIsFileNotFound) {
  EXPECT_EQ(kErrorFileNotFound, Reg().OpenLocalMachineKey(L"Software\\RailmindTest\\No Such Key").status());
  ErrorOr<RegistryKey> opened = Reg().OpenLocalMachineKey(kKey);
  ASSERT_EQ(kSuccess, opened.status());
  const RegistryKey key = *opened;
  ScopedRegistryKey owner(key);
  wchar_t buffer[16];
  uint32_t size = sizeof buffer;
  EXPECT_EQ(kErrorFileNotFound, Reg().QueryValue(key, L"NoSuchValue", buffer, &size));
}

#ifndef _WIN32

TEST_F(RegistryTest, KeyNamesCannotLeaveTheRegistry) {
  struct Case {
    const char* row;
    const wchar_t* key;
  };
  // The targets of "parent", "parent below" and "link out" exist, and the "current", "empty
  // component" and "trailing separator" rows would resolve to a real key folder, so it is the form
  // of the name or the link that must be refused. The answer is the same as for a missing key.
  const Case cases[] = {
      {"parent", L"..\\Outside"},
      {"parent below", L"Software\\..\\..\\Outside"},
      {"current", L".\\Software\\RailmindTest"},
      {"absolute", L"\\Software\\RailmindTest"},
      {"empty component", L"Software\\\\RailmindTest"},
      {"trailing separator", L"Software\\RailmindTest\\"},
      {"slash inside", L"Software/../../Outside"},
      {"link out", L"Software\\Linked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(kErrorFileNotFound, Reg().OpenLocalMachineKey(c.key).status());
  }
}

TEST_F(RegistryTest, ValueNamesCannotLeaveTheKey) {
  ErrorOr<RegistryKey> opened = Reg().OpenLocalMachineKey(L"Software");
  ASSERT_EQ(kSuccess, opened.status());
  const RegistryKey key = *opened;
  ScopedRegistryKey owner(key);
  // The last two names lead to folders, not files: a subkey must not be readable as a value.
  for (const wchar_t* name : {L"../Outside/AppSetup", L"..", L"RailmindTest"}) {
    SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
    char buffer[64];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(kErrorFileNotFound, Reg().QueryValue(key, name, buffer, &size));
  }
}

TEST_F(RegistryTest, SizeQueryAndHandleMisuse) {
  // No ScopedRegistryKey here, because the test closes the key itself and then uses the stale
  // handle.
  ErrorOr<RegistryKey> opened = Reg().OpenLocalMachineKey(kKey);
  ASSERT_EQ(kSuccess, opened.status());
  const RegistryKey key = *opened;
  uint32_t size = 0;
  // A null buffer asks for the size only: it succeeds even with a capacity of 0, unlike a real
  // buffer that is too small, which gives kErrorMoreData.
  EXPECT_EQ(kSuccess, Reg().QueryValue(key, L"AppSetup", nullptr, &size));
  EXPECT_EQ((kInstallDir.size() + 1) * sizeof(wchar_t), size);
  EXPECT_EQ(kSuccess, Reg().CloseKey(key));
  EXPECT_EQ(kErrorInvalidHandle, Reg().CloseKey(key));
  EXPECT_EQ(kErrorInvalidHandle, Reg().QueryValue(key, L"AppSetup", nullptr, &size));
}

// Uses plain TEST, so the fixture's SetUp plants nothing and even Software has no folder.
TEST(RegistryWithoutFolder, EveryKeyIsMissing) {
  TestFolder emptyRoot;
  EXPECT_EQ(kErrorFileNotFound, Reg().OpenLocalMachineKey(L"Software").status());
}

#endif  // !_WIN32

}  // namespace
}  // namespace railmind::platform
