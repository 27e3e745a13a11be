#include "settings/CarrySetting.h"

#include <cstdint>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/Registry.h"
#include "settings/SettleSetting.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

}  // namespace

bool ReadCarryUnannouncedSleep() {
  platform::Registry& registry = platform::Service<platform::Registry>::Get();
  const platform::ErrorOr<platform::RegistryKey> opened = registry.OpenLocalMachineKey(kRailmindKey);
  if (!opened.ok()) {
    if (opened.status() != platform::kErrorFileNotFound) {
      Trace(L"Sleep: the key cannot be read (error " + std::to_wstring(opened.status().code()) +
            L"), carrying across unannounced sleeps is off");
    }
    return false;
  }
  const platform::ScopedRegistryKey key(*opened);
  uint32_t value = 0;
  const platform::Status status = registry.QueryDword(key.get(), kCarryUnannouncedSleepValue, &value);
  if (status == platform::kErrorFileNotFound) return false;
  if (status == platform::kErrorInvalidDatatype) {
    Trace(L"Sleep: CarryUnannouncedSleep is not a REG_DWORD, carrying across unannounced sleeps is off");
    return false;
  }
  if (!status.ok()) {
    Trace(L"Sleep: CarryUnannouncedSleep cannot be read (error " + std::to_wstring(status.code()) +
          L"), carrying across unannounced sleeps is off");
    return false;
  }
  if (value == 0) return false;
  if (value != 1) {
    Trace(L"Sleep: CarryUnannouncedSleep " + std::to_wstring(value) +
          L" is neither 0 nor 1, carrying across unannounced sleeps is off");
    return false;
  }
  Trace(L"Sleep: the settings are carried across unannounced sleeps from the display-off snapshot");
  return true;
}

}  // namespace railmind
