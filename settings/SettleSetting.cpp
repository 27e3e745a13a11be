/*
 * Gets the settle check's delay by way of the settings table and traces it when it is not 0. The
 * table and the check each state their own maximum, so a compile-time test ties them together:
 * changing one alone stops the build.
 */
#include "settings/SettleSetting.h"

#include <string>

#include "platform/DebugOutput.h"
#include "settings/SettingReader.h"
#include "settings/SettleCheck.h"

namespace railmind {
namespace {

constexpr bool SameName(const wchar_t* a, const wchar_t* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  // The loop ends at the first difference or at the end of both, so this holds only for equal
  // names.
  return *a == *b;
}

// The check's own bound and the settings table's range are one.
constexpr bool TableRowMatchesTheCheck() {
  for (const SettingDefinition& row : kSettings) {
    if (SameName(row.Name, kSettleSecondsValue)) return row.Kind == SettingKind::kNumber && row.Max == kSettleSecondsMax;
  }
  // A missing row fails the assertion too.
  return false;
}
static_assert(TableRowMatchesTheCheck(), "SettleSeconds in settings/SettingsTable.h must end at kSettleSecondsMax");

}  // namespace

uint32_t ReadSettleSeconds() {
  const SettingDefinition* setting = FindSetting(kSettleSecondsValue);
  if (setting == nullptr) return 0;
  const SettingValue read = ReadSetting(*setting);
  if (read.Value == 0) return 0;
  platform::Service<platform::DebugOutput>::Get().WriteW(
      (L"Settle: the settle check runs " + std::to_wstring(read.Value) + L" s after each resume" +
       (read.Source == SettingSource::kPolicy ? L" (set by policy)" : L""))
          .c_str());
  return read.Value;
}

}  // namespace railmind
