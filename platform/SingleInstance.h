// One running instance per logon session.
//
// Windows: CreateMutexW(NULL, TRUE, name) in the session's namespace; the
// handle stays open until the process ends. POSIX: an exclusive flock on
// "<runtime folder>/<name>.lock", the descriptor kept open for life, so the
// claim ends with the process however it ends.
#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

enum class InstanceClaim {
  kFirst,           // this process holds the claim (or the claim could not be made at all)
  kAlreadyRunning,  // another holder exists: the caller should end
};

// What one Claim came to, with the reason: kErrorAlreadyExists for
// kAlreadyRunning, the failure that let the caller run anyway for a kFirst
// that holds nothing, kSuccess for a claim now held.
struct [[nodiscard]] InstanceClaimResult {
  InstanceClaim claim = InstanceClaim::kFirst;
  Status status = kSuccess;
};

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Claims `name` until the process ends. Only a claim that is positively held
  // by someone else gives kAlreadyRunning; any other failure lets the caller
  // run as the first instance.
  virtual InstanceClaimResult Claim(const wchar_t* name) = 0;
};

template <>
SingleInstance& SystemService<SingleInstance>();

}  // namespace railmind::platform
