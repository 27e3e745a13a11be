// The install folder of the program, read once from the suite's registry keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ErrorCodes.h"

namespace railmind {

// Characters of the install-folder text, terminator included.
inline constexpr size_t kInstallDirChars = 260;

// Reads the "AppSetup" value of the suite into the install-folder text. On any
// failure the text is empty. Nothing is reported.
void ReadInstallDir();

// Reads "AppSetup" into `buffer` (bufferBytes bytes) from the first key that
// can be opened of: Software\Orvel\Kestrel\<moduleName>,
// Software\Orvel\Kestrel\VOLTARA VRM, Software\Orvel\Kestrel\Hybrid VOLTARA VRM.
// A later key is tried only when an earlier one cannot be opened. Returns the
// registry status (kSuccess when the value was read).
platform::Status QueryAppSetup(const wchar_t* moduleName, wchar_t* buffer, uint32_t bufferBytes);

// The install folder as a terminated text of at most kInstallDirChars - 1
// characters; the empty text until ReadInstallDir has read it, or when it
// failed.
const wchar_t* InstallDir();

}  // namespace railmind
