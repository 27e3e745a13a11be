// The signed-in user's account, as far as a report must know it to leave the
// user's name out.
//
// Windows: GetUserNameW, GetShortPathNameW. POSIX: the login name from $USER,
// else $LOGNAME, else the password database; there are no short names
// (kErrorNotSupported).
#pragma once

#include <string>

#include "platform/ErrorCodes.h"

namespace railmind::platform {

// The name the user signed in with.
[[nodiscard]] ErrorOr<std::wstring> CurrentUserName();

// The 8.3 short form of an existing path (the same path when it has none).
[[nodiscard]] ErrorOr<std::wstring> ShortPathName(const std::wstring& path);

}  // namespace railmind::platform
