/*
 * Reads values below HKEY_LOCAL_MACHINE and turns each registry result into a Status. These calls
 * return their error directly, so the last error is not consulted. An opened key is an HKEY
 * carried as a RegistryKey; it serves the queries until the caller hands it to CloseKey.
 */
#include "platform/Registry.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

// Opened with plain KEY_READ: a 32-bit program then sees the 32-bit view of
// HKEY_LOCAL_MACHINE\Software, where the suite records itself.
class Win32Registry : public Registry {
 public:
  ErrorOr<RegistryKey> OpenLocalMachineKey(const wchar_t* subKey) override {
    HKEY opened = nullptr;
    const LONG result = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &opened);
    if (result != ERROR_SUCCESS) return win32::StatusFromError(static_cast<DWORD>(result));
    return reinterpret_cast<RegistryKey>(opened);
  }

  Status QueryValue(RegistryKey key, const wchar_t* valueName, void* data, uint32_t* dataSize) override {
    DWORD size = dataSize != nullptr ? *dataSize : 0;
    const LONG result = ::RegQueryValueExW(reinterpret_cast<HKEY>(key), valueName, nullptr, nullptr,
                                           static_cast<BYTE*>(data), dataSize != nullptr ? &size : nullptr);
    // Written back on failure too: with ERROR_MORE_DATA it holds the size the value needs, so the
    // caller can retry with a larger area.
    if (dataSize != nullptr) *dataSize = size;
    return win32::StatusFromError(static_cast<DWORD>(result));
  }

  Status QueryDword(RegistryKey key, const wchar_t* valueName, uint32_t* value) override {
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof data;
    const LONG result = ::RegQueryValueExW(reinterpret_cast<HKEY>(key), valueName, nullptr, &type,
                                           reinterpret_cast<BYTE*>(&data), &size);
    // An eight-byte REG_QWORD, for example, overflows the four bytes of `data`; that means a wrong
    // type here, not a short buffer.
    if (result == ERROR_MORE_DATA) return kErrorInvalidDatatype;
    if (result != ERROR_SUCCESS) return win32::StatusFromError(static_cast<DWORD>(result));
    // Type and size must both match: a four-byte REG_BINARY fits but is refused.
    if (type != REG_DWORD || size != sizeof data) return kErrorInvalidDatatype;
    *value = data;
    return kSuccess;
  }

  Status CloseKey(RegistryKey key) override {
    return win32::StatusFromError(static_cast<DWORD>(::RegCloseKey(reinterpret_cast<HKEY>(key))));
  }
};

}  // namespace

template <>
Registry& SystemService<Registry>() {
  static Win32Registry registry;
  return registry;
}

}  // namespace railmind::platform
