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

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Claims `name` until the process ends. Only a claim that is positively held
  // by someone else gives kAlreadyRunning; any other failure lets the caller
  // run as the first instance and is reported in *error (kSuccess otherwise).
  // `error` may be null.
  virtual InstanceClaim Claim(const wchar_t* name, Status* error) = 0;
};

template <>
SingleInstance& SystemService<SingleInstance>();

}  // namespace railmind::platform
