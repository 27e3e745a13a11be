// One REG_DWORD setting under HKLM\Software\Railmind (settings/SettleSetting.h,
// settings/CarrySetting.h): how reading it came out, for the setting to say
// why it is off.
#pragma once

#include <cstdint>

namespace railmind {

struct DwordRead {
  enum class Outcome {
    kAbsent,      // no key, or no such value: the setting was never made
    kValue,       // Value holds it
    kNotDword,    // another type or size
    kKeyError,    // the key exists but cannot be opened (Error)
    kValueError,  // the value cannot be read (Error)
  };
  Outcome Result = Outcome::kAbsent;
  uint32_t Value = 0;
  uint32_t Error = 0;
};

DwordRead ReadRailmindDword(const wchar_t* valueName);

}  // namespace railmind
