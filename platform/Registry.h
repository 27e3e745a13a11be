// Read-only access to HKEY_LOCAL_MACHINE.
//
// Windows: RegOpenKeyExW(KEY_READ) / RegQueryValueExW / RegCloseKey, 32-bit view.
// POSIX: <root>/etc/registry/HKEY_LOCAL_MACHINE/<key>/<value>; a key is a
// folder (backslashes in the key name become folders), a value is a file that
// holds the value's bytes.
#pragma once

#include <cstdint>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

using RegistryKey = uintptr_t;

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens `subKey` under HKEY_LOCAL_MACHINE for reading; the key is closed
  // with CloseKey (ScopedRegistryKey does it).
  virtual ErrorOr<RegistryKey> OpenLocalMachineKey(const wchar_t* subKey) = 0;
  // Copies the value's bytes into `data`, whatever its type. On entry
  // *dataSize is the buffer's size in bytes, on return the value's size. A
  // value larger than the buffer gives kErrorMoreData.
  virtual Status QueryValue(RegistryKey key, const wchar_t* valueName, void* data, uint32_t* dataSize) = 0;
  // A REG_DWORD value. kErrorInvalidDatatype for a value of another type.
  // Windows asks the value's type; the POSIX registry keeps no types, so
  // there (and in this default) a value of exactly four bytes, little-endian,
  // is a DWORD.
  virtual Status QueryDword(RegistryKey key, const wchar_t* valueName, uint32_t* value) {
    unsigned char bytes[8] = {};
    uint32_t size = sizeof bytes;
    const Status status = QueryValue(key, valueName, bytes, &size);
    if (status == kErrorMoreData) return kErrorInvalidDatatype;
    if (!status.ok()) return status;
    if (size != 4) return kErrorInvalidDatatype;
    *value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return kSuccess;
  }
  virtual Status CloseKey(RegistryKey key) = 0;
};

template <>
Registry& SystemService<Registry>();

// Owns one open key; closes it once.
class ScopedRegistryKey {
 public:
  ScopedRegistryKey() = default;
  explicit ScopedRegistryKey(RegistryKey key) : key_(key), valid_(true) {}
  ScopedRegistryKey(ScopedRegistryKey&& other) noexcept : key_(other.key_), valid_(other.valid_) {
    other.valid_ = false;
  }
  ScopedRegistryKey& operator=(ScopedRegistryKey&& other) noexcept {
    if (this != &other) {
      Reset();
      key_ = other.key_;
      valid_ = other.valid_;
      other.valid_ = false;
    }
    return *this;
  }
  ScopedRegistryKey(const ScopedRegistryKey&) = delete;
  ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;
  ~ScopedRegistryKey() { Reset(); }

  RegistryKey get() const { return key_; }
  void Reset() {
    if (valid_) Service<Registry>::Get().CloseKey(key_).IgnoreError();  // nothing to do about it in a destructor
    valid_ = false;
  }

 private:
  RegistryKey key_ = 0;
  bool valid_ = false;
};

}  // namespace railmind::platform
