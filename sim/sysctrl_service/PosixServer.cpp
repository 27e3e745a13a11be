// The stand-in service on POSIX: a SOCK_SEQPACKET socket at the path the
// pipe transport derives from the full pipe name.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/NamedPipe.h"
#include "sim/sysctrl_service/ServiceHost.h"

namespace railmind::sim {

namespace {

// Owns one descriptor of the service (-1: none) and closes it once.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);  // the one given up is closed with `other`
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

volatile sig_atomic_t stopSignalled = 0;

void OnStopSignal(int) { stopSignalled = 1; }

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns at once
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool ShouldStop(const ServiceOptions& options) { return stopSignalled != 0 || StopFileExists(options); }

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when some process still serves `address`.
bool SomeoneListens(const sockaddr_un& address) {
  const Descriptor probe(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (probe.fd() < 0) return false;
  const int result = connect(probe.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return result == 0 || errno == EAGAIN;
}

// Waits until `fd` is readable, looking at the stop conditions in between.
// False when the service is to stop.
bool WaitReadable(int fd, const ServiceOptions& options) {
  while (!ShouldStop(options)) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, kStopPollMs);
    if (ready > 0) return true;
  }
  return false;
}

}  // namespace

int Serve(const ServiceOptions& options, ServiceLog& log) {
  InstallStopSignals();
  signal(SIGPIPE, SIG_IGN);

  const platform::ErrorOr<std::string> socketPath = platform::PipeSocketPath(L"\\\\.\\PIPE\\" + options.PipeName);
  sockaddr_un address;
  if (!socketPath.ok() || !MakeAddress(*socketPath, &address)) {
    std::fprintf(stderr, "sysctrl-service: no socket path for the pipe (error %u)\n", socketPath.status().code());
    return 1;
  }
  const std::string& path = *socketPath;
  if (SomeoneListens(address)) {
    std::fprintf(stderr, "sysctrl-service: %s is already served\n", path.c_str());
    return 1;
  }
  unlink(path.c_str());  // left behind by a service that did not stop cleanly

  const Descriptor listener(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (listener.fd() < 0 || bind(listener.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "sysctrl-service: cannot serve %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  // Busy: a queue of one, taken by a connection of our own, so every client
  // waits in connect as it would for the only pipe instance.
  const bool busy = options.Mode == ServiceMode::kBusy;
  if (listen(listener.fd(), busy ? 0 : 16) != 0) {
    std::fprintf(stderr, "sysctrl-service: listen failed: %s\n", std::strerror(errno));
    unlink(path.c_str());
    return 1;
  }
  Descriptor occupant;
  if (busy) {
    occupant = Descriptor(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (connect(occupant.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      std::fprintf(stderr, "sysctrl-service: cannot take the pipe instance: %s\n", std::strerror(errno));
      unlink(path.c_str());
      return 1;
    }
  }
  if (!AnnounceReady(options)) {
    std::fprintf(stderr, "sysctrl-service: cannot write the ready file %s\n", options.ReadyPath.c_str());
  }

  std::vector<Descriptor> hung;  // connections that never get a reply
  std::vector<uint8_t> request(65536);
  while (!busy && WaitReadable(listener.fd(), options)) {
    Descriptor connection(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.fd() < 0) continue;
    if (!WaitReadable(connection.fd(), options)) break;
    const ssize_t size = recv(connection.fd(), request.data(), request.size(), 0);
    if (size < 0) continue;
    const std::vector<uint8_t> reply = ReplyTo(options, request.data(), static_cast<size_t>(size));
    if (options.Mode == ServiceMode::kHang) {
      log.Line(DescribeRequest(request.data(), static_cast<size_t>(size)) + " -> no reply");
      hung.push_back(std::move(connection));
      continue;
    }
    const ssize_t sent = send(connection.fd(), reply.data(), reply.size(), MSG_NOSIGNAL);
    log.Line(DescribeRequest(request.data(), static_cast<size_t>(size)) + " -> reply of " +
             std::to_string(reply.size()) + " bytes" + (sent < 0 ? " (not delivered)" : ""));
  }
  if (busy) {
    while (!ShouldStop(options)) poll(nullptr, 0, kStopPollMs);
  }
  unlink(path.c_str());
  WithdrawReady(options);
  log.Line("stopped");
  return 0;
}

}  // namespace railmind::sim
