// The install folder the ACPI access library is loaded from: one global text,
// filled by the program's install-folder lookup and read by the binding.
#pragma once

#include <cstddef>

namespace railmind {

// Characters of the install-folder text, terminator included.
inline constexpr size_t kInstallDirChars = 260;

// Replaces the install-folder text with `folder` (null: the empty text). At
// most kInstallDirChars - 1 characters are kept; the text stays terminated.
void SetInstallDir(const wchar_t* folder);

// The install folder as a terminated text; empty until it was set.
const wchar_t* InstallDir();

}  // namespace railmind
