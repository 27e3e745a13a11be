// The one place where errno values become the Windows system error codes
// that the program's contract speaks in.
#pragma once

#include <cerrno>
#include <cstring>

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

// Connecting to a pipe's socket: what the caller of a pipe transaction is
// told, as CallNamedPipeW would. A missing folder of the name, like a missing
// socket, means nobody serves it; a full listen queue until the wait ends is
// every instance busy.
inline Status StatusFromPipeConnectErrno(int error) {
  switch (error) {
    case ENOTDIR:
      return kErrorFileNotFound;
    case EAGAIN:
      return kErrorSemTimeout;
    case ENAMETOOLONG:
      return kErrorBadPathName;
    case ENOENT:
    case ECONNREFUSED:  // a socket file left behind with nobody listening
    case ETIMEDOUT:
    case EACCES:
    case EPERM:
    case ENOMEM:
    case ENOBUFS:
      return StatusFromErrno(error);
    default:
      return kErrorGenFailure;
  }
}

// Sending the request or receiving the reply on a connected pipe socket.
inline Status StatusFromPipeTransferErrno(int error) {
  switch (error) {
    case ENOTCONN:
      return kErrorBrokenPipe;
    case EPIPE:
    case ECONNRESET:
    case ENOMEM:
    case ENOBUFS:
      return StatusFromErrno(error);
    default:
      return kErrorGenFailure;
  }
}

// A failed dlopen, from the text dlerror() gave (dlopen sets no errno). A
// file that is not there, or a library it needs that is not there, is what
// Windows calls a missing module; anything else (another ELF class, no ELF
// at all, a symbol it needs that nothing defines) a file that is no library
// for this program. dlerror ends with strerror's text for the open that
// failed, in the same language as strerror here.
inline Status StatusFromDlopenError(const char* message) {
  if (message != nullptr && std::strstr(message, std::strerror(ENOENT)) != nullptr) return kErrorModNotFound;
  return kErrorBadExeFormat;
}

}  // namespace railmind::platform::posix
