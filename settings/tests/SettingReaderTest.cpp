// A policy wins: which key decides each setting, what an invalid value at
// either key leaves, and what the status file is handed.
#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "platform/Service.h"
#include "settings/SettingReader.h"
#include "settings/SettleSetting.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

using Bytes = std::vector<uint8_t>;

// A registry whose named keys fail to open with a given error.
class FailingRegistry : public testing::FakeRegistry {
 public:
  // Only the key whose path equals failing gets error 5. Other opens go on to the fake, so a row
  // can block one key and still read values from the other.
  platform::ErrorOr<platform::RegistryKey> OpenLocalMachineKey(const wchar_t* subKey) override {
    if (failing == subKey) return platform::Status(5);
    return FakeRegistry::OpenLocalMachineKey(subKey);
  }
  std::wstring failing;
};

// An on/off setting as the table would list one.
constexpr SettingDefinition kSwitch = {L"Switch", SettingKind::kOnOff, 0, 1, 0, L"Switch", L"it is off"};

class SettingReaderTest : public ::testing::Test {
 protected:
  // The record of what was read outlives a single test, and the status file test expects exactly
  // two entries, so it is emptied before and after each test.
  void SetUp() override { ForgetSettingsForTesting(); }
  void TearDown() override { ForgetSettingsForTesting(); }

  // The doubles are declared before the overrides that take them. Members are destroyed in reverse
  // order, so the overrides end while the doubles still exist.
  FailingRegistry registry_;
  testing::RecordingDebugOutput traces_;
  platform::ScopedOverride<platform::Registry> registryOverride_{registry_};
  platform::ScopedOverride<platform::DebugOutput> tracesOverride_{traces_};
};

struct Row {
  const char* name;
  const SettingDefinition* setting;
  std::optional<Bytes> policy;   // the value under the policy key (the key exists with it)
  std::optional<Bytes> setting_;  // the value under Railmind's own key
  const wchar_t* failingKey;      // a key that cannot be opened (error 5), or null
  uint32_t value;
  SettingSource source;
  const wchar_t* trace;  // the one trace of the read, or null for none
};

// A policy that is present but invalid still decides: the value is 0 and the source stays kPolicy,
// even with a usable 10 under Railmind's own key. A policy key that cannot be opened counts the
// same way.
TEST_F(SettingReaderTest, APresentPolicyValueDecidesValidOrNotAndOnlyItsOwnValue) {
  const SettingDefinition* settle = FindSetting(L"SettleSeconds");
  // Stops the test here, since the loop below dereferences this pointer.
  ASSERT_NE(settle, nullptr);
  const Bytes ten = {10, 0, 0, 0};
  const Bytes twenty = {20, 0, 0, 0};
  // Values are raw bytes, low byte first, so a row can also hold a malformed one. {0x2D, 1, 0, 0}
  // is 45 + 256 = 301, one past the upper limit of 300, and {10, 0} has two bytes where a
  // REG_DWORD has four.
  const Row rows[] = {
      {"nothing anywhere", settle, std::nullopt, std::nullopt, nullptr, 0, SettingSource::kDefault, nullptr},
      {"setting alone", settle, std::nullopt, ten, nullptr, 10, SettingSource::kSetting, nullptr},
      {"policy alone", settle, twenty, std::nullopt, nullptr, 20, SettingSource::kPolicy, nullptr},
      {"policy beats setting", settle, twenty, ten, nullptr, 20, SettingSource::kPolicy, nullptr},
      {"policy 0 turns a set check off", settle, Bytes{0, 0, 0, 0}, ten, nullptr, 0, SettingSource::kPolicy, nullptr},
      {"policy out of range: off, not the setting", settle, Bytes{0x2D, 1, 0, 0}, ten, nullptr, 0,
       SettingSource::kPolicy, L"Settle: the policy SettleSeconds 301 is outside 1 to 300, the settle check is off"},
      {"policy of another type: off", settle, Bytes{10, 0}, ten, nullptr, 0, SettingSource::kPolicy,
       L"Settle: the policy SettleSeconds is not a REG_DWORD, the settle check is off"},
      {"setting out of range", settle, std::nullopt, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, nullptr, 0,
       SettingSource::kSetting, L"Settle: SettleSeconds 4294967295 is outside 1 to 300, the settle check is off"},
      {"policy key unreadable: off", settle, std::nullopt, ten, kPolicyKey, 0, SettingSource::kPolicy,
       L"Settle: the policy key cannot be read (error 5), the settle check is off"},
      {"own key unreadable", settle, std::nullopt, std::nullopt, kSettingsKey, 0, SettingSource::kSetting,
       L"Settle: the key cannot be read (error 5), the settle check is off"},
      {"on/off: policy on beats setting off", &kSwitch, Bytes{1, 0, 0, 0}, Bytes{0, 0, 0, 0}, nullptr, 1,
       SettingSource::kPolicy, nullptr},
      {"on/off: setting on", &kSwitch, std::nullopt, Bytes{1, 0, 0, 0}, nullptr, 1, SettingSource::kSetting,
       nullptr},
      {"on/off: policy 2 is off", &kSwitch, Bytes{2, 0, 0, 0}, Bytes{1, 0, 0, 0}, nullptr, 0, SettingSource::kPolicy,
       L"Switch: the policy Switch 2 is neither 0 nor 1, it is off"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Assigns into the same object, because the override was set up with registry_ itself. This
    // drops the previous row's values and its failing key.
    registry_ = FailingRegistry();
    traces_.Clear();
    // Another policy value in the policy key never stands in for this one.
    registry_.SetValue(kPolicyKey, L"SomethingElse", {1, 0, 0, 0});
    if (row.policy) registry_.SetValue(kPolicyKey, row.setting->Name, *row.policy);
    if (row.setting_) registry_.SetValue(kSettingsKey, row.setting->Name, *row.setting_);
    if (row.failingKey != nullptr) registry_.failing = row.failingKey;

    const SettingValue read = ReadSetting(*row.setting);
    EXPECT_EQ(read.Definition, row.setting);
    EXPECT_EQ(read.Value, row.value);
    EXPECT_STREQ(SourceName(read.Source), SourceName(row.source));
    const std::vector<std::wstring> lines = traces_.Lines();
    if (row.trace == nullptr) {
      EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : std::string(lines[0].begin(), lines[0].end()));
    } else {
      // Ends the test on a wrong count, so that lines[0] is not read from an empty list.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], row.trace);
    }
    // Also holds for rows with an invalid value or a failed open: no path through the read may
    // leave a key open.
    EXPECT_EQ(registry_.openKeys, 0);
  }
}

// The switch is read first and SettleSeconds twice, yet the list has SettleSeconds first, once,
// with 30 rather than 10.
TEST_F(SettingReaderTest, TheStatusFileGetsEachSettingReadOnceInTheTablesOrderWithItsLatestRead) {
  registry_.SetValue(kSettingsKey, L"SettleSeconds", {10, 0, 0, 0});
  registry_.SetValue(kPolicyKey, L"Switch", {1, 0, 0, 0});
  ReadSetting(kSwitch);
  EXPECT_EQ(ReadSettleSeconds(), 10u);
  // The 10 stays under Railmind's own key, so getting 30 next shows that each call reads the
  // registry again and does not reuse the recorded value.
  registry_.SetValue(kPolicyKey, L"SettleSeconds", {30, 0, 0, 0});
  EXPECT_EQ(ReadSettleSeconds(), 30u);
  EXPECT_EQ(traces_.Lines().back(), L"Settle: the settle check runs 30 s after each resume (set by policy)");

  const std::vector<SettingValue> read = SettingsAsRead();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].Definition, FindSetting(L"SettleSeconds"));
  EXPECT_EQ(read[0].Value, 30u);
  EXPECT_EQ(read[0].Source, SettingSource::kPolicy);
  EXPECT_EQ(read[1].Definition, &kSwitch);
  EXPECT_EQ(read[1].Value, 1u);
}

TEST(SettingsTableTest, NamesAreUniqueAndRangesUsable) {
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingDefinition& row = kSettings[i];
    SCOPED_TRACE(std::string(row.Name, row.Name + std::wcslen(row.Name)));
    // Compares addresses: if two rows shared a name, the lookup would return the same row for
    // both, and the check would fail for at least one of them.
    EXPECT_EQ(FindSetting(row.Name), &row);
    if (row.Kind == SettingKind::kNumber) {
      EXPECT_GE(row.Min, 1u);  // 0 is always off
      EXPECT_LE(row.Min, row.Max);
    } else {
      EXPECT_EQ(row.Max, 1u);
    }
    // A default of 0 means off and is allowed although it lies below a number's Min. With a range
    // of 1 to 300, the defaults 0, 1 and 300 pass and 301 fails.
    EXPECT_TRUE(row.Default == 0 || (row.Default >= row.Min && row.Default <= row.Max));
  }
}

}  // namespace
}  // namespace railmind
