// The install folder of the program, read once from the suite's registry keys
// into the text the firmware binding loads its library from.
#pragma once

#include <cstdint>

#include "firmware/InstallDir.h"
#include "platform/ErrorCodes.h"

namespace railmind {

// Reads the "AppSetup" value of the suite into the install-folder text
// (InstallDir). On any failure the text is empty. Nothing is reported.
void ReadInstallDir();

// Reads "AppSetup" into `buffer` (bufferBytes bytes) from the first key that
// can be opened of: Software\Orvel\Kestrel\<moduleName>,
// Software\Orvel\Kestrel\VOLTARA VRM, Software\Orvel\Kestrel\Hybrid VOLTARA VRM.
// A later key is tried only when an earlier one cannot be opened. Returns the
// registry status (kSuccess when the value was read).
platform::Status QueryAppSetup(const wchar_t* moduleName, wchar_t* buffer, uint32_t bufferBytes);

}  // namespace railmind
