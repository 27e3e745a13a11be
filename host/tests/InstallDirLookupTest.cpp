// Install-folder lookup: the three keys and their fallback rule, the buffer
// size and the terminator rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/InstallDirLookup.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

using testing::FakeRegistry;

// These are listed in the order in which the lookup tries them. All three share one prefix and
// differ in the module name at the end.
const std::wstring kFirstKey = L"Software\\Orvel\\Kestrel\\VOLTARA Power Control";
const std::wstring kSecondKey = L"Software\\Orvel\\Kestrel\\VOLTARA VRM";
const std::wstring kThirdKey = L"Software\\Orvel\\Kestrel\\Hybrid VOLTARA VRM";

// With hasValue false the key exists but holds no AppSetup, which is a different case from a key
// that is absent.
struct StoredValue {
  std::wstring key;
  bool hasValue;
  std::wstring folder;
};

// The next key is tried only when the present one cannot be opened. A key that opens but lacks
// AppSetup ends the search with an empty folder, even if a later key holds one.
TEST(InstallDirTest, KeysAreTriedOnlyWhileTheyCannotBeOpened) {
  struct Row {
    const char* name;
    std::vector<StoredValue> stored;
    std::wstring expected;
    std::vector<std::wstring> opened;
  } rows[] = {
      {"first key", {{kFirstKey, true, L"C:\\A"}, {kSecondKey, true, L"C:\\B"}}, L"C:\\A", {kFirstKey}},
      {"second key", {{kSecondKey, true, L"C:\\B"}, {kThirdKey, true, L"C:\\C"}}, L"C:\\B", {kFirstKey, kSecondKey}},
      {"only the third key", {{kThirdKey, true, L"C:\\C"}}, L"C:\\C", {kFirstKey, kSecondKey, kThirdKey}},
      {"first key without the value ends the lookup",
       {{kFirstKey, false, L""}, {kSecondKey, true, L"C:\\B"}},
       L"",
       {kFirstKey}},
      {"no key", {}, L"", {kFirstKey, kSecondKey, kThirdKey}},
      {"folder kept as stored, trailing separator included",
       {{kFirstKey, true, L"D:\\Orvel\\"}},
       L"D:\\Orvel\\",
       {kFirstKey}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRegistry registry;
    for (const StoredValue& value : row.stored) {
      registry.AddKey(value.key);
      if (value.hasValue) registry.SetString(value.key, L"AppSetup", value.folder);
    }
    platform::ScopedOverride<platform::Registry> registryOverride(registry);
    ReadInstallDir();
    EXPECT_EQ(std::wstring(InstallDir()), row.expected);
    // The fake lists attempts that failed too: the row without any key still expects all three
    // names.
    EXPECT_EQ(registry.opened, row.opened);
    EXPECT_EQ(registry.openKeys, 0) << "every opened key is closed";
  }
}

// The limit is 260 characters with the terminator. 259 plus a terminator fit exactly and 260 plus
// one do not. An unterminated value of 260 fills the buffer and gives up its last character for
// the terminator, leaving 259; one of 261 is too long.
TEST(InstallDirTest, LengthLimitAndTerminator) {
  struct Row {
    const char* name;
    size_t length;
    bool terminated;
    std::wstring expected;
  } rows[] = {
      {"259 characters fit", 259, true, std::wstring(259, L'x')},
      {"260 characters with terminator do not fit", 260, true, L""},
      {"260 characters unterminated lose the last", 260, false, std::wstring(259, L'x')},
      {"261 characters unterminated do not fit", 261, false, L""},
      {"short value unterminated", 5, false, std::wstring(5, L'x')},
      {"empty value", 0, true, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A longer folder read before must leave nothing behind.
    {
      // The inner block ends this registry's override before the row's own is installed. A row
      // that then fails must give an empty folder, not the 200 characters read here.
      FakeRegistry registry;
      registry.SetString(kFirstKey, L"AppSetup", std::wstring(200, L'y'));
      platform::ScopedOverride<platform::Registry> registryOverride(registry);
      ReadInstallDir();
    }
    FakeRegistry registry;
    registry.SetString(kFirstKey, L"AppSetup", std::wstring(row.length, L'x'), row.terminated);
    platform::ScopedOverride<platform::Registry> registryOverride(registry);
    ReadInstallDir();
    EXPECT_EQ(std::wstring(InstallDir()), row.expected);
  }
}

TEST(InstallDirTest, QueryAppSetupReportsTheRegistryStatus) {
  FakeRegistry registry;
  platform::ScopedOverride<platform::Registry> registryOverride(registry);
  // The size passed is in bytes. "C:\Other" has 8 characters and needs 9 with the terminator, so 8
  // elements are one too few and 32 are enough.
  wchar_t buffer[8] = {};
  EXPECT_EQ(QueryAppSetup(L"VOLTARA Power Control", buffer, sizeof(buffer)), platform::kErrorFileNotFound);

  registry.SetString(L"Software\\Orvel\\Kestrel\\Other Module", L"AppSetup", L"C:\\Other");
  EXPECT_EQ(QueryAppSetup(L"Other Module", buffer, sizeof(buffer)), platform::kErrorMoreData);
  wchar_t large[32] = {};
  EXPECT_EQ(QueryAppSetup(L"Other Module", large, sizeof(large)), platform::kSuccess);
  EXPECT_EQ(std::wstring(large), L"C:\\Other");
}

TEST(InstallDirTest, OverlongModuleNameIsCutNotOverflowed) {
  FakeRegistry registry;
  platform::ScopedOverride<platform::Registry> registryOverride(registry);
  const std::wstring longName(1000, L'm');
  wchar_t buffer[16] = {};
  EXPECT_EQ(QueryAppSetup(longName.c_str(), buffer, sizeof(buffer)), platform::kErrorFileNotFound);
  // The named key is tried first; as it cannot be opened, two more attempts follow, and the long
  // name matters only for the first.
  ASSERT_EQ(registry.opened.size(), 3u);
  EXPECT_EQ(registry.opened[0].size(), 259u);
  // The prefix is 23 characters long, so the cut at 259 leaves 236 characters of the module name
  // and falls inside the name, not inside the prefix.
  EXPECT_EQ(registry.opened[0].substr(0, 23), L"Software\\Orvel\\Kestrel\\");
}

}  // namespace
}  // namespace railmind
