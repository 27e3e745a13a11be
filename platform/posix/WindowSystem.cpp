// Windows as Unix datagram sockets in the runtime folder, and the loop that
// turns their datagrams (and SIGTERM / SIGINT) into handler calls.
#include "platform/WindowSystem.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/ErrorTranslation.h"
#include "platform/posix/Root.h"
#include "platform/posix/UniqueFd.h"

namespace railmind::platform {
namespace {

using posix::UniqueFd;

// Message (4 bytes), wParam (8) and lParam (8), little-endian, as SendToWindow packs them and
// ReceiveAll unpacks them.
constexpr size_t kDatagramSize = 20;
constexpr uintptr_t kCloseRequest = 0x55;  // 'U'

// Written by the signal handler, read by the loop. Created once, never closed.
int gSignalPipe[2] = {-1, -1};

// Does nothing but write one byte, because a signal handler may only call async-signal-safe
// functions; the real work happens in HandleSignals on the loop thread. errno is put back so that
// the interrupted code does not see the write's result.
void OnSignal(int signalNumber) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);  // a full pipe already holds a request
  (void)ignored;
  errno = savedErrno;
}

// Lowest byte first: 0x1234 in 4 bytes becomes 34 12 00 00. GetLe reverses it by starting at the
// highest byte.
void PutLe(unsigned char* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLe(const unsigned char* in, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// The socket address of `path`; false when the path does not fit one.
bool MakeAddress(const std::string& path, sockaddr_un* address, socklen_t* length) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The size must stay below sizeof sun_path so that the terminating NUL copied below fits as
  // well.
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

std::string SocketPath(const std::string& runtime, const wchar_t* className) {
  return runtime + posix::EscapeFileName(className) + ".sock";
}

// A private, unique name in the runtime folder for a socket being set up.
std::string TemporarySocketPath(const std::string& runtime, const char* kind) {
  // The process id separates programs and the counter separates calls within one. The leading '.'
  // keeps these names apart from window sockets, since EscapeFileName never leaves a '.' in front.
  static std::atomic<unsigned> counter{0};
  return runtime + "." + kind + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".sock";
}

// What a window and the loop share. The window object and windows_ both hold it by shared_ptr, and
// the loop works on copies of those pointers, so a handler may close or delete its window while
// the loop is still using the state. Closed then tells the loop to leave it alone.
struct WindowState {
  std::string Path;
  dev_t Device = 0;
  ino_t Inode = 0;
  UniqueFd Socket;
  MessageHandler* Handler = nullptr;
  uint32_t ExStyle = 0;
  bool IsMain = false;
  std::atomic<bool> Closed{false};
  // One-shot timers by id: when each is due. Loop thread only.
  std::map<uintptr_t, std::chrono::steady_clock::time_point> Timers;
};

class PosixWindowSystem;

class PosixWindow : public Window {
 public:
  PosixWindow(PosixWindowSystem* system, std::shared_ptr<WindowState> state)
      : system_(system), state_(std::move(state)) {}
  // Closing twice is harmless: Destroy returns at once when the state is already marked closed.
  ~PosixWindow() override { Close(); }

  uint32_t GetExStyle() override { return state_->ExStyle; }
  void SetExStyle(uint32_t exStyle) override { state_->ExStyle = exStyle; }
  void SetWindowPosHidden() override {}
  void Hide() override {}
  bool IsVisible() override { return false; }
  void Close() override;
  // Sleep reaches the program through the system-sleep hook as the same
  // messages; there is nothing to register for.
  Status RegisterSuspendResumeNotification() override { return kErrorNotSupported; }
  void UnregisterSuspendResumeNotification() override {}
  // The display's changes come from `railmind-ctl display` as the message itself.
  Status RegisterDisplayStateNotification() override { return kErrorNotSupported; }
  void UnregisterDisplayStateNotification() override {}
  Status StartTimer(uintptr_t timerId, uint32_t delayMs) override {
    if (timerId == 0) return kErrorInvalidParameter;
    if (state_->Closed) return kErrorInvalidHandle;
    state_->Timers[timerId] = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    return kSuccess;
  }
  void StopTimer(uintptr_t timerId) override { state_->Timers.erase(timerId); }

 private:
  PosixWindowSystem* system_;
  std::shared_ptr<WindowState> state_;
};

class PosixWindowSystem : public WindowSystem {
 public:
  PosixWindowSystem() {
    int fds[2];
    // Both ends are non-blocking: Drain relies on read failing once the pipe is empty, and
    // RequestQuit must not block on a full pipe while it holds mutex_.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_.Reset(fds[0]);
      wakeWrite_.Reset(fds[1]);
    }
  }

  // Claims the class name by owning its socket file. The path is checked for length, a leftover
  // file is cleared, a new socket is bound and moved into place, and only then does the window
  // join windows_, where the loop finds it. A live socket of the same name makes this fail with
  // kErrorAlreadyExists.
  ErrorOr<std::unique_ptr<Window>> CreateTopLevelWindow(const WindowOptions& options,
                                                        MessageHandler* handler) override {
    if (options.ClassName == nullptr || *options.ClassName == L'\0' || handler == nullptr) {
      return kErrorInvalidParameter;
    }
    const ErrorOr<std::string> runtimeDir = posix::RuntimeDir();
    if (!runtimeDir.ok()) return runtimeDir.status();
    const std::string& runtime = *runtimeDir;

    auto state = std::make_shared<WindowState>();
    state->Path = SocketPath(runtime, options.ClassName);
    state->Handler = handler;
    state->ExStyle = options.ExStyle;
    state->IsMain = options.IsMainWindow;
    sockaddr_un address{};
    socklen_t addressLength = 0;
    if (!MakeAddress(state->Path, &address, &addressLength)) {
      return kErrorFilenameTooLong;
    }
    if (const Status removed = RemoveStaleSocket(state->Path); !removed.ok()) return removed;

    // Bound under a private name, narrowed to 0600, then renamed into place,
    // so the socket is never reachable with a wider mode.
    state->Socket.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!state->Socket.IsValid()) {
      return posix::LastErrorStatus();
    }
    const std::string temporary = TemporarySocketPath(runtime, "w");
    sockaddr_un temporaryAddress{};
    socklen_t temporaryLength = 0;
    if (!MakeAddress(temporary, &temporaryAddress, &temporaryLength)) {
      return kErrorFilenameTooLong;
    }
    ::unlink(temporary.c_str());
    if (::bind(state->Socket.Get(), reinterpret_cast<sockaddr*>(&temporaryAddress), temporaryLength) != 0) {
      return posix::LastErrorStatus();
    }
    struct stat info {};
    // Renaming a bound socket file keeps it connected to its socket, so senders can reach it under
    // the final path from here on.
    if (::chmod(temporary.c_str(), 0600) != 0 || ::rename(temporary.c_str(), state->Path.c_str()) != 0 ||
        ::lstat(state->Path.c_str(), &info) != 0) {
      const Status failed = posix::LastErrorStatus();
      ::unlink(temporary.c_str());
      return failed;
    }
    // Device and inode identify the file made here, so that Destroy can tell it from a later file
    // with the same path.
    state->Device = info.st_dev;
    state->Inode = info.st_ino;

    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state->IsMain) InstallSignalHandlers();
      windows_.push_back(state);
    }
    return std::unique_ptr<Window>(std::make_unique<PosixWindow>(this, std::move(state)));
  }

  // Each round checks for a quit request, copies the window list, waits, and then handles signals,
  // datagrams and timers in that order. A quit requested by a handler takes effect at the start of
  // the next round, after the rest of the current one. mutex_ is released before any handler runs,
  // because handlers may create or close windows, which locks it again.
  int RunMessageLoop() override {
    while (true) {
      std::vector<std::shared_ptr<WindowState>> windows;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quitPending_) {
          // Clearing the request lets the loop be run again later.
          quitPending_ = false;
          return exitCode_;
        }
        windows = windows_;
      }
      std::vector<pollfd> polled;
      polled.push_back({wakeRead_.Get(), POLLIN, 0});
      // Without a main window so far this is -1; poll skips negative descriptors and sets their
      // revents to 0.
      polled.push_back({gSignalPipe[0], POLLIN, 0});
      for (const auto& window : windows) polled.push_back({window->Socket.Get(), POLLIN, 0});
      if (::poll(polled.data(), polled.size(), PollTimeoutMs(windows)) < 0) {
        // poll is not restarted after a signal even with SA_RESTART. The byte written by OnSignal
        // makes the next poll return at once.
        if (errno == EINTR) continue;
        return -1;  // nothing can be waited for any more
      }
      if (polled[0].revents != 0) Drain(wakeRead_.Get());
      if (gSignalPipe[0] >= 0 && polled[1].revents != 0) HandleSignals();
      for (size_t i = 0; i < windows.size(); ++i) {
        // The first two entries are the wake and signal pipes, so windows[0] is polled[2]. This
        // holds because the copied list does not change during the round.
        if (polled[i + 2].revents != 0) ReceiveAll(windows[i]);
      }
      for (const auto& window : windows) FireDueTimers(window);
    }
  }

  // May be called from any thread and also before the loop starts, which then returns at once.
  // When several requests come before the loop looks, the last exit code wins.
  void QuitMessageLoop(int exitCode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    RequestQuit(exitCode);
  }

  // Delivers one message and waits until the receiving loop has run the handler, since the
  // acknowledgement is sent only after that. waitMs covers both the sending and the waiting. The
  // thread that runs the loop cannot get an answer from its own windows this way, as it would be
  // waiting here instead of dispatching.
  Status SendToWindow(const wchar_t* className, const wchar_t* /*caption*/, uint32_t message, uintptr_t wParam,
                      intptr_t lParam, uint32_t waitMs) override {
    if (className == nullptr || *className == L'\0') return kErrorInvalidParameter;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    const ErrorOr<std::string> runtimeDir = posix::RuntimeDir();
    if (!runtimeDir.ok()) return runtimeDir.status();
    const std::string& runtime = *runtimeDir;
    sockaddr_un target{};
    socklen_t targetLength = 0;
    // CreateTopLevelWindow refuses a path this long, so no window can have this name.
    if (!MakeAddress(SocketPath(runtime, className), &target, &targetLength)) return kErrorFileNotFound;

    // The client binds a name of its own so the acknowledgement can reach it.
    UniqueFd client(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!client.IsValid()) return posix::LastErrorStatus();
    const std::string clientPath = TemporarySocketPath(runtime, "c");
    sockaddr_un clientAddress{};
    socklen_t clientLength = 0;
    if (!MakeAddress(clientPath, &clientAddress, &clientLength)) return kErrorFilenameTooLong;
    ::unlink(clientPath.c_str());
    if (::bind(client.Get(), reinterpret_cast<sockaddr*>(&clientAddress), clientLength) != 0) {
      return posix::LastErrorStatus();
    }
    // Removes the client's socket file on every return below. It refers to clientPath, which is
    // declared earlier and therefore outlives it.
    struct Unlinker {
      const std::string& Path;
      ~Unlinker() { ::unlink(Path.c_str()); }
    } unlinker{clientPath};

    unsigned char datagram[kDatagramSize];
    PutLe(datagram, message, 4);
    PutLe(datagram + 4, static_cast<uint64_t>(wParam), 8);
    PutLe(datagram + 12, static_cast<uint64_t>(static_cast<int64_t>(lParam)), 8);
    while (::sendto(client.Get(), datagram, sizeof datagram, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&target),
                    targetLength) < 0) {
      const int error = errno;
      // No socket file, or a file whose socket is closed: either way there is no such window.
      if (error == ENOENT || error == ECONNREFUSED || error == ENOTDIR) return kErrorFileNotFound;
      if (error != EAGAIN && error != EWOULDBLOCK && error != ENOBUFS && error != EINTR) {
        return posix::StatusFromErrno(error);
      }
      // The window's queue is full: it is busy, not gone.
      if (std::chrono::steady_clock::now() >= deadline) return kErrorTimeout;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    while (true) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd waiting{client.Get(), POLLIN, 0};
      // With no time left poll still looks once, so an acknowledgement that has already arrived
      // counts.
      const int ready = ::poll(&waiting, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return posix::LastErrorStatus();
      // The message is already queued at this point, so a timeout does not mean that it will not
      // be handled.
      if (ready == 0) return kErrorTimeout;
      unsigned char ack = 0;
      if (::recv(client.Get(), &ack, 1, 0) >= 0) return kSuccess;
      if (errno != EAGAIN && errno != EINTR) return posix::LastErrorStatus();
    }
  }

  // Called by the window object; also ends the loop for the main window.
  void Destroy(const std::shared_ptr<WindowState>& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reached from Close, from the window's destructor and from Dispatch's default handling of a
    // close message, so a second call for the same window is normal.
    if (state->Closed) return;
    state->Closed = true;
    // Only our own socket file is removed, never one that replaced it.
    struct stat info {};
    // Done while the socket is still open: another program probing the path gets a connection and
    // leaves the file alone, so it is not replaced between this check and the unlink.
    if (::lstat(state->Path.c_str(), &info) == 0 && info.st_dev == state->Device && info.st_ino == state->Inode) {
      ::unlink(state->Path.c_str());
    }
    state->Socket.Reset();
    state->Timers.clear();
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if (*it == state) {
        windows_.erase(it);
        break;
      }
    }
    if (state->IsMain) {
      RestoreSignalHandlers();
      RequestQuit(0);
    }
  }

 private:
  // A socket file nobody answers on is a leftover of a program that died.
  static Status RemoveStaleSocket(const std::string& path) {
    // Only a socket that refuses a connection is removed. A missing file is fine, and anything
    // that is not a socket stays in place and blocks the name.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? kSuccess : posix::LastErrorStatus();
    if (!S_ISSOCK(info.st_mode)) return kErrorAlreadyExists;
    UniqueFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!probe.IsValid()) return posix::LastErrorStatus();
    sockaddr_un address{};
    socklen_t length = 0;
    // The result can be ignored because the caller has already built an address from the same
    // path.
    MakeAddress(path, &address, &length);
    // On a datagram socket connect only sets the peer, so the probe puts nothing into a live
    // window's queue.
    if (::connect(probe.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0) return kErrorAlreadyExists;
    if (errno != ECONNREFUSED) return posix::LastErrorStatus();
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? kSuccess : posix::LastErrorStatus();
  }

  // Until the earliest timer is due (rounded up, so it is due on waking);
  // -1 (no limit) without timers.
  static int PollTimeoutMs(const std::vector<std::shared_ptr<WindowState>>& windows) {
    using std::chrono::steady_clock;
    bool any = false;
    steady_clock::time_point earliest{};
    for (const auto& window : windows) {
      for (const auto& timer : window->Timers) {
        if (!any || timer.second < earliest) earliest = timer.second;
        any = true;
      }
    }
    if (!any) return -1;
    const auto left = earliest - steady_clock::now();
    if (left <= steady_clock::duration::zero()) return 0;
    // Rounding down would turn 0.4 ms into 0 and make the loop spin until the timer is due;
    // rounding up waits 1 ms.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // A delay can be up to 4294967295 ms, more than poll's int can hold. Waking early does no
    // harm, as the loop finds nothing due and waits again.
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
  }

  // Each due timer is removed before its message is handed on, so a handler
  // may start it again.
  void FireDueTimers(const std::shared_ptr<WindowState>& window) {
    const auto now = std::chrono::steady_clock::now();
    // The ids are collected first because a handler may start or stop timers, which changes the
    // map being walked.
    std::vector<uintptr_t> due;
    for (const auto& timer : window->Timers) {
      if (timer.second <= now) due.push_back(timer.first);
    }
    for (uintptr_t id : due) {
      // An earlier handler may have stopped or restarted it.
      auto it = window->Timers.find(id);
      // A restarted timer is due later than this round's now, so it waits for a later round. If a
      // handler closed the window, Destroy has emptied the map and nothing more fires.
      if (it == window->Timers.end() || it->second > now) continue;
      window->Timers.erase(it);
      Dispatch(window, kWmTimer, id, 0);
    }
  }

  static void Drain(int fd) {
    unsigned char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
  }

  // mutex_ held.
  void RequestQuit(int exitCode) {
    quitPending_ = true;
    exitCode_ = exitCode;
    const unsigned char byte = 0;
    // The flag is already set, so the woken loop will see it. A full pipe makes the write fail,
    // but such a pipe is readable and wakes the loop just as well.
    ssize_t ignored = ::write(wakeWrite_.Get(), &byte, 1);
    (void)ignored;
  }

  // mutex_ held. SIGTERM and SIGINT are queued from the moment the main window
  // exists, so a request made during start-up is handled once the loop runs.
  void InstallSignalHandlers() {
    // Installing twice would store OnSignal itself as the previous action, and the original one
    // could not be restored.
    if (signalsInstalled_) return;
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // Drops signals left over from an earlier main window, which must not close the new one.
    Drain(gSignalPipe[0]);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm_);
    ::sigaction(SIGINT, &action, &previousInt_);
    signalsInstalled_ = true;
  }

  // mutex_ held.
  void RestoreSignalHandlers() {
    if (!signalsInstalled_) return;
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    ::sigaction(SIGINT, &previousInt_, nullptr);
    signalsInstalled_ = false;
  }

  // Turns each queued SIGTERM or SIGINT into a kWmUser message with kCloseRequest for the main
  // window; the handler decides what to do with it. At most 64 bytes are taken at a time, and any
  // rest keeps the pipe readable for the next round.
  void HandleSignals() {
    unsigned char signals[64];
    const ssize_t count = ::read(gSignalPipe[0], signals, sizeof signals);
    for (ssize_t i = 0; i < count; ++i) {
      if (signals[i] != SIGTERM && signals[i] != SIGINT) continue;
      // Looked up again for each signal, because the handler may have closed the window on the
      // previous one.
      std::shared_ptr<WindowState> main;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& window : windows_) {
          if (window->IsMain) main = window;
        }
      }
      if (main) Dispatch(main, kWmUser, kCloseRequest, 0);
    }
  }

  // Empties the window's queue, stopping early when a handler closes the window.
  void ReceiveAll(const std::shared_ptr<WindowState>& window) {
    while (!window->Closed) {
      unsigned char datagram[kDatagramSize + 1];
      sockaddr_un sender{};
      socklen_t senderLength = sizeof sender;
      // MSG_TRUNC makes recvfrom return the datagram's real length, so one of 25 bytes reports 25
      // and is skipped without an acknowledgement.
      const ssize_t size = ::recvfrom(window->Socket.Get(), datagram, sizeof datagram, MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&sender), &senderLength);
      if (size < 0) return;                                      // nothing more queued (or the socket is gone)
      if (static_cast<size_t>(size) != kDatagramSize) continue;  // not one of ours
      const auto message = static_cast<uint32_t>(GetLe(datagram, 4));
      const auto wParam = static_cast<uintptr_t>(GetLe(datagram + 4, 8));
      const auto lParam = static_cast<intptr_t>(static_cast<int64_t>(GetLe(datagram + 12, 8)));
      Dispatch(window, message, wParam, lParam);
      // Sent after the handler has returned, whether or not it handled the message. A sender that
      // bound no name has no path to answer to.
      if (senderLength > offsetof(sockaddr_un, sun_path)) Acknowledge(sender, senderLength);
    }
  }

  void Dispatch(const std::shared_ptr<WindowState>& window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // An earlier handler in the same round may have closed this window. mutex_ must not be held by
    // the caller, since both the handler and Destroy may lock it.
    if (window->Closed) return;
    const bool handled = window->Handler->OnMessage(message, wParam, lParam);
    // The default handling of a close message destroys the window.
    if (!handled && message == kWmClose) Destroy(window);
  }

  void Acknowledge(const sockaddr_un& sender, socklen_t length) {
    // A socket of its own, because the handler may just have closed the window's. It is
    // non-blocking, so a sender with a full queue cannot stall the loop.
    if (!ackSocket_.IsValid()) ackSocket_.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const unsigned char ack = 1;
    // A sender that has gone or stopped reading only misses its answer.
    ::sendto(ackSocket_.Get(), &ack, 1, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sender), length);
  }

  // Guards windows_, the quit request and the installed signal actions. It is not recursive, so it
  // must be released before a handler is called.
  std::mutex mutex_;
  std::vector<std::shared_ptr<WindowState>> windows_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  UniqueFd ackSocket_;
  bool quitPending_ = false;
  int exitCode_ = 0;
  bool signalsInstalled_ = false;
  struct sigaction previousTerm_ {};
  struct sigaction previousInt_ {};
};

// Defined here because it needs the complete PosixWindowSystem, which is only declared above
// PosixWindow.
void PosixWindow::Close() { system_->Destroy(state_); }

}  // namespace

template <>
WindowSystem& SystemService<WindowSystem>() {
  static PosixWindowSystem system;
  return system;
}

}  // namespace railmind::platform
