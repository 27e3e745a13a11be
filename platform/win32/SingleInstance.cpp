#include "platform/SingleInstance.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

// A named mutex in the logon session's namespace. The first claimant's handle
// is never closed: the system closes it when the process ends.
class Win32SingleInstance : public SingleInstance {
 public:
  InstanceClaimResult Claim(const wchar_t* name) override {
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name);
    const Status lastError = win32::LastErrorStatus();
    if (lastError == kErrorAlreadyExists) {
      if (mutex != nullptr) ::CloseHandle(mutex);
      return {InstanceClaim::kAlreadyRunning, kErrorAlreadyExists};
    }
    // Any other outcome, a failure included, lets the program run.
    return {InstanceClaim::kFirst, mutex != nullptr ? kSuccess : lastError};
  }
};

}  // namespace

template <>
SingleInstance& SystemService<SingleInstance>() {
  static Win32SingleInstance instance;
  return instance;
}

}  // namespace railmind::platform
