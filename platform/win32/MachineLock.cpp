#include "platform/MachineLock.h"

#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

using win32::UniqueHandle;

// The rights a process needs to wait on the mutex and release it.
constexpr DWORD kUseRights = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// Every authenticated account (any user of any logon session, and the
// service accounts) may wait on and release the mutex; only the system and
// the administrators may do more. 0x100001 = SYNCHRONIZE | MUTEX_MODIFY_STATE,
// 0x1F0001 = MUTEX_ALL_ACCESS.
constexpr wchar_t kMutexSecurity[] = L"D:P(A;;0x100001;;;AU)(A;;0x1F0001;;;SY)(A;;0x1F0001;;;BA)";

class Win32MachineLockHold : public MachineLockHold {
 public:
  explicit Win32MachineLockHold(UniqueHandle mutex) : mutex_(std::move(mutex)) {}
  ~Win32MachineLockHold() override { ::ReleaseMutex(mutex_.Get()); }

 private:
  UniqueHandle mutex_;
};

// Opens the mutex with the rights to use it, creating it when no process has
// it yet. Creating asks for all rights, which an existing mutex made by
// another account does not grant, so opening comes first and again after a
// lost race.
Status OpenOrCreate(const wchar_t* name, UniqueHandle* mutex) {
  mutex->Reset(::OpenMutexW(kUseRights, FALSE, name));
  if (mutex->IsValid()) return kSuccess;
  if (::GetLastError() != ERROR_FILE_NOT_FOUND) return win32::LastErrorStatus();

  ErrorOr<win32::SecurityAttributes> attributes = win32::SecurityAttributes::FromString(kMutexSecurity);
  if (!attributes.ok()) return attributes.status();
  mutex->Reset(::CreateMutexW(attributes->Get(), FALSE, name));
  if (mutex->IsValid()) return kSuccess;
  const Status createError = win32::LastErrorStatus();
  if (createError != kErrorAccessDenied) return createError;
  mutex->Reset(::OpenMutexW(kUseRights, FALSE, name));
  return mutex->IsValid() ? kSuccess : win32::LastErrorStatus();
}

class Win32MachineLocks : public MachineLocks {
 public:
  MachineLockResult Acquire(const wchar_t* name, uint32_t timeoutMs) override {
    if (name == nullptr || *name == L'\0') return Failed(kErrorInvalidParameter);
    UniqueHandle mutex;
    if (const Status status = OpenOrCreate(name, &mutex); !status.ok()) return Failed(status);
    // INFINITE is the one value that does not bound the wait.
    const DWORD wait = ::WaitForSingleObject(mutex.Get(), timeoutMs == INFINITE ? INFINITE - 1 : timeoutMs);
    switch (wait) {
      case WAIT_OBJECT_0:
        return {MachineLockWait::kAcquired, kSuccess, std::make_unique<Win32MachineLockHold>(std::move(mutex))};
      case WAIT_ABANDONED:
        return {MachineLockWait::kAbandoned, kSuccess, std::make_unique<Win32MachineLockHold>(std::move(mutex))};
      case WAIT_TIMEOUT:
        return {MachineLockWait::kTimedOut, kErrorTimeout, nullptr};
      default:
        return Failed(win32::LastErrorStatus());
    }
  }

 private:
  static MachineLockResult Failed(Status status) { return {MachineLockWait::kFailed, status, nullptr}; }
};

}  // namespace

template <>
MachineLocks& SystemService<MachineLocks>() {
  static Win32MachineLocks instance;
  return instance;
}

}  // namespace railmind::platform
