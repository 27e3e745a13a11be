/*
 * Works out the back end's folders from environment variables at each call and creates most of
 * them on the way. Shared system folders go through EnsureDirs, which accepts whatever already
 * exists, while the per-user runtime folders go through EnsurePrivateDir, which insists on owner
 * and mode. RuntimeDir and PipeDir both build on UserRuntimeDir, so its checks run before anything
 * is created below it. Names from outside become path components through EscapeFileName.
 */
#include "platform/posix/Root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform::posix {
namespace {

// Makes `path` a folder owned by this user with exactly `mode` open, creating
// it when missing.
Status EnsurePrivateDir(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return LastErrorStatus();
  struct stat info {};
  // lstat does not follow links, so a symbolic link in the folder's place fails the S_ISDIR test
  // even when it points to a folder.
  if (::lstat(path.c_str(), &info) != 0) return LastErrorStatus();
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return kErrorAccessDenied;
  // mkdir applied the umask; the folder must be exactly private.
  if ((info.st_mode & 07777) != mode && ::chmod(path.c_str(), mode) != 0) return LastErrorStatus();
  return kSuccess;
}

}  // namespace

Status EnsureDirs(const std::string& path) {
  // The search starts at 1 to skip the leading slash: "/var/lib" yields "/var", then "/var/lib"
  // when find returns npos and substr takes the whole path.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return LastErrorStatus();
    if (slash == std::string::npos) break;
  }
  return kSuccess;
}

std::string RootPrefix() {
  const char* root = std::getenv("RAILMIND_ROOT");
  std::string prefix = root != nullptr ? root : "";
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

std::string RegistryDir() { return RootPrefix() + "/etc/registry/HKEY_LOCAL_MACHINE/"; }

std::string CommonAppDataDir() { return RootPrefix() + "/var/lib"; }

ErrorOr<std::string> UserStateDir() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string dir;
  if (state != nullptr && state[0] == '/') {
    dir = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return kErrorPathNotFound;
    dir = std::string(home) + "/.local/state";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Level by level as in EnsureDirs, but 0700 for what is created here. Levels that already exist
  // keep their mode.
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return LastErrorStatus();
    if (slash == std::string::npos) break;
  }
  // mkdir reports EEXIST for a plain file too, so only this check shows that the last level is a
  // folder. stat follows links, so a link to a folder is accepted.
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return LastErrorStatus();
  if (!S_ISDIR(info.st_mode)) return kErrorPathNotFound;
  return dir;
}

ErrorOr<std::string> UserRuntimeDir() {
  const std::string parent = RootPrefix() + "/run/user";
  const Status made = EnsureDirs(parent);
  if (!made.ok()) return made;
  const std::string dir = parent + "/" + std::to_string(::geteuid());
  const Status checked = EnsurePrivateDir(dir, 0700);
  if (!checked.ok()) return checked;
  return dir + "/";
}

ErrorOr<std::string> RuntimeDir() {
  ErrorOr<std::string> user = UserRuntimeDir();
  const char* session = std::getenv("RAILMIND_SESSION");
  if (!user.ok() || session == nullptr || *session == '\0') return user;
  const std::string sessions = *user + "sessions";
  const std::string dir = sessions + "/" + EscapeFileName(Utf8ToWide(std::string(session)));
  // The parent comes first, since mkdir creates one level only and the session folder lies inside
  // "sessions".
  Status checked = EnsurePrivateDir(sessions, 0700);
  if (checked.ok()) checked = EnsurePrivateDir(dir, 0700);
  if (!checked.ok()) return checked;
  return dir + "/";
}

ErrorOr<std::string> PipeDir() {
  ErrorOr<std::string> runtime = UserRuntimeDir();
  if (!runtime.ok()) return runtime;
  const std::string dir = *runtime + "pipes";
  const Status checked = EnsurePrivateDir(dir, 0700);
  if (!checked.ok()) return checked;
  return dir + "/";
}

std::string EscapeFileName(const std::wstring& name) {
  const std::string utf8 = WideToUtf8(name);
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // A leading '.' is escaped, so ".." becomes "%2E." and cannot name the parent folder. '%' is
    // not plain either and becomes "%25", which keeps a literal "%2F" apart from an escaped '/'.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || (c == '.' && i > 0);
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      // Room for '%', two hex digits and the terminating NUL.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

}  // namespace railmind::platform::posix
