/*
 * Joins uname's system name, release and machine with spaces, giving text of the form "Linux
 * <release> x86_64", or returns the error when uname fails.
 */
#include "platform/SystemInfo.h"

#include <sys/utsname.h>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Utf8.h"

namespace railmind::platform {

ErrorOr<std::wstring> OsVersionText() {
  struct utsname name {};
  if (::uname(&name) != 0) return posix::LastErrorStatus();
  return posix::Utf8ToWide(std::string(name.sysname) + " " + name.release + " " + name.machine);
}

}  // namespace railmind::platform
