/*
 * Fetches one DWORD from Railmind's key as an optional and traces why it could not be had. The
 * caller supplies the feature's words, so the reader knows nothing of the feature itself. A stored
 * 0 comes back as a value, distinct from nothing, and no range is checked.
 */
#include "settings/RailmindSetting.h"

#include "platform/DebugOutput.h"
#include "platform/Registry.h"

namespace railmind {

void TraceSetting(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

std::optional<uint32_t> ReadRailmindDword(const wchar_t* name, const wchar_t* head, const wchar_t* off) {
  // Ends all three failure traces alike.
  const std::wstring tail = std::wstring(L", ") + off;
  platform::Registry& registry = platform::Service<platform::Registry>::Get();
  const platform::ErrorOr<platform::RegistryKey> opened = registry.OpenLocalMachineKey(kRailmindKey);
  // No key is the usual case: no setting was ever turned on.
  if (!opened.ok()) {
    if (opened.status() != platform::kErrorFileNotFound) {
      TraceSetting(std::wstring(head) + L": the key cannot be read (error " +
                   std::to_wstring(opened.status().code()) + L")" + tail);
    }
    return std::nullopt;
  }
  const platform::ScopedRegistryKey key(*opened);
  uint32_t value = 0;
  const platform::Status status = registry.QueryDword(key.get(), name, &value);
  // Has to come before the general failure test, which would trace a value that was never set as
  // an error.
  if (status == platform::kErrorFileNotFound) return std::nullopt;
  if (status == platform::kErrorInvalidDatatype) {
    TraceSetting(std::wstring(head) + L": " + name + L" is not a REG_DWORD" + tail);
    return std::nullopt;
  }
  if (!status.ok()) {
    TraceSetting(std::wstring(head) + L": " + name + L" cannot be read (error " + std::to_wstring(status.code()) + L")" +
                 tail);
    return std::nullopt;
  }
  return value;
}

}  // namespace railmind
