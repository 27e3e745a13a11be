// The one place where errno values become the Windows system error codes
// that the program's contract speaks in.
#pragma once

#include <cerrno>

#include "platform/ErrorCodes.h"

namespace railmind::platform::posix {

inline Status StatusFromErrno(int error) {
  switch (error) {
    case 0:
      return kSuccess;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:  // a link where none may be followed
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
    case ENOBUFS:
      return kErrorNotEnoughMemory;
    case EEXIST:
      return kErrorAlreadyExists;
    case EINVAL:
      return kErrorInvalidParameter;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kErrorDiskFull;
    case ENAMETOOLONG:
      return kErrorFilenameTooLong;
    case EPIPE:
    case ECONNRESET:
      return kErrorBrokenPipe;
    case ECONNREFUSED:
      return kErrorFileNotFound;  // nobody serves that name
    case ETIMEDOUT:
      return kErrorSemTimeout;
    case EAGAIN:
      return kErrorBusy;
    case ENOSYS:
    case EOPNOTSUPP:
      return kErrorNotSupported;
    case EIO:
      return kErrorIoDevice;
    default:
      return kErrorGenFailure;
  }
}

// For a call that reaches a folder, or a name in one: what is missing on the
// way is the path (as Windows reports a missing folder).
inline Status FolderStatusFromErrno(int error) {
  return error == ENOENT || error == ENOTDIR ? kErrorPathNotFound : StatusFromErrno(error);
}

// For a look-up of a name that exists or not (a registry key or value): what
// cannot be reached as one, a link included, does not exist.
inline Status LookupStatusFromErrno(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP ? kErrorFileNotFound : StatusFromErrno(error);
}

// The status of the errno left by the last failed call.
inline Status LastErrorStatus() { return StatusFromErrno(errno); }

}  // namespace railmind::platform::posix
