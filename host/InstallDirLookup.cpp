#include "host/InstallDirLookup.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/Registry.h"

namespace railmind {
namespace {

// Characters of a key name, terminator included.
constexpr size_t kKeyNameChars = 260;


}  // namespace

platform::Status QueryAppSetup(const wchar_t* moduleName, wchar_t* buffer, uint32_t bufferBytes,
                               std::wstring* keyTried) {
  platform::Registry& registry = platform::Service<platform::Registry>::Get();

  // The first key name is cut to fit its buffer rather than overflowing it.
  std::wstring keyName = kInstallKeyPrefix;
  if (moduleName != nullptr) keyName += moduleName;
  if (keyName.size() > kKeyNameChars - 1) keyName.resize(kKeyNameChars - 1);

  // A later key is tried only when the earlier one cannot be opened; a key
  // that opens but lacks the value ends the lookup.
  const auto tried = [keyTried](const wchar_t* name) {
    if (keyTried != nullptr) *keyTried = name;
  };
  tried(keyName.c_str());
  platform::ErrorOr<platform::RegistryKey> opened = registry.OpenLocalMachineKey(keyName.c_str());
  for (const wchar_t* older : kOlderInstallKeys) {
    if (opened.ok()) break;
    tried(older);
    opened = registry.OpenLocalMachineKey(older);
  }
  if (!opened.ok()) return opened.status();

  platform::ScopedRegistryKey key(*opened);
  uint32_t size = bufferBytes;
  return registry.QueryValue(key.get(), kAppSetupValue, buffer, &size);
}

InstallDirLookup ReadInstallDir() {
  // Wholly cleared, so that a short value stored without its terminator is
  // still followed by one.
  wchar_t folder[kInstallDirChars] = {};
  std::wstring key;
  const platform::Status status = QueryAppSetup(kProgramModuleName, folder, sizeof(folder), &key);
  InstallDirLookup lookup;
  try {
    lookup.Key = L"HKLM\\" + key;
  } catch (...) {  // no memory: the key stays untold
  }
  lookup.Status = status.code();
  // A failed read may have left anything in the buffer.
  if (status != platform::kSuccess) std::fill(std::begin(folder), std::end(folder), L'\0');
  // The stored value need not be terminated.
  folder[kInstallDirChars - 1] = L'\0';
  SetInstallDir(folder);
  return lookup;
}

}  // namespace railmind
