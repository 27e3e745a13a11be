// Every setting Railmind reads, in one table: the program reads them through
// settings/SettingReader.h, the administrative templates
// (packaging/windows/Railmind.admx) offer one policy for each, and their test
// compares the two through tests' dump of this table. A new setting is one
// row here, one policy there.
//
// Each value is a REG_DWORD of the same name, read first under the policy key
// and only then under Railmind's own key (HKLM, the program's registry view).
#pragma once

#include <cstddef>
#include <cstdint>

namespace railmind {

inline constexpr const wchar_t* kPolicyKey = L"Software\\Policies\\Railmind";
inline constexpr const wchar_t* kSettingsKey = L"Software\\Railmind";

enum class SettingKind : uint8_t {
  kNumber,  // 0 (off) or Min to Max
  kOnOff,   // 0 (off) or 1 (on)
};

struct SettingDefinition {
  const wchar_t* Name;  // the value name under both keys
  SettingKind Kind;
  uint32_t Min;      // kNumber: the smallest value that turns it on
  uint32_t Max;      // kNumber: the largest; kOnOff: 1
  uint32_t Default;  // when neither key holds the value
  const wchar_t* TracePrefix;  // "Settle": the traces of the feature it turns on
  const wchar_t* OffText;      // what an invalid value leaves: "the settle check is off"
};

inline constexpr SettingDefinition kSettings[] = {
    {L"SettleSeconds", SettingKind::kNumber, 1, 300, 0, L"Settle", L"the settle check is off"},
    {L"Notify", SettingKind::kOnOff, 1, 1, 0, L"Notice", L"the notice is off"},
    {L"CarryUnannouncedSleep", SettingKind::kOnOff, 0, 1, 0, L"Sleep", L"carrying across unannounced sleeps is off"},
};
inline constexpr size_t kSettingCount = sizeof kSettings / sizeof kSettings[0];

}  // namespace railmind
