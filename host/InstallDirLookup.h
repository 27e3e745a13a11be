// The install folder of the program, read once from the suite's registry keys
// into the text the firmware binding loads its library from.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/InstallDir.h"
#include "platform/ErrorCodes.h"

namespace railmind {

// Where the suite records its install folder: the value kAppSetupValue under
// HKLM, in the key of the module (kInstallKeyPrefix + the module name) or else
// in the older keys, in this order.
inline constexpr const wchar_t* kInstallKeyPrefix = L"Software\\Orvel\\Kestrel\\";
inline constexpr const wchar_t* kProgramModuleName = L"VOLTARA Power Control";
inline constexpr const wchar_t* kOlderInstallKeys[] = {
    L"Software\\Orvel\\Kestrel\\VOLTARA VRM",
    L"Software\\Orvel\\Kestrel\\Hybrid VOLTARA VRM",
};
inline constexpr const wchar_t* kAppSetupValue = L"AppSetup";

// How a lookup went, for the reports: the key it read (or last tried) and
// the registry status.
struct InstallDirLookup {
  std::wstring Key;  // "HKLM\Software\Orvel\Kestrel\..."
  uint32_t Status = 0;
};

// Reads the "AppSetup" value of the suite into the install-folder text
// (InstallDir). On any failure the text is empty. Nothing is reported.
InstallDirLookup ReadInstallDir();

// Reads "AppSetup" into `buffer` (bufferBytes bytes) from the first key that
// can be opened of: Software\Orvel\Kestrel\<moduleName>,
// Software\Orvel\Kestrel\VOLTARA VRM, Software\Orvel\Kestrel\Hybrid VOLTARA VRM.
// A later key is tried only when an earlier one cannot be opened. Returns the
// registry status (kSuccess when the value was read). *keyTried (when given)
// gets the last key name tried.
platform::Status QueryAppSetup(const wchar_t* moduleName, wchar_t* buffer, uint32_t bufferBytes,
                               std::wstring* keyTried = nullptr);

}  // namespace railmind
