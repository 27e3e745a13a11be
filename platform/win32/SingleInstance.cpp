#include "platform/SingleInstance.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

// A named mutex in the logon session's namespace. The first claimant's handle
// is never closed: the system closes it when the process ends.
class Win32SingleInstance : public SingleInstance {
 public:
  InstanceClaim Claim(const wchar_t* name, Status* error) override {
    Status ignored = kSuccess;
    if (error == nullptr) error = &ignored;
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name);
    const DWORD lastError = ::GetLastError();
    if (lastError == ERROR_ALREADY_EXISTS) {
      if (mutex != nullptr) ::CloseHandle(mutex);
      *error = kErrorAlreadyExists;
      return InstanceClaim::kAlreadyRunning;
    }
    // Any other outcome, a failure included, lets the program run.
    *error = mutex != nullptr ? kSuccess : static_cast<Status>(lastError);
    return InstanceClaim::kFirst;
  }
};

}  // namespace

template <>
SingleInstance& SystemService<SingleInstance>() {
  static Win32SingleInstance instance;
  return instance;
}

}  // namespace railmind::platform
