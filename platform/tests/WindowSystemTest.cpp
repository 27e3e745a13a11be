// The real hidden window and message loop. The window lives on a loop thread
// of its own, as in the program; the test thread talks to it through
// SendToWindow like another program would.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/WindowSystem.h"
#include "platform/tests/TestFolder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/posix/Root.h"
#endif

namespace railmind::platform {
namespace {

using testing::TestFolder;

constexpr uint32_t kWaitMs = 10000;

struct Received {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Records the messages a test sends (WM_USER and above) and closes its window
// on the close request, as the program does.
class RecordingHandler : public MessageHandler {
 public:
  bool OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (message < kWmUser) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back({message, wParam, lParam});
    if (message == kWmUser && (wParam & 0xFF) == 0x55 && window != nullptr) window->Close();
    return true;
  }
  std::vector<Received> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

  Window* window = nullptr;  // set on the loop thread before the loop runs

 private:
  std::mutex mutex_;
  std::vector<Received> received_;
};

// Creates the window on its own thread and runs the loop there until the
// window is closed.
class LoopThread {
 public:
  LoopThread(const wchar_t* className, const wchar_t* caption, RecordingHandler* handler) {
    std::promise<Status> created;
    auto createdResult = created.get_future();
    thread_ = std::thread([&, className, caption, handler] {
      WindowOptions options;
      options.ClassName = className;
      options.Caption = caption;
      options.ExStyle = kWsExToolWindow | kWsExTopmost;
      options.IsMainWindow = true;
      ErrorOr<std::unique_ptr<Window>> made = Service<WindowSystem>::Get().CreateTopLevelWindow(options, handler);
      if (!made.ok()) {
        created.set_value(made.status());
        return;
      }
      std::unique_ptr<Window> window = made.take();
      handler->window = window.get();
      visible_ = window->IsVisible();
      exStyle_ = window->GetExStyle();
      created.set_value(kSuccess);
      exitCode_ = Service<WindowSystem>::Get().RunMessageLoop();
      handler->window = nullptr;
    });
    createStatus_ = createdResult.get();
  }
  ~LoopThread() { thread_.join(); }

  Status createStatus_ = kErrorGenFailure;
  bool visible_ = true;
  uint32_t exStyle_ = 0;
  int exitCode_ = -1;

 private:
  std::thread thread_;
};

Status Send(const wchar_t* className, const wchar_t* caption, uint32_t message, uintptr_t wParam, intptr_t lParam,
            uint32_t waitMs = kWaitMs) {
  return Service<WindowSystem>::Get().SendToWindow(className, caption, message, wParam, lParam, waitMs);
}

class WindowTest : public ::testing::Test {
 protected:
  TestFolder folder_;
};

TEST_F(WindowTest, MessagesReachTheHandlerAndTheCloseRequestEndsTheLoop) {
  RecordingHandler handler;
  {
    LoopThread loop(L"TRailmindTestForm", L"Railmind Test", &handler);
    ASSERT_EQ(kSuccess, loop.createStatus_);
    EXPECT_EQ(kSuccess, Send(L"TRailmindTestForm", L"Railmind Test", kWmUser + 5, 0x12345678, -2));
    EXPECT_EQ(kSuccess, Send(L"TRailmindTestForm", L"Railmind Test", kWmUser, 0x75, 0)) << "'u' is no close request";
    EXPECT_EQ(kSuccess, Send(L"TRailmindTestForm", L"Railmind Test", kWmUser, 0x155, 7));
  }
  const auto messages = handler.Messages();
  ASSERT_EQ(3u, messages.size());
  EXPECT_EQ(kWmUser + 5, messages[0].message);
  EXPECT_EQ(0x12345678u, messages[0].wParam);
  EXPECT_EQ(-2, messages[0].lParam);
  EXPECT_EQ(0x75u, messages[1].wParam);
  EXPECT_EQ(0x155u, messages[2].wParam);
  EXPECT_EQ(7, messages[2].lParam);
  EXPECT_EQ(kErrorFileNotFound, Send(L"TRailmindTestForm", L"Railmind Test", kWmUser, 0x55, 0))
      << "the closed window is gone";
}

TEST_F(WindowTest, WindowIsHiddenAndKeepsItsExtendedStyle) {
  RecordingHandler handler;
  LoopThread loop(L"TRailmindStyleForm", L"Railmind Style", &handler);
  ASSERT_EQ(kSuccess, loop.createStatus_);
  EXPECT_FALSE(loop.visible_);
  EXPECT_EQ(kWsExToolWindow | kWsExTopmost, loop.exStyle_ & (kWsExToolWindow | kWsExTopmost | kWsExAppWindow));
  EXPECT_EQ(kSuccess, Send(L"TRailmindStyleForm", L"Railmind Style", kWmUser, 0x55, 0));
}

TEST_F(WindowTest, SuspendResumeRegistrationIsUndoneAndEndsWithTheWindow) {
  RecordingHandler handler;
  WindowOptions options;
  options.ClassName = L"TRailmindPowerForm";
  options.Caption = L"Railmind Power";
  ErrorOr<std::unique_ptr<Window>> made = Service<WindowSystem>::Get().CreateTopLevelWindow(options, &handler);
  ASSERT_TRUE(made.ok()) << made.status();
  std::unique_ptr<Window> window = made.take();
  const Status registered = window->RegisterSuspendResumeNotification();
#ifndef _WIN32
  EXPECT_EQ(kErrorNotSupported, registered) << "nothing to register for here";
#endif
  EXPECT_EQ(registered, window->RegisterSuspendResumeNotification()) << "a second call changes nothing";
  window->UnregisterSuspendResumeNotification();
  window->UnregisterSuspendResumeNotification();  // nothing left to undo
  EXPECT_EQ(registered, window->RegisterSuspendResumeNotification()) << "can register again after undoing";
  window->Close();  // undoes a registration still in place
  EXPECT_FALSE(window->RegisterSuspendResumeNotification().ok()) << "no registration without a window";
  window->UnregisterSuspendResumeNotification();
}

// Timers on the window of the thread that runs the loop: each fires once,
// a stopped one never, and a handler may start one again.
class TimerHandler : public MessageHandler {
 public:
  bool OnMessage(uint32_t message, uintptr_t wParam, intptr_t) override {
    if (message != kWmTimer) return false;
    fired.push_back(wParam);
    if (wParam != 3) return true;
    // The last timer ends the loop once the first one has come.
    size_t firsts = 0;
    for (uintptr_t id : fired) firsts += id == 1;
    if (firsts == 0) {
      EXPECT_EQ(kSuccess, window->StartTimer(3, 100));
    } else {
      window->Close();
    }
    return true;
  }
  Window* window = nullptr;
  std::vector<uintptr_t> fired;
};

TEST_F(WindowTest, TimersFireOnceUnlessStoppedAndEndWithTheWindow) {
  TimerHandler handler;
  WindowOptions options;
  options.ClassName = L"TRailmindTimerForm";
  options.Caption = L"Railmind Timer";
  options.IsMainWindow = true;
  ErrorOr<std::unique_ptr<Window>> made = Service<WindowSystem>::Get().CreateTopLevelWindow(options, &handler);
  ASSERT_TRUE(made.ok()) << made.status();
  std::unique_ptr<Window> window = made.take();
  handler.window = window.get();
  EXPECT_EQ(kErrorInvalidParameter, window->StartTimer(0, 10));
  ASSERT_EQ(kSuccess, window->StartTimer(1, 20));
  ASSERT_EQ(kSuccess, window->StartTimer(2, 30));
  window->StopTimer(2);
  window->StopTimer(4);  // never started
  ASSERT_EQ(kSuccess, window->StartTimer(3, 300));
  EXPECT_EQ(0, Service<WindowSystem>::Get().RunMessageLoop());

  size_t ones = 0;
  size_t twos = 0;
  for (uintptr_t id : handler.fired) {
    ones += id == 1;
    twos += id == 2;
  }
  EXPECT_EQ(ones, 1u) << "one-shot";
  EXPECT_EQ(twos, 0u) << "stopped before it was due";
  EXPECT_EQ(handler.fired.back(), 3u);
  EXPECT_FALSE(window->StartTimer(1, 10).ok()) << "no timer without a window";
}

TEST_F(WindowTest, NoSuchWindow) {
  EXPECT_EQ(kErrorFileNotFound, Send(L"TRailmindNobody", L"Railmind", kWmUser, 0x55, 0, 200));
}

#ifdef _WIN32

TEST_F(WindowTest, CaptionMustMatch) {
  RecordingHandler handler;
  LoopThread loop(L"TRailmindCaptionForm", L"Railmind Caption", &handler);
  ASSERT_EQ(kSuccess, loop.createStatus_);
  EXPECT_EQ(kErrorFileNotFound, Send(L"TRailmindCaptionForm", L"Other", kWmUser, 0x55, 0));
  EXPECT_EQ(kSuccess, Send(L"TRailmindCaptionForm", L"Railmind Caption", kWmUser, 0x55, 0));
}

#else  // POSIX

std::string SocketPath(const wchar_t* className) {
  return *posix::RuntimeDir() + std::string(className, className + std::wcslen(className)) + ".sock";
}

// Sends raw bytes to a window socket from an unbound socket.
void SendRaw(const std::string& path, const void* data, size_t size) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ::sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::close(fd);
}

TEST_F(WindowTest, SocketIsPrivateAndMalformedDatagramsAreIgnored) {
  RecordingHandler handler;
  {
    LoopThread loop(L"TRailmindRawForm", L"", &handler);
    ASSERT_EQ(kSuccess, loop.createStatus_);
    struct stat info {};
    ASSERT_EQ(0, ::lstat(SocketPath(L"TRailmindRawForm").c_str(), &info));
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 07777u);
    const unsigned char tooShort[19] = {0x00, 0x04, 0, 0, 0x55};
    const unsigned char tooLong[21] = {0x00, 0x04, 0, 0, 0x55};
    SendRaw(SocketPath(L"TRailmindRawForm"), tooShort, sizeof tooShort);
    SendRaw(SocketPath(L"TRailmindRawForm"), tooLong, sizeof tooLong);
    SendRaw(SocketPath(L"TRailmindRawForm"), "", 0);
    // Handled in order after the ignored ones, so they were seen and dropped.
    EXPECT_EQ(kSuccess, Send(L"TRailmindRawForm", L"", kWmUser + 1, 1, 1));
    EXPECT_EQ(kSuccess, Send(L"TRailmindRawForm", L"", kWmUser, 0x55, 0));
  }
  ASSERT_EQ(2u, handler.Messages().size());
  EXPECT_EQ(kWmUser + 1, handler.Messages()[0].message);
  EXPECT_FALSE(std::filesystem::exists(SocketPath(L"TRailmindRawForm"))) << "removed when the window closes";
}

TEST_F(WindowTest, SigtermBecomesTheCloseRequest) {
  // qemu-i386's user-mode emulation keeps one thread-pointer entry for all
  // threads: once a signal handler returns in a thread, that thread's %gs
  // names the thread created last, so joining that thread fails with EDEADLK
  // ("Resource deadlock avoided"). A kernel running the program does not.
  if (const char* emulator = std::getenv("RAILMIND_EMULATOR"); emulator != nullptr && *emulator != '\0') {
    GTEST_SKIP() << "under " << emulator << " a thread's thread pointer is wrong after its signal handler returns";
  }
  RecordingHandler handler;
  {
    LoopThread loop(L"TRailmindSignalForm", L"", &handler);
    ASSERT_EQ(kSuccess, loop.createStatus_);
    ::kill(::getpid(), SIGTERM);
  }  // the loop ends only if the handler closed the window
  const auto messages = handler.Messages();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(kWmUser, messages[0].message);
  EXPECT_EQ(0x55u, messages[0].wParam);
  struct sigaction current {};
  ::sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(SIG_DFL, current.sa_handler) << "the previous disposition is back once the window is gone";
}

TEST_F(WindowTest, LiveWindowIsNotTakenOverButAStaleSocketIs) {
  // A socket file left behind by a program that died.
  const std::string stale = SocketPath(L"TRailmindStaleForm");
  {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ::close(fd);
  }
  RecordingHandler handler;
  LoopThread loop(L"TRailmindStaleForm", L"", &handler);
  ASSERT_EQ(kSuccess, loop.createStatus_);

  RecordingHandler second;
  WindowOptions options;
  options.ClassName = L"TRailmindStaleForm";
  ErrorOr<std::unique_ptr<Window>> made = Service<WindowSystem>::Get().CreateTopLevelWindow(options, &second);
  EXPECT_FALSE(made.ok());
  EXPECT_EQ(kErrorAlreadyExists, made.status());
  EXPECT_EQ(kSuccess, Send(L"TRailmindStaleForm", L"", kWmUser, 0x55, 0)) << "the first window still answers";
}

TEST_F(WindowTest, UnhandledMessageTimesOut) {
  // A window whose loop does not run yet cannot handle anything.
  RecordingHandler handler;
  WindowOptions options;
  options.ClassName = L"TRailmindIdleForm";
  ErrorOr<std::unique_ptr<Window>> made = Service<WindowSystem>::Get().CreateTopLevelWindow(options, &handler);
  ASSERT_TRUE(made.ok()) << made.status();
  std::unique_ptr<Window> window = made.take();
  EXPECT_EQ(kErrorTimeout, Send(L"TRailmindIdleForm", L"", kWmUser, 1, 0, 100));
  window.reset();
  EXPECT_EQ(kErrorFileNotFound, Send(L"TRailmindIdleForm", L"", kWmUser, 1, 0, 100));
}

#endif

}  // namespace
}  // namespace railmind::platform
