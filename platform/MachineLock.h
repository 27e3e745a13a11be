// A lock shared by every process of the machine, whatever account or logon
// session it runs in.
//
// Windows: a named mutex; give a name in the global namespace ("Global\...").
// It is opened with SYNCHRONIZE | MUTEX_MODIFY_STATE when it exists, else
// created with a security descriptor that grants every authenticated account
// those two rights. A wait that finds the mutex abandoned by a holder that
// ended owns it and says so.
// POSIX: an exclusive flock on "<root>/run/lock/<name>.lock" (the name with
// "Global\" dropped, escaped to one file name). The folder is the machine's
// lock folder: created 01777 when missing, like /run/lock. The file is created
// 0644 by whoever comes first and opened read-only by everyone (flock needs no
// more); links and anything but a plain file are refused. A holder that ends
// releases the lock with its descriptor, so no hold is ever abandoned there.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

enum class MachineLockWait {
  kAcquired,   // held by this process now
  kAbandoned,  // held now; the previous holder ended without releasing it
  kTimedOut,   // another process still holds it after the wait
  kFailed,     // could not be opened or waited on; see the status
};

// One hold of the lock. Destroying it releases the lock, on the thread that
// acquired it.
class MachineLockHold {
 public:
  virtual ~MachineLockHold() = default;
};

// What one Acquire came to. `hold` owns the lock on kAcquired and kAbandoned
// and is empty otherwise; `status` says why it is not held (kErrorTimeout
// for kTimedOut) and is kSuccess while it is.
struct [[nodiscard]] MachineLockResult {
  MachineLockWait outcome = MachineLockWait::kFailed;
  Status status = kErrorGenFailure;
  std::unique_ptr<MachineLockHold> hold;
};

class MachineLocks {
 public:
  virtual ~MachineLocks() = default;
  // Waits up to `timeoutMs` for the lock `name`. A process that already
  // holds the lock must not ask for it again.
  virtual MachineLockResult Acquire(const wchar_t* name, uint32_t timeoutMs) = 0;
};

template <>
MachineLocks& SystemService<MachineLocks>();

}  // namespace railmind::platform
