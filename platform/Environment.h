// The process's environment variables.
//
// Windows: GetEnvironmentVariableW. POSIX: getenv, the bytes read as UTF-8.
#pragma once

#include <string>

#include "platform/ErrorCodes.h"

namespace railmind::platform {

// The variable's text; kErrorEnvVarNotFound when it is not set.
[[nodiscard]] ErrorOr<std::wstring> GetEnvironmentText(const wchar_t* name);

}  // namespace railmind::platform
