// Named pipes as Unix-domain SOCK_SEQPACKET sockets: one socket file per
// pipe name in the pipes/ folder of the runtime folder; one connection is one
// transaction (one request message, one reply message).
#include "platform/NamedPipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/Root.h"
#include "platform/posix/UniqueFd.h"

namespace railmind::platform {

namespace {

// CallNamedPipe's timeout 0 means the pipe's default wait.
constexpr uint32_t kDefaultWaitMs = 50;

// Pipe names are not case sensitive: "\\.\pipe\x" and "\\.\PIPE\X" are one pipe.
wchar_t FoldCase(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// The Windows code a failed socket call stands for.
Status ConnectError(int error) {
  switch (error) {
    case ENOENT:
    case ECONNREFUSED:  // a socket file left behind with nobody listening
    case ENOTDIR:
      return kErrorFileNotFound;
    case EAGAIN:  // no free connection slot within the timeout
    case ETIMEDOUT:
      return kErrorSemTimeout;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case ENAMETOOLONG:
      return kErrorBadPathName;
    case ENOMEM:
    case ENOBUFS:
      return kErrorNotEnoughMemory;
    default:
      return kErrorGenFailure;
  }
}

Status TransferError(int error) {
  switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
      return kErrorBrokenPipe;
    case ENOMEM:
    case ENOBUFS:
      return kErrorNotEnoughMemory;
    default:
      return kErrorGenFailure;
  }
}

class PosixPipeTransport : public PipeTransport {
 public:
  bool CallNamedPipe(const std::wstring& fullName, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* bytesRead, uint32_t timeoutMs, Status* lastError) override {
    *bytesRead = 0;
    Status status = kSuccess;
    const std::string path = PipeSocketPath(fullName, &status);
    if (path.empty()) return Fail(status, lastError);

    posix::UniqueFd socketFd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (socketFd.Get() < 0) return Fail(ConnectError(errno), lastError);
    // Every reply message then carries the sender's credentials, which tells
    // an empty reply apart from a service that hung up without replying.
    const int on = 1;
    if (setsockopt(socketFd.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
      return Fail(ConnectError(errno), lastError);
    }
    // A full listen queue stands for "all pipe instances busy": connect waits
    // for a free slot up to the timeout, or without limit.
    if (timeoutMs != kPipeWaitForever) {
      const uint32_t waitMs = timeoutMs == 0 ? kDefaultWaitMs : timeoutMs;
      timeval limit{};
      limit.tv_sec = static_cast<time_t>(waitMs / 1000);
      limit.tv_usec = static_cast<suseconds_t>((waitMs % 1000) * 1000);
      if (setsockopt(socketFd.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
        return Fail(ConnectError(errno), lastError);
      }
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int connected;
    do {
      connected = connect(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) return Fail(ConnectError(errno), lastError);

    ssize_t sent;
    do {
      sent = send(socketFd.Get(), in, inSize, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return Fail(TransferError(errno), lastError);

    // One reply message, waited for without limit as on Windows.
    iovec part{out, outSize};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received;
    do {
      received = recvmsg(socketFd.Get(), &message, MSG_CMSG_CLOEXEC);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return Fail(TransferError(errno), lastError);
    if (received == 0 && message.msg_controllen == 0) return Fail(kErrorBrokenPipe, lastError);

    *bytesRead = static_cast<uint32_t>(received);
    if ((message.msg_flags & MSG_TRUNC) != 0) return Fail(kErrorMoreData, lastError);
    return true;
  }

  bool ClosePipe(PipeHandle handle, Status* lastError) override {
    if (handle > static_cast<PipeHandle>(INT32_MAX) || close(static_cast<int>(handle)) != 0) {
      *lastError = kErrorInvalidHandle;
      return false;
    }
    return true;
  }

 private:
  static bool Fail(Status status, Status* lastError) {
    *lastError = status;
    return false;
  }
};

}  // namespace

std::string PipeSocketPath(const std::wstring& fullName, Status* status) {
  static const std::wstring kLocalPrefix = L"\\\\.\\PIPE\\";
  bool local = fullName.size() > kLocalPrefix.size();
  for (size_t i = 0; local && i < kLocalPrefix.size(); ++i) local = FoldCase(fullName[i]) == kLocalPrefix[i];
  if (!local) {
    *status = kErrorBadPathName;
    return std::string();
  }
  std::wstring name = fullName.substr(kLocalPrefix.size());
  for (wchar_t& c : name) c = FoldCase(c);
  std::string path = posix::PipeDir(status);
  if (path.empty()) return path;
  path += posix::EscapeFileName(name);
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    *status = kErrorFilenameTooLong;
    return std::string();
  }
  return path;
}

template <>
PipeTransport& SystemService<PipeTransport>() {
  static PosixPipeTransport transport;
  return transport;
}

}  // namespace railmind::platform
