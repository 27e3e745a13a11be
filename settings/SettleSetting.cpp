/*
 * Turns a registry value into the settle check's delay, with 0 standing for off. A missing key or
 * value and a stored 0 pass silently as the normal off state; other failures also give 0 but leave
 * a trace, so a setting that has no effect can be explained from the debug output.
 */
#include "settings/SettleSetting.h"

#include <string>

#include "platform/DebugOutput.h"
#include "platform/Registry.h"
#include "settings/SettleCheck.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

}  // namespace

uint32_t ReadSettleSeconds() {
  platform::Registry& registry = platform::Service<platform::Registry>::Get();
  const platform::ErrorOr<platform::RegistryKey> opened = registry.OpenLocalMachineKey(kRailmindKey);
  // No key is the usual case: the check was never turned on.
  if (!opened.ok()) {
    if (opened.status() != platform::kErrorFileNotFound) {
      Trace(L"Settle: the key cannot be read (error " + std::to_wstring(opened.status().code()) +
            L"), the settle check is off");
    }
    return 0;
  }
  const platform::ScopedRegistryKey key(*opened);
  uint32_t seconds = 0;
  const platform::Status status = registry.QueryDword(key.get(), kSettleSecondsValue, &seconds);
  if (status == platform::kErrorFileNotFound) return 0;
  // A wrong type is told apart from other errors so the trace can name the cause.
  if (status == platform::kErrorInvalidDatatype) {
    Trace(L"Settle: SettleSeconds is not a REG_DWORD, the settle check is off");
    return 0;
  }
  if (!status.ok()) {
    Trace(L"Settle: SettleSeconds cannot be read (error " + std::to_wstring(status.code()) +
          L"), the settle check is off");
    return 0;
  }
  if (seconds == 0) return 0;
  // Out of range means off and is not clamped: 300 is accepted, 301 gives 0.
  if (seconds > kSettleSecondsMax) {
    Trace(L"Settle: SettleSeconds " + std::to_wstring(seconds) + L" is outside 1 to " +
          std::to_wstring(kSettleSecondsMax) + L", the settle check is off");
    return 0;
  }
  Trace(L"Settle: the settle check runs " + std::to_wstring(seconds) + L" s after each resume");
  return seconds;
}

}  // namespace railmind
