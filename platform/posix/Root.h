// Where the POSIX back end keeps what Windows keeps in system places.
//
// Every system path lies under one prefix, the environment variable
// RAILMIND_ROOT (unset or empty means "/"), so tests and demos never touch
// the real system. It is read at each call.
#pragma once

#include <string>

#include "platform/ErrorCodes.h"

namespace railmind::platform::posix {

// The prefix without a trailing slash ("" for "/").
std::string RootPrefix();

// "<root>/etc/registry/HKEY_LOCAL_MACHINE/": a key is a folder below it, a
// value a file holding the value's bytes.
std::string RegistryDir();

// "<root>/var/lib": the common application-data folder (not created here).
std::string CommonAppDataDir();

// Creates each missing folder of `path` (mode 0755, as shared system folders
// are); folders already there are left as they are.
Status EnsureDirs(const std::string& path);

// The user's state folder, without a trailing slash: $XDG_STATE_HOME, else
// $HOME/.local/state (not under the root prefix: it is the user's own). Each
// missing level is made 0700; kErrorPathNotFound when neither variable gives
// an absolute path or something else stands in the folder's place.
ErrorOr<std::string> UserStateDir();

// "<root>/run/user/<uid>/", the per-user runtime folder: created with mode
// 0700 when missing; refused when it is not a folder owned by this user or is
// open to others.
ErrorOr<std::string> UserRuntimeDir();

// The logon session's folder, holding the instance locks and the window
// sockets: the user's runtime folder, or, when the environment variable
// RAILMIND_SESSION names a session, "<user's runtime folder>sessions/<name>/"
// (each level 0700, checked like the runtime folder). So one user can run one
// instance per session, side by side, as on Windows.
ErrorOr<std::string> RuntimeDir();

// "<user's runtime folder>pipes/", created 0700 when missing: the named-pipe
// sockets, shared by the user's sessions.
ErrorOr<std::string> PipeDir();

// A file name that stands for `name` inside one folder: letters, digits, '.',
// '-' and '_' are kept (a leading '.' is not), every other byte of the UTF-8
// text becomes "%XX", so no name can climb out of the folder or collide with
// another.
std::string EscapeFileName(const std::wstring& name);

}  // namespace railmind::platform::posix
