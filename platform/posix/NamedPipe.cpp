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

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Root.h"
#include "platform/posix/UniqueFd.h"

namespace railmind::platform {

namespace {

// CallNamedPipe's timeout 0 means the pipe's default wait.
constexpr uint32_t kDefaultWaitMs = 50;

// Pipe names are not case sensitive: "\\.\pipe\x" and "\\.\PIPE\X" are one pipe.
wchar_t FoldCase(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

class PosixPipeTransport : public PipeTransport {
 public:
  Status CallNamedPipe(const std::wstring& fullName, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                       uint32_t* bytesRead, uint32_t timeoutMs) override {
    *bytesRead = 0;
    const ErrorOr<std::string> socketPath = PipeSocketPath(fullName);
    if (!socketPath.ok()) return socketPath.status();
    const std::string& path = *socketPath;

    posix::UniqueFd socketFd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (socketFd.Get() < 0) return posix::StatusFromPipeConnectErrno(errno);
    // Every reply message then carries the sender's credentials, which tells
    // an empty reply apart from a service that hung up without replying.
    const int on = 1;
    if (setsockopt(socketFd.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
      return posix::StatusFromPipeConnectErrno(errno);
    }
    // A full listen queue stands for "all pipe instances busy": connect waits
    // for a free slot up to the timeout, or without limit.
    if (timeoutMs != kPipeWaitForever) {
      const uint32_t waitMs = timeoutMs == 0 ? kDefaultWaitMs : timeoutMs;
      timeval limit{};
      limit.tv_sec = static_cast<time_t>(waitMs / 1000);
      limit.tv_usec = static_cast<suseconds_t>((waitMs % 1000) * 1000);
      if (setsockopt(socketFd.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
        return posix::StatusFromPipeConnectErrno(errno);
      }
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int connected;
    do {
      connected = connect(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) return posix::StatusFromPipeConnectErrno(errno);

    ssize_t sent;
    do {
      sent = send(socketFd.Get(), in, inSize, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return posix::StatusFromPipeTransferErrno(errno);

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
    if (received < 0) return posix::StatusFromPipeTransferErrno(errno);
    if (received == 0 && message.msg_controllen == 0) return kErrorBrokenPipe;

    *bytesRead = static_cast<uint32_t>(received);
    if ((message.msg_flags & MSG_TRUNC) != 0) return kErrorMoreData;
    return kSuccess;
  }

  // Any failure is the handle's fault, as CloseHandle reports it.
  Status ClosePipe(PipeHandle handle) override {
    if (handle > static_cast<PipeHandle>(INT32_MAX) || close(static_cast<int>(handle)) != 0) {
      return kErrorInvalidHandle;
    }
    return kSuccess;
  }
};

}  // namespace

ErrorOr<std::string> PipeSocketPath(const std::wstring& fullName) {
  static const std::wstring kLocalPrefix = L"\\\\.\\PIPE\\";
  bool local = fullName.size() > kLocalPrefix.size();
  for (size_t i = 0; local && i < kLocalPrefix.size(); ++i) local = FoldCase(fullName[i]) == kLocalPrefix[i];
  if (!local) return kErrorBadPathName;
  std::wstring name = fullName.substr(kLocalPrefix.size());
  for (wchar_t& c : name) c = FoldCase(c);
  ErrorOr<std::string> folder = posix::PipeDir();
  if (!folder.ok()) return folder.status();
  std::string path = folder.take() + posix::EscapeFileName(name);
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return kErrorFilenameTooLong;
  return path;
}

template <>
PipeTransport& SystemService<PipeTransport>() {
  static PosixPipeTransport transport;
  return transport;
}

}  // namespace railmind::platform
