// The Notify setting as the registry holds it: on only for the DWORD 1, and
// one trace for every value that turns it off for a reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/NotifySetting.h"
#include "tests/support/PlatformDoubles.h"

namespace railmind {
namespace {

TEST(NotifySettingTest, ReadFromTheRegistry) {
  struct Row {
    const char* name;
    bool keyPresent;
    std::vector<uint8_t> bytes;  // empty: no value
    bool on;
    std::vector<std::wstring> lines;
  };
  const Row rows[] = {
      {"no key", false, {}, false, {}},
      {"no value", true, {}, false, {}},
      {"zero", true, {0, 0, 0, 0}, false, {}},
      {"one", true, {1, 0, 0, 0}, true, {L"Notice: a sleep that did not go well is told in a notice"}},
      {"two", true, {2, 0, 0, 0}, false, {L"Notice: Notify 2 is neither 0 nor 1, the notice is off"}},
      {"not a DWORD", true, {1, 0}, false, {L"Notice: Notify is not a REG_DWORD, the notice is off"}},
  };
  for (const Row& row : rows) {
    testing::FakeRegistry registry;
    testing::RecordingDebugOutput traces;
    platform::ScopedOverride<platform::Registry> registryOverride(registry);
    platform::ScopedOverride<platform::DebugOutput> tracesOverride(traces);
    if (row.keyPresent) registry.AddKey(L"Software\\Railmind");
    if (!row.bytes.empty()) registry.SetValue(L"Software\\Railmind", L"Notify", row.bytes);
    EXPECT_EQ(ReadNotifySetting(), row.on) << row.name;
    EXPECT_EQ(traces.Lines(), row.lines) << row.name;
    EXPECT_EQ(registry.openKeys, 0) << row.name;
  }
}

}  // namespace
}  // namespace railmind
