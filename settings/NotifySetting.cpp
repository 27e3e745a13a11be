#include "settings/NotifySetting.h"

#include <cstdint>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/Registry.h"
#include "settings/SettleSetting.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

}  // namespace

bool ReadNotifySetting() {
  platform::Registry& registry = platform::Service<platform::Registry>::Get();
  const platform::ErrorOr<platform::RegistryKey> opened = registry.OpenLocalMachineKey(kRailmindKey);
  // No key is the usual case: the notice was never turned on.
  if (!opened.ok()) {
    if (opened.status() != platform::kErrorFileNotFound) {
      Trace(L"Notice: the key cannot be read (error " + std::to_wstring(opened.status().code()) +
            L"), the notice is off");
    }
    return false;
  }
  const platform::ScopedRegistryKey key(*opened);
  uint32_t value = 0;
  const platform::Status status = registry.QueryDword(key.get(), kNotifyValue, &value);
  if (status == platform::kErrorFileNotFound) return false;
  if (status == platform::kErrorInvalidDatatype) {
    Trace(L"Notice: Notify is not a REG_DWORD, the notice is off");
    return false;
  }
  if (!status.ok()) {
    Trace(L"Notice: Notify cannot be read (error " + std::to_wstring(status.code()) + L"), the notice is off");
    return false;
  }
  if (value == 0) return false;
  if (value != 1) {
    Trace(L"Notice: Notify " + std::to_wstring(value) + L" is neither 0 nor 1, the notice is off");
    return false;
  }
  Trace(L"Notice: a sleep that did not go well is told in a notice");
  return true;
}

}  // namespace railmind
