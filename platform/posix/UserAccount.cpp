#include "platform/UserAccount.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/posix/Utf8.h"

namespace railmind::platform {

ErrorOr<std::wstring> CurrentUserName() {
  try {
    for (const char* variable : {"USER", "LOGNAME"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') return posix::Utf8ToWide(value);
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr) {
      return kErrorNotSupported;  // no name known for this user id
    }
    return posix::Utf8ToWide(found->pw_name);
  } catch (...) {  // no memory for the name
    return kErrorNotEnoughMemory;
  }
}

ErrorOr<std::wstring> ShortPathName(const std::wstring&) { return kErrorNotSupported; }

}  // namespace railmind::platform
