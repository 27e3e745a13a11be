// What the system is, for a bug report.
//
// Windows: "Windows MAJOR.MINOR.BUILD" from RtlGetVersion (GetVersionEx
// answers what the program's manifest allows it to see). POSIX: uname's
// "SYSNAME RELEASE MACHINE".
#pragma once

#include <string>

#include "platform/ErrorCodes.h"

namespace railmind::platform {

ErrorOr<std::wstring> OsVersionText();

}  // namespace railmind::platform
